  // ---- Time: every instant through the zone tables gcal-report wrote -----------------------------------

  // Each zone's offsets over the case's span, from the same table the extraction used. Past cycle_from
  // only the rule at the end of the zone file moves the clock, and it repeats every 400 years.
  const ZONES = DATA.zones;
  const RULE_PERIOD = 146097 * 86400;
  const EARLIEST = -62135596800; // 0001-01-01T00:00:00Z
  const LATEST = 253402300799; // 9999-12-31T23:59:59Z

  function zoneNamed(name) {
    return ZONES.find((z) => z.zone === name) || null;
  }
  // The case's clock: all-day dates and floating times were stored at its wall clock.
  const CLOCK = zoneNamed(META.clock) || zoneNamed('UTC') || ZONES[0];
  const DEFAULT_ZONE = zoneNamed(META.display_zone) || CLOCK;
  let zone = DEFAULT_ZONE;

  function folded400(z, s) {
    if (z.cycle_from === null || s < z.cycle_from + RULE_PERIOD) return s;
    return s - RULE_PERIOD * Math.floor((s - z.cycle_from) / RULE_PERIOD);
  }

  function spanAt(z, s) {
    const t = folded400(z, s);
    let lo = 0;
    let hi = z.from.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (z.from[mid] <= t) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  function offsetAt(z, s) {
    return z.offset[spanAt(z, s)];
  }

  function pad(n, width) {
    return String(n).padStart(width || 2, '0');
  }

  // Days since 1970-01-01 to "YYYY-MM-DD" (proleptic Gregorian, H. Hinnant's civil_from_days).
  function civilParts(days) {
    const z = days + 719468;
    const era = Math.floor(z / 146097);
    const doe = z - era * 146097;
    const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    const mp = Math.floor((5 * doy + 2) / 153);
    const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
    const m = mp < 10 ? mp + 3 : mp - 9;
    return [yoe + era * 400 + (m <= 2 ? 1 : 0), m, d];
  }

  function civil(days) {
    const [y, m, d] = civilParts(days);
    return (y < 0 ? '-' + pad(-y, 4) : pad(y, 4)) + '-' + pad(m) + '-' + pad(d);
  }

  // "YYYY-MM-DD" to days since 1970-01-01 (H. Hinnant's days_from_civil).
  function daysOf(date) {
    let [y, m, d] = date.split('-').map(Number);
    y -= m <= 2 ? 1 : 0;
    const era = Math.floor(y / 400);
    const yoe = y - era * 400;
    const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
    const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }

  function weekdayOf(days) {
    return ((days % 7) + 10) % 7; // 1970-01-01 was a Thursday; Monday is 0
  }

  function offsetText(offset) {
    const sign = offset < 0 ? '-' : '+';
    const a = Math.abs(offset);
    return 'UTC' + sign + pad(Math.floor(a / 3600)) + ':' + pad(Math.floor((a % 3600) / 60));
  }

  function inRange(s) {
    return s !== null && s >= EARLIEST && s <= LATEST;
  }

  function wall(s, z) {
    const i = spanAt(z, s);
    const local = s + z.offset[i];
    const days = Math.floor(local / 86400);
    const sod = local - days * 86400;
    return { days, date: civil(days), time: pad(Math.floor(sod / 3600)) + ':' + pad(Math.floor((sod % 3600) / 60)),
      seconds: sod % 60, abbr: z.abbr[i] || offsetText(z.offset[i]), offset: z.offset[i] };
  }

  // A stored time outside the years 1 to 9999 is no date any calendar shows: it is given as stored.
  function outOfRange(s) {
    return String(s) + ' (as stored: seconds outside the years 1 to 9999, no date)';
  }

  // "2024-03-11 09:30 CET": a time never goes without its zone.
  function timeText(s, z) {
    if (!inRange(s)) return outOfRange(s);
    const w = wall(s, z || zone);
    return w.date + ' ' + w.time + (w.seconds ? ':' + pad(w.seconds) : '') + ' ' + w.abbr;
  }

  function utcText(s) {
    if (!inRange(s)) return outOfRange(s);
    const days = Math.floor(s / 86400);
    const sod = s - days * 86400;
    return civil(days) + 'T' + pad(Math.floor(sod / 3600)) + ':' + pad(Math.floor((sod % 3600) / 60)) + ':' +
      pad(sod % 60) + 'Z';
  }

  // In the display zone and in UTC.
  function timePair(s) {
    if (s === null) return '';
    return inRange(s) ? timeText(s) + '  \u2014  ' + utcText(s) : outOfRange(s);
  }

  // A stored instant (epoch seconds as text) in both forms; anything else as stored.
  function storedTime(text) {
    const s = num(text);
    return s === null ? text : timePair(s);
  }

  // The instant of local midnight starting `days` in zone z.
  function midnight(days, z) {
    let s = days * 86400;
    s -= offsetAt(z, s);
    return days * 86400 - offsetAt(z, s);
  }

  function zoneLabel(z) {
    const roles = [];
    if (z.zone === META.account_zone) roles.push('the account\u2019s zone');
    if (z === CLOCK) roles.push('the case clock');
    return z.zone + (roles.length ? ' (' + roles.join(', ') + ')' : '');
  }
