  // ---- A day --------------------------------------------------------------------------------------------

  // What was scheduled on `date`: every occurrence that starts that day, and for each row the one before,
  // where it still runs into the day. All-day ones by their dates on the case's clock.
  function occurrencesOn(date) {
    const day = daysOf(date);
    const found = [];
    const bounds = new Map();
    for (let r = 0; r < EVENTS; r++) {
      const first = OCC.first[r];
      const end = OCC.end[r];
      if (first === end) continue;
      const z = isAllDay(r) ? CLOCK : zone;
      if (!bounds.has(z)) bounds.set(z, [midnight(day, z), midnight(day + 1, z)]);
      const [a, b] = bounds.get(z);
      let lo = first;
      let hi = end;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (OCC.secs[mid] < a) lo = mid + 1; else hi = mid;
      }
      if (lo > first) {
        const before = occurrence(lo - 1, r);
        if (before.s + before.duration > a) {
          before.continues = true;
          found.push(before);
        }
      }
      for (let n = lo; n < end && OCC.secs[n] < b; n++) found.push(occurrence(n, r));
    }
    found.sort((x, y) => (y.allDay - x.allDay) || x.s - y.s || x.row - y.row);
    return found;
  }

  // The day shown and its occurrences; drawn when the section is looked at (or printed), not before.
  const DAY = { shown: '', found: [], dirty: true, table: null };

  function setDay(date) {
    DAY.shown = date;
    DAY.dirty = true;
    document.getElementById('day-date').value = date;
    stateChanged();
    drawDay();
  }

  function dayWhen(o) {
    const until = o.duration ? timeText(o.s + o.duration) : '';
    if (o.allDay) return o.continues ? 'all day, since ' + wall(o.s, CLOCK).date : 'all day';
    return (o.continues ? timeText(o.s) : wall(o.s, zone).time) +
      (until ? '\u2013' + (until.slice(0, 10) === DAY.shown ? until.slice(11) : until) : '');
  }

  function dayMark(o) {
    return o.cancelled ? 'cancelled' : o.moved ? 'moved from ' + (o.allDay ? wall(o.original, CLOCK).date : timeText(o.original)) : '';
  }

  function setUpDayTable() {
    const found = () => DAY.found;
    DAY.table = pageTable('day-table', {
      name: 'day', count: () => found().length, order: [[0, 'asc']],
      columns: [
        column('Time', (k) => dayWhen(found()[k]), { key: (k) => k, className: 'when words' }),
        column('Title (its details)', (k) => titleOf(found()[k].row),
          { html: (k) => '<a href="#section=events&amp;event=' + found()[k].row + '" class="event-link">' + markedHtml(shortened(titleOf(found()[k].row), SHOWN_IN_CELL)) + '</a>' }),
        column('Calendar', (k) => calendarLabel(CALENDARS[ROW_CALENDAR[found()[k].row]] || { name: '', file: '' })),
        column('Location', (k) => unescapeText(T.events.get('location', found()[k].row))),
        column('Marked', (k) => dayMark(found()[k]), { className: 'words' }),
        column('Start (UTC)', (k) => utcText(found()[k].s), { visible: false, print: false }),
        column('Row (INT)', (k) => T.events.get('INT', found()[k].row), { visible: false, print: false }),
      ],
      filter: (k, term) => !term || folded(titleOf(found()[k].row) + ' ' + unescapeText(T.events.get('location', found()[k].row))).includes(term),
      rowClass: (k) => (found()[k].cancelled ? 'cancelled' : found()[k].moved ? 'moved' : ''),
    });
  }

  function drawDay() {
    const summary = clear(document.getElementById('day-summary'));
    document.getElementById('day-zone').textContent = 'Times in ' + zone.zone + '; all-day events by their date.';
    if (!OCC.ready) {
      summary.appendChild(el('p', { class: 'explain' }, typeof DecompressionStream === 'undefined' ? 'This browser cannot unpack the occurrences (it lacks DecompressionStream); use a current Chromium or Firefox.' : 'Reading the occurrences\u2026'));
      return;
    }
    if (!DAY.shown && ACTIVITY.result) DAY.shown = ACTIVITY.result.busiestDay;
    document.getElementById('day-date').value = DAY.shown;
    if (currentSection() !== 'day' && !PRINTING) {
      DAY.dirty = true; // drawn when looked at
      return;
    }
    DAY.dirty = false;
    if (partNote()) summary.appendChild(partNote());
    DAY.found = DAY.shown ? occurrencesOn(DAY.shown) : [];
    if (!DAY.shown) summary.appendChild(el('p', { class: 'explain' }, 'No occurrence in the report\u2019s window.'));
    const counted = DAY.found.filter((o) => !o.cancelled).length;
    const cancelled = DAY.found.length - counted;
    if (DAY.shown) {
      summary.appendChild(el('p', { class: 'day-summary', 'data-date': DAY.shown, 'data-count': counted },
        DAY.shown + ' (' + WEEKDAYS[weekdayOf(daysOf(DAY.shown))] + '): ' + plural(counted, 'occurrence') + (cancelled ? ', ' + fmt(cancelled) + ' cancelled' : '')));
    }
    $(DAY.table.api.column(0).header()).text('Time (' + zone.zone + ')');
    DAY.table.reset();
  }

  function setUpDay() {
    setUpDayTable();
    const input = document.getElementById('day-date');
    input.addEventListener('change', () => { if (/^\d{4}-\d{2}-\d{2}$/.test(input.value)) setDay(input.value); });
    const step = (by) => { if (DAY.shown) setDay(civil(daysOf(DAY.shown) + by)); };
    document.getElementById('day-previous').addEventListener('click', () => step(-1));
    document.getElementById('day-next').addEventListener('click', () => step(1));
  }
