#!/usr/bin/python3
"""Compares the stored start and end instants of zoned times with python-icalendar's reading.

usage: zone_crosscheck.py SOURCE_ROOT DB

For every file that calendar_events names (ics_file_path below SOURCE_ROOT) and whose VEVENTs python-
icalendar counts as the database has rows, DTSTART and DTEND are compared with event_start_date and
event_end_date wherever the value is a zoned date-time: "Z", or a TZID that python-icalendar resolves
(a tz database name, or the file's own VTIMEZONE). Floating times and dates are placed on the run's
clock by design and are not compared.

python-icalendar (4.0.3, Debian 12) reads the files and supplies the zones that files define; a tz
database name is evaluated by Python's own zoneinfo, since pytz, which python-icalendar uses, ends
each zone at its last listed change (2037) and ignores the rule that follows it. RFC 5545 decides
where that version of python-icalendar departs from it:
  - content lines are unfolded as bytes, before decoding: a fold may split a UTF-8 character (3.1);
  - property and parameter names are matched whatever their case (3.1);
  - a wall clock that occurs twice, where clocks go back, is its first occurrence, and one that does
    not occur, where clocks go forward, takes the offset before the change (3.3.5). pytz, which
    python-icalendar uses, reads an overlap as standard time.

Prints each disagreement (file, UID, property, TZID, stored and expected instant), then a last line
'instants agreeing: A/N'. Exit status 0 when all agree, 1 otherwise.
"""
import datetime
import os
import re
import sqlite3
import sys

import zoneinfo

import icalendar

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)
DAY = datetime.timedelta(days=1)

# NAME, then ;PARAM=VALUE parts (a quoted value may hold ; and :), up to the colon before the value.
NAME_AND_PARAMETERS = re.compile(rb'^([A-Za-z0-9-]+)((?:;[A-Za-z0-9-]+=(?:"[^"]*"|[^;:"]*)'
                                 rb'(?:,(?:"[^"]*"|[^;:,"]*))*)*)(?=:)')
PARAMETER_NAME = re.compile(rb';([A-Za-z0-9-]+)=')


def with_upper_names(line):
    match = NAME_AND_PARAMETERS.match(line)
    if not match:
        return line
    parameters = PARAMETER_NAME.sub(lambda m: b';' + m.group(1).upper() + b'=', match.group(2))
    return match.group(1).upper() + parameters + line[match.end():]


def read_calendar(data):
    unfolded = re.sub(rb'\r?\n[ \t]', b'', data)
    lines = [with_upper_names(line) for line in re.split(rb'\r?\n', unfolded) if line.strip()]
    return icalendar.Calendar.from_ical(b'\r\n'.join(lines) + b'\r\n')


def offset_at(zone, instant):
    """The zone's offset from UTC at a UTC instant, from python-icalendar's zone."""
    return zone.fromutc(instant.replace(tzinfo=zone)).utcoffset()


def database_zone(zone):
    """Python's zoneinfo zone of a pytz zone's name; None for a zone a file defines."""
    name = getattr(zone, 'zone', None)
    try:
        return zoneinfo.ZoneInfo(name) if name else None
    except (zoneinfo.ZoneInfoNotFoundError, ValueError):
        return None


def rfc_instant(value):
    """The UTC instant of an aware wall clock, read as RFC 5545 3.3.5 says."""
    zone = value.tzinfo
    wall = value.replace(tzinfo=None)
    named = database_zone(zone)
    if named is not None:
        # fold=0 is RFC 5545's reading: the first of two, the offset before a gap.
        return wall.replace(tzinfo=named, fold=0).astimezone(UTC)
    if zone is UTC or not hasattr(zone, 'fromutc'):
        return value.astimezone(UTC)
    as_utc = wall.replace(tzinfo=UTC)
    before = offset_at(zone, as_utc - DAY)
    after = offset_at(zone, as_utc + DAY)
    readings = sorted({as_utc - offset for offset in (before, after)
                       if offset_at(zone, as_utc - offset) == offset})
    if readings:
        return readings[0]  # the first occurrence where there are two
    return as_utc - before  # a gap: the offset before the change


def stored_instant(text):
    try:
        return EPOCH + datetime.timedelta(seconds=int(text))
    except (TypeError, ValueError):
        return None


def zoned(prop):
    if prop is None:
        return None
    value = getattr(prop, 'dt', None)
    if isinstance(value, datetime.datetime) and value.tzinfo is not None:
        return value
    return None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, db = sys.argv[1], sys.argv[2]
    rows = {}
    with sqlite3.connect('file:%s?mode=ro' % db, uri=True) as connection:
        query = ('SELECT ics_file_path, event_uid, event_start_date, event_end_date '
                 'FROM calendar_events ORDER BY "INT"')
        for path, uid, start, end in connection.execute(query):
            rows.setdefault(path, []).append((uid, start, end))

    agreeing = compared = 0
    for path, file_rows in sorted(rows.items()):
        full = os.path.join(root, path.lstrip('/'))
        try:
            with open(full, 'rb') as handle:
                calendar = read_calendar(handle.read())
        except Exception as error:  # python-icalendar refuses some real files; they are named, not compared
            print('%s: not compared (python-icalendar: %s)' % (path, str(error).splitlines()[0][:120]))
            continue
        events = calendar.walk('VEVENT')
        if len(events) != len(file_rows):
            print('%s: not compared (%d events, %d rows)' % (path, len(events), len(file_rows)))
            continue
        for event, (uid, start, end) in zip(events, file_rows):
            for name, text in (('DTSTART', start), ('DTEND', end)):
                value = zoned(event.get(name))
                if value is None:
                    continue
                compared += 1
                expected = rfc_instant(value)
                got = stored_instant(text)
                if got == expected:
                    agreeing += 1
                else:
                    print('%s %s %s TZID=%s: stored %s, expected %s (%s)' % (
                        path, uid, name, event.get(name).params.get('TZID', 'UTC'), got, expected,
                        value.replace(tzinfo=None)))
    print('instants agreeing: %d/%d' % (agreeing, compared))
    return 0 if agreeing == compared else 1


if __name__ == '__main__':
    sys.exit(main())
