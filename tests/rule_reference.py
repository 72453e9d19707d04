#!/usr/bin/python3
"""The occurrences python-dateutil gives for one RRULE, the reference for the timeline's rule check.

usage: rule_reference.py RULE DTSTART
DTSTART is a UTC date-time as iCalendar writes it (20191230T090000Z); RULE the value of an RRULE line,
bounded by COUNT or UNTIL. Prints each occurrence as ISO 8601 in UTC, one per line, in order.
"""
import datetime, sys
from dateutil.rrule import rrulestr

rule, start = sys.argv[1], sys.argv[2]
dtstart = datetime.datetime.strptime(start, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
for occurrence in rrulestr(rule, dtstart=dtstart):
    print(occurrence.strftime("%Y-%m-%dT%H:%M:%SZ"))
