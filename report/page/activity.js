  // ---- Activity: when the account's own calendars have things happen ------------------------------------

  // Counted from the occurrences themselves on the chosen zone's clock, for the calendars chosen: by
  // default every calendar but those Google generates (a contact's birthday counts every year since the
  // birth year, holidays every year), which one click brings in.
  const ACTIVITY = { generated: false, chosen: null, result: null, generation: 0 };

  function defaultActivityCalendars(withGenerated) {
    const own = CALENDARS.filter((c) => !c.generated);
    // Only generated calendars: they are all there is to show.
    return new Set((withGenerated || !own.length ? CALENDARS : own).map((c) => c.index));
  }

  function activityCalendars() {
    return ACTIVITY.chosen || defaultActivityCalendars(ACTIVITY.generated);
  }

  // The occurrences' days, in an array from the earliest to the latest (a margin for any offset).
  let DAY0 = 0;
  let DAY_COUNT = 0;
  function dayRange() {
    let low = Infinity;
    let high = -Infinity;
    for (let n = 0; n < OCC.secs.length; n++) {
      const s = OCC.secs[n];
      if (s < low) low = s;
      if (s > high) high = s;
    }
    DAY0 = low === Infinity ? 0 : Math.floor(low / 86400) - 2;
    DAY_COUNT = low === Infinity ? 0 : Math.floor(high / 86400) - DAY0 + 3;
  }

  // Made once the occurrences are read: per calendar, its timed occurrences counted by quarter hour of UTC
  // (since the early 1970s every zone's offset is a whole number of quarter hours, and so is every instant
  // one changes at), so that a zone places each quarter hour once, not each occurrence; and its all-day
  // entries by day, which no zone moves. A calendar whose timed occurrences span more than 120 years, and
  // a zone with an offset of odd minutes or seconds (local mean time, before 1972), are counted
  // occurrence by occurrence.
  const QUARTER = 900;
  const MAX_QUARTERS = 1 << 22;
  const PREPARED = { ready: false, timed: [], dates: [], rows: [] };

  async function prepareActivity() {
    const n = CALENDARS.length;
    PREPARED.rows = CALENDARS.map(() => []);
    const low = new Float64Array(n).fill(Infinity);
    const high = new Float64Array(n).fill(-Infinity);
    for (let r = 0; r < EVENTS; r++) {
      const c = ROW_CALENDAR[r];
      if (c < 0 || OCC.first[r] === OCC.end[r]) continue;
      PREPARED.rows[c].push(r);
      if (ROW_ALL_DAY[r] === 1) continue;
      low[c] = Math.min(low[c], OCC.secs[OCC.first[r]]);
      high[c] = Math.max(high[c], OCC.secs[OCC.end[r] - 1]);
    }
    const dates = CALENDARS.map(() => new Map());
    PREPARED.timed = CALENDARS.map((cal, c) => {
      if (low[c] === Infinity) return null;
      const lo = Math.floor(low[c] / QUARTER);
      const size = Math.floor(high[c] / QUARTER) - lo + 1;
      return size <= MAX_QUARTERS ? { lo, counts: new Int32Array(size) } : null;
    });
    let started = performance.now();
    for (let c = 0; c < n; c++) {
      const timed = PREPARED.timed[c];
      for (const r of PREPARED.rows[c]) {
        const isDate = ROW_ALL_DAY[r] === 1;
        if (!isDate && !timed) continue;
        for (let m = OCC.first[r]; m < OCC.end[r]; m++) {
          if (OCC.kind[m] >= 2) continue;
          const s = OCC.secs[m];
          if (!isDate) {
            timed.counts[Math.floor(s / QUARTER) - timed.lo]++;
            continue;
          }
          // A date: its day on the clock it was stored at.
          const day = Math.floor((s + offsetAt(CLOCK, s)) / 86400);
          dates[c].set(day, (dates[c].get(day) || 0) + 1);
        }
        if (performance.now() - started > SLICE_MS) {
          await yieldToPage();
          started = performance.now();
        }
      }
    }
    PREPARED.dates = dates.map((m) => [...m.entries()]);
    PREPARED.ready = true;
  }

  // True when every offset of the zone, and every instant it changes at, is a whole quarter hour.
  function quarterHourZone(z) {
    return z.offset.every((o) => o % QUARTER === 0) && z.from.every((f) => f === null || f % QUARTER === 0);
  }

  // Counts by weekday and hour, all-day entries by weekday apart, and by day; in slices. A newer count
  // (another zone, other calendars) makes an older one stop.
  async function countActivity() {
    const generation = ++ACTIVITY.generation;
    const chosen = activityCalendars();
    const cells = new Float64Array(168);
    const allDay = new Float64Array(7);
    const days = new Int32Array(DAY_COUNT);
    let counted = 0;
    let started = performance.now();
    const pause = async () => {
      if (performance.now() - started <= SLICE_MS) return true;
      await yieldToPage();
      started = performance.now();
      return generation === ACTIVITY.generation;
    };
    const add = (local, count) => {
      const day = Math.floor(local / 86400);
      const weekday = (((day + 3) % 7) + 7) % 7; // 1970-01-01 was a Thursday; Monday is 0
      cells[weekday * 24 + Math.floor((local - day * 86400) / 3600)] += count;
      days[day - DAY0] += count;
      counted += count;
    };
    const quarters = quarterHourZone(zone);
    const limit = zone.cycle_from === null ? Infinity : zone.cycle_from + RULE_PERIOD;
    for (const c of chosen) {
      if (c < 0 || c >= CALENDARS.length) continue;
      for (const [day, count] of PREPARED.dates[c] || []) {
        allDay[(((day + 3) % 7) + 7) % 7] += count;
        days[day - DAY0] += count;
        counted += count;
      }
      const timed = PREPARED.timed[c];
      if (quarters && timed) {
        let k = spanAt(zone, timed.lo * QUARTER);
        for (let q = 0; q < timed.counts.length; q++) {
          const count = timed.counts[q];
          if (!count) continue;
          const s = (timed.lo + q) * QUARTER;
          if (s >= limit) k = spanAt(zone, s);
          else while (k + 1 < zone.from.length && zone.from[k + 1] <= s) k++;
          add(s + zone.offset[k], count);
          if ((q & 65535) === 0 && !(await pause())) return null;
        }
        continue;
      }
      for (const r of PREPARED.rows[c]) {
        if (ROW_ALL_DAY[r] === 1) continue;
        let k = spanAt(zone, OCC.secs[OCC.first[r]]);
        for (let n = OCC.first[r]; n < OCC.end[r]; n++) {
          if (OCC.kind[n] >= 2) continue;
          const s = OCC.secs[n];
          if (s >= limit) k = spanAt(zone, s);
          else while (k + 1 < zone.from.length && zone.from[k + 1] <= s) k++;
          add(s + zone.offset[k], 1);
        }
        if (!(await pause())) return null;
      }
    }
    let busiest = -1;
    for (let d = 0; d < DAY_COUNT; d++) if (days[d] > (busiest < 0 ? 0 : days[busiest])) busiest = d;
    return { zone, cells, allDay, days, counted, busiestDay: busiest < 0 ? '' : civil(busiest + DAY0) };
  }

  // Where the report holds only part of the occurrences (a hostile case), the views that count them say so.
  function partNote() {
    if (DATA.occurrences.first_not_packed < 0) return null;
    return el('p', { class: 'alert' }, 'These views count the occurrences of the first ' + fmt(DATA.occurrences.first_not_packed) +
      ' event rows only: the report holds at most ' + fmt(DATA.occurrences.packed) + ' occurrences, and from the row INT ' +
      T.events.get('INT', DATA.occurrences.first_not_packed) + ' on its series were not expanded (their counts in the events table are not whole). gcal-timeline expands them.');
  }

  async function drawActivity() {
    const part = clear(document.getElementById('activity-part'));
    if (partNote()) part.appendChild(partNote());
    document.getElementById('activity-explain').textContent = 'Occurrence starts (single events\u2019 starts and every occurrence of every series, moved ones at their new time, cancelled ones left out) ' +
      windowText() + ', on the clock of ' + zone.zone + '; all-day entries by their date, apart from the hours.';
    drawActivityChoice();
    if (!OCC.ready || !PREPARED.ready) return;
    document.getElementById('activity').setAttribute('data-counting', 'true');
    const result = await countActivity();
    if (!result) return;
    ACTIVITY.result = result;
    drawHeatmap(result);
    drawTimeChart(result);
    document.getElementById('activity').removeAttribute('data-counting');
  }

  function drawActivityChoice() {
    const holder = clear(document.getElementById('activity-choice'));
    const chosen = activityCalendars();
    const toggle = el('input', { type: 'checkbox', id: 'activity-generated' });
    toggle.checked = ACTIVITY.generated;
    toggle.addEventListener('change', () => { ACTIVITY.generated = toggle.checked; ACTIVITY.chosen = null; stateChanged(); drawActivity(); });
    const generated = CALENDARS.filter((c) => c.generated);
    if (generated.length) {
      const label = holder.appendChild(el('label', { class: 'toggle screen-only' }));
      label.appendChild(toggle);
      label.appendChild(document.createTextNode(' Include the ' + plural(generated.length, 'calendar') + ' Google generates (' +
        generated.map((c) => visible(calendarLabel(c))).join(', ') + '): left out by default, a birthday counts every year since the birth year'));
    } else {
      holder.appendChild(el('p', { class: 'explain' }, 'No calendar here is one Google generates (contacts\u2019 birthdays, holidays).'));
    }
    const list = holder.appendChild(el('div', { class: 'calendar-choice screen-only' }));
    for (const c of CALENDARS) {
      const item = list.appendChild(el('label'));
      const box = item.appendChild(el('input', { type: 'checkbox', 'data-calendar': c.index }));
      box.checked = chosen.has(c.index);
      box.addEventListener('change', () => {
        const now = new Set(activityCalendars());
        if (box.checked) now.add(c.index); else now.delete(c.index);
        ACTIVITY.chosen = now;
        stateChanged();
        drawActivity();
      });
      item.appendChild(document.createTextNode(' ' + visible(calendarLabel(c)) + (c.generated ? ' (generated)' : '')));
    }
    // What the print shows in place of the boxes.
    const named = CALENDARS.filter((c) => chosen.has(c.index)).map(calendarLabel);
    holder.appendChild(el('p', { class: 'print-only' }, 'Calendars counted: ' + (named.length ? named.map((n) => visible(n)).join('; ') : 'none') +
      (CALENDARS.length > named.length ? '; left out: ' + CALENDARS.filter((c) => !chosen.has(c.index)).map((c) => visible(calendarLabel(c))).join('; ') : '') + '.'));
  }

  // A light to dark blue by share of the largest count.
  function shade(share) {
    const from = [239, 244, 250];
    const to = [23, 54, 120];
    const t = Math.sqrt(share);
    return 'rgb(' + from.map((f, k) => Math.round(f + (to[k] - f) * t)).join(',') + ')';
  }

  function drawHeatmap(result) {
    const { cells, allDay } = result;
    const max = Math.max(1, ...cells, ...allDay);
    const total = cells.reduce((x, y) => x + y, 0) + allDay.reduce((x, y) => x + y, 0);
    const cw = 34;
    const ch = 26;
    const left = 44;
    const dayColumn = 56; // all-day entries, apart from the hours
    const top = 22;
    const hours = left + dayColumn + 10;
    const width = hours + 24 * cw + 4;
    const height = top + 7 * ch + 64;
    const root = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, width, height, role: 'img', class: 'heatmap',
      'aria-label': 'Occurrence starts by weekday and hour in ' + zone.zone, 'data-zone': zone.zone, 'data-total': total });
    root.appendChild(svg('text', { x: left + dayColumn / 2, y: top - 7, class: 'axis', 'text-anchor': 'middle' }, 'all day'));
    for (let h = 0; h < 24; h++) root.appendChild(svg('text', { x: hours + h * cw + cw / 2, y: top - 7, class: 'axis', 'text-anchor': 'middle' }, pad(h)));
    const cell = (g, x, y, w, n, label) => {
      g.appendChild(svg('rect', { x, y, width: w - 2, height: ch - 2, rx: 3, fill: n ? shade(n / max) : '#f8fafc' }));
      g.appendChild(svg('text', { x: x + w / 2 - 1, y: y + ch / 2 + 4, 'text-anchor': 'middle',
        class: n / max > 0.45 ? 'count dark' : n ? 'count' : 'count zero' }, compact(n)));
      g.appendChild(svg('title', {}, label + ': ' + plural(n, 'occurrence start')));
    };
    for (let d = 0; d < 7; d++) {
      const y = top + d * ch;
      root.appendChild(svg('text', { x: left - 8, y: y + ch / 2 + 4, class: 'axis', 'text-anchor': 'end' }, WEEKDAYS[d]));
      cell(root.appendChild(svg('g', { class: 'allday-cell', 'data-weekday': d, 'data-count': allDay[d] })), left, y, dayColumn, allDay[d],
        WEEKDAYS[d] + ', all-day entries');
      for (let h = 0; h < 24; h++) {
        const n = cells[d * 24 + h];
        cell(root.appendChild(svg('g', { class: 'cell', 'data-weekday': d, 'data-hour': h, 'data-count': n })), hours + h * cw, y, cw, n,
          WEEKDAYS[d] + ' ' + pad(h) + ':00\u2013' + pad(h) + ':59 ' + zone.zone);
      }
    }
    // The legend: the scale from none to the largest cell.
    const ly = top + 7 * ch + 20;
    root.appendChild(svg('text', { x: left, y: ly + 12, class: 'axis' }, '0'));
    const steps = 10;
    for (let k = 0; k < steps; k++) {
      root.appendChild(svg('rect', { x: left + 16 + k * 22, y: ly, width: 22, height: 14, fill: k ? shade(k / (steps - 1)) : '#f8fafc', stroke: '#cbd5e1', 'stroke-width': 0.5 }));
    }
    root.appendChild(svg('text', { x: left + 22 + steps * 22, y: ly + 12, class: 'axis' }, fmt(max) + ' occurrence starts in one cell'));
    root.appendChild(svg('text', { x: left, y: ly + 36, class: 'axis' }, 'Hours in ' + zone.zone + '; ' + fmt(total) +
      ' occurrence starts in all, ' + fmt(allDay.reduce((x, y) => x + y, 0)) + ' of them all-day entries (by their date, in the first column).'));
    clear(document.getElementById('heatmap')).appendChild(root);
    drawHeatTable(result);
  }

  // The exact counts, for print (the chart's cells abbreviate large ones): hours down, weekdays across.
  function drawHeatTable(result) {
    const rows = [['all day'].concat(WEEKDAYS.map((d, k) => fmt(result.allDay[k])))];
    for (let h = 0; h < 24; h++) rows.push([pad(h) + ':00'].concat(WEEKDAYS.map((d, k) => fmt(result.cells[k * 24 + h]))));
    const table = simpleTable(['Hour (' + zone.zone + ')'].concat(WEEKDAYS), rows, 'heat-counts');
    const holder = clear(document.getElementById('heat-counts'));
    holder.appendChild(el('h4', {}, 'The same counts, exact'));
    holder.appendChild(table);
  }

  // Occurrence starts per month, quarter, year or decade: the finest whose bars fit the card.
  const PERIODS = [
    { months: 1, name: 'month', label: (k) => MONTHS[k % 12], group: (k) => k % 12 === 0 },
    { months: 3, name: 'quarter', label: (k) => 'Q' + (Math.floor((k % 12) / 3) + 1), group: (k) => k % 12 === 0 },
    { months: 12, name: 'year', label: (k) => String(Math.floor(k / 12)), group: () => false },
    { months: 120, name: 'decade', label: (k) => Math.floor(k / 12) + 's', group: () => false },
    { months: 1200, name: 'century', label: (k) => Math.floor(k / 12) + 's', group: () => false },
  ];
  const MIN_BAR = 5;

  function drawTimeChart(result) {
    const holder = clear(document.getElementById('months'));
    const byMonth = new Map();
    for (let d = 0; d < DAY_COUNT; d++) {
      if (!result.days[d]) continue;
      const [y, m] = civilParts(d + DAY0);
      const key = y * 12 + m - 1;
      byMonth.set(key, (byMonth.get(key) || 0) + result.days[d]);
    }
    if (!byMonth.size) {
      holder.appendChild(el('p', { class: 'explain' }, 'No occurrence start of the calendars counted in the window.'));
      return;
    }
    const keys = [...byMonth.keys()];
    const firstMonth = Math.min(...keys);
    const lastMonth = Math.max(...keys);
    const left = 64;
    // In print, the width of an A4 landscape page, so that nothing is scaled below 8 pt.
    const available = (PRINTING ? PRINT_WIDTH : Math.max(480, Math.min(holder.clientWidth || 1000, 1400))) - left - 16;
    const period = PERIODS.find((p) => (Math.floor(lastMonth / p.months) - Math.floor(firstMonth / p.months) + 1) * MIN_BAR <= available) || PERIODS[PERIODS.length - 1];
    const bars = [];
    for (let p = Math.floor(firstMonth / period.months); p <= Math.floor(lastMonth / period.months); p++) {
      let n = 0;
      for (let k = p * period.months; k < (p + 1) * period.months; k++) n += byMonth.get(k) || 0;
      bars.push({ month: p * period.months, n });
    }
    const bw = Math.max(MIN_BAR, Math.min(34, Math.floor(available / bars.length)));
    const max = Math.max(1, ...bars.map((b) => b.n));
    const top = 20;
    const plot = 170;
    const width = left + bars.length * bw + 16;
    const height = top + plot + 46;
    const root = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, width, height, role: 'img', class: 'months',
      'aria-label': 'Occurrence starts per ' + period.name, 'data-period': period.name });
    for (const f of [0, 0.5, 1]) {
      const y = top + plot - plot * f;
      root.appendChild(svg('line', { x1: left - 4, x2: width - 8, y1: y, y2: y, class: 'grid' }));
      root.appendChild(svg('text', { x: left - 8, y: y + 4, 'text-anchor': 'end', class: 'axis' }, compact(Math.round(max * f))));
    }
    // A label every `step` bars, so that labels never overlap.
    const labelWidth = period.name === 'month' ? 26 : period.name === 'quarter' ? 24 : 40;
    const step = Math.max(1, Math.ceil(labelWidth / bw));
    bars.forEach((b, k) => {
      const h = (b.n / max) * plot;
      const x = left + k * bw;
      const name = period.name === 'month' ? MONTHS[b.month % 12] + ' ' + Math.floor(b.month / 12)
        : period.name === 'quarter' ? period.label(b.month) + ' ' + Math.floor(b.month / 12) : period.label(b.month);
      const g = root.appendChild(svg('g', { class: 'bar', 'data-count': b.n, 'data-period': name }));
      g.appendChild(svg('rect', { x: x + (bw > 6 ? 1 : 0), y: top + plot - h, width: Math.max(1, bw - (bw > 6 ? 2 : 0)), height: h, fill: '#2f5da8' }));
      g.appendChild(svg('title', {}, name + ': ' + plural(b.n, 'occurrence start')));
      if (bw >= 30 && b.n) g.appendChild(svg('text', { x: x + bw / 2, y: top + plot - h - 4, 'text-anchor': 'middle', class: 'count' }, compact(b.n)));
      if (k % step === 0) {
        root.appendChild(svg('text', { x: x + bw / 2, y: top + plot + 14, 'text-anchor': 'middle', class: 'axis' }, period.label(b.month)));
      }
      if (period.months <= 3 && (period.group(b.month) || k === 0)) {
        root.appendChild(svg('text', { x: x + 1, y: top + plot + 32, class: 'axis year' }, Math.floor(b.month / 12)));
      }
    });
    holder.appendChild(root);
    const monthText = (k) => pad(Math.floor(k / 12), 4) + '-' + pad(k % 12 + 1);
    holder.appendChild(el('p', { class: 'explain' }, 'Per ' + period.name + ', ' + monthText(firstMonth) + ' to ' + monthText(lastMonth) +
      ' (the first and last month with an occurrence start of the calendars counted); a bar\u2019s exact count shows when the pointer rests on it.'));
  }
