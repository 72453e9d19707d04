  // ---- Print: the whole exhibit, or exactly what it leaves out ------------------------------------------

  // Drawn for print: charts as wide as an A4 landscape page holds at 96 pixels an inch (273 mm).
  let PRINTING = false;
  const PRINT_WIDTH = 1000;

  // Rows a printed table holds at most; past that the first page says what is left out.
  const PRINTED_ROWS = 20000;
  const PRINT_TABLES = [
    { name: 'events', holder: 'events-print', what: 'events' },
    { name: 'evidence-files', holder: 'files-print', what: 'evidence files' },
    { name: 'people', holder: 'people-print', what: 'people' },
    { name: 'rooms-and-resources', holder: 'places-print', what: 'rooms and resources' },
    { name: 'pairs', holder: 'pairs-print', what: 'pairs' },
    { name: 'shared-meetings', holder: 'shared-print', what: 'shared meetings' },
    { name: 'day', holder: 'day-print', what: 'day\u2019s occurrences' },
  ];

  function describeEventFilters() {
    const said = [];
    const term = eventsTable.api.search();
    if (FILTERS.event !== null) said.push('the event row ' + T.events.get('INT', FILTERS.event) + ' alone');
    if (FILTERS.account) said.push('account ' + accountNamed(FILTERS.account));
    if (FILTERS.calendar) said.push('calendar ' + FILTERS.calendar);
    if (FILTERS.status) said.push('status ' + FILTERS.status);
    if (FILTERS.from || FILTERS.until) said.push('an occurrence ' + (FILTERS.from ? 'from ' + FILTERS.from + ' ' : '') + (FILTERS.until ? 'to ' + FILTERS.until : '') + ' (' + zone.zone + ')');
    if (FILTERS.people.length) said.push('with ' + FILTERS.people.join(' and '));
    if (term) said.push('matching \u201c' + term + '\u201d');
    return said.length ? said.join(', ') : 'none: every event';
  }

  function preparePrint() {
    PRINTING = true;
    if (DAY.dirty) drawDay();
    if (ACTIVITY.result) drawTimeChart(ACTIVITY.result);
    const notes = clear(document.getElementById('print-notes'));
    const left = [];
    for (const t of PRINT_TABLES) {
      const state = PAGE_TABLES[t.name];
      const holder = clear(document.getElementById(t.holder));
      if (!state) continue;
      if (!state.rows().length) continue; // the section says there are none
      const made = printTable(state.shape, state.rows(), PRINTED_ROWS);
      holder.appendChild(made.table);
      const whole = state.count();
      if (made.left) left.push('the ' + t.what + ' table prints the first ' + fmt(made.printed) + ' of the ' + fmt(state.rows().length) + ' it holds; the other ' + fmt(made.left) + ' are in its CSV');
      else if (state.rows().length < whole) left.push('the ' + t.what + ' table prints the ' + fmt(made.printed) + ' of ' + fmt(whole) + ' that its filters and search keep');
    }
    const lines = [];
    lines.push('Events printed: every event of the current filter (' + describeEventFilters() + '), ' + plural(PAGE_TABLES.events.rows().length, 'event') +
      (PAGE_TABLES.events.rows().length > PRINTED_ROWS ? ', of which the first ' + fmt(PRINTED_ROWS) + ' in the order shown' : '') + '.');
    if (left.length) lines.push('Left out: ' + left.join('; ') + '.');
    lines.push('Not printed: each event\u2019s details beyond the columns printed (its notes, guests one by one, alarms and occurrences), which the page shows when a row is opened; a printed cell holds at most ' + fmt(PRINTED_CELL) + ' characters.');
    if (PEOPLE_DATA.pairs_total > PEOPLE_DATA.pairs.length) lines.push('Who met whom: the ' + fmt(PEOPLE_DATA.pairs.length) + ' strongest of ' + fmt(PEOPLE_DATA.pairs_total) + ' pairs.');
    if (SHARED.rows) lines.push('Shared meetings: each copy with its account, title, start, end, status, sequence and own answer, and the fields in which it differs named; the other accounts, source, location, last modified, organizer and the answers in the other copies are on the page and in its CSV.');
    lines.push('A day: ' + (DAY.shown ? DAY.shown + ' only' : 'no day') + '. Activity: the calendars counted are named in its section; times in ' + zone.zone + '.');
    notes.appendChild(el('h3', {}, 'What this print holds'));
    const ul = notes.appendChild(el('ul'));
    lines.forEach((line) => ul.appendChild(el('li', {}, line)));
  }

  function finishPrint() {
    PRINTING = false;
    if (ACTIVITY.result) drawTimeChart(ACTIVITY.result);
    for (const t of PRINT_TABLES) clear(document.getElementById(t.holder));
  }
