// The case report's page: draws every section from the data gcal-report embedded. Evidence only ever
// reaches the page as text: textContent for elements, and for DataTables (which inserts what a column
// renders as HTML) every rendered value passes through esc().
'use strict';
(function () {
  const DATA = JSON.parse(document.getElementById('report-data').textContent);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const ANSWERS = { ACCEPTED: 'accepted', DECLINED: 'declined', TENTATIVE: 'tentative', 'NEEDS-ACTION': 'no answer' };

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

  function plural(n, word) {
    return n.toLocaleString('en') + ' ' + word + (n === 1 ? '' : 's');
  }

  // RFC 5545 text escapes, for reading; the stored field keeps them.
  function unescapeText(text) {
    return String(text).replace(/\\([\\;,nN])/g, (m, c) => (c === 'n' || c === 'N' ? '\n' : c));
  }

  // A column table from gcal-report: each column a dictionary with indices (or one index for all rows),
  // or plain values.
  function columnTable(t) {
    const columns = {};
    t.columns.forEach((name, k) => { columns[name] = t.data[k]; });
    return {
      rows: t.rows,
      names: t.columns,
      has: (name) => name in columns,
      get(name, i) {
        const c = columns[name];
        if (!c) return '';
        const v = c.v ? c.v[i] : c.d[c.all !== undefined ? c.all : c.i[i]];
        return v === null || v === undefined ? '' : v;
      },
    };
  }

  const T = {};
  for (const name in DATA.tables) T[name] = columnTable(DATA.tables[name]);
  const EVENTS = T.events.rows;

  // ---- Time: every instant through the zone tables gcal-report computed ------------------------------

  const ZONES = DATA.zones;
  const CLOCK = ZONES[0]; // the case's clock: all-day dates were stored at its midnight
  let zone = ZONES[0];

  function spanAt(z, s) {
    let lo = 0;
    let hi = z.from.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (z.from[mid] <= s) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  function pad(n, width) {
    return String(n).padStart(width || 2, '0');
  }

  // Days since 1970-01-01 to "YYYY-MM-DD" (proleptic Gregorian, H. Hinnant's civil_from_days).
  function civil(days) {
    const z = days + 719468;
    const era = Math.floor(z / 146097);
    const doe = z - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const m = mp < 10 ? mp + 3 : mp - 9;
    const y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return (y < 0 ? '-' + pad(-y, 4) : pad(y, 4)) + '-' + pad(m) + '-' + pad(d);
  }

  // "YYYY-MM-DD" to days since 1970-01-01 (H. Hinnant's days_from_civil).
  function daysOf(date) {
    let [y, m, d] = date.split('-').map(Number);
    y -= m <= 2 ? 1 : 0;
    const era = Math.floor(y / 400);
    const yoe = y - era * 400;
    const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
    const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }

  function offsetText(offset) {
    const sign = offset < 0 ? '-' : '+';
    const a = Math.abs(offset);
    return 'UTC' + sign + pad(Math.floor(a / 3600)) + ':' + pad(Math.floor((a % 3600) / 60));
  }

  function wall(s, z) {
    const i = spanAt(z, s);
    const local = s + z.offset[i];
    const days = Math.floor(local / 86400);
    const sod = local - days * 86400;
    return { days, date: civil(days), time: pad(Math.floor(sod / 3600)) + ':' + pad(Math.floor((sod % 3600) / 60)),
      seconds: sod % 60, abbr: z.abbr[i] || offsetText(z.offset[i]), offset: z.offset[i] };
  }

  // "2024-03-11 09:30 CET": a time never goes without its zone.
  function timeText(s, z) {
    const w = wall(s, z || zone);
    return w.date + ' ' + w.time + (w.seconds ? ':' + pad(w.seconds) : '') + ' ' + w.abbr;
  }

  function utcText(s) {
    const days = Math.floor(s / 86400);
    const sod = s - days * 86400;
    return civil(days) + 'T' + pad(Math.floor(sod / 3600)) + ':' + pad(Math.floor((sod % 3600) / 60)) + ':' +
      pad(sod % 60) + 'Z';
  }

  // The instant of local midnight starting `days` in zone z.
  function midnight(days, z) {
    let s = days * 86400;
    s -= z.offset[spanAt(z, s)];
    return days * 86400 - z.offset[spanAt(z, s)];
  }

  function zoneLabel(z) {
    if (z === CLOCK) return z.zone + ' (case clock)';
    return z.zone;
  }

  // ---- Events, their companion rows, and what is derived from them -----------------------------------

  const rowOfId = new Map();
  for (let i = 0; i < EVENTS; i++) rowOfId.set(T.events.get('INT', i), i);

  function rowsByEvent(table) {
    const byEvent = new Map();
    for (let r = 0; r < table.rows; r++) {
      const e = rowOfId.get(table.get('event_int', r));
      if (e === undefined) continue;
      if (!byEvent.has(e)) byEvent.set(e, []);
      byEvent.get(e).push(r);
    }
    return byEvent;
  }

  const peopleOf = rowsByEvent(T.people);
  const alarmsOf = rowsByEvent(T.alarms);
  const seriesOf = rowsByEvent(T.series);

  function seriesField(i, name) {
    const rows = seriesOf.get(i);
    return rows ? T.series.get(name, rows[0]) : '';
  }

  function isAllDay(i) {
    return seriesField(i, 'dtstart_as_written').length === 8;
  }

  function startOf(i) { return num(T.events.get('event_start_date', i)); }
  function endOf(i) { return num(T.events.get('event_end_date', i)); }
  function durationOf(i) {
    const s = startOf(i);
    const e = endOf(i);
    return s !== null && e !== null && e >= s ? e - s : 0;
  }

  // An all-day span: its dates on the case's clock, the end exclusive as stored.
  function dateSpanText(s, duration) {
    const first = wall(s, CLOCK).date;
    const last = duration > 86400 ? wall(s + duration - 1, CLOCK).date : first;
    return first === last ? first + ' (all day)' : first + ' to ' + last + ' (all day)';
  }

  function startText(i) {
    const s = startOf(i);
    if (s === null) return 'no start stored';
    return isAllDay(i) ? dateSpanText(s, durationOf(i)) : timeText(s);
  }

  const peopleCache = new Map();
  function peopleSummary(i) {
    if (peopleCache.has(i)) return peopleCache.get(i);
    const rows = peopleOf.get(i) || [];
    let organizer = '';
    let guests = 0;
    const words = [];
    for (const r of rows) {
      const name = unescapeText(T.people.get('display_name', r));
      const email = T.people.get('email', r);
      words.push(name, email);
      if (T.people.get('role', r).toLowerCase() === 'organizer') organizer = name || email;
      else guests++;
    }
    const display = [organizer && 'by ' + organizer, guests && plural(guests, 'guest')].filter(Boolean).join(', ');
    const summary = { display, search: words.filter(Boolean).join(' '), emails: rows.map((r) => T.people.get('email', r).toLowerCase()).join(' ') + ' ' + words.join(' ').toLowerCase() };
    peopleCache.set(i, summary);
    return summary;
  }

  function repeatSummary(i) {
    const rule = seriesField(i, 'rrule');
    if (seriesField(i, 'recurrence_id')) return 'replaces one occurrence';
    if (rule) return ruleInWords(rule.split('\n')[0], i);
    if (seriesField(i, 'rdate')) return 'on listed dates';
    return '';
  }

  // ---- A rule in words (what RRULE says, not its occurrences: those are the timeline's) -------------

  const FREQ_WORDS = { SECONDLY: ['every second', 'seconds'], MINUTELY: ['every minute', 'minutes'],
    HOURLY: ['hourly', 'hours'], DAILY: ['daily', 'days'], WEEKLY: ['weekly', 'weeks'],
    MONTHLY: ['monthly', 'months'], YEARLY: ['yearly', 'years'] };
  const DAY_WORDS = { MO: 'Monday', TU: 'Tuesday', WE: 'Wednesday', TH: 'Thursday', FR: 'Friday', SA: 'Saturday', SU: 'Sunday' };
  const ORDINALS = { 1: 'first', 2: 'second', 3: 'third', 4: 'fourth', 5: 'fifth', '-1': 'last', '-2': 'second to last' };

  function untilText(value) {
    const m = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z?))?$/.exec(value);
    if (!m) return value;
    const date = m[1] + '-' + m[2] + '-' + m[3];
    if (!m[4]) return date;
    const s = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]) / 1000;
    return m[7] ? timeText(s, ZONES.find((z) => z.zone === 'UTC') || zone) + ' (' + utcText(s) + ')' : date + ' ' + m[4] + ':' + m[5];
  }

  function ruleInWords(rule) {
    const parts = {};
    for (const p of rule.split(';')) {
      const [k, v] = p.split('=');
      if (k && v !== undefined) parts[k.trim().toUpperCase()] = v.trim();
    }
    const freq = FREQ_WORDS[parts.FREQ];
    if (!freq) return 'rule: ' + rule;
    const interval = Number(parts.INTERVAL || 1);
    let words = interval > 1 ? 'every ' + interval + ' ' + freq[1] : freq[0];
    if (parts.BYDAY) {
      const days = parts.BYDAY.split(',').map((d) => {
        const m = /^([+-]?\d+)?([A-Z]{2})$/.exec(d.trim().toUpperCase());
        if (!m) return d;
        const day = DAY_WORDS[m[2]] || m[2];
        return m[1] ? (ORDINALS[String(Number(m[1]))] || m[1] + '.') + ' ' + day : day;
      });
      words += ' on ' + days.join(', ');
    }
    if (parts.BYMONTHDAY) words += ' on day ' + parts.BYMONTHDAY + ' of the month';
    if (parts.BYMONTH) words += ' in ' + parts.BYMONTH.split(',').map((m) => MONTHS[Number(m) - 1] || m).join(', ');
    if (parts.BYSETPOS) words += ' (position ' + parts.BYSETPOS + ' in the set)';
    if (parts.COUNT) words += ', ' + plural(Number(parts.COUNT), 'time');
    if (parts.UNTIL) words += ', until ' + untilText(parts.UNTIL);
    if (!parts.COUNT && !parts.UNTIL) words += ', without end';
    return words;
  }

  // ---- Occurrences: the timeline's, packed by gcal-report (report_occurrences.cpp) -------------------

  const OCC = { ready: false, secs: null, kind: null, groupOwner: [], groupStart: [], extra: new Map(), groupOf: new Map() };

  async function decodeOccurrences() {
    const text = document.getElementById('report-occurrences').textContent.trim();
    const total = DATA.occurrences.counted + DATA.occurrences.cancelled;
    OCC.secs = new Float64Array(total);
    OCC.kind = new Uint8Array(total);
    if (!text || total === 0) {
      OCC.groupStart.push(0);
      OCC.ready = true;
      return;
    }
    const binary = atob(text);
    const packed = new Uint8Array(binary.length);
    for (let k = 0; k < binary.length; k++) packed[k] = binary.charCodeAt(k);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    let at = 0;
    const varint = () => {
      let value = 0;
      let scale = 1;
      let b;
      do {
        b = bytes[at++];
        value += (b & 127) * scale;
        scale *= 128;
      } while (b & 128);
      return value;
    };
    const unzig = (v) => (v % 2 ? -(v + 1) / 2 : v / 2);
    let owner = 0;
    let n = 0;
    while (at < bytes.length) {
      owner += varint();
      const count = varint();
      OCC.groupOf.set(owner, OCC.groupOwner.length);
      OCC.groupOwner.push(owner);
      OCC.groupStart.push(n);
      let s = 0;
      for (let k = 0; k < count; k++, n++) {
        const v = varint();
        const code = v % 4;
        s += unzig((v - code) / 4);
        OCC.secs[n] = s;
        OCC.kind[n] = code;
        if (code === 1) {
          const row = varint();
          OCC.extra.set(n, { row, original: s + unzig(varint()) });
        } else if (code === 3) {
          OCC.extra.set(n, { row: varint(), original: s });
        }
      }
    }
    OCC.groupStart.push(n);
    OCC.ready = true;
  }

  // What one packed entry stands for.
  function occurrence(n, owner) {
    const extra = OCC.extra.get(n);
    const row = extra ? extra.row : owner;
    const kind = OCC.kind[n];
    return { s: OCC.secs[n], row, owner, moved: kind === 1, cancelled: kind >= 2,
      original: extra ? extra.original : null, allDay: isAllDay(row), duration: durationOf(row) };
  }

  // ---- Sections ---------------------------------------------------------------------------------------

  function simpleTable(headers, rows, className) {
    const table = el('table', { class: 'plain ' + (className || '') });
    const head = table.appendChild(el('thead')).appendChild(el('tr'));
    headers.forEach((h) => head.appendChild(el('th', {}, h)));
    const body = table.appendChild(el('tbody'));
    for (const row of rows) {
      const tr = body.appendChild(el('tr'));
      row.forEach((cell) => {
        const td = tr.appendChild(el('td'));
        if (cell instanceof Node) td.appendChild(cell); else td.textContent = cell === null ? '' : String(cell);
      });
    }
    return table;
  }

  function fieldList(pairs) {
    const dl = el('dl', { class: 'fields' });
    for (const [name, value] of pairs) {
      if (value === '' || value === null || value === undefined) continue;
      const div = dl.appendChild(el('div'));
      div.appendChild(el('dt', {}, name));
      const dd = div.appendChild(el('dd'));
      if (value instanceof Node) dd.appendChild(value); else dd.textContent = String(value);
    }
    return dl;
  }

  function epochText(value) {
    const s = num(value);
    return s === null ? value : utcText(s);
  }

  function drawCase() {
    const runs = T.runs;
    const order = [];
    for (let r = 0; r < runs.rows; r++) order.push(r);
    // A run that did not complete comes first, whatever its time.
    order.sort((a, b) => (runs.get('outcome', a) === 'completed') - (runs.get('outcome', b) === 'completed') || b - a);
    const alerts = clear(document.getElementById('run-alerts'));
    const holder = clear(document.getElementById('runs'));
    if (runs.rows === 0) {
      alerts.appendChild(el('p', { class: 'alert' }, 'No extraction run is recorded in this database: how and when its rows were made is unknown.'));
    }
    for (const r of order) {
      const outcome = runs.get('outcome', r) || 'not recorded';
      const complete = outcome === 'completed';
      if (!complete) {
        alerts.appendChild(el('p', { class: 'alert', 'data-run-outcome': outcome },
          'Run ' + runs.get('INT', r) + ' did not complete (' + outcome + '): the rows it stored are only part of the evidence.'));
      }
      const card = holder.appendChild(el('div', { class: 'run ' + (complete ? 'complete' : 'incomplete') }));
      card.appendChild(el('h4', {}, 'Run ' + runs.get('INT', r) + ': ' + outcome));
      card.appendChild(fieldList([
        ['Program', (runs.get('program', r) + ' ' + runs.get('program_version', r)).trim()],
        ['Plug-in', runs.get('plugin_version', r)],
        ['Started (UTC)', runs.get('started_utc', r)],
        ['Ended (UTC)', runs.get('ended_utc', r)],
        ['Source as given', runs.get('source', r)],
        ['Clock', runs.get('machine_time_zone', r)],
        ['Events stored', runs.get('events_stored', r)],
        ['Files read / left out', runs.get('files_read', r) + ' / ' + runs.get('files_left_out', r)],
        ['Settings', runs.get('settings', r)],
        ['Process', runs.get('process_id', r)],
      ]));
    }
    const archives = T.archives;
    const archiveRows = [];
    for (let r = 0; r < archives.rows; r++) {
      archiveRows.push([archives.get('archive_path', r), archives.get('size_bytes', r), epochText(archives.get('modified_time', r)),
        el('code', { class: 'hash' }, archives.get('sha256', r)), archives.get('members_unpacked', r), archives.get('members_left_out', r),
        archives.get('outcome', r), archives.get('problems', r)]);
    }
    const archiveHolder = clear(document.getElementById('archives'));
    if (archiveRows.length) {
      archiveHolder.appendChild(simpleTable(['Archive', 'Bytes', 'Modified (UTC)', 'SHA-256', 'Unpacked', 'Left out', 'Outcome', 'Problems'], archiveRows));
    } else {
      archiveHolder.appendChild(el('p', { class: 'explain' }, 'None: the source was a folder.'));
    }
    drawFiles();
    drawNotes();
  }

  function textColumn(title, get, extra) {
    return Object.assign({
      title, data: 0, type: 'string',
      render: (i, type) => {
        const v = get(i);
        return type === 'display' || type === 'filter' ? esc(v) : v;
      },
    }, extra || {});
  }

  function numberColumn(title, get, extra) {
    return Object.assign({
      title, data: 0, type: 'num', className: 'dt-right',
      render: (i, type) => {
        const v = get(i);
        if (type === 'display') return v === null ? '' : esc(Number(v).toLocaleString('en'));
        return v === null ? -Infinity : v;
      },
    }, extra || {});
  }

  // A table of row indices: every column renders from the data by index, so no row is copied.
  function indexRows(count) {
    const rows = new Array(count);
    for (let i = 0; i < count; i++) rows[i] = [i];
    return rows;
  }

  const ALL_ROWS = new URLSearchParams(location.hash.slice(1)).get('rows') === 'all';

  function dataTable(id, rows, columns, options) {
    const many = rows.length > 500;
    return $('#' + id).DataTable(Object.assign({
      data: rows, columns, deferRender: true, autoWidth: false,
      paging: ALL_ROWS ? false : many, pageLength: 25, lengthMenu: [10, 25, 100, 500],
      searching: true, info: true, searchDelay: 150, dom: many || ALL_ROWS ? 'lfrtip' : 'frtip',
      language: { search: 'Search:', emptyTable: 'None recorded' },
    }, options || {}));
  }

  function drawFiles() {
    const f = T.files;
    dataTable('files-table', indexRows(f.rows), [
      textColumn('Path', (i) => f.get('ics_file_path', i) || f.get('archive_member', i), { className: 'path' }),
      textColumn('Archive', (i) => f.get('archive_path', i)),
      numberColumn('Bytes', (i) => num(f.get('size_bytes', i))),
      textColumn('Modified (UTC)', (i) => epochText(f.get('modified_time', i))),
      textColumn('SHA-256', (i) => f.get('sha256', i), { className: 'hash' }),
      numberColumn('Events', (i) => num(f.get('events_stored', i))),
      textColumn('Outcome', (i) => f.get('outcome', i)),
      textColumn('Reason', (i) => f.get('reason', i)),
      numberColumn('Run', (i) => num(f.get('run_int', i))),
    ], { order: [[0, 'asc']] });
  }

  function drawNotes() {
    const holder = clear(document.getElementById('report-notes'));
    const meta = DATA.meta;
    const window = meta.from === null && meta.until === null ? 'from the first event to the moment of export (series without an end stop there)'
      : 'from ' + (meta.from === null ? 'the first event' : utcText(meta.from)) + ' until ' + (meta.until === null ? 'the moment of export' : utcText(meta.until));
    holder.appendChild(el('h3', {}, 'How this report counts'));
    holder.appendChild(fieldList([
      ['Window', window],
      ['Clock', meta.clock_note],
      ['Occurrence starts', DATA.occurrences.counted.toLocaleString('en') + ' (single events\u2019 starts and every occurrence of every series, as gcal-timeline expands them; moved ones at their new time)'],
      ['Cancelled occurrences', DATA.occurrences.cancelled.toLocaleString('en') + ' (EXDATE, cancelled occurrences and cancelled events; not counted above)'],
      ['Report', meta.program + ', written ' + meta.generated_utc],
      ['Database', meta.database],
    ]));
    if (meta.notes.length) {
      holder.appendChild(el('h3', {}, 'Notes from the expansion'));
      const ul = holder.appendChild(el('ul', { class: 'notes' }));
      meta.notes.forEach((n) => ul.appendChild(el('li', {}, n)));
    }
  }

  function drawCalendars() {
    const holder = clear(document.getElementById('calendar-list'));
    document.getElementById('calendars-explain').textContent = plural(DATA.calendars.length, 'calendar file') +
      '. Occurrence starts, first and last are counted in the report\u2019s window; times in ' + zone.zone + '.';
    const rows = DATA.calendars.map((c) => {
      const [file, name, events, series, cancelled, occurrences, first, last, zones, organizers, firstAllDay, lastAllDay] = c;
      // An all-day occurrence is a date, never a time.
      const when = (s, allDay) => s === null ? '' : allDay ? wall(s, CLOCK).date : timeText(s);
      return [name || '(no name)', el('code', {}, file), events.toLocaleString('en'), series.toLocaleString('en'), cancelled.toLocaleString('en'),
        occurrences.toLocaleString('en'), when(first, firstAllDay), when(last, lastAllDay), zones.join(', '),
        organizers.map(([email, n]) => email + ' (' + n + ')').join(', ')];
    });
    holder.appendChild(simpleTable(['Calendar', 'File', 'Events', 'Series', 'Cancelled', 'Occurrence starts', 'First start', 'Last start', 'Zones', 'Organizers seen most'], rows, 'calendars'));
  }

  // ---- Activity ---------------------------------------------------------------------------------------

  // A light to dark blue by share of the largest count.
  function shade(share) {
    const from = [239, 244, 250];
    const to = [23, 54, 120];
    const t = Math.sqrt(share);
    return 'rgb(' + from.map((f, k) => Math.round(f + (to[k] - f) * t)).join(',') + ')';
  }

  function activityOf(z) {
    return DATA.activity[ZONES.indexOf(z)];
  }

  function drawHeatmap() {
    const a = activityOf(zone);
    const cells = a.cells;
    const max = Math.max(1, ...cells);
    const total = cells.reduce((x, y) => x + y, 0);
    const cw = 34;
    const ch = 26;
    const left = 44;
    const top = 22;
    const width = left + 24 * cw + 10;
    const height = top + 7 * ch + 64;
    const root = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, width, height, role: 'img', class: 'heatmap',
      'aria-label': 'Occurrence starts by weekday and hour in ' + zone.zone, 'data-zone': zone.zone, 'data-total': total });
    for (let h = 0; h < 24; h++) root.appendChild(svg('text', { x: left + h * cw + cw / 2, y: top - 7, class: 'axis', 'text-anchor': 'middle' }, pad(h)));
    for (let d = 0; d < 7; d++) {
      root.appendChild(svg('text', { x: left - 8, y: top + d * ch + ch / 2 + 4, class: 'axis', 'text-anchor': 'end' }, WEEKDAYS[d]));
      for (let h = 0; h < 24; h++) {
        const n = cells[d * 24 + h];
        const g = root.appendChild(svg('g', { class: 'cell', 'data-weekday': d, 'data-hour': h, 'data-count': n }));
        g.appendChild(svg('rect', { x: left + h * cw, y: top + d * ch, width: cw - 2, height: ch - 2, rx: 3, fill: n ? shade(n / max) : '#f8fafc' }));
        g.appendChild(svg('text', { x: left + h * cw + cw / 2 - 1, y: top + d * ch + ch / 2 + 3, 'text-anchor': 'middle',
          class: n / max > 0.45 ? 'count dark' : n ? 'count' : 'count zero' }, n));
        g.appendChild(svg('title', {}, WEEKDAYS[d] + ' ' + pad(h) + ':00\u2013' + pad(h) + ':59 ' + zone.zone + ': ' + plural(n, 'occurrence start')));
      }
    }
    // The legend: the scale from none to the largest cell.
    const ly = top + 7 * ch + 20;
    root.appendChild(svg('text', { x: left, y: ly + 12, class: 'axis' }, '0'));
    const steps = 10;
    for (let k = 0; k < steps; k++) {
      root.appendChild(svg('rect', { x: left + 16 + k * 22, y: ly, width: 22, height: 14, fill: k ? shade(k / (steps - 1)) : '#f8fafc', stroke: '#cbd5e1', 'stroke-width': 0.5 }));
    }
    root.appendChild(svg('text', { x: left + 22 + steps * 22, y: ly + 12, class: 'axis' }, max.toLocaleString('en') + ' occurrence starts in one hour of the week'));
    root.appendChild(svg('text', { x: left, y: ly + 36, class: 'axis' }, 'Hours in ' + zone.zone + '; ' + total.toLocaleString('en') +
      ' occurrence starts in all, ' + a.all_day.toLocaleString('en') + ' of them all-day (counted on their date at 00:00).'));
    clear(document.getElementById('heatmap')).appendChild(root);
  }

  function drawMonths() {
    const a = activityOf(zone);
    const holder = clear(document.getElementById('months'));
    if (!a.months.length) {
      holder.appendChild(el('p', { class: 'explain' }, 'No occurrence start in the window.'));
      return;
    }
    // Every month from the first to the last, empty ones too; by year where that would be too many.
    const byMonth = new Map(a.months.map(([y, m, n]) => [y * 12 + m - 1, n]));
    const firstKey = a.months[0][0] * 12 + a.months[0][1] - 1;
    const lastKey = a.months[a.months.length - 1][0] * 12 + a.months[a.months.length - 1][1] - 1;
    const yearly = lastKey - firstKey > 240;
    const bars = [];
    if (yearly) {
      const byYear = new Map();
      for (const [y, , n] of a.months) byYear.set(y, (byYear.get(y) || 0) + n);
      for (let y = a.months[0][0]; y <= a.months[a.months.length - 1][0]; y++) bars.push({ label: String(y), year: y, n: byYear.get(y) || 0 });
    } else {
      for (let k = firstKey; k <= lastKey; k++) bars.push({ label: MONTHS[k % 12], year: Math.floor(k / 12), month: k % 12, n: byMonth.get(k) || 0 });
    }
    const max = Math.max(1, ...bars.map((b) => b.n));
    const bw = Math.max(8, Math.min(34, Math.floor(900 / bars.length)));
    const left = 56;
    const top = 18;
    const plot = 170;
    const width = left + bars.length * bw + 20;
    const height = top + plot + 46;
    const root = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, width, height, role: 'img', class: 'months', 'aria-label': 'Occurrence starts per ' + (yearly ? 'year' : 'month') });
    for (const f of [0, 0.5, 1]) {
      const y = top + plot - plot * f;
      root.appendChild(svg('line', { x1: left - 4, x2: width - 10, y1: y, y2: y, class: 'grid' }));
      root.appendChild(svg('text', { x: left - 8, y: y + 4, 'text-anchor': 'end', class: 'axis' }, Math.round(max * f).toLocaleString('en')));
    }
    bars.forEach((b, k) => {
      const h = (b.n / max) * plot;
      const x = left + k * bw;
      const g = root.appendChild(svg('g', { class: 'bar', 'data-count': b.n }));
      g.appendChild(svg('rect', { x: x + 1, y: top + plot - h, width: bw - 2, height: h, fill: '#2f5da8' }));
      g.appendChild(svg('title', {}, (yearly ? b.label : MONTHS[b.month] + ' ' + b.year) + ': ' + plural(b.n, 'occurrence start')));
      if (bw >= 22 && b.n) g.appendChild(svg('text', { x: x + bw / 2, y: top + plot - h - 4, 'text-anchor': 'middle', class: 'count' }, b.n));
      if (yearly || bw >= 16 || b.month % 3 === 0) {
        root.appendChild(svg('text', { x: x + bw / 2, y: top + plot + 14, 'text-anchor': 'middle', class: 'axis' }, yearly ? b.label : b.label.slice(0, bw >= 22 ? 3 : 1)));
      }
      if (!yearly && (b.month === 0 || k === 0)) {
        root.appendChild(svg('text', { x: x + 2, y: top + plot + 32, class: 'axis year' }, b.year));
      }
    });
    holder.appendChild(root);
  }

  function drawActivity() {
    const meta = DATA.meta;
    document.getElementById('activity-explain').textContent = 'Occurrence starts (single events\u2019 starts and every occurrence of every series, moved ones at their new time, cancelled ones left out) ' +
      (meta.from === null && meta.until === null ? 'from the first event to the moment of export' : 'in the window ' + (meta.from === null ? '' : 'from ' + utcText(meta.from) + ' ') + (meta.until === null ? '' : 'until ' + utcText(meta.until))) +
      ', on the clock of ' + zone.zone + '. Choose another zone at the top.';
    drawHeatmap();
    drawMonths();
  }

  // ---- Events -----------------------------------------------------------------------------------------

  let eventsTable = null;
  const filters = { calendar: '', status: '', from: null, until: null, person: '' };

  function calendarKey(i) { return T.events.get('ics_file_path', i); }
  function calendarName(i) { return unescapeText(T.events.get('calendar_name', i)); }

  function eventRange(i) {
    const first = DATA.occurrences.first[i];
    const last = DATA.occurrences.last[i];
    const s = startOf(i);
    return [first === null ? s : first, last === null ? s : last];
  }

  function passesFilters(i) {
    if (filters.calendar && calendarKey(i) !== filters.calendar) return false;
    if (filters.status && (T.events.get('status', i) || '(none)') !== filters.status) return false;
    if (filters.from !== null || filters.until !== null) {
      const [first, last] = eventRange(i);
      if (first === null) return false;
      if (filters.from !== null && last < filters.from) return false;
      if (filters.until !== null && first >= filters.until) return false;
    }
    if (filters.person && !peopleSummary(i).emails.includes(filters.person)) return false;
    return true;
  }

  function fillSelect(select, values) {
    for (const [value, label] of values) select.appendChild(el('option', { value }, label));
  }

  function setUpFilters() {
    const calendars = new Map();
    const statuses = new Set();
    for (let i = 0; i < EVENTS; i++) {
      if (!calendars.has(calendarKey(i))) calendars.set(calendarKey(i), calendarName(i) + ' (' + calendarKey(i) + ')');
      statuses.add(T.events.get('status', i) || '(none)');
    }
    fillSelect(document.getElementById('filter-calendar'), [...calendars.entries()].sort((a, b) => a[1].localeCompare(b[1])));
    fillSelect(document.getElementById('filter-status'), [...statuses].sort().map((s) => [s, s]));
    fillSelect(document.getElementById('people-addresses'), DATA.people.people.map((p) => [p[0], p[1]]));
    const redraw = () => eventsTable.draw();
    const bind = (id, read) => {
      const input = document.getElementById(id);
      input.addEventListener('input', () => { read(input.value); redraw(); });
    };
    bind('filter-calendar', (v) => { filters.calendar = v; });
    bind('filter-status', (v) => { filters.status = v; });
    bind('filter-from', (v) => { filters.from = v ? midnight(daysOf(v), zone) : null; });
    bind('filter-until', (v) => { filters.until = v ? midnight(daysOf(v) + 1, zone) : null; });
    bind('filter-person', (v) => { filters.person = v.trim().toLowerCase(); });
    $.fn.dataTable.ext.search.push((settings, searchData, index, row) => settings.nTable.id !== 'events-table' || passesFilters(row[0]));
  }

  function drawEvents() {
    setUpFilters();
    eventsTable = dataTable('events-table', indexRows(EVENTS), [
      { title: 'Start', data: 0, type: 'num', searchable: false,
        render: (i, type) => (type === 'display' ? esc(startText(i)) : startOf(i) === null ? -Infinity : startOf(i)) },
      textColumn('Title', (i) => unescapeText(T.events.get('title', i)), { className: 'title' }),
      textColumn('Calendar', calendarName),
      textColumn('Status', (i) => T.events.get('status', i), { searchable: false }),
      textColumn('Location', (i) => unescapeText(T.events.get('location', i))),
      { title: 'People', data: 0, type: 'string',
        render: (i, type) => (type === 'display' ? esc(peopleSummary(i).display) : type === 'filter' ? esc(peopleSummary(i).search) : peopleSummary(i).display) },
      textColumn('Repeats', repeatSummary, { searchable: false }),
      numberColumn('Occurrences', (i) => DATA.occurrences.count[i], { searchable: false }),
      textColumn('Notes', (i) => unescapeText(T.events.get('event_notes', i)), { visible: false }),
    ], { order: [[0, 'asc']], paging: !ALL_ROWS, pageLength: 25, lengthMenu: [10, 25, 100, 500], dom: 'lfrtip' });
    $('#events-table tbody').on('click', 'tr', function () {
      const row = eventsTable.row(this);
      if (!row.data()) return;
      if (row.child.isShown()) {
        row.child.hide();
        this.classList.remove('shown');
      } else {
        row.child(details(row.data()[0]), 'details').show();
        this.classList.add('shown');
      }
    });
    eventsTable.on('draw', countShown);
    countShown();
  }

  function countShown() {
    const info = eventsTable.page.info();
    const out = document.getElementById('events-count');
    out.setAttribute('data-total', info.recordsTotal);
    out.setAttribute('data-shown', info.recordsDisplay);
  }

  // ---- An event's details -----------------------------------------------------------------------------

  function timePair(s) {
    return s === null ? '' : timeText(s) + '  \u2014  ' + utcText(s);
  }

  function linkText(value) {
    // Links are shown, never followed or loaded by the page.
    return value ? el('code', { class: 'link' }, value) : '';
  }

  function details(i) {
    const box = el('div', { class: 'event-details', 'data-event': i });
    box.appendChild(el('h4', {}, unescapeText(T.events.get('title', i)) || '(no title)'));
    const allDay = isAllDay(i);
    box.appendChild(fieldList([
      ['Calendar', calendarName(i) + ' \u2014 ' + calendarKey(i)],
      ['Start', allDay ? dateSpanText(startOf(i), durationOf(i)) : timePair(startOf(i))],
      ['End', allDay ? '' : timePair(endOf(i))],
      ['Status', T.events.get('status', i)],
      ['Location', unescapeText(T.events.get('location', i))],
      // Each DESCRIPTION of the event and its alarms ends in ";;" as stored: one per line here.
      ['Notes', unescapeText(T.events.get('event_notes', i).replace(/;;$/, '').split(';;').join('\n'))],
      ['Link (URL)', linkText(T.events.get('url', i))],
      ['Conference', linkText(T.events.get('conference_added', i))],
      ['Attachments', linkText(T.events.get('attachment_detail', i))],
      ['UID', T.events.get('event_uid', i)],
    ]));
    box.appendChild(peopleDetails(i));
    box.appendChild(alarmDetails(i));
    box.appendChild(seriesDetails(i));
    box.appendChild(storedFields(i));
    return box;
  }

  // A companion table's rows of event i under a heading, or "None recorded."
  function companionPart(title, rows, headers, cells) {
    const part = el('div');
    part.appendChild(el('h5', {}, title));
    if (!rows.length) part.appendChild(el('p', { class: 'explain' }, 'None recorded.'));
    else part.appendChild(simpleTable(headers, rows.map(cells)));
    return part;
  }

  function peopleDetails(i) {
    return companionPart('Organizer and guests', peopleOf.get(i) || [], ['Role', 'Name', 'Address', 'Answer', 'Guest role', 'Comment'], (r) => {
      const answer = T.people.get('participation_status', r);
      return [T.people.get('role', r), unescapeText(T.people.get('display_name', r)), T.people.get('email', r),
        T.people.get('role', r).toLowerCase() === 'organizer' ? '' : ANSWERS[answer.toUpperCase()] || answer || 'no answer recorded',
        T.people.get('attendee_role', r), unescapeText(T.people.get('comment', r))];
    });
  }

  function alarmDetails(i) {
    return companionPart('Alarms', alarmsOf.get(i) || [], ['#', 'Action', 'When', 'Trigger as written', 'Description', 'To'], (r) => {
      const at = num(T.alarms.get('trigger_time', r));
      return [T.alarms.get('alarm_number', r), T.alarms.get('action', r), at === null ? T.alarms.get('offset_text', r) : timePair(at),
        T.alarms.get('trigger_as_written', r), unescapeText(T.alarms.get('description', r)), T.alarms.get('attendees', r)];
    });
  }

  // Occurrences listed in full up to this many; moved and cancelled ones always.
  const OCCURRENCES_LISTED = 200;

  function seriesDetails(i) {
    const part = el('div');
    const owner = OCC.ready ? (OCC.groupOf.has(i) ? i : ownerOfRow(i)) : i;
    const rule = seriesField(owner, 'rrule');
    part.appendChild(el('h5', {}, 'Repeats'));
    if (!rule && !seriesField(owner, 'rdate') && owner === i && !seriesField(i, 'recurrence_id')) {
      part.appendChild(el('p', { class: 'explain' }, 'Does not repeat.'));
      return part;
    }
    if (owner !== i) part.appendChild(el('p', {}, 'This row replaces one occurrence of the series \u201c' + unescapeText(T.events.get('title', owner)) + '\u201d.'));
    for (const line of rule.split('\n').filter(Boolean)) {
      part.appendChild(fieldList([['Rule', ruleInWords(line)], ['As written', line]]));
    }
    part.appendChild(fieldList([['Also on (RDATE)', seriesField(owner, 'rdate').split(',').filter(Boolean).map((s) => timeText(Number(s))).join('; ')],
      ['Except (EXDATE)', seriesField(owner, 'exdate').split(',').filter(Boolean).map((s) => timeText(Number(s))).join('; ')]]));
    part.appendChild(occurrenceList(owner));
    return part;
  }

  function ownerOfRow(i) {
    const uid = T.events.get('event_uid', i);
    const file = calendarKey(i);
    for (const g of OCC.groupOwner) {
      if (T.events.get('event_uid', g) === uid && calendarKey(g) === file && !seriesField(g, 'recurrence_id')) return g;
    }
    return i;
  }

  function occurrenceLine(o) {
    const when = o.allDay ? dateSpanText(o.s, o.duration) : timeText(o.s);
    const li = el('li', { class: o.cancelled ? 'cancelled' : o.moved ? 'moved' : '' }, when);
    if (o.moved) li.appendChild(el('span', { class: 'tag' }, 'moved from ' + (o.allDay ? wall(o.original, CLOCK).date : timeText(o.original))));
    if (o.cancelled) li.appendChild(el('span', { class: 'tag' }, 'cancelled'));
    return li;
  }

  function occurrenceList(owner) {
    const part = el('div');
    if (!OCC.ready) {
      part.appendChild(el('p', { class: 'explain' }, 'Occurrences are still being read.'));
      return part;
    }
    const g = OCC.groupOf.get(owner);
    if (g === undefined) {
      part.appendChild(el('p', { class: 'explain' }, 'No occurrence in the report\u2019s window.'));
      return part;
    }
    const from = OCC.groupStart[g];
    const to = OCC.groupStart[g + 1];
    const all = [];
    for (let n = from; n < to; n++) all.push(occurrence(n, owner));
    const counted = all.filter((o) => !o.cancelled).length;
    part.appendChild(el('p', {}, plural(counted, 'occurrence') + ' in the window' + (all.length > counted ? ', ' + (all.length - counted) + ' cancelled' : '') + ' (times in ' + zone.zone + ').'));
    const shown = all.slice(0, OCCURRENCES_LISTED);
    const later = all.slice(OCCURRENCES_LISTED).filter((o) => o.moved || o.cancelled);
    const ol = part.appendChild(el('ol', { class: 'occurrences' }));
    shown.concat(later).forEach((o) => ol.appendChild(occurrenceLine(o)));
    if (all.length > OCCURRENCES_LISTED) {
      part.appendChild(el('p', { class: 'explain' }, 'The first ' + OCCURRENCES_LISTED + ' are listed, then every moved or cancelled one; gcal-timeline lists them all, and the Day section shows any date.'));
    }
    return part;
  }

  function storedFields(i) {
    const part = el('details', { class: 'stored' });
    part.appendChild(el('summary', {}, 'Every stored field'));
    const pairs = T.events.names.map((name) => [name, T.events.get(name, i)]);
    part.appendChild(el('h6', {}, 'calendar_events'));
    part.appendChild(fieldList(pairs));
    for (const r of seriesOf.get(i) || []) {
      part.appendChild(el('h6', {}, 'calendar_event_series'));
      part.appendChild(fieldList(T.series.names.map((name) => [name, T.series.get(name, r)])));
    }
    return part;
  }

  // ---- People -----------------------------------------------------------------------------------------

  function drawPeople() {
    const P = DATA.people.people;
    dataTable('people-table', indexRows(P.length), [
      textColumn('Address', (p) => P[p][0]),
      textColumn('Name', (p) => unescapeText(P[p][1])),
      numberColumn('Organized', (p) => P[p][2]),
      numberColumn('Invited', (p) => P[p][3]),
      numberColumn('Accepted', (p) => P[p][4]),
      numberColumn('Declined', (p) => P[p][5]),
      numberColumn('Tentative', (p) => P[p][6]),
      numberColumn('No answer', (p) => P[p][7]),
      { title: 'First event', data: 0, type: 'num', render: (p, type) => (type === 'display' ? esc(P[p][8] === null ? '' : timeText(P[p][8])) : P[p][8]) },
      { title: 'Last event', data: 0, type: 'num', render: (p, type) => (type === 'display' ? esc(P[p][9] === null ? '' : timeText(P[p][9])) : P[p][9]) },
    ], { order: [[3, 'desc'], [2, 'desc']] });
    const pairs = DATA.people.pairs;
    const name = (p) => (P[p][1] ? unescapeText(P[p][1]) + ' <' + P[p][0] + '>' : P[p][0]);
    document.getElementById('pairs-explain').textContent = plural(DATA.people.pairs_total, 'pair') + ' of people share at least one event row' +
      (DATA.people.pairs_total > pairs.length ? '; the ' + pairs.length + ' strongest are listed' : '') + '. The picture shows the people with the strongest ties.';
    dataTable('pairs-table', indexRows(pairs.length), [
      textColumn('Person', (k) => name(pairs[k][0])),
      textColumn('Met', (k) => name(pairs[k][1])),
      numberColumn('Shared events', (k) => pairs[k][2]),
    ], { order: [[2, 'desc']] });
    drawMatrix(P, pairs);
  }

  function drawMatrix(P, pairs) {
    const holder = clear(document.getElementById('pairs-matrix'));
    if (!pairs.length) {
      holder.appendChild(el('p', { class: 'explain' }, 'No two people share an event.'));
      return;
    }
    const strength = new Map();
    for (const [a, b, n] of pairs) {
      strength.set(a, (strength.get(a) || 0) + n);
      strength.set(b, (strength.get(b) || 0) + n);
    }
    const chosen = [...strength.entries()].sort((x, y) => y[1] - x[1] || x[0] - y[0]).slice(0, 14).map(([p]) => p);
    const pos = new Map(chosen.map((p, k) => [p, k]));
    const cell = 30;
    const left = 230;
    const top = 150;
    const size = chosen.length * cell;
    const root = svg('svg', { viewBox: '0 0 ' + (left + size + 90) + ' ' + (top + size + 10), width: left + size + 90, height: top + size + 10, role: 'img', class: 'matrix', 'aria-label': 'Who met whom' });
    const max = Math.max(...pairs.map((p) => p[2]));
    const label = (p) => (P[p][1] ? unescapeText(P[p][1]) : P[p][0]);
    chosen.forEach((p, k) => {
      const row = svg('text', { x: left - 8, y: top + k * cell + cell / 2 + 4, 'text-anchor': 'end', class: 'axis' }, label(p));
      row.appendChild(svg('title', {}, P[p][0]));
      root.appendChild(row);
      root.appendChild(svg('text', { transform: 'translate(' + (left + k * cell + cell / 2 + 4) + ',' + (top - 8) + ') rotate(-55)', class: 'axis' }, label(p)));
    });
    for (const [a, b, n] of pairs) {
      if (!pos.has(a) || !pos.has(b)) continue;
      for (const [r, c] of [[pos.get(a), pos.get(b)], [pos.get(b), pos.get(a)]]) {
        const g = root.appendChild(svg('g', { class: 'pair', 'data-count': n }));
        g.appendChild(svg('rect', { x: left + c * cell, y: top + r * cell, width: cell - 2, height: cell - 2, rx: 3, fill: shade(n / max) }));
        g.appendChild(svg('text', { x: left + c * cell + cell / 2 - 1, y: top + r * cell + cell / 2 + 3, 'text-anchor': 'middle', class: n / max > 0.45 ? 'count dark' : 'count' }, n));
        g.appendChild(svg('title', {}, label(a) + ' and ' + label(b) + ': ' + plural(n, 'shared event')));
      }
    }
    for (let k = 0; k < chosen.length; k++) {
      root.appendChild(svg('rect', { x: left + k * cell, y: top + k * cell, width: cell - 2, height: cell - 2, rx: 3, class: 'diagonal' }));
    }
    holder.appendChild(root);
  }

  // ---- A day ------------------------------------------------------------------------------------------

  // What was scheduled on `date`: every occurrence that starts that day, and for each series the one
  // before, where it still runs into the day. All-day ones by their dates on the case's clock.
  function occurrencesOn(date) {
    const day = daysOf(date);
    const found = [];
    for (let g = 0; g < OCC.groupOwner.length; g++) {
      const owner = OCC.groupOwner[g];
      const z = isAllDay(owner) ? CLOCK : zone;
      const a = midnight(day, z);
      const b = midnight(day + 1, z);
      const first = OCC.groupStart[g];
      const end = OCC.groupStart[g + 1];
      let lo = first;
      let hi = end;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (OCC.secs[mid] < a) lo = mid + 1; else hi = mid;
      }
      if (lo > first) {
        const before = occurrence(lo - 1, owner);
        if (before.s + before.duration > a) {
          before.continues = true;
          found.push(before);
        }
      }
      for (let n = lo; n < end && OCC.secs[n] < b; n++) found.push(occurrence(n, owner));
    }
    found.sort((x, y) => (y.allDay - x.allDay) || x.s - y.s);
    return found;
  }

  function drawDay() {
    const input = document.getElementById('day-date');
    const list = clear(document.getElementById('day-list'));
    document.getElementById('day-zone').textContent = 'Times in ' + zone.zone + '; all-day events by their date.';
    if (!OCC.ready) {
      list.appendChild(el('p', { class: 'explain' }, typeof DecompressionStream === 'undefined' ? 'This browser cannot unpack the occurrences (it lacks DecompressionStream); use a current Chromium or Firefox.' : 'Reading the occurrences\u2026'));
      return;
    }
    if (!input.value) input.value = activityOf(zone).busiest_day || activityOf(CLOCK).busiest_day || '';
    if (!input.value) {
      list.appendChild(el('p', { class: 'explain' }, 'No occurrence in the report\u2019s window.'));
      return;
    }
    const found = occurrencesOn(input.value);
    list.appendChild(el('p', { class: 'day-summary', 'data-date': input.value, 'data-count': found.filter((o) => !o.cancelled).length },
      input.value + ' (' + WEEKDAYS[((daysOf(input.value) % 7) + 10) % 7] + '): ' + plural(found.filter((o) => !o.cancelled).length, 'occurrence') +
      (found.some((o) => o.cancelled) ? ', ' + found.filter((o) => o.cancelled).length + ' cancelled' : '')));
    const rows = found.map((o) => {
      const until = o.duration ? timeText(o.s + o.duration) : '';
      const when = o.allDay ? (o.continues ? 'all day, since ' + wall(o.s, CLOCK).date : 'all day')
        : (o.continues ? timeText(o.s) : wall(o.s, zone).time) + (until ? '\u2013' + (until.slice(0, 10) === input.value ? until.slice(11) : until) : '');
      const mark = o.cancelled ? 'cancelled' : o.moved ? 'moved from ' + (o.allDay ? wall(o.original, CLOCK).date : timeText(o.original)) : '';
      return [when, unescapeText(T.events.get('title', o.row)) || '(no title)', calendarName(o.row), unescapeText(T.events.get('location', o.row)), mark];
    });
    const table = list.appendChild(simpleTable(['Time (' + zone.zone + ')', 'Title', 'Calendar', 'Location', 'Marked'], rows, 'day'));
    found.forEach((o, k) => { if (o.cancelled || o.moved) table.tBodies[0].rows[k].classList.add(o.cancelled ? 'cancelled' : 'moved'); });
  }

  // ---- Page: sections, zone choice, hash hooks --------------------------------------------------------

  function showSection(name) {
    const known = [...document.querySelectorAll('main > section')].map((s) => s.id);
    const chosen = known.includes(name) ? name : 'case';
    for (const s of document.querySelectorAll('main > section')) s.classList.toggle('current', s.id === chosen);
    for (const a of document.querySelectorAll('#nav a')) a.classList.toggle('current', a.getAttribute('data-section') === chosen);
    // DataTables measures its columns only when visible.
    $.fn.dataTable.tables({ visible: true, api: true }).columns.adjust();
  }

  function setUpZones() {
    const select = document.getElementById('zone');
    ZONES.forEach((z, k) => select.appendChild(el('option', { value: k }, zoneLabel(z))));
    select.addEventListener('change', () => {
      zone = ZONES[Number(select.value)];
      redrawForZone();
    });
  }

  // Column heads that hold times name the zone they are in.
  function nameZoneInHeads() {
    $($('#events-table').DataTable().column(0).header()).text('Start (' + zone.zone + ')');
    $($('#people-table').DataTable().column(8).header()).text('First event (' + zone.zone + ')');
    $($('#people-table').DataTable().column(9).header()).text('Last event (' + zone.zone + ')');
  }

  function redrawForZone() {
    nameZoneInHeads();
    drawActivity();
    drawCalendars();
    drawDay();
    for (const id of ['events-table', 'people-table']) $('#' + id).DataTable().rows().invalidate('data').draw(false);
  }

  // The hash may name a section, a display zone, a search, a day and rows=all (for screenshots, printing
  // and tests); values are looked up or used as plain text, never as markup.
  function applyHash(first) {
    const params = new URLSearchParams(location.hash.slice(1));
    showSection(params.get('section') || 'case');
    if (!first) return;
    const wanted = ZONES.findIndex((z) => z.zone === params.get('zone'));
    if (wanted > 0) {
      zone = ZONES[wanted];
      document.getElementById('zone').value = String(wanted);
      for (const id of ['events-table', 'people-table']) $('#' + id).DataTable().rows().invalidate('data').draw(false);
    }
    if (params.get('day') && /^\d{4}-\d{2}-\d{2}$/.test(params.get('day'))) document.getElementById('day-date').value = params.get('day');
    if (params.get('search') !== null) eventsTable.search(params.get('search')).draw();
  }

  function start() {
    document.getElementById('colophon').textContent = DATA.meta.program + ' \u2014 report written ' + DATA.meta.generated_utc +
      ' \u2014 every time is shown in the zone named beside it.';
    setUpZones();
    drawCase();
    drawEvents();
    drawPeople();
    applyHash(true);
    nameZoneInHeads();
    drawCalendars();
    drawActivity();
    drawDay();
    window.addEventListener('hashchange', () => applyHash(false));
    document.getElementById('day-date').addEventListener('input', drawDay);
    const finish = () => { drawDay(); document.body.setAttribute('data-ready', 'true'); };
    if (typeof DecompressionStream === 'undefined') finish();
    else decodeOccurrences().then(finish, (error) => { document.getElementById('day-list').textContent = 'The occurrences cannot be read: ' + error; finish(); });
  }

  start();
}());
