  // ---- The page: sections, the zone, its state in the hash ---------------------------------------------

  const SECTIONS = ['case', 'calendars', 'activity', 'events', 'people', 'day', 'hashes'];
  let applyingHash = false;

  function showSection(name) {
    const chosen = SECTIONS.includes(name) ? name : 'case';
    for (const s of document.querySelectorAll('main > section')) s.classList.toggle('current', s.id === chosen);
    for (const a of document.querySelectorAll('#nav a')) a.classList.toggle('current', a.getAttribute('data-section') === chosen);
    if (chosen === 'day' && DAY.dirty && OCC.ready) drawDay();
    // DataTables measures its columns only when visible.
    $.fn.dataTable.tables({ visible: true, api: true }).columns.adjust();
    return chosen;
  }

  function currentSection() {
    const shown = document.querySelector('main > section.current');
    return shown ? shown.id : 'case';
  }

  // The view as a hash: a link (or a test) opens the same view. Values are looked up or used as text,
  // never as markup.
  function stateChanged() {
    if (applyingHash) return;
    const params = new URLSearchParams();
    params.set('section', currentSection());
    if (zone !== DEFAULT_ZONE) params.set('zone', zone.zone);
    const term = eventsTable ? eventsTable.api.search() : '';
    if (term) params.set('search', term);
    for (const key of ['calendar', 'status', 'from', 'until']) if (FILTERS[key]) params.set(key, FILTERS[key]);
    for (const p of FILTERS.people) params.append('person', p);
    if (FILTERS.event !== null) params.set('event', String(FILTERS.event));
    if (DAY.shown) params.set('day', DAY.shown);
    if (ACTIVITY.generated) params.set('generated', 'shown');
    if (ACTIVITY.chosen) params.set('calendars', [...ACTIVITY.chosen].sort((a, b) => a - b).join(','));
    if (ALL_ROWS) params.set('rows', 'all');
    history.replaceState(null, '', '#' + params.toString());
  }

  function setZone(z) {
    if (z === zone) return;
    zone = z;
    document.getElementById('zone').value = z.zone;
    redrawForZone();
  }

  function redrawForZone() {
    nameZoneInHeads();
    drawCalendars();
    drawActivity();
    drawDay();
    for (const state of Object.values(PAGE_TABLES)) state.redraw(true);
  }

  function setUpZones() {
    const select = document.getElementById('zone');
    for (const z of ZONES) select.appendChild(el('option', { value: z.zone }, zoneLabel(z)));
    select.value = zone.zone;
    select.addEventListener('change', () => { setZone(zoneNamed(select.value) || DEFAULT_ZONE); stateChanged(); });
    document.getElementById('zone-note').textContent = META.account_zone
      ? 'Times in the account\u2019s own zone unless chosen otherwise (the X-WR-TIMEZONE of its primary calendar).'
      : 'Times on the case clock unless chosen otherwise: ' + META.account_note + '.';
  }

  // Reads the hash into the view: section, zone, the events' search and filters, the day, the activity's
  // calendars.
  function applyHash() {
    const params = new URLSearchParams(location.hash.slice(1));
    applyingHash = true;
    const z = params.get('zone') ? zoneNamed(params.get('zone')) : DEFAULT_ZONE;
    if (z) setZone(z);
    FILTERS.calendar = params.get('calendar') || '';
    FILTERS.status = params.get('status') || '';
    FILTERS.from = /^\d{4}-\d{2}-\d{2}$/.test(params.get('from') || '') ? params.get('from') : '';
    FILTERS.until = /^\d{4}-\d{2}-\d{2}$/.test(params.get('until') || '') ? params.get('until') : '';
    FILTERS.people = params.getAll('person').map((p) => p.trim().toLowerCase()).filter(Boolean);
    const event = num(params.get('event'));
    FILTERS.event = event !== null && event >= 0 && event < EVENTS && Number.isInteger(event) ? event : null;
    showFilters();
    eventsTable.api.search(params.get('search') || '');
    eventsTable.redraw();
    const day = params.get('day');
    if (day && /^\d{4}-\d{2}-\d{2}$/.test(day) && day !== DAY.shown) {
      DAY.shown = day;
      DAY.dirty = true;
    }
    ACTIVITY.generated = params.get('generated') === 'shown';
    ACTIVITY.chosen = params.has('calendars')
      ? new Set(params.get('calendars').split(',').map(Number).filter((k) => Number.isInteger(k) && k >= 0 && k < CALENDARS.length)) : null;
    showSection(params.get('section') || 'case');
    applyingHash = false;
  }

  function setStatus(text) {
    document.getElementById('status').textContent = text;
  }

  async function start() {
    document.getElementById('colophon').textContent = META.program + ' \u2014 report written ' + META.generated_utc +
      ' \u2014 every time is shown in the zone named beside it.';
    setStatus('Reading the tables\u2026');
    await loadColumns();
    // Each step a task of its own, so that the page answers in between.
    indexEvents();
    await yieldToPage();
    setUpZones();
    drawCase();
    await yieldToPage();
    drawEvents();
    await yieldToPage();
    drawPeople();
    setUpDay();
    applyHash();
    drawCalendars();
    await yieldToPage();
    setStatus('Indexing the events for search\u2026');
    await indexSearch();
    eventsTable.redraw(true);
    setStatus('Unpacking the occurrences\u2026');
    if (typeof DecompressionStream !== 'undefined') {
      try {
        await decodeOccurrences();
      } catch (error) {
        document.getElementById('day-summary').textContent = 'The occurrences cannot be read: ' + error;
      }
    }
    dayRange();
    eventsTable.redraw(true);
    await prepareActivity();
    await drawActivity();
    DAY.dirty = true;
    drawDay();
    showCsvAsked(HASH);
    window.addEventListener('hashchange', () => {
      const asked = new URLSearchParams(location.hash.slice(1));
      applyHash();
      drawActivity();
      drawDay();
      showCsvAsked(asked);
    });
    for (const a of document.querySelectorAll('#nav a')) {
      a.addEventListener('click', (e) => { e.preventDefault(); showSection(a.getAttribute('data-section')); stateChanged(); });
    }
    window.addEventListener('beforeprint', preparePrint);
    window.addEventListener('afterprint', finishPrint);
    setStatus('');
    document.body.setAttribute('data-ready', 'true');
  }

  start().catch((error) => setStatus('The page could not be drawn: ' + error));
}());
