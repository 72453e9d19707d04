  // ---- People and places; who met whom --------------------------------------------------------------------

  // [email, name, organized, invited, accepted, declined, tentative, unanswered, first, last, place]: of
  // every row, or of the rows of the account chosen where the report counted each account apart.
  const PEOPLE_OF_ACCOUNT = new Map(DATA.people_by_account.map(([account, counted]) => [account, counted]));
  let PEOPLE_DATA = DATA.people;
  let PEOPLE = PEOPLE_DATA.people;
  // Indices into PEOPLE: the people, and the rooms and resources.
  const PEOPLE_LISTS = { people: [], places: [] };
  let peopleTable = null;

  function choosePeople() {
    PEOPLE_DATA = (FILTERS.account && PEOPLE_OF_ACCOUNT.get(FILTERS.account)) || DATA.people;
    PEOPLE = PEOPLE_DATA.people;
    PEOPLE_LISTS.people = [];
    PEOPLE_LISTS.places = [];
    PEOPLE.forEach((p, k) => (p[10] ? PEOPLE_LISTS.places : PEOPLE_LISTS.people).push(k));
  }

  function personName(p) {
    return PEOPLE[p][1] ? unescapeText(PEOPLE[p][1]) + ' <' + PEOPLE[p][0] + '>' : PEOPLE[p][0];
  }

  // The events table narrowed to the events these addresses share (of the account chosen).
  function eventsOf(addresses) {
    const params = new URLSearchParams({ section: 'events' });
    if (FILTERS.account) params.set('account', FILTERS.account);
    for (const a of addresses) params.append('person', a.toLowerCase());
    return '#' + params.toString();
  }

  function drawPeople() {
    choosePeople();
    const person = (k) => PEOPLE[PEOPLE_LISTS.people[k]];
    const place = (k) => PEOPLE[PEOPLE_LISTS.places[k]];
    const searchOf = (p) => folded(p[0] + ' ' + unescapeText(p[1]));
    peopleTable = pageTable('people-table', {
      name: 'people', count: () => PEOPLE_LISTS.people.length, order: [[3, 'desc']],
      columns: [
        column('Address', (k) => person(k)[0], { html: (k) => '<a class="person" href="' + esc(eventsOf([person(k)[0]])) + '">' + markedHtml(person(k)[0]) + '</a>' }),
        column('Name', (k) => unescapeText(person(k)[1])),
        numberColumn('Organized', (k) => person(k)[2]),
        numberColumn('Invited', (k) => person(k)[3]),
        numberColumn('Accepted', (k) => person(k)[4]),
        numberColumn('Declined', (k) => person(k)[5]),
        numberColumn('Tentative', (k) => person(k)[6]),
        numberColumn('No answer', (k) => person(k)[7]),
        whenColumnOf('First event', person, 8),
        whenColumnOf('Last event', person, 9),
      ],
      filter: (k, term) => !term || searchOf(person(k)).includes(term),
    });
    pageTable('places-table', {
      name: 'rooms-and-resources', count: () => PEOPLE_LISTS.places.length, order: [[2, 'desc']],
      columns: [
        column('Address', (k) => place(k)[0], { html: (k) => '<a class="place" href="' + esc(eventsOf([place(k)[0]])) + '">' + markedHtml(place(k)[0]) + '</a>' }),
        column('Name', (k) => unescapeText(place(k)[1])),
        numberColumn('Booked for', (k) => place(k)[3]),
        whenColumnOf('First event', place, 8),
        whenColumnOf('Last event', place, 9),
      ],
      filter: (k, term) => !term || searchOf(place(k)).includes(term),
    });
    const pairs = () => PEOPLE_DATA.pairs;
    pageTable('pairs-table', {
      name: 'pairs', count: () => pairs().length, order: [[2, 'desc']],
      columns: [
        column('Person', (k) => personName(pairs()[k][0])),
        column('Met', (k) => personName(pairs()[k][1])),
        numberColumn('Shared events', (k) => pairs()[k][2], { html: (k) => '<a class="pair" href="' + esc(eventsOf([PEOPLE[pairs()[k][0]][0], PEOPLE[pairs()[k][1]][0]])) + '">' + esc(fmt(pairs()[k][2])) + '</a>' }),
      ],
      filter: (k, term) => !term || folded(personName(pairs()[k][0]) + ' ' + personName(pairs()[k][1])).includes(term),
    });
    explainPeople();
  }

  // The account chosen changed: its people, or everyone's.
  function redrawPeople() {
    choosePeople();
    for (const name of ['people', 'rooms-and-resources', 'pairs']) PAGE_TABLES[name].reset();
    explainPeople();
  }

  function explainPeople() {
    const places = PEOPLE_LISTS.places;
    document.getElementById('places-table').closest('.dataTables_wrapper').classList.toggle('empty', !places.length);
    document.getElementById('places-explain').textContent = places.length
      ? plural(places.length, 'room or resource', 'rooms and resources') + ' (CUTYPE ROOM or RESOURCE, or an address @resource.calendar.google.com): places booked for events, not people; they are in no pair below.'
      : 'No room or resource is named in the events.';
    const whose = clear(document.getElementById('people-account'));
    if (FILTERS.account && PEOPLE_DATA !== DATA.people) {
      whose.appendChild(el('p', {}, 'The people of the rows of the account ' + accountNamed(FILTERS.account) + ' (chosen above), counted over its rows alone.'));
    } else if (FILTERS.account) {
      whose.appendChild(el('p', { class: 'alert' }, 'The rows name more than ' + fmt(META.people_accounts_apart) + ' accounts: the people are counted over the rows of every account together, not of the account chosen.'));
    } else if (ACCOUNTS.length > 1) {
      whose.appendChild(el('p', {}, 'The people of the rows of every account, one address however each account spelled it; a meeting several accounts hold counts once for each account\u2019s copy (the account chosen above counts its own copies alone).'));
    }
    explainPairs();
  }

  function whenColumnOf(title, entry, at) {
    return column(title, (k) => (entry(k)[at] === null ? '' : timeText(entry(k)[at])),
      { key: (k) => entry(k)[at] ?? -Infinity, className: 'when' });
  }

  function explainPairs() {
    const pairs = PEOPLE_DATA.pairs;
    const groups = PEOPLE_DATA.groups;
    const explain = clear(document.getElementById('pairs-explain'));
    explain.appendChild(document.createTextNode(plural(PEOPLE_DATA.pairs_total, 'pair') + ' of people share at least one event row' +
      (PEOPLE_DATA.pairs_total > pairs.length ? '; the ' + fmt(pairs.length) + ' strongest are listed' : '') +
      '. The picture shows the people with the strongest ties; a pair or a cell leads to the events they share.'));
    if (groups.length) {
      const biggest = Math.max(...groups.map((g) => g[1]));
      explain.appendChild(el('p', { class: 'alert group-note' }, plural(groups.length, 'event has', 'events have') + ' more than ' + PEOPLE_DATA.group_limit +
        ' people (the largest ' + fmt(biggest) + '): each counts as one group, not as pairs (it would tie every guest to every other, ' +
        fmt(biggest * (biggest - 1) / 2) + ' pairs for the largest alone). Their people are counted above; the events are listed below the pairs.'));
    }
    if (PEOPLE_DATA.pairs_not_counted) {
      explain.appendChild(el('p', { class: 'alert' }, 'Only the first ' + fmt(1000000) + ' pairs met are counted; ' + plural(PEOPLE_DATA.pairs_not_counted, 'shared event row') +
        ' of pairs met later are not.'));
    }
    const groupHolder = clear(document.getElementById('groups'));
    if (groups.length) {
      groupHolder.appendChild(el('h4', {}, 'Events counted as groups'));
      groupHolder.appendChild(simpleTable(['Event', 'Start', 'People'], groups.slice(0, 500).map(([row, n]) => [eventLink(row, titleOf(row)), startText(row), fmt(n)])));
      if (groups.length > 500) groupHolder.appendChild(el('p', { class: 'explain' }, 'The first 500 of ' + fmt(groups.length) + ' are listed.'));
    }
    drawMatrix(pairs);
  }

  function drawMatrix(pairs) {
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
    const label = (p) => visible(shortened(PEOPLE[p][1] ? unescapeText(PEOPLE[p][1]) : PEOPLE[p][0], 32));
    chosen.forEach((p, k) => {
      const row = svg('text', { x: left - 8, y: top + k * cell + cell / 2 + 4, 'text-anchor': 'end', class: 'axis' }, label(p));
      row.appendChild(svg('title', {}, PEOPLE[p][0]));
      root.appendChild(row);
      root.appendChild(svg('text', { transform: 'translate(' + (left + k * cell + cell / 2 + 4) + ',' + (top - 8) + ') rotate(-55)', class: 'axis' }, label(p)));
    });
    for (const [a, b, n] of pairs) {
      if (!pos.has(a) || !pos.has(b)) continue;
      for (const [r, c] of [[pos.get(a), pos.get(b)], [pos.get(b), pos.get(a)]]) {
        const g = root.appendChild(svg('g', { class: 'pair', 'data-count': n, 'data-link': eventsOf([PEOPLE[a][0], PEOPLE[b][0]]) }));
        g.appendChild(svg('rect', { x: left + c * cell, y: top + r * cell, width: cell - 2, height: cell - 2, rx: 3, fill: shade(n / max) }));
        g.appendChild(svg('text', { x: left + c * cell + cell / 2 - 1, y: top + r * cell + cell / 2 + 4, 'text-anchor': 'middle', class: n / max > 0.45 ? 'count dark' : 'count' }, compact(n)));
        g.appendChild(svg('title', {}, label(a) + ' and ' + label(b) + ': ' + plural(n, 'shared event')));
      }
    }
    for (let k = 0; k < chosen.length; k++) {
      root.appendChild(svg('rect', { x: left + k * cell, y: top + k * cell, width: cell - 2, height: cell - 2, rx: 3, class: 'diagonal' }));
    }
    root.addEventListener('click', (e) => {
      const g = e.target.closest('g.pair');
      if (g) location.hash = g.getAttribute('data-link');
    });
    holder.appendChild(root);
  }
