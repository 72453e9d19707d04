  // ---- Tables: DataTables draws the rows shown, the page filters and sorts them ------------------------

  const HASH = new URLSearchParams(location.hash.slice(1));
  const ALL_ROWS = HASH.get('rows') === 'all';

  // A plain table of a few rows (runs, archives, calendars): every cell text or a node.
  function simpleTable(headers, rows, className, id) {
    const table = el('table', Object.assign(id ? { id } : {}, { class: 'plain ' + (className || '') }));
    const head = table.appendChild(el('thead')).appendChild(el('tr'));
    headers.forEach((h) => head.appendChild(el('th', {}, h)));
    const body = table.appendChild(el('tbody'));
    for (const row of rows) {
      const tr = body.appendChild(el('tr'));
      row.forEach((cell) => {
        const td = tr.appendChild(el('td'));
        if (cell instanceof Node) td.appendChild(cell); else td.textContent = cell === null || cell === undefined ? '' : String(cell);
      });
    }
    return table;
  }

  // A table's cell shows at most this many characters (a row's details show all of it).
  const SHOWN_IN_CELL = 400;

  // A column of a page table: `html(i)` what a cell shows (escaped HTML), `key(i)` what it sorts by
  // (a number, or text compared as is), `text(i)` its value in CSV and print.
  function column(title, text, options) {
    return Object.assign({ title, text, html: (i) => markedHtml(shortened(text(i), SHOWN_IN_CELL)), key: (i) => folded(text(i)) }, options || {});
  }
  function numberColumn(title, value, options) {
    return column(title, (i) => { const v = value(i); return v === null ? '' : String(v); },
      Object.assign({ html: (i) => { const v = value(i); return v === null ? '' : esc(fmt(v)); },
        printText: (i) => { const v = value(i); return v === null ? '' : fmt(v); },
        key: (i) => { const v = value(i); return v === null ? -Infinity : v; }, className: 'dt-right' }, options || {}));
  }

  // A cell of CSV that a spreadsheet will not run: a leading =, +, -, @, tab or carriage return gets a
  // leading ', as in gcal-timeline's CSV.
  function csvCell(text) {
    let t = String(text);
    if (/^[=+\-@\t\r]/.test(t)) t = "'" + t;
    return '"' + t.replace(/"/g, '""') + '"';
  }

  const PAGE_TABLES = {};

  // `shape`: { name, count (a number, or a function where the rows change), columns, filter(i, term) (the
  // table's own filters and its search), filterKey() (changes when a filter does), order: [[column,
  // 'asc'|'desc']], rowClass(i), onDraw() }.
  function pageTable(id, shape) {
    const sortedBy = new Map();
    const count = () => (typeof shape.count === 'function' ? shape.count() : shape.count);
    const state = { shape, count, shown: [], page: [], viewKey: null, view: [] };
    const sorted = (col, dir) => {
      const key = col + dir;
      if (!sortedBy.has(key)) {
        const n = count();
        const keys = new Array(n);
        for (let i = 0; i < n; i++) keys[i] = shape.columns[col].key(i);
        const order = Array.from({ length: n }, (v, i) => i);
        const sign = dir === 'desc' ? -1 : 1;
        order.sort((a, b) => (keys[a] < keys[b] ? -sign : keys[a] > keys[b] ? sign : a - b));
        sortedBy.set(key, order);
      }
      return sortedBy.get(key);
    };
    state.view = (order, term) => {
      const col = order.length ? order[0].column : 0;
      const dir = order.length ? order[0].dir : 'asc';
      const viewKey = col + dir + '\u0000' + term + '\u0000' + (shape.filterKey ? shape.filterKey() : '');
      if (viewKey !== state.viewKey) {
        const folding = folded(term.trim());
        state.shown = sorted(col, dir).filter((i) => shape.filter(i, folding));
        state.viewKey = viewKey;
      }
      return state.shown;
    };
    const api = $('#' + id).DataTable({
      serverSide: true, processing: false, autoWidth: false, searching: true, searchDelay: 100,
      pageLength: ALL_ROWS ? -1 : 25, lengthMenu: [[10, 25, 100, 500, -1], [10, 25, 100, 500, 'all']],
      dom: typeof shape.count === 'function' || shape.count > 25 ? 'lfrtip' : 'frti', order: shape.order || [[0, 'asc']],
      language: { search: 'Search:', emptyTable: 'None recorded', zeroRecords: 'None matches' },
      columns: shape.columns.map((c) => ({ title: c.title, className: c.className || '', orderable: c.orderable !== false, visible: c.visible !== false })),
      ajax(data, callback) {
        const rows = state.view((data.order || []).map((o) => ({ column: o.column, dir: o.dir })), data.search.value || '');
        state.page = data.length < 0 ? rows : rows.slice(data.start, data.start + data.length);
        callback({ draw: data.draw, recordsTotal: count(), recordsFiltered: rows.length,
          data: state.page.map((i) => shape.columns.map((c) => c.html(i))) });
      },
      createdRow(tr, row, index) {
        const i = state.page[index];
        tr.setAttribute('data-row', i);
        if (shape.rowClass) tr.className += ' ' + shape.rowClass(i);
      },
    });
    state.api = api;
    api.on('draw', () => { if (shape.onDraw) shape.onDraw(); });
    state.rows = () => state.shown;
    state.redraw = (keepPage) => { state.viewKey = null; api.draw(keepPage ? false : true); };
    // New rows altogether (another day): sorted afresh.
    state.reset = () => { sortedBy.clear(); state.viewKey = null; api.draw(true); };
    PAGE_TABLES[shape.name] = state;
    addCsvButton(id, shape.name, () => csvOf(shape, state.shown));
    return state;
  }

  // Every row of the current view, every column, as CSV.
  function csvOf(shape, rows) {
    const lines = [shape.columns.filter((c) => c.csv !== false).map((c) => csvCell(c.title)).join(',')];
    for (const i of rows) lines.push(shape.columns.filter((c) => c.csv !== false).map((c) => csvCell(c.text(i))).join(','));
    return lines.join('\r\n') + '\r\n';
  }

  const CSV_MAKERS = {};
  function addCsvButton(id, name, make) {
    CSV_MAKERS[name] = make;
    const button = el('button', { type: 'button', class: 'csv screen-only', 'data-csv': name }, 'CSV of these rows');
    button.title = 'Every row the table holds with its filters and search as now, every column, as a CSV file';
    button.addEventListener('click', () => downloadCsv(name));
    const table = document.getElementById(id);
    const wrapper = table.closest('.dataTables_wrapper') || table;
    wrapper.parentNode.insertBefore(button, wrapper);
  }

  function downloadCsv(name) {
    const url = URL.createObjectURL(new Blob(['\ufeff' + CSV_MAKERS[name]()], { type: 'text/csv;charset=utf-8' }));
    const link = el('a', { href: url, download: name + '.csv' });
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The hash the page was opened with (or moved to) may ask for a table's CSV as text on the page
  // (csv=NAME), as a link would hand it on.
  function showCsvAsked(params) {
    const name = params.get('csv');
    const old = document.getElementById('csv-output');
    if (old) old.remove();
    if (!name || !CSV_MAKERS[name]) return;
    document.body.appendChild(el('pre', { id: 'csv-output', class: 'screen-only', 'data-csv': name }, CSV_MAKERS[name]()));
  }

  // A printed cell holds at most this many characters; the details and the CSV hold the rest.
  const PRINTED_CELL = 300;
  function shortened(text, length) {
    return text.length > length ? text.slice(0, length) + '\u2026 [' + plural(text.length, 'character') + ']' : text;
  }

  // Text whose long words (a path, an address, a hash) may break every so many characters, and short
  // ones never: a printed column is as wide as its longest piece.
  const BREAK_EVERY = 24;
  function breakable(text) {
    const holder = document.createDocumentFragment();
    for (const part of text.split(/(\S{24,})/)) {
      if (part.length < BREAK_EVERY || /\s/.test(part)) {
        holder.appendChild(document.createTextNode(part));
        continue;
      }
      for (let k = 0; k < part.length; k += BREAK_EVERY) {
        holder.appendChild(document.createTextNode(part.slice(k, k + BREAK_EVERY)));
        holder.appendChild(document.createElement('wbr'));
      }
    }
    return holder;
  }

  // A compact table for print of `rows` (at most `limit` of them), and what it leaves out.
  function printTable(shape, rows, limit) {
    const columns = shape.columns.filter((c) => c.print !== false);
    const table = el('table', { class: 'print-table print-only' });
    const head = table.appendChild(el('thead')).appendChild(el('tr'));
    columns.forEach((c) => head.appendChild(el('th', {}, c.title)));
    const body = table.appendChild(el('tbody'));
    const shown = rows.slice(0, limit);
    for (const i of shown) {
      const tr = body.appendChild(el('tr'));
      for (const c of columns) {
        tr.appendChild(el('td', { class: c.className || '' }))
          .appendChild(breakable(shortened(visible(c.printText ? c.printText(i) : c.text(i)), PRINTED_CELL)));
      }
    }
    return { table, printed: shown.length, left: rows.length - shown.length };
  }
