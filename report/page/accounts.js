  // ---- Accounts: whose rows, and the sources they came from ---------------------------------------------

  // An account is compared without regard to case, as the database's view of shared meetings compares it.
  function accountKey(text) {
    return String(text || '').trim().toLowerCase();
  }

  // Every account the database names (on its event rows, its runs and its custody rows), each once, as
  // first spelled; known once the columns are read.
  let ACCOUNTS = [];
  function findAccounts() {
    const seen = new Map();
    const note = (text) => {
      const key = accountKey(text);
      if (key && !seen.has(key)) seen.set(key, String(text).trim());
    };
    for (let r = 0; r < T.runs.rows; r++) note(T.runs.get('account', r));
    for (let i = 0; i < EVENTS; i++) note(T.events.get('takeout_email_id', i));
    for (let r = 0; r < T.files.rows; r++) note(T.files.get('account', r));
    return [...seen].map(([key, text]) => ({ key, text }));
  }

  // The print names the account of each row only where the rows are of several: a page of one account
  // keeps its width for the rest.
  function severalAccounts() {
    return ACCOUNTS.length > 1;
  }

  function accountNamed(key) {
    const found = ACCOUNTS.find((a) => a.key === key);
    return found ? found.text : key;
  }

  function accountText(text) {
    return String(text || '').trim() || 'not told';
  }

  // The account chosen for the tables and the activity: '' for all.
  function accountChosen(text) {
    return !FILTERS.account || accountKey(text) === FILTERS.account;
  }

  function setUpAccounts() {
    const label = document.getElementById('account-choice');
    const select = document.getElementById('account');
    ACCOUNTS = findAccounts();
    fillSelect(select, ACCOUNTS.map((a) => [a.key, a.text]));
    select.addEventListener('change', () => { setAccount(select.value); stateChanged(); });
    // One account has nothing to choose between; a link may still name it.
    label.hidden = ACCOUNTS.length < 2;
  }

  function setAccount(key) {
    const known = ACCOUNTS.some((a) => a.key === key) ? key : '';
    document.getElementById('account').value = known;
    if (known === FILTERS.account) return;
    FILTERS.account = known;
    redrawForAccount();
  }

  function redrawForAccount() {
    showFilters();
    redrawPeople();
    drawCalendars();
    drawActivity();
    DAY.dirty = true;
    drawDay();
    for (const state of Object.values(PAGE_TABLES)) state.redraw();
  }

  // ---- The sources of the case: one per run ---------------------------------------------------------------

  // The suite's number of a run's source, as its settings name it (source Source2).
  function sourceNumberOf(r) {
    const m = /(?:^|; )source (Source\d+)(?:;|$)/.exec(T.runs.get('settings', r));
    return m ? m[1] : '';
  }

  // The first run whose rows the database holds: the last that emptied the tables before it began.
  function firstRunWithRows() {
    for (let r = T.runs.rows - 1; r > 0; r--) if (T.runs.get('settings', r).includes('tables emptied before the run yes')) return r;
    return 0;
  }

  // Event rows per source number and account.
  function eventRowsBySource() {
    const counts = new Map();
    for (let i = 0; i < EVENTS; i++) {
      const key = T.events.get('source_count_name', i) + '\u0000' + accountKey(T.events.get('takeout_email_id', i));
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    return counts;
  }

  function sourceArchives(run) {
    const list = el('ul', { class: 'source-archives' });
    for (let a = 0; a < T.archives.rows; a++) {
      if (String(T.archives.get('run_int', a)) !== String(run)) continue;
      const item = list.appendChild(el('li'));
      item.appendChild(markedNode(archiveName(T.archives.get('archive_path', a))));
      item.appendChild(document.createTextNode(' (' + plural(num(T.archives.get('size_bytes', a)) || 0, 'byte') + ') SHA-256 '));
      item.appendChild(hashNode(T.archives.get('sha256', a)));
    }
    return list.firstChild ? list : 'none: a folder';
  }

  function drawSources() {
    const holder = clear(document.getElementById('sources'));
    const runs = T.runs;
    if (!runs.rows) return;
    const counts = eventRowsBySource();
    const first = firstRunWithRows();
    const rows = [];
    for (let r = 0; r < runs.rows; r++) {
      const number = sourceNumberOf(r);
      const account = el('span', { class: 'account' });
      account.appendChild(markedNode(accountText(runs.get('account', r))));
      if (runs.get('account_source', r)) account.appendChild(el('span', { class: 'told' })).appendChild(markedNode(' \u2014 ' + runs.get('account_source', r)));
      const now = r < first ? 'emptied by a later run' : fmt(counts.get(number + '\u0000' + accountKey(runs.get('account', r))) || 0);
      rows.push([number || 'not recorded', runs.get('INT', r), account, longText(runs.get('source', r).split('\n')[0]), sourceArchives(runs.get('INT', r)),
        bytesText(runs.get('files_read', r)) + ' / ' + bytesText(runs.get('files_left_out', r)), bytesText(runs.get('events_stored', r)), now,
        runs.get('outcome', r) || 'not recorded']);
    }
    holder.appendChild(el('h3', {}, plural(runs.rows, 'source') + ' of the case'));
    holder.appendChild(el('p', { class: 'explain' }, 'Each export given is a source of its own, read by a run of its own: its number (the suite\u2019s), its account and how the account was told, the archives it came in with their SHA-256, and what its run read and stored.'));
    holder.appendChild(simpleTable(['Source', 'Run', 'Account (how told)', 'Given as', 'Archives', 'Files read / left out', 'Events stored', 'Event rows now', 'Outcome'], rows, 'sources', 'sources-table'));
  }
