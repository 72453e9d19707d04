// The case report's page, drawn from the data gcal-report embedded. The files of report/page/ are joined
// in the order report/CMakeLists.txt names them into one script, inside this one function: core.js
// opens it, main.js closes it.
//
// Evidence only ever reaches the page as text: textContent for elements, and for DataTables (which
// inserts what a column renders as HTML) every rendered value passes through esc() or markedHtml().
(function () {
  'use strict';

  const DATA = JSON.parse(document.getElementById('report-data').textContent);
  const META = DATA.meta;
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  // ---- Small helpers -------------------------------------------------------------------------------

  function esc(text) {
    return String(text).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
  }

  // An element with text (never markup) and attributes.
  function el(tag, attrs, text) {
    const node = document.createElement(tag);
    for (const name in attrs || {}) node.setAttribute(name, attrs[name]);
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function svg(tag, attrs, text) {
    const node = document.createElementNS(SVG_NS, tag);
    for (const name in attrs || {}) node.setAttribute(name, attrs[name]);
    if (text !== undefined) node.textContent = String(text);
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
    return node;
  }

  function num(text) {
    const n = Number(text);
    return text === '' || text === null || text === undefined || !Number.isFinite(n) ? null : n;
  }

  function fmt(n) {
    return Number(n).toLocaleString('en');
  }

  function plural(n, word, many) {
    return fmt(n) + ' ' + (n === 1 ? word : many || word + 's');
  }

  // 12.3k, 4.56M: short enough for a chart's cell; the exact count goes beside it (a title, the print).
  function compact(n) {
    const a = Math.abs(n);
    if (a < 10000) return fmt(n);
    const [scale, unit] = a < 1e6 ? [1e3, 'k'] : a < 1e9 ? [1e6, 'M'] : [1e9, 'G'];
    const v = n / scale;
    return (Math.abs(v) < 100 ? v.toFixed(1) : Math.round(v).toString()) + unit;
  }

  // A macrotask boundary: long work goes in slices, so the page answers in between.
  const yieldChannel = new MessageChannel();
  const yieldWaiting = [];
  yieldChannel.port1.onmessage = () => { const go = yieldWaiting.shift(); if (go) go(); };
  function yieldToPage() {
    return new Promise((go) => { yieldWaiting.push(go); yieldChannel.port2.postMessage(0); });
  }
  const SLICE_MS = 30;

  // RFC 5545 text escapes, for reading; the stored field keeps them.
  function unescapeText(text) {
    if (String(text).indexOf('\\') < 0) return String(text);
    return String(text).replace(/\\([\\;,nN])/g, (m, c) => (c === 'n' || c === 'N' ? '\n' : c));
  }

  // ---- Deceptive text made visible ---------------------------------------------------------------------

  // Format and control characters (bidi overrides and isolates, zero-width ones, NUL...) and the Unicode
  // line and paragraph separators: invisible, or worse, they reorder what is shown (Invoice\u202Egpj.exe
  // reads "Invoice exe.jpg"). Each is shown as a mark naming it. A line break or a tab in a text of
  // several lines (a note) stays what it is.
  const INVISIBLE = /[\p{Cf}\p{Cc}\u2028\u2029]/gu;
  function markOf(c) {
    return '\u27e8U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0') + '\u27e9';
  }
  function keeps(c, multiline) {
    return multiline && (c === '\n' || c === '\t');
  }
  const ANY_INVISIBLE = /[\p{Cf}\p{Cc}\u2028\u2029]/u;
  function hasInvisible(text) {
    return ANY_INVISIBLE.test(String(text));
  }
  // The text with its marks, as plain text.
  function visible(text, multiline) {
    return String(text).replace(INVISIBLE, (c) => (keeps(c, multiline) ? c : markOf(c)));
  }
  // The same as HTML, each mark set apart.
  function markedHtml(text, multiline) {
    const s = String(text);
    let html = '';
    let at = 0;
    INVISIBLE.lastIndex = 0; // matchAll starts where the expression last stopped
    for (const m of s.matchAll(INVISIBLE)) {
      if (keeps(m[0], multiline)) continue;
      html += esc(s.slice(at, m.index)) + '<span class="mark">' + markOf(m[0]) + '</span>';
      at = m.index + m[0].length;
    }
    return at === 0 ? esc(s) : html + esc(s.slice(at));
  }
  // The same as nodes.
  function markedNode(text, multiline) {
    const holder = el('span');
    holder.innerHTML = markedHtml(text, multiline); // escaped above: text and the page's own spans only
    return holder;
  }

  // A long value shown in part, with the rest one click away; a value the report itself holds only in
  // part says so.
  const SHOWN_AT_FIRST = 2000;
  function longText(text, multiline, cutBytes) {
    const holder = el('span', { class: 'long' });
    const whole = String(text);
    const part = whole.length > SHOWN_AT_FIRST ? whole.slice(0, SHOWN_AT_FIRST) : whole;
    holder.appendChild(markedNode(part, multiline));
    if (part !== whole) {
      const more = el('button', { type: 'button', class: 'show-all screen-only' }, 'show all (' + plural(whole.length, 'character') + ')');
      more.addEventListener('click', () => { clear(holder).appendChild(markedNode(whole, multiline)); });
      holder.appendChild(el('span', {}, '\u2026 '));
      holder.appendChild(more);
    }
    if (cutBytes) {
      holder.appendChild(el('span', { class: 'cut-note' }, ' [the report holds the first ' + fmt(META.value_cap) + ' bytes of ' +
        fmt(cutBytes) + '; the database holds the whole value]'));
    }
    return holder;
  }

  // For search: without case and accents (\u00c9quipe and equipe alike).
  function folded(text) {
    const s = String(text);
    // Plain ASCII, most of a case, has no accents to take off.
    if (/^[\x00-\x7f]*$/.test(s)) return s.toLowerCase();
    return s.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
  }

  // ---- The tables, a column at a time ------------------------------------------------------------------

  // Each table's columns come in script elements of their own, parsed one by one between slices.
  function columnTable(shape) {
    const columns = {};
    const cut = new Map(shape.cut.map(([row, column, bytes]) => [row + '\u0000' + column, bytes]));
    return {
      rows: shape.rows,
      names: shape.columns,
      columns,
      has: (name) => name in columns,
      get(name, i) {
        const c = columns[name];
        if (!c) return '';
        const v = c.v ? c.v[i] : c.d[c.all !== undefined ? c.all : c.i[i]];
        return v === null || v === undefined ? '' : v;
      },
      // The bytes of the whole value where the report holds it only in part, else 0.
      cutBytes: (name, i) => cut.get(i + '\u0000' + name) || 0,
    };
  }

  const T = {};
  for (const name in DATA.tables) T[name] = columnTable(DATA.tables[name]);
  const EVENTS = T.events.rows;

  async function loadColumns() {
    let started = performance.now();
    for (const script of document.querySelectorAll('script.report-column')) {
      const table = T[script.getAttribute('data-table')];
      const name = table.names[Number(script.getAttribute('data-column'))];
      table.columns[name] = JSON.parse(script.textContent);
      script.textContent = ''; // parsed: the text is not needed twice
      if (performance.now() - started > SLICE_MS) {
        await yieldToPage();
        started = performance.now();
      }
    }
  }
