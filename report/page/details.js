  // ---- An event's details, in words -------------------------------------------------------------------

  const ANSWERS = { ACCEPTED: 'accepted', DECLINED: 'declined', TENTATIVE: 'tentative (maybe)', 'NEEDS-ACTION': 'not answered yet',
    DELEGATED: 'delegated', COMPLETED: 'completed', 'IN-PROCESS': 'in process' };
  const GUEST_ROLES = { 'REQ-PARTICIPANT': 'required', 'OPT-PARTICIPANT': 'optional', 'NON-PARTICIPANT': 'for information', CHAIR: 'chair' };

  function addressList(text) {
    return String(text).split(',').map((a) => a.trim().replace(/^mailto:/i, '')).filter(Boolean).join(', ');
  }

  // A guest's answer in words, a delegation with whom to.
  function answerText(r) {
    const status = T.people.get('participation_status', r).trim().toUpperCase();
    let words = status ? ANSWERS[status] || 'answered ' + T.people.get('participation_status', r) : 'no answer recorded';
    const to = addressList(T.people.get('delegated_to', r));
    const from = addressList(T.people.get('delegated_from', r));
    if (to) words += ' to ' + to;
    if (from) words += (words ? '; ' : '') + 'stands in for ' + from;
    return words;
  }

  // Markup Google keeps in notes (<br>, <b>, <a href>...) reduced to text: line breaks where blocks
  // end, a link as its text with its address beside it; nothing of it is ever run or loaded.
  const MARKUP = /<\/?(a|b|i|u|br|p|div|span|ul|ol|li|em|strong|font|h[1-6]|table|tr|td|hr|html|body)\b[^>]*>/i;
  const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
  function decodeEntities(text) {
    return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, e) => {
      if (e[0] === '#') {
        const code = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
        return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : m;
      }
      return ENTITIES[e.toLowerCase()] ?? m;
    });
  }
  function markupAsText(html) {
    return decodeEntities(html
      .replace(/<a\b[^>]*?href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>([\s\S]*?)<\/a\s*>/gi,
        (m, a, b, c, label) => { const href = decodeEntities(a ?? b ?? c ?? ''); const text = label.replace(/<[^>]*>/g, ''); return decodeEntities(text) === href ? text : text + ' (' + href + ')'; })
      .replace(/<br\s*\/?>/gi, '\n')
      .replace(/<\/(p|div|li|tr|h[1-6])\s*>/gi, '\n')
      .replace(/<li\b[^>]*>/gi, '\u2022 ')
      .replace(/<[^>]*>/g, ''))
      .replace(/\n{3,}/g, '\n\n').trim();
  }

  // The notes as stored: each DESCRIPTION of the event and its alarms ends in ";;".
  function notesNode(i) {
    const stored = T.events.get('event_notes', i);
    if (!stored) return '';
    const text = unescapeText(stored.replace(/;;$/, '').split(';;').join('\n'));
    const holder = el('div', { class: 'notes-text' });
    const markup = MARKUP.test(text);
    holder.appendChild(longText(markup ? markupAsText(text) : text, true, T.events.cutBytes('event_notes', i)));
    if (markup) {
      const raw = holder.appendChild(el('details', { class: 'stored' }));
      raw.appendChild(el('summary', {}, 'As stored (with its markup)'));
      raw.appendChild(el('div', { class: 'raw' })).appendChild(longText(stored, true, T.events.cutBytes('event_notes', i)));
    }
    return holder;
  }

  // Attachments as stored ("FILENAME;FMTTYPE=...:address;" each) as a list: title, type, link as text.
  function attachmentsNode(i) {
    const stored = T.events.get('attachment_detail', i);
    if (!stored) return '';
    const items = [];
    for (const token of stored.split(';')) {
      if (!token) continue;
      const colon = token.indexOf(':');
      const equals = token.indexOf('=');
      const parameter = equals > 0 && (colon < 0 || equals < colon);
      if (parameter && items.length) {
        const item = items[items.length - 1];
        const value = colon > equals ? token.slice(equals + 1, colon) : token.slice(equals + 1);
        item.parameters.push([token.slice(0, equals), value]);
        if (colon > equals) item.link = token.slice(colon + 1);
      } else if (colon > 0 && /^[a-z][a-z0-9+.-]*$/i.test(token.slice(0, colon))) {
        items.push({ title: '', link: token, parameters: [] });
      } else {
        items.push({ title: token, link: '', parameters: [] });
      }
    }
    const list = el('ul', { class: 'attachments' });
    for (const item of items) {
      const li = list.appendChild(el('li'));
      li.appendChild(markedNode(item.title || '(no title)'));
      const type = item.parameters.find(([k]) => k.toUpperCase() === 'FMTTYPE');
      if (type) li.appendChild(el('span', { class: 'tag' }, type[1]));
      if (item.link) li.append(' ', linkText(item.link));
    }
    const raw = el('details', { class: 'stored' });
    raw.appendChild(el('summary', {}, 'As stored'));
    raw.appendChild(el('code', { class: 'link' }, visible(stored)));
    const holder = el('div');
    holder.appendChild(list);
    holder.appendChild(raw);
    return holder;
  }

  function linkText(value) {
    // Links are shown, never followed or loaded by the page.
    if (!value) return '';
    const code = el('code', { class: 'link' });
    code.appendChild(markedNode(value));
    return code;
  }

  function details(i) {
    const box = el('div', { class: 'event-details', 'data-event': i });
    box.appendChild(el('h4')).appendChild(markedNode(titleOf(i)));
    const allDay = isAllDay(i);
    const recurrence = num(seriesField(i, 'recurrence_id'));
    box.appendChild(fieldList([
      ['Calendar', calendarLabel(CALENDARS[ROW_CALENDAR[i]] || { name: T.events.get('calendar_name', i), file: T.events.get('ics_file_path', i) }) + ' \u2014 ' + T.events.get('ics_file_path', i)],
      ['Start', allDay ? dateSpanText(startOf(i), durationOf(i)) : storedTime(T.events.get('event_start_date', i))],
      ['End', allDay ? '' : storedTime(T.events.get('event_end_date', i))],
      ['Replaces the occurrence of', recurrence === null ? '' : allDay ? wall(recurrence, CLOCK).date : timePair(recurrence)],
      ['Status', T.events.get('status', i)],
      ['Location', longText(unescapeText(T.events.get('location', i)), false, T.events.cutBytes('location', i))],
      ['Notes', notesNode(i)],
      ['Link (URL)', linkText(T.events.get('url', i))],
      ['Conference', linkText(T.events.get('conference_added', i))],
      ['Attachments', attachmentsNode(i)],
      ['Created', storedTime(T.events.get('event_creation_date', i))],
      ['Last modified', storedTime(T.events.get('event_last_modified', i))],
      ['Copy written (DTSTAMP)', storedTime(T.events.get('event_update_date', i))],
      ['UID', T.events.get('event_uid', i)],
    ]));
    box.appendChild(peopleDetails(i));
    box.appendChild(alarmDetails(i));
    box.appendChild(seriesDetails(i));
    box.appendChild(storedFields(i));
    return box;
  }

  // A companion table's rows of event i under a heading, or "None recorded."; the first few hundred of a
  // long list, the rest one click away.
  const COMPANIONS_SHOWN = 500;
  function companionPart(title, rows, headers, cells) {
    const part = el('div');
    part.appendChild(el('h5', {}, title));
    if (!rows.length) {
      part.appendChild(el('p', { class: 'explain' }, 'None recorded.'));
      return part;
    }
    const table = part.appendChild(simpleTable(headers, rows.slice(0, COMPANIONS_SHOWN).map(cells)));
    if (rows.length > COMPANIONS_SHOWN) {
      const more = part.appendChild(el('button', { type: 'button', class: 'show-all screen-only' }, 'show all ' + fmt(rows.length)));
      more.addEventListener('click', () => {
        table.replaceWith(simpleTable(headers, rows.map(cells)));
        more.remove();
      });
    }
    return part;
  }

  function personLine(r) {
    const organizer = T.people.get('role', r).toLowerCase() === 'organizer';
    return [organizer ? 'organizer' : 'guest', markedNode(unescapeText(T.people.get('display_name', r))), markedNode(T.people.get('email', r)),
      organizer ? '' : answerText(r), GUEST_ROLES[T.people.get('attendee_role', r).toUpperCase()] || T.people.get('attendee_role', r),
      T.people.get('extra_guests', r) && T.people.get('extra_guests', r) !== '0' ? '+' + T.people.get('extra_guests', r) : '',
      markedNode(unescapeText(T.people.get('comment', r)))];
  }

  function peopleDetails(i) {
    const rows = peopleOf.get(i) || [];
    // An address listed more than once in one event says how often (each line is shown).
    const times = new Map();
    for (const r of rows) {
      const key = T.people.get('email', r).trim().toLowerCase();
      times.set(key, (times.get(key) || 0) + 1);
    }
    const personCells = (r) => {
      const cells = personLine(r);
      const n = times.get(T.people.get('email', r).trim().toLowerCase());
      if (n > 1) cells[2].appendChild(el('span', { class: 'tag' }, 'listed ' + n + ' times in this event'));
      return cells;
    };
    const part = el('div');
    part.appendChild(companionPart('Organizer and guests', rows.filter((r) => !isPlaceLine(r)),
      ['Role', 'Name', 'Address', 'Answer', 'Guest role', 'Brings', 'Comment'], personCells));
    const places = rows.filter(isPlaceLine);
    if (places.length) {
      part.appendChild(companionPart('Rooms and resources', places, ['Name', 'Address', 'Answer'],
        (r) => [markedNode(unescapeText(T.people.get('display_name', r))), markedNode(T.people.get('email', r)), answerText(r)]));
    }
    return part;
  }

  function alarmDetails(i) {
    return companionPart('Alarms', alarmsOf.get(i) || [], ['#', 'Action', 'When', 'Trigger as written', 'Description', 'To'], (r) => {
      const at = num(T.alarms.get('trigger_time', r));
      return [T.alarms.get('alarm_number', r), T.alarms.get('action', r), at === null ? T.alarms.get('offset_text', r) : timePair(at),
        T.alarms.get('trigger_as_written', r), markedNode(unescapeText(T.alarms.get('description', r))), T.alarms.get('attendees', r)];
    });
  }

  // Occurrences listed in full up to this many; moved and cancelled ones always.
  const OCCURRENCES_LISTED = 200;

  function seriesDetails(i) {
    const part = el('div');
    const owner = OWNER[i];
    const rule = seriesField(owner, 'rrule');
    part.appendChild(el('h5', {}, 'Repeats'));
    if (!rule && !seriesField(owner, 'rdate') && owner === i && !seriesField(i, 'recurrence_id')) {
      part.appendChild(el('p', { class: 'explain' }, 'Does not repeat.'));
      return part;
    }
    if (owner !== i) {
      const p = part.appendChild(el('p', {}, 'This row replaces one occurrence of the series '));
      p.appendChild(eventLink(owner, '\u201c' + titleOf(owner) + '\u201d'));
      p.appendChild(document.createTextNode('.'));
    }
    for (const line of rule.split('\n').filter(Boolean)) {
      part.appendChild(fieldList([['Rule', ruleInWords(line)], ['As written', line]]));
    }
    const instants = (name) => seriesField(owner, name).split(',').filter(Boolean).map((s) => timeText(Number(s))).join('; ');
    part.appendChild(fieldList([['Also on (RDATE)', instants('rdate')], ['Except (EXDATE)', instants('exdate')]]));
    part.appendChild(occurrenceList(owner));
    return part;
  }

  function occurrenceLine(o) {
    const when = o.allDay ? dateSpanText(o.s, o.duration) : timeText(o.s);
    const li = el('li', { class: o.cancelled ? 'cancelled' : o.moved ? 'moved' : '' }, when);
    if (o.moved) li.appendChild(el('span', { class: 'tag' }, 'moved from ' + (o.allDay ? wall(o.original, CLOCK).date : timeText(o.original))));
    if (o.cancelled) li.appendChild(el('span', { class: 'tag' }, 'cancelled'));
    if (o.row !== o.owner) li.append(' ', eventLink(o.row, 'its row'));
    return li;
  }

  // The series' occurrences; the count is the events table's for the series row (its own occurrences),
  // the moved ones, rows of their own, said apart.
  function occurrenceList(owner) {
    const part = el('div');
    if (!OCC.ready) {
      part.appendChild(el('p', { class: 'explain' }, 'Occurrences are still being read.'));
      return part;
    }
    const all = occurrencesOfSeries(owner);
    if (!all.length) {
      part.appendChild(el('p', { class: 'explain' }, 'No occurrence in the report\u2019s window.'));
      return part;
    }
    const own = DATA.occurrences.count[owner];
    const moved = all.filter((o) => !o.cancelled && o.row !== owner).length;
    const cancelled = all.filter((o) => o.cancelled).length;
    part.appendChild(el('p', { class: 'occurrence-count', 'data-count': own },
      plural(own, 'occurrence') + ' of the series row in the window' + (moved ? ', and ' + plural(moved, 'moved or changed occurrence') + ' (rows of their own)' : '') +
      (cancelled ? ', ' + fmt(cancelled) + ' cancelled' : '') + ' (times in ' + zone.zone + ').'));
    const shown = all.slice(0, OCCURRENCES_LISTED);
    const later = all.slice(OCCURRENCES_LISTED).filter((o) => o.moved || o.cancelled || o.row !== owner);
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
    const stored = (table, row) => table.names.map((name) => [name, longText(table.get(name, row), true, table.cutBytes(name, row))])
      .filter(([name]) => table.get(name, row) !== '');
    part.appendChild(el('h6', {}, 'calendar_events'));
    part.appendChild(fieldList(stored(T.events, i)));
    for (const r of seriesOf.get(i) || []) {
      part.appendChild(el('h6', {}, 'calendar_event_series'));
      part.appendChild(fieldList(stored(T.series, r)));
    }
    return part;
  }
