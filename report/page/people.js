  // ---- People and places; who met whom --------------------------------------------------------------------

  // [email, name, organized, invited, accepted, declined, tentative, unanswered, first, last, place]
  const PEOPLE = DATA.people.people;
  let peopleTable = null;

  function personName(p) {
    return PEOPLE[p][1] ? unescapeText(PEOPLE[p][1]) + ' <' + PEOPLE[p][0] + '>' : PEOPLE[p][0];
  }

  // The events table narrowed to the events these addresses share.
  function eventsOf(addresses) {
    const params = new URLSearchParams({ section: 'events' });
    for (const a of addresses) params.append('person', a.toLowerCase());
    return '#' + params.toString();
  }

  function drawPeople() {
    const people = [];
    const places = [];
    PEOPLE.forEach((p, k) => (p[10] ? places : people).push(k));
    const searchOf = (p) => folded(PEOPLE[p][0] + ' ' + unescapeText(PEOPLE[p][1]));
    peopleTable = pageTable('people-table', {
      name: 'people', count: people.length, order: [[3, 'desc']],
      columns: [
        column('Address', (k) => PEOPLE[people[k]][0], { html: (k) => '<a class="person" href="' + esc(eventsOf([PEOPLE[people[k]][0]])) + '">' + markedHtml(PEOPLE[people[k]][0]) + '</a>' }),
        column('Name', (k) => unescapeText(PEOPLE[people[k]][1])),
        numberColumn('Organized', (k) => PEOPLE[people[k]][2]),
        numberColumn('Invited', (k) => PEOPLE[people[k]][3]),
        numberColumn('Accepted', (k) => PEOPLE[people[k]][4]),
        numberColumn('Declined', (k) => PEOPLE[people[k]][5]),
        numberColumn('Tentative', (k) => PEOPLE[people[k]][6]),
        numberColumn('No answer', (k) => PEOPLE[people[k]][7]),
        whenColumnOf('First event', people, 8),
        whenColumnOf('Last event', people, 9),
      ],
      filter: (k, term) => !term || searchOf(people[k]).includes(term),
    });
    pageTable('places-table', {
      name: 'rooms-and-resources', count: places.length, order: [[2, 'desc']],
      columns: [
        column('Address', (k) => PEOPLE[places[k]][0], { html: (k) => '<a class="place" href="' + esc(eventsOf([PEOPLE[places[k]][0]])) + '">' + markedHtml(PEOPLE[places[k]][0]) + '</a>' }),
        column('Name', (k) => unescapeText(PEOPLE[places[k]][1])),
        numberColumn('Booked for', (k) => PEOPLE[places[k]][3]),
        whenColumnOf('First event', places, 8),
        whenColumnOf('Last event', places, 9),
      ],
      filter: (k, term) => !term || searchOf(places[k]).includes(term),
    });
    if (!places.length) document.getElementById('places-table').closest('.dataTables_wrapper').classList.add('empty');
    document.getElementById('places-explain').textContent = places.length
      ? plural(places.length, 'room or resource', 'rooms and resources') + ' (CUTYPE ROOM or RESOURCE, or an address @resource.calendar.google.com): places booked for events, not people; they are in no pair below.'
      : 'No room or resource is named in the events.';
    drawPairs();
  }

  function whenColumnOf(title, list, at) {
    return column(title, (k) => (PEOPLE[list[k]][at] === null ? '' : timeText(PEOPLE[list[k]][at])),
      { key: (k) => PEOPLE[list[k]][at] ?? -Infinity, className: 'when' });
  }

  function drawPairs() {
    const pairs = DATA.people.pairs;
    const groups = DATA.people.groups;
    const explain = clear(document.getElementById('pairs-explain'));
    explain.appendChild(document.createTextNode(plural(DATA.people.pairs_total, 'pair') + ' of people share at least one event row' +
      (DATA.people.pairs_total > pairs.length ? '; the ' + fmt(pairs.length) + ' strongest are listed' : '') +
      '. The picture shows the people with the strongest ties; a pair or a cell leads to the events they share.'));
    if (groups.length) {
      const biggest = Math.max(...groups.map((g) => g[1]));
      explain.appendChild(el('p', { class: 'alert group-note' }, plural(groups.length, 'event has', 'events have') + ' more than ' + DATA.people.group_limit +
        ' people (the largest ' + fmt(biggest) + '): each counts as one group, not as pairs (it would tie every guest to every other, ' +
        fmt(biggest * (biggest - 1) / 2) + ' pairs for the largest alone). Their people are counted above; the events are listed below the pairs.'));
    }
    if (DATA.people.pairs_not_counted) {
      explain.appendChild(el('p', { class: 'alert' }, 'Only the first ' + fmt(1000000) + ' pairs met are counted; ' + plural(DATA.people.pairs_not_counted, 'shared event row') +
        ' of pairs met later are not.'));
    }
    pageTable('pairs-table', {
      name: 'pairs', count: pairs.length, order: [[2, 'desc']],
      columns: [
        column('Person', (k) => personName(pairs[k][0])),
        column('Met', (k) => personName(pairs[k][1])),
        numberColumn('Shared events', (k) => pairs[k][2], { html: (k) => '<a class="pair" href="' + esc(eventsOf([PEOPLE[pairs[k][0]][0], PEOPLE[pairs[k][1]][0]])) + '">' + esc(fmt(pairs[k][2])) + '</a>' }),
      ],
      filter: (k, term) => !term || folded(personName(pairs[k][0]) + ' ' + personName(pairs[k][1])).includes(term),
    });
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
