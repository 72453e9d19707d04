  // ---- Shared meetings: one meeting in several accounts, and where their copies differ -------------------

  // calendar_shared_meetings as the database holds it: a row per copy of a meeting (UID, and RECURRENCE-ID
  // for a moved occurrence) that more than one account holds, by meeting, then account.
  const SHARED = T.shared;

  function meetingKey(r) {
    return SHARED.get('event_uid', r) + '\u0000' + SHARED.get('recurrence_id', r);
  }

  function differsOf(r) {
    return new Set(SHARED.get('differs', r).split(',').map((d) => d.trim()).filter(Boolean));
  }

  // The account's answer in this copy differs from its answer in another account's copy.
  function answerDiffers(r) {
    const other = SHARED.get('own_answer_in_other_copies', r);
    return other !== '' && other.toUpperCase() !== SHARED.get('own_answer', r).toUpperCase();
  }

  // A cell's value, marked where the copies differ in it.
  function markedCell(text, differs) {
    return differs ? '<mark class="differs" title="differs from another account\u2019s copy">' + markedHtml(text) + '</mark>' : markedHtml(text);
  }

  function copyRow(r) {
    return rowOfId.get(String(SHARED.get('event_int', r)));
  }

  function sharedTime(r, name) {
    const s = num(SHARED.get(name, r));
    const i = copyRow(r);
    if (name === 'event_start_date' && i !== undefined) return startText(i);
    return s === null ? SHARED.get(name, r) : isAllDay(i) ? wall(s, CLOCK).date : timeText(s);
  }

  function sharedAnswer(text) {
    return text || 'none recorded';
  }

  function drawShared() {
    const explain = clear(document.getElementById('shared-explain'));
    const meetings = new Map();
    for (let r = 0; r < SHARED.rows; r++) {
      const key = meetingKey(r);
      if (!meetings.has(key)) meetings.set(key, { rows: [], accounts: new Set(), differ: false });
      const m = meetings.get(key);
      m.rows.push(r);
      m.accounts.add(accountKey(SHARED.get('account', r)));
      m.differ = m.differ || differsOf(r).size > 0 || answerDiffers(r);
    }
    const meetingOf = [];
    for (let r = 0; r < SHARED.rows; r++) meetingOf.push(meetings.get(meetingKey(r)));
    const differing = [...meetings.values()].filter((m) => m.differ).length;
    const from = META.shared_from;
    if (from !== 'view' && from !== 'computed') {
      explain.appendChild(el('p', { class: 'alert' }, 'The meetings several accounts hold cannot be listed for this database (' + from + ').'));
    } else {
      explain.appendChild(el('p', {}, ACCOUNTS.length < 2 && !SHARED.rows
        ? 'The event rows name ' + (ACCOUNTS.length ? 'one account' : 'no account') + ': no meeting can be seen from two sides.'
        : plural(meetings.size, 'meeting') + ' held in more than one account (' + plural(SHARED.rows, 'copy', 'copies') + '), ' + fmt(differing) +
          ' of them with copies that differ. A meeting is its UID (and RECURRENCE-ID for a moved occurrence); each account\u2019s copy is a row, and a field in which it differs from another account\u2019s copy is marked, as is an answer the account gave in its own copy that another account\u2019s copy holds otherwise.'));
      if (from === 'computed') {
        explain.appendChild(el('p', { class: 'explain' }, 'This database was written before it held the view calendar_shared_meetings: the report ran the view\u2019s own query over its tables.'));
      }
    }
    const text = (name) => (r) => SHARED.get(name, r);
    pageTable('shared-table', {
      name: 'shared-meetings', count: SHARED.rows, order: [[0, 'asc']],
      columns: [
        column('Meeting', (r) => meetingKey(r).replace('\u0000', ' '), { key: (r) => meetingKey(r) + '\u0000' + accountKey(SHARED.get('account', r)),
          html: (r) => markedHtml(SHARED.get('event_uid', r)) + (SHARED.get('recurrence_id', r) ? '<br><span class="tag">occurrence ' + esc(epochText(SHARED.get('recurrence_id', r))) + '</span>' : ''), className: 'uid' }),
        // The account with its source beneath; the other accounts are the meeting's other rows.
        column('Account', (r) => accountText(SHARED.get('account', r)), { className: 'account',
          html: (r) => markedHtml(accountText(SHARED.get('account', r))) + '<br><span class="told">' + markedHtml(SHARED.get('source_count_name', r)) + '</span>' }),
        column('Other accounts', text('other_accounts'), { visible: false, print: false }),
        column('Source', text('source_count_name'), { visible: false, print: false }),
        column('Title', (r) => unescapeText(SHARED.get('title', r)), {
          html: (r) => {
            const i = copyRow(r);
            const title = markedCell(unescapeText(SHARED.get('title', r)) || '(no title)', differsOf(r).has('title'));
            return i === undefined ? title : '<a class="event-link" href="' + esc('#' + new URLSearchParams({ section: 'events', event: String(i) }).toString()) + '">' + title + '</a>';
          } }),
        column('Start', (r) => sharedTime(r, 'event_start_date'), { key: (r) => num(SHARED.get('event_start_date', r)) ?? -Infinity, html: (r) => markedCell(sharedTime(r, 'event_start_date'), differsOf(r).has('start')), className: 'when' }),
        column('End', (r) => sharedTime(r, 'event_end_date'), { key: (r) => num(SHARED.get('event_end_date', r)) ?? -Infinity, html: (r) => markedCell(sharedTime(r, 'event_end_date'), differsOf(r).has('end')), className: 'when' }),
        column('Status', text('status'), { html: (r) => markedCell(SHARED.get('status', r), differsOf(r).has('status')), className: 'words' }),
        column('Location', (r) => unescapeText(SHARED.get('location', r)), { html: (r) => markedCell(unescapeText(SHARED.get('location', r)), differsOf(r).has('location')), print: false }),
        column('Sequence', text('sequence'), { html: (r) => markedCell(SHARED.get('sequence', r), differsOf(r).has('sequence')), className: 'dt-right' }),
        column('Last modified', (r) => epochText(SHARED.get('event_last_modified', r)), { html: (r) => markedCell(epochText(SHARED.get('event_last_modified', r)), differsOf(r).has('last modified')), className: 'when', print: false }),
        column('Organizer', text('organizer'), { print: false }),
        column('Own answer', (r) => sharedAnswer(SHARED.get('own_answer', r)), { html: (r) => markedCell(sharedAnswer(SHARED.get('own_answer', r)), answerDiffers(r)), className: 'words' }),
        column('Its answer in the other copies', text('own_answer_in_other_copies'), { className: 'words', print: false }),
        column('Differs in', (r) => [...differsOf(r)].concat(answerDiffers(r) ? ['answer'] : []).join(', '), { className: 'words differs-in' }),
      ],
      rowClass: (r) => (meetingOf[r].differ ? 'differing' : ''),
      filterKey: () => FILTERS.account,
      // The meetings the account chosen holds, with every copy of each.
      filter: (r, term) => (!FILTERS.account || meetingOf[r].accounts.has(FILTERS.account)) &&
        (!term || folded(SHARED.get('event_uid', r) + ' ' + SHARED.get('title', r) + ' ' + SHARED.get('account', r) + ' ' + SHARED.get('other_accounts', r) + ' ' + SHARED.get('organizer', r)).includes(term)),
    });
    if (!SHARED.rows) document.getElementById('shared-table').closest('.dataTables_wrapper').classList.add('empty');
  }
