  // ---- Occurrences: the timeline's, packed by gcal-report (report_occurrences.cpp) -------------------

  // Row by row: every occurrence start and cancelled occurrence, in time order within its row. A moved
  // occurrence is its RECURRENCE-ID row's; a series' details gather its rows through OWNED.
  const OCC = {
    ready: false,
    secs: new Float64Array(0),
    kind: new Uint8Array(0), // 0 counted, 1 moved (counted), 2 cancelled, 3 cancelled by its row
    original: new Map(), // entry -> the occurrence a moved one replaces
    first: new Int32Array(EVENTS), // per row, its entries [first, end)
    end: new Int32Array(EVENTS),
  };
  const OWNER = new Int32Array(EVENTS).map((v, i) => i);
  const OWNED = new Map(); // series row -> its RECURRENCE-ID rows
  for (const [row, owner] of DATA.occurrences.owners) {
    OWNER[row] = owner;
    if (!OWNED.has(owner)) OWNED.set(owner, []);
    OWNED.get(owner).push(row);
  }

  async function decodeOccurrences() {
    const text = document.getElementById('report-occurrences').textContent.trim();
    const total = DATA.occurrences.packed;
    OCC.secs = new Float64Array(total);
    OCC.kind = new Uint8Array(total);
    if (!text || total === 0) {
      OCC.ready = true;
      return;
    }
    const binary = atob(text);
    const packed = new Uint8Array(binary.length);
    for (let k = 0; k < binary.length; k++) packed[k] = binary.charCodeAt(k);
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    let at = 0;
    const varint = () => {
      let value = 0;
      let scale = 1;
      let b;
      do {
        b = bytes[at++];
        value += (b & 127) * scale;
        scale *= 128;
      } while (b & 128);
      return value;
    };
    const unzig = (v) => (v % 2 ? -(v + 1) / 2 : v / 2);
    let row = 0;
    let n = 0;
    let started = performance.now();
    while (at < bytes.length) {
      row += varint();
      const count = varint();
      OCC.first[row] = n;
      let s = 0;
      for (let k = 0; k < count; k++, n++) {
        const v = varint();
        const code = v % 4;
        s += unzig((v - code) / 4);
        OCC.secs[n] = s;
        OCC.kind[n] = code;
        if (code === 1) OCC.original.set(n, s + unzig(varint()));
      }
      OCC.end[row] = n;
      if (performance.now() - started > SLICE_MS) {
        await yieldToPage();
        started = performance.now();
      }
    }
    OCC.ready = true;
  }

  // What one packed entry stands for.
  function occurrence(n, row) {
    const kind = OCC.kind[n];
    return { s: OCC.secs[n], row, owner: OWNER[row], moved: kind === 1, cancelled: kind >= 2,
      original: kind === 1 ? OCC.original.get(n) : null, allDay: isAllDay(row), duration: durationOf(row) };
  }

  // Every entry of a series: its own row's and those of the rows that replace its occurrences, in time
  // order.
  function occurrencesOfSeries(owner) {
    const all = [];
    for (const row of [owner].concat(OWNED.get(owner) || [])) {
      for (let n = OCC.first[row]; n < OCC.end[row]; n++) all.push(occurrence(n, row));
    }
    return all.sort((a, b) => a.s - b.s);
  }

  // Whether row i has a counted occurrence in [from, until).
  function occursBetween(i, from, until) {
    let lo = OCC.first[i];
    let hi = OCC.end[i];
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (OCC.secs[mid] < from) lo = mid + 1; else hi = mid;
    }
    for (let n = lo; n < OCC.end[i] && OCC.secs[n] < until; n++) {
      if (OCC.kind[n] < 2) return true;
    }
    return false;
  }
