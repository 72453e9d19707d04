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

  let dayShown = '';

  function setDay(date) {
    dayShown = date;
    document.getElementById('day-date').value = date;
    stateChanged();
    drawDay();
  }

  function drawDay() {
    const list = clear(document.getElementById('day-list'));
    document.getElementById('day-zone').textContent = 'Times in ' + zone.zone + '; all-day events by their date.';
    if (!OCC.ready) {
      list.appendChild(el('p', { class: 'explain' }, typeof DecompressionStream === 'undefined' ? 'This browser cannot unpack the occurrences (it lacks DecompressionStream); use a current Chromium or Firefox.' : 'Reading the occurrences\u2026'));
      return;
    }
    if (!dayShown && ACTIVITY.result) dayShown = ACTIVITY.result.busiestDay;
    document.getElementById('day-date').value = dayShown;
    if (!dayShown) {
      list.appendChild(el('p', { class: 'explain' }, 'No occurrence in the report\u2019s window.'));
      return;
    }
    const found = occurrencesOn(dayShown);
    const counted = found.filter((o) => !o.cancelled).length;
    const cancelled = found.length - counted;
    list.appendChild(el('p', { class: 'day-summary', 'data-date': dayShown, 'data-count': counted },
      dayShown + ' (' + WEEKDAYS[weekdayOf(daysOf(dayShown))] + '): ' + plural(counted, 'occurrence') + (cancelled ? ', ' + fmt(cancelled) + ' cancelled' : '')));
    const rows = found.map((o) => {
      const until = o.duration ? timeText(o.s + o.duration) : '';
      const when = o.allDay ? (o.continues ? 'all day, since ' + wall(o.s, CLOCK).date : 'all day')
        : (o.continues ? timeText(o.s) : wall(o.s, zone).time) + (until ? '\u2013' + (until.slice(0, 10) === dayShown ? until.slice(11) : until) : '');
      const mark = o.cancelled ? 'cancelled' : o.moved ? 'moved from ' + (o.allDay ? wall(o.original, CLOCK).date : timeText(o.original)) : '';
      return [when, eventLink(o.row, titleOf(o.row)), calendarLabel(CALENDARS[ROW_CALENDAR[o.row]] || { name: '', file: '' }),
        markedNode(unescapeText(T.events.get('location', o.row))), mark];
    });
    const table = list.appendChild(simpleTable(['Time (' + zone.zone + ')', 'Title (its details)', 'Calendar', 'Location', 'Marked'], rows, 'day'));
    found.forEach((o, k) => { if (o.cancelled || o.moved) table.tBodies[0].rows[k].classList.add(o.cancelled ? 'cancelled' : 'moved'); });
    CSV_MAKERS.day = () => [['Time', 'Title', 'Calendar', 'Location', 'Marked', 'Start (UTC)', 'Row (INT)']].concat(found.map((o, k) =>
      [rows[k][0], titleOf(o.row), rows[k][2], unescapeText(T.events.get('location', o.row)), rows[k][4], utcText(o.s), T.events.get('INT', o.row)]))
      .map((r) => r.map(csvCell).join(',')).join('\r\n') + '\r\n';
  }

  function setUpDay() {
    const input = document.getElementById('day-date');
    input.addEventListener('change', () => { if (/^\d{4}-\d{2}-\d{2}$/.test(input.value)) setDay(input.value); });
    const step = (by) => { if (dayShown) setDay(civil(daysOf(dayShown) + by)); };
    document.getElementById('day-previous').addEventListener('click', () => step(-1));
    document.getElementById('day-next').addEventListener('click', () => step(1));
    const csv = el('button', { type: 'button', class: 'csv screen-only', 'data-csv': 'day' }, 'CSV of this day');
    csv.addEventListener('click', () => downloadCsv('day'));
    document.getElementById('day-form').appendChild(csv);
  }
