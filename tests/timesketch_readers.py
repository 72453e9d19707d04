#!/usr/bin/python3
"""Reads a timeline's CSV and JSON lines as Timesketch's importer does and checks that both agree.

    timesketch_readers.py TIMELINE.csv TIMELINE.jsonl

Timesketch reads a CSV with pandas (read_csv in chunks of 10,000 rows, the datetime column through
to_datetime, timestamp recomputed from it, empty cells dropped) and JSON lines with json.loads, line by
line; both need message, datetime and timestamp_desc. This script does the same, then checks every entry:
the mandatory fields are there and not empty, timestamp is the microsecond of datetime, data_type names
our source, and the CSV entry holds the same fields with the same values (and types) as the JSON line.
Known differences of the formats, and only those, are allowed: a JSON value that is empty is a cell the
CSV reader drops; a CSV cell that would start a spreadsheet formula carries a leading quote; pandas writes
datetime with +00:00 where the JSON line has Z (the same instant). Prints one line per disagreement and
"N of N entries agree"; exits 1 on any disagreement.

Run on UTC, as a Timesketch server runs: the CSV reader's strftime("%s") counts on the local clock.
"""

import datetime
import io
import json
import os
import sys
import time

import pandas
from dateutil import parser as date_parser

MANDATORY = ("message", "datetime", "timestamp_desc")
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")
CHUNK_ROWS = 10000  # Timesketch's DEFAULT_CHUNK_SIZE


def plain(value):
    """A pandas or numpy scalar as the Python value Timesketch sends on."""
    return value.item() if hasattr(value, "item") else value


def read_csv(path):
    """Timesketch's read_and_validate_csv, without its header mapping."""
    with open(path, "rb") as handle:
        header = pandas.read_csv(handle, nrows=0)
        missing = set(MANDATORY) - set(header.columns)
        if missing:
            raise RuntimeError("CSV lacks mandatory columns: " + ", ".join(sorted(missing)))
        handle.seek(0)
        entries = []
        for chunk in pandas.read_csv(handle, chunksize=CHUNK_ROWS):
            chunk["datetime"] = pandas.to_datetime(chunk["datetime"], errors="coerce")
            chunk.dropna(subset=["datetime"], inplace=True)
            chunk["timestamp"] = chunk["datetime"].dt.strftime("%s%f").astype(int)
            chunk["datetime"] = chunk["datetime"].apply(pandas.Timestamp.isoformat).astype(str)
            for _, row in chunk.iterrows():
                row.dropna(inplace=True)
                entries.append({key: plain(value) for key, value in row.to_dict().items()})
        return entries


def read_jsonl(path):
    """Timesketch's read_and_validate_jsonl."""
    entries = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            entry = json.loads(line)
            if "timestamp" not in entry and "datetime" in entry:
                entry["timestamp"] = int(date_parser.parse(entry["datetime"]).timestamp() * 1000000)
            missing = [key for key in MANDATORY if key not in entry]
            if missing:
                raise RuntimeError("line %d lacks %s" % (number, ", ".join(missing)))
            entries.append(entry)
    return entries


def requirement_problems(entry):
    problems = []
    for key in MANDATORY:
        if not isinstance(entry.get(key), str) or not entry[key]:
            problems.append("%s missing or empty" % key)
    if not isinstance(entry.get("timestamp"), int) or isinstance(entry.get("timestamp"), bool):
        problems.append("timestamp is no integer: %r" % entry.get("timestamp"))
    elif not problems:
        instant = date_parser.isoparse(entry["datetime"])
        if instant.tzinfo is None:
            problems.append("datetime has no zone: " + entry["datetime"])
        else:
            epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
            micro = (instant - epoch) // datetime.timedelta(microseconds=1)
            if micro != entry["timestamp"]:
                problems.append("timestamp %d is not datetime %s (%d)" % (entry["timestamp"], entry["datetime"], micro))
    if not str(entry.get("data_type", "")).startswith("gcal:"):
        problems.append("data_type is not ours: %r" % entry.get("data_type"))
    if not isinstance(entry.get("all_day"), bool):
        problems.append("all_day is no boolean: %r" % entry.get("all_day"))
    return problems


def disagreements(csv_entry, json_entry):
    problems = []
    for key in sorted(set(csv_entry) | set(json_entry)):
        json_value = json_entry.get(key)
        csv_value = csv_entry.get(key)
        if key == "datetime":
            if date_parser.isoparse(csv_value) != date_parser.isoparse(json_value):
                problems.append("datetime %s != %s" % (csv_value, json_value))
            continue
        if key not in csv_entry and json_value == "":
            continue  # an empty cell: pandas reads NaN, Timesketch drops it
        if isinstance(json_value, str) and json_value.startswith(FORMULA_STARTS):
            json_value = "'" + json_value  # the CSV's guard against spreadsheet formulas
        if type(csv_value) is not type(json_value) or csv_value != json_value:
            problems.append("%s: CSV %r, JSON lines %r" % (key, csv_value, json_value))
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    os.environ["TZ"] = "UTC"
    time.tzset()
    csv_entries = read_csv(sys.argv[1])
    json_entries = read_jsonl(sys.argv[2])
    failures = 0
    if len(csv_entries) != len(json_entries):
        print("CSV reader kept %d entries, JSON lines reader %d" % (len(csv_entries), len(json_entries)))
        failures += 1
    for number, (csv_entry, json_entry) in enumerate(zip(csv_entries, json_entries), 1):
        problems = ["JSON lines: " + p for p in requirement_problems(json_entry)]
        problems += ["CSV: " + p for p in requirement_problems(csv_entry)]
        problems += disagreements(csv_entry, json_entry)
        for problem in problems:
            print("entry %d: %s" % (number, problem))
        failures += 1 if problems else 0
    agreeing = min(len(csv_entries), len(json_entries)) - failures
    print("%d of %d entries agree" % (max(agreeing, 0), len(json_entries)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
