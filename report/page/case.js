  // ---- Case and custody --------------------------------------------------------------------------------

  // A SHA-256 on one line, or in two halves where the page is narrow; selectable as one.
  function hashNode(hash) {
    const code = el('code', { class: 'hash' });
    if (!hash) return code;
    code.appendChild(document.createTextNode(hash.slice(0, 32)));
    code.appendChild(document.createElement('wbr'));
    code.appendChild(document.createTextNode(hash.slice(32)));
    return code;
  }
  function hashHtml(hash) {
    return hash ? '<code class="hash">' + esc(hash.slice(0, 32)) + '<wbr>' + esc(hash.slice(32)) + '</code>' : '';
  }

  function epochText(value) {
    const s = num(value);
    return s === null ? value : utcText(s);
  }

  function bytesText(value) {
    const n = num(value);
    return n === null ? '' : fmt(n);
  }

  function caseField(name) {
    return DATA.meta.case[name] || '';
  }

  function drawCover() {
    const holder = clear(document.getElementById('case-cover'));
    holder.appendChild(fieldList([
      ['Case', caseField('number') || 'not named (gcal-extract --case-number)'],
      ['Exhibit', caseField('exhibit') || 'not named (gcal-extract --exhibit)'],
      ['Examiner', caseField('examiner') || 'not named (gcal-extract --examiner)'],
      ['Note', caseField('note') ? longText(caseField('note'), true) : ''],
      ['Source', META.source || 'not recorded'],
      ['Result database', META.database],
      ['Its SHA-256', hashNode(META.database_sha256)],
      ['Its size', META.database_bytes >= 0 ? plural(META.database_bytes, 'byte') + ', hashed when this report was written (' + META.generated_utc + ')' : 'cannot be read'],
      ['Report', META.program + ', written ' + META.generated_utc],
    ]));
  }

  function drawRuns() {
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
        ['Case', runs.get('case_number', r)],
        ['Exhibit', runs.get('exhibit_reference', r)],
        ['Examiner', runs.get('examiner', r)],
        ['Note', runs.get('case_note', r) ? longText(runs.get('case_note', r), true) : ''],
        ['Source as given', longText(runs.get('source', r), true)],
        ['Clock', runs.get('machine_time_zone', r)],
        ['Events stored', bytesText(runs.get('events_stored', r))],
        ['Files read / left out', bytesText(runs.get('files_read', r)) + ' / ' + bytesText(runs.get('files_left_out', r))],
        ['Settings', longText(runs.get('settings', r))],
        ['Process', runs.get('process_id', r)],
      ]));
    }
  }

  function archiveName(path) {
    return String(path).split('/').pop();
  }

  function drawArchives() {
    const archives = T.archives;
    const rows = [];
    for (let r = 0; r < archives.rows; r++) {
      const name = el('span', { title: archives.get('archive_path', r) });
      name.appendChild(markedNode(archives.get('archive_path', r)));
      rows.push([name, bytesText(archives.get('size_bytes', r)), epochText(archives.get('modified_time', r)),
        hashNode(archives.get('sha256', r)), archives.get('members_unpacked', r), archives.get('members_left_out', r),
        archives.get('outcome', r), longText(archives.get('problems', r), true)]);
    }
    const holder = clear(document.getElementById('archives'));
    if (rows.length) {
      holder.appendChild(simpleTable(['Archive', 'Bytes', 'Modified (UTC)', 'SHA-256', 'Unpacked', 'Left out', 'Outcome', 'Problems'], rows, 'archives'));
    } else {
      holder.appendChild(el('p', { class: 'explain' }, 'None: the source was a folder.'));
    }
  }

  // An archive member's path inside the export, as the events name their files (/Calendar/Work.ics):
  // the member name less the part before the export's root, which the members read show.
  let exportRoots = null;
  function exportRootOf(archive) {
    if (!exportRoots) {
      const f = T.files;
      exportRoots = new Map();
      for (let r = 0; r < f.rows; r++) {
        const path = f.get('ics_file_path', r);
        const member = f.get('archive_member', r);
        if (path && member && member.endsWith(path.slice(1))) exportRoots.set(f.get('archive_path', r), member.slice(0, member.length - path.length + 1));
      }
    }
    return exportRoots.get(archive);
  }

  function custodyPath(r) {
    const f = T.files;
    const path = f.get('ics_file_path', r);
    if (path) return path;
    const member = f.get('archive_member', r);
    const root = exportRootOf(f.get('archive_path', r));
    return root !== undefined && member.startsWith(root) ? '/' + member.slice(root.length) : member;
  }

  let filesTable = null;
  function drawFiles() {
    const f = T.files;
    const deceptive = [];
    for (let r = 0; r < f.rows; r++) {
      if (hasInvisible(custodyPath(r)) || hasInvisible(f.get('archive_member', r))) deceptive.push(r);
    }
    const warning = clear(document.getElementById('deceptive-names'));
    if (deceptive.length) {
      warning.appendChild(el('p', { class: 'alert' }, plural(deceptive.length, 'evidence file name holds', 'evidence file names hold') +
        ' invisible format or control characters (shown as \u27e8U+\u2026\u27e9: a right-to-left override makes \u201cInvoice\u27e8U+202E\u27e9gpj.exe\u201d read \u201cInvoice exe.jpg\u201d):'));
      const list = warning.appendChild(el('ul', { class: 'deceptive' }));
      for (const r of deceptive) list.appendChild(el('li')).appendChild(markedNode(custodyPath(r)));
    }
    filesTable = pageTable('files-table', {
      name: 'evidence-files', count: f.rows, order: [[0, 'asc']],
      columns: [
        column('Path in the export', custodyPath, { className: 'path' }),
        column('Archive', (i) => archiveName(f.get('archive_path', i)), { className: 'archive' }),
        numberColumn('Bytes', (i) => num(f.get('size_bytes', i)), { className: 'dt-right bytes' }),
        column('Modified (UTC)', (i) => epochText(f.get('modified_time', i)), { key: (i) => num(f.get('modified_time', i)) ?? -Infinity, className: 'when' }),
        column('SHA-256', (i) => f.get('sha256', i), { html: (i) => hashHtml(f.get('sha256', i)), className: 'hash-cell' }),
        numberColumn('Events', (i) => num(f.get('events_stored', i)), { className: 'dt-right stored' }),
        column('Outcome', (i) => f.get('outcome', i), { className: 'outcome words' }),
        column('Reason', (i) => f.get('reason', i), { className: 'reason' }),
        numberColumn('Run', (i) => num(f.get('run_int', i)), { className: 'dt-right run-number' }),
        column('Archive path', (i) => f.get('archive_path', i), { visible: false, print: false }),
        column('Member name', (i) => f.get('archive_member', i), { visible: false, print: false }),
      ],
      filter: (i, term) => !term || folded(custodyPath(i) + ' ' + f.get('archive_member', i) + ' ' + f.get('sha256', i) + ' ' + f.get('outcome', i) + ' ' + f.get('reason', i)).includes(term),
    });
  }

  function windowText() {
    if (META.from === null && META.until === null) return 'from the first event to the moment of export (series without an end stop there)';
    return 'from ' + (META.from === null ? 'the first event' : utcText(META.from)) + ' until ' + (META.until === null ? 'the moment of export' : utcText(META.until));
  }

  function drawNotes() {
    const holder = clear(document.getElementById('report-notes'));
    holder.appendChild(el('h3', {}, 'How this report counts'));
    const cut = Object.keys(DATA.tables).reduce((n, name) => n + DATA.tables[name].cut.length, 0);
    holder.appendChild(fieldList([
      ['Window', windowText()],
      ['Clock', META.clock_note],
      ['Times shown in', 'by default ' + DEFAULT_ZONE.zone + ': ' + META.account_note + (META.account_zone ? '' : '; the case clock instead')],
      ['Occurrence starts', fmt(DATA.occurrences.counted) + ' (single events\u2019 starts and every occurrence of every series, as gcal-timeline expands them; moved ones at their new time)'],
      ['Cancelled occurrences', fmt(DATA.occurrences.cancelled) + ' (EXDATE, cancelled occurrences and cancelled events; not counted above)'],
      ['Long values', cut ? plural(cut, 'value') + ' longer than ' + fmt(META.value_cap) + ' bytes: the report holds the first ' + fmt(META.value_cap) + ' bytes of each and says so where it shows them' : 'none longer than ' + fmt(META.value_cap) + ' bytes: every value is whole'],
      ['Report', META.program + ', written ' + META.generated_utc],
    ]));
    if (META.notes.length) {
      holder.appendChild(el('h3', {}, 'Notes from the expansion'));
      const ul = holder.appendChild(el('ul', { class: 'notes' }));
      META.notes.forEach((n) => ul.appendChild(el('li')).appendChild(markedNode(n)));
    }
  }

  // The last section: what this exhibit was made from, hash by hash.
  const HASHES_LISTED = 5000;
  function drawHashes() {
    const holder = clear(document.getElementById('hash-list'));
    holder.appendChild(fieldList([
      ['Result database', META.database],
      ['SHA-256', hashNode(META.database_sha256)],
      ['Size', META.database_bytes >= 0 ? plural(META.database_bytes, 'byte') : 'cannot be read'],
      ['Hashed', 'when this report was written, ' + META.generated_utc],
    ]));
    const f = T.files;
    const hashed = [];
    for (let r = 0; r < f.rows; r++) if (f.get('sha256', r)) hashed.push(r);
    holder.appendChild(el('p', {}, plural(f.rows, 'evidence file') + ' in the calendar folders, ' + fmt(hashed.length) + ' of them hashed' +
      (T.archives.rows ? ', from ' + plural(T.archives.rows, 'archive') : '') + '; those without a hash were not read to their end (their reason is in the custody list).'));
    const rows = [];
    for (let r = 0; r < T.archives.rows; r++) rows.push([markedNode(T.archives.get('archive_path', r)), bytesText(T.archives.get('size_bytes', r)), hashNode(T.archives.get('sha256', r))]);
    for (let r = 0; r < f.rows && r < HASHES_LISTED; r++) rows.push([markedNode(custodyPath(r) + (f.get('archive_path', r) ? '  (in ' + archiveName(f.get('archive_path', r)) + ')' : '')), bytesText(f.get('size_bytes', r)), hashNode(f.get('sha256', r))]);
    holder.appendChild(simpleTable(['File', 'Bytes', 'SHA-256'], rows, 'hashes'));
    if (f.rows > HASHES_LISTED) {
      holder.appendChild(el('p', { class: 'alert' }, 'The first ' + fmt(HASHES_LISTED) + ' evidence files are listed here; the other ' + fmt(f.rows - HASHES_LISTED) +
        ' are in the custody list with their hashes (and in its CSV).'));
    }
  }

  function drawCase() {
    drawCover();
    drawRuns();
    drawArchives();
    drawFiles();
    drawNotes();
    drawHashes();
  }

  function fieldList(pairs) {
    const dl = el('dl', { class: 'fields' });
    for (const [name, value] of pairs) {
      if (value === '' || value === null || value === undefined) continue;
      const div = dl.appendChild(el('div'));
      div.appendChild(el('dt', {}, name));
      const dd = div.appendChild(el('dd'));
      if (value instanceof Node) dd.appendChild(value); else dd.appendChild(markedNode(value, true));
    }
    return dl;
  }
