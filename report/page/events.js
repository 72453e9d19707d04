  // ---- Events: every event row, its companions, and what is derived from them -------------------------

  const rowOfId = new Map();
  let peopleOf = new Map();
  let alarmsOf = new Map();
  let seriesOf = new Map();
  const ROW_ALL_DAY = new Uint8Array(EVENTS);
  for (const row of DATA.occurrences.all_day) ROW_ALL_DAY[row] = 1;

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

  function indexEvents() {
    for (let i = 0; i < EVENTS; i++) rowOfId.set(T.events.get('INT', i), i);
    peopleOf = rowsByEvent(T.people);
    alarmsOf = rowsByEvent(T.alarms);
    seriesOf = rowsByEvent(T.series);
    indexCalendars();
  }

  function seriesField(i, name) {
    const rows = seriesOf.get(i);
    return rows ? T.series.get(name, rows[0]) : '';
  }

  function isAllDay(i) {
    return ROW_ALL_DAY[i] === 1;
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
    if (!inRange(s)) return outOfRange(s);
    const first = wall(s, CLOCK).date;
    const last = duration > 86400 ? wall(s + duration - 1, CLOCK).date : first;
    return first === last ? first + ' (all day)' : first + ' to ' + last + ' (all day)';
  }

  function startText(i) {
    const s = startOf(i);
    if (s === null) return T.events.get('event_start_date', i) ? T.events.get('event_start_date', i) + ' (as stored: no time)' : 'no start stored';
    return isAllDay(i) ? dateSpanText(s, durationOf(i)) : timeText(s);
  }

  function titleOf(i) {
    return unescapeText(T.events.get('title', i)) || '(no title)';
  }

  // The row's people: the organizer, the guests, and the rooms and resources booked.
  function isPlaceLine(r) {
    const kind = T.people.get('kind', r).trim().toUpperCase();
    return kind === 'ROOM' || kind === 'RESOURCE' || T.people.get('email', r).trim().toLowerCase().endsWith('@resource.calendar.google.com');
  }

  const peopleCache = new Map();
  function peopleSummary(i) {
    if (peopleCache.has(i)) return peopleCache.get(i);
    const rows = peopleOf.get(i) || [];
    let organizer = '';
    let guests = 0;
    const places = [];
    const words = [];
    for (const r of rows) {
      const name = T.people.get('display_name', r);
      const email = T.people.get('email', r);
      if (name) words.push(name);
      if (email) words.push(email);
      if (T.people.get('role', r).toLowerCase() === 'organizer') organizer = unescapeText(name) || email;
      else if (isPlaceLine(r)) places.push(unescapeText(name) || email);
      else guests++;
    }
    const display = [organizer && 'by ' + organizer, guests && plural(guests, 'guest'), places.length && places.join(', ')].filter(Boolean).join(', ');
    const summary = { display, organizer, guests, search: words.join(' '), emails: null };
    peopleCache.set(i, summary);
    return summary;
  }

  // The addresses of a row, without case; made when a person filter first asks.
  function emailsOf(i) {
    const summary = peopleSummary(i);
    if (!summary.emails) summary.emails = new Set((peopleOf.get(i) || []).map((r) => T.people.get('email', r).trim().toLowerCase()));
    return summary.emails;
  }

  function repeatSummary(i) {
    const rule = seriesField(i, 'rrule');
    if (seriesField(i, 'recurrence_id')) return 'replaces one occurrence';
    if (rule) return ruleInWords(rule.split('\n')[0]);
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
    return m[7] ? timeText(s) + ' (' + utcText(s) + ')' : date + ' ' + m[4] + ':' + m[5];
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

  // ---- The search: over titles, locations, notes, people and calendars, without case and accents --------

  // Every event's searchable text folded, one after another in one text (a NUL between rows): a search
  // is a few scans of it, not 100,000 small ones.
  const SEARCH = { text: '', start: null, ready: false, term: null, mask: null };
  async function indexSearch() {
    const parts = [];
    const start = new Int32Array(EVENTS + 1);
    let length = 0;
    let started = performance.now();
    // Folded a thousand rows at a time, a NUL between rows: one call folds them all, and the NULs say
    // where each row's folded text begins (folding changes lengths).
    const chunk = 1024;
    for (let from = 0; from < EVENTS; from += chunk) {
      const rows = [];
      for (let i = from; i < Math.min(EVENTS, from + chunk); i++) {
        rows.push([T.events.get('title', i), T.events.get('location', i), T.events.get('event_notes', i),
          peopleSummary(i).search, T.events.get('calendar_name', i)].join('\n').replace(/\u0000/g, ' '));
      }
      const text = folded(unescapeText(rows.join('\u0000'))) + '\u0000';
      for (let i = from, at = 0; i < from + rows.length; i++) {
        start[i] = length + at;
        at = text.indexOf('\u0000', at) + 1;
      }
      parts.push(text);
      length += text.length;
      if (performance.now() - started > SLICE_MS) {
        await yieldToPage();
        started = performance.now();
      }
    }
    start[EVENTS] = length;
    SEARCH.text = parts.join('');
    SEARCH.start = start;
    SEARCH.ready = true;
  }

  // The rows whose text holds `term` (folded), marked in a mask; the last one is kept.
  function matching(term) {
    if (SEARCH.term === term) return SEARCH.mask;
    const mask = new Uint8Array(EVENTS);
    const { text, start } = SEARCH;
    let row = 0;
    for (let at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
      // The row holding `at`: the last whose start is not past it (the rows found come in order).
      let lo = row;
      let hi = EVENTS - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (start[mid] <= at) lo = mid; else hi = mid - 1;
      }
      row = lo;
      mask[row] = 1;
      at = start[row + 1] - 1; // on to the next row
    }
    SEARCH.term = term;
    SEARCH.mask = mask;
    return mask;
  }

  // ---- The events table and its filters ------------------------------------------------------------------

  // What the events table is narrowed to; kept in the page's hash.
  const FILTERS = { calendar: '', status: '', from: '', until: '', people: [], event: null };
  let eventsTable = null;

  function filterKey() {
    // The zone matters only to dates chosen (their midnights are the zone's).
    return JSON.stringify([FILTERS, FILTERS.from || FILTERS.until ? zone.zone : '']);
  }

  // Occurrences on the dates from FILTERS.from to FILTERS.until: dates in the display zone, all-day
  // entries by their date.
  function inDateRange(i) {
    if (!FILTERS.from && !FILTERS.until) return true;
    const z = isAllDay(i) ? CLOCK : zone;
    const from = FILTERS.from ? midnight(daysOf(FILTERS.from), z) : -Infinity;
    const until = FILTERS.until ? midnight(daysOf(FILTERS.until) + 1, z) : Infinity;
    return occursBetween(i, from, until);
  }

  function passesFilters(i, term) {
    if (FILTERS.event !== null) return i === FILTERS.event;
    if (FILTERS.calendar && T.events.get('ics_file_path', i) !== FILTERS.calendar) return false;
    if (FILTERS.status && (T.events.get('status', i) || '(none)') !== FILTERS.status) return false;
    if (FILTERS.people.length && !FILTERS.people.every((p) => emailsOf(i).has(p))) return false;
    if (term && SEARCH.ready && !matching(term)[i]) return false; // indexed a moment after the page is drawn
    return inDateRange(i);
  }

  function fillSelect(select, values) {
    for (const [value, label] of values) select.appendChild(el('option', { value }, visible(label)));
  }

  const PEOPLE_SUGGESTED = 1000;

  function setUpFilters() {
    const statuses = new Set();
    for (let i = 0; i < EVENTS; i++) statuses.add(T.events.get('status', i) || '(none)');
    fillSelect(document.getElementById('filter-calendar'), CALENDARS.map((c) => [c.file, calendarLabel(c)]).sort((a, b) => a[1].localeCompare(b[1])));
    fillSelect(document.getElementById('filter-status'), [...statuses].sort().map((s) => [s, s]));
    // Suggestions for the person filter: the people of the most event rows (a datalist of 100,000 guests
    // would hold the page still for a second).
    const suggested = DATA.people.people.filter((p) => !p[10]).sort((a, b) => (b[2] + b[3]) - (a[2] + a[3])).slice(0, PEOPLE_SUGGESTED);
    fillSelect(document.getElementById('people-addresses'), suggested.map((p) => [p[0], p[1]]));
    const bind = (id, read) => {
      const input = document.getElementById(id);
      input.addEventListener('change', () => { read(input.value); FILTERS.event = null; filtersChanged(); });
    };
    bind('filter-calendar', (v) => { FILTERS.calendar = v; });
    bind('filter-status', (v) => { FILTERS.status = v; });
    bind('filter-from', (v) => { FILTERS.from = v; });
    bind('filter-until', (v) => { FILTERS.until = v; });
    bind('filter-person', (v) => { FILTERS.people = v.trim() ? [v.trim().toLowerCase()] : []; });
    document.getElementById('filter-clear').addEventListener('click', () => {
      Object.assign(FILTERS, { calendar: '', status: '', from: '', until: '', people: [], event: null });
      eventsTable.api.search('');
      filtersChanged();
    });
  }

  // The form shows the filters as they are (after a link set them).
  function showFilters() {
    document.getElementById('filter-calendar').value = FILTERS.calendar;
    document.getElementById('filter-status').value = FILTERS.status;
    document.getElementById('filter-from').value = FILTERS.from;
    document.getElementById('filter-until').value = FILTERS.until;
    document.getElementById('filter-person').value = FILTERS.people.join(' and ');
    const holder = clear(document.getElementById('events-narrowed'));
    const said = [];
    if (FILTERS.event !== null) said.push('the event row ' + T.events.get('INT', FILTERS.event) + ' alone');
    if (FILTERS.people.length > 1) said.push('events shared by ' + FILTERS.people.join(' and '));
    if (said.length) holder.appendChild(el('span', {}, 'Showing ' + said.join('; ') + '. '));
  }

  function filtersChanged() {
    showFilters();
    stateChanged();
    eventsTable.redraw();
  }

  function notWhole(i) {
    return DATA.occurrences.first_not_packed >= 0 && i >= DATA.occurrences.first_not_packed;
  }

  const EVENT_COLUMNS = () => [
    column('Start', startText, { key: (i) => startOf(i) ?? -Infinity, className: 'when words' }),
    column('Title', titleOf, { className: 'title' }),
    column('Calendar', (i) => calendarLabel(CALENDARS[ROW_CALENDAR[i]] || { name: '', file: T.events.get('ics_file_path', i) })),
    column('Status', (i) => T.events.get('status', i), { className: 'words' }),
    column('Location', (i) => unescapeText(T.events.get('location', i))),
    column('People', (i) => peopleSummary(i).display),
    column('Repeats', repeatSummary, { className: 'words' }),
    numberColumn('Occurrences', (i) => DATA.occurrences.count[i], {
      // Past the report's bound the series were not expanded: a count there is not whole.
      html: (i) => esc(fmt(DATA.occurrences.count[i])) + (notWhole(i) ? ' <span class="tag">not whole</span>' : ''),
    }),
    column('Start (UTC)', (i) => { const s = startOf(i); return s === null ? T.events.get('event_start_date', i) : utcText(s); }, { visible: false, print: false }),
    column('End (UTC)', (i) => { const s = endOf(i); return s === null ? T.events.get('event_end_date', i) : utcText(s); }, { visible: false, print: false }),
    column('UID', (i) => T.events.get('event_uid', i), { visible: false, print: false }),
    column('File', (i) => T.events.get('ics_file_path', i), { visible: false, print: false }),
    column('Row (INT)', (i) => T.events.get('INT', i), { visible: false, print: false }),
  ];

  function drawEvents() {
    setUpFilters();
    eventsTable = pageTable('events-table', {
      name: 'events', count: EVENTS, order: [[0, 'asc']], columns: EVENT_COLUMNS(),
      filter: passesFilters, filterKey,
      onDraw: () => { countShown(); openAskedDetails(); },
    });
    eventsTable.api.on('search.dt', () => stateChanged());
    $('#events-table tbody').on('click', 'tr[data-row]', function () {
      toggleDetails(this, Number(this.getAttribute('data-row')));
    });
    nameZoneInHeads();
  }

  function toggleDetails(tr, i) {
    const row = eventsTable.api.row(tr);
    if (row.child.isShown()) {
      row.child.hide();
      tr.classList.remove('shown');
    } else {
      row.child(details(i), 'details').show();
      tr.classList.add('shown');
    }
  }

  // A link to one event (event=ROW) opens its details.
  function openAskedDetails() {
    if (FILTERS.event === null) return;
    const tr = document.querySelector('#events-table tbody tr[data-row="' + FILTERS.event + '"]');
    if (tr && !tr.classList.contains('shown')) toggleDetails(tr, FILTERS.event);
  }

  function countShown() {
    const out = document.getElementById('events-count');
    out.setAttribute('data-total', EVENTS);
    out.setAttribute('data-shown', eventsTable.rows().length);
  }

  // Column heads that hold times name the zone they are in.
  function nameZoneInHeads() {
    if (eventsTable) $(eventsTable.api.column(0).header()).text('Start (' + zone.zone + ')');
    if (peopleTable) {
      $(peopleTable.api.column(8).header()).text('First event (' + zone.zone + ')');
      $(peopleTable.api.column(9).header()).text('Last event (' + zone.zone + ')');
    }
  }

  function eventLink(i, text) {
    const link = el('a', { href: '#' + new URLSearchParams({ section: 'events', event: String(i) }).toString(), class: 'event-link' });
    link.appendChild(markedNode(text));
    return link;
  }
