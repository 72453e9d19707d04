#!/usr/bin/env python3
"""Hostile inputs for tst_hostile_runs and for the memory table of bench/README.md.

    make_hostile.py CASE OUT

writes the case into OUT: a Takeout folder (OUT/Calendar/...), an archive (OUT.zip, OUT.tar), or a
result database, as the case says. Each is what an attacker would hand an examiner: nothing in it is
valid beyond what the case needs.
"""

import io
import os
import sqlite3
import sys
import tarfile
import zipfile

PRODID = "PRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n"


def calendar(body, producer=PRODID):
    return "BEGIN:VCALENDAR\r\n" + producer + "VERSION:2.0\r\n" + body + "END:VCALENDAR\r\n"


def archive_path(out, suffix):
    folder = os.path.dirname(out)
    if folder:
        os.makedirs(folder, exist_ok=True)
    return out + suffix


def event(uid, summary, extra=""):
    return ("BEGIN:VEVENT\r\nUID:%s\r\nSUMMARY:%s\r\nDTSTART:20240301T090000Z\r\n%sEND:VEVENT\r\n"
            % (uid, summary, extra))


def write_calendar(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def stream_event(path, uid, line, count, head="", tail=""):
    """One event whose body is `line` written `count` times, streamed to disk."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\n" + PRODID + "BEGIN:VEVENT\r\nUID:%s\r\nSUMMARY:kept\r\n" % uid)
        f.write("DTSTART:20240301T090000Z\r\n" + head)
        block = line * 1000
        for _ in range(count // 1000):
            f.write(block)
        f.write(line * (count % 1000))
        f.write(tail + "END:VEVENT\r\nEND:VCALENDAR\r\n")


def many_alarms(out, count=1000000):
    stream_event(os.path.join(out, "Calendar", "alarms.ics"), "alarms",
                 "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:x\r\nEND:VALARM\r\n",
                 count)


def many_attendees(out, count=1000000):
    stream_event(os.path.join(out, "Calendar", "guests.ics"), "guests",
                 "ATTENDEE;CN=Guest;PARTSTAT=ACCEPTED:mailto:guest@example.com\r\n", count)


def guests(out, count):
    """One meeting with `count` distinct guests, for the report's pairs."""
    stream_event(os.path.join(out, "Calendar", "meeting.ics"), "meeting", "", 0,
                 head="ORGANIZER:mailto:boss@example.com\r\n" + "".join(
                     "ATTENDEE;PARTSTAT=ACCEPTED:mailto:g%d@example.com\r\n" % i for i in range(count)))


def long_line(out, size=250 << 20):
    path = os.path.join(out, "Calendar", "long.ics")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(calendar("").split("END:VCALENDAR")[0].encode())
        f.write(b"BEGIN:VEVENT\r\nUID:long\r\nSUMMARY:kept\r\nDTSTART:20240301T090000Z\r\nDESCRIPTION:")
        chunk = b"d" * (1 << 20)
        for _ in range(size >> 20):
            f.write(chunk)
        f.write(b"\r\nLOCATION:here\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")


def nested_begins(out, count=160000):
    write_calendar(os.path.join(out, "Calendar"), "nested.ics",
                   calendar("BEGIN:X\r\n" * count + "END:Y\r\n" * count + "END:X\r\n" * count +
                            event("after", "after the nesting")))


def slow_rules(out):
    rules = ["FREQ=MINUTELY;BYSECOND=60", "FREQ=SECONDLY;BYSECOND=60", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
             "FREQ=HOURLY;BYMONTH=4;BYMONTHDAY=31", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30",
             "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31"]
    write_calendar(os.path.join(out, "Calendar"), "rules.ics",
                   calendar("".join(event("rule%d" % i, "never", "RRULE:%s\r\n" % r)
                                    for i, r in enumerate(rules)) + event("plain", "plain")))


def secondly_series(out, count=4000):
    write_calendar(os.path.join(out, "Calendar"), "secondly.ics",
                   calendar("".join(event("s%d" % i, "every second", "RRULE:FREQ=SECONDLY;COUNT=2147483647\r\n")
                                    for i in range(count))))


def zip_of_many_members(out, count=400000):
    """A Takeout zip whose calendar folder holds `count` one-byte members (no calendar among them but one)."""
    with zipfile.ZipFile(archive_path(out, ".zip"), "w", zipfile.ZIP_STORED) as z:
        z.writestr("Takeout/Calendar/a.ics", calendar(event("a", "the one calendar")))
        for i in range(count):
            z.writestr("Takeout/Calendar/m%06d.txt" % i, b"x")


def member_kinds(out):
    """A Takeout tar whose calendar folder holds every kind of member."""
    def add(tar, name, kind, data=b"", target=""):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.mtime = 1700000000
        info.linkname = target
        info.size = len(data)
        info.devmajor, info.devminor = (1, 3) if kind in (tarfile.CHRTYPE, tarfile.BLKTYPE) else (0, 0)
        tar.addfile(info, io.BytesIO(data) if data else None)

    with tarfile.open(archive_path(out, ".tar"), "w") as tar:
        add(tar, "Takeout/Calendar/a.ics", tarfile.REGTYPE, calendar(event("a", "regular")).encode())
        add(tar, "Takeout/Calendar/notes.txt", tarfile.REGTYPE, b"beside the calendars")
        add(tar, "Takeout/Calendar/link.ics", tarfile.SYMTYPE, target="/etc/passwd")
        add(tar, "Takeout/Calendar/folder-link", tarfile.SYMTYPE, target="/proc/self")
        add(tar, "Takeout/Calendar/hard.ics", tarfile.LNKTYPE, target="Takeout/Calendar/a.ics")
        add(tar, "Takeout/Calendar/fifo", tarfile.FIFOTYPE)
        add(tar, "Takeout/Calendar/null", tarfile.CHRTYPE)
        add(tar, "Takeout/Calendar/disk", tarfile.BLKTYPE)
        add(tar, "Takeout/Calendar/.hidden/b.ics", tarfile.REGTYPE, calendar(event("b", "hidden")).encode())
        add(tar, "Takeout/Calendar/.hidden/c.txt", tarfile.REGTYPE, b"hidden")


def one_event_zip(out, uid="one"):
    with zipfile.ZipFile(archive_path(out, ".zip"), "w") as z:
        z.writestr("Takeout/Calendar/one.ics", calendar(event(uid, "the only event")))


def big_zip(out, events=400000):
    """A zip that takes a while to unpack: one calendar of `events` events, compressed."""
    with zipfile.ZipFile(archive_path(out, ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("Takeout/Calendar/big.ics", "w") as f:
            f.write(calendar("").split("END:VCALENDAR")[0].encode())
            for i in range(events):
                f.write(("BEGIN:VEVENT\r\nUID:big%d\r\nSUMMARY:big\r\nDTSTART:20240301T090000Z\r\n"
                         "END:VEVENT\r\n" % i).encode())
            f.write(b"END:VCALENDAR\r\n")


def expanding_zip(out, members=40, member_bytes=4 << 20):
    """A small zip that expands to `members` calendar members of `member_bytes` each."""
    line = "DESCRIPTION:" + "z" * 1000 + "\r\n"
    body = line * (member_bytes // len(line))
    with zipfile.ZipFile(archive_path(out, ".zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for i in range(members):
            z.writestr("Takeout/Calendar/m%03d.ics" % i, calendar(event("e%d" % i, "expands", body)))


def titles_database(out, size=50 << 20):
    """A result database (as a hostile party would write one) with two events of `size`-byte titles."""
    os.makedirs(out, exist_ok=True)
    db = sqlite3.connect(os.path.join(out, "titles.sqlite"))
    db.execute("CREATE TABLE calendar_events(INT INTEGER PRIMARY KEY, title, location, calendar_name, "
               "event_uid, status, takeout_email_id, source_count_name, source_file, ics_file_path, "
               "event_start_date, event_end_date, event_creation_date, event_update_date, "
               "event_last_modified, alert_on_date, end_repeat_on_date)")
    for i in range(2):
        db.execute("INSERT INTO calendar_events(title, event_uid, ics_file_path, event_start_date, "
                   "event_end_date, event_creation_date) VALUES(?, ?, '/Calendar/a.ics', ?, ?, ?)",
                   ("t" * size, "big%d" % i, str(1709283600 + i), str(1709287200 + i), str(1709200000 + i)))
    db.commit()
    db.close()


def encrypted_log(out, size=1 << 30):
    """A log of `size` bytes of records the cipher cannot read: read record by record."""
    record = b"QUJDREVGR0g=" * 8 + b"<[{()}]>"
    with open(out, "wb") as f:
        block = record * ((1 << 20) // len(record))
        for _ in range(size // len(block)):
            f.write(block)


CASES = {
    "many-alarms": many_alarms,
    "many-attendees": many_attendees,
    "guests-10000": lambda out: guests(out, 10000),
    "guests-100000": lambda out: guests(out, 100000),
    "long-line": long_line,
    "nested-begins": nested_begins,
    "slow-rules": slow_rules,
    "secondly-series": secondly_series,
    "zip-many-members": zip_of_many_members,
    "member-kinds": member_kinds,
    "one-event-zip": one_event_zip,
    "other-event-zip": lambda out: one_event_zip(out, "other"),
    "big-zip": big_zip,
    "expanding-zip": expanding_zip,
    "titles-database": titles_database,
    "encrypted-log": encrypted_log,
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.exit("usage: make_hostile.py CASE OUT\ncases: " + ", ".join(sorted(CASES)))
    CASES[sys.argv[1]](sys.argv[2])
