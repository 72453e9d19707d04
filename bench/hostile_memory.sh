#!/usr/bin/env bash
# Peak memory and time of every program on the hostile cases of tests/hostile/make_hostile.py, as a
# Markdown table for bench/README.md.
#   bench/hostile_memory.sh BUILD_DIR [WORK_DIR]
# Each row runs one program once under /usr/bin/time (maximum resident set size); the cases are written
# into WORK_DIR (default: a temporary folder, removed afterwards), about 1.5 GB of them.
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
[ -n "${2:-}" ] || trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")/.." && pwd)
make_case() { python3 "$here/tests/hostile/make_hostile.py" "$1" "$work/$1"; }
export QT_QPA_PLATFORM=offscreen

measure() { # measure LABEL COMMAND...: one table row
    local label=$1; shift
    local log=$work/time.log status=0
    /usr/bin/time -f '%M %e' -o "$log" "$@" >/dev/null 2>&1 || status=$?
    read -r kib seconds < <(tail -n 1 "$log")
    printf '| %s | %d MiB | %s s | %d |\n' "$label" $(((kib + 1023) / 1024)) "$seconds" "$status"
}

database() { echo "$work/case-$1/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"; }
extract_case() { # extract_case CASE [SOURCE]
    rm -rf "$work/case-$1"
    measure "gcal-extract, $1" "$build/gcal-extract" -q "${2:-$work/$1}" "$work/case-$1"
}

echo '| program and case | peak memory | time | exit status |'
echo '| --- | --- | --- | --- |'
for c in many-alarms many-attendees long-line nested-begins slow-rules secondly-series guests-10000 \
    guests-100000; do
    make_case "$c"
    extract_case "$c"
done
make_case zip-many-members
extract_case zip-many-members "$work/zip-many-members.zip"
make_case titles-database
for c in slow-rules secondly-series guests-100000; do
    measure "gcal-timeline, $c" "$build/gcal-timeline" --force "$(database "$c")" "$work/t.jsonl"
done
measure "gcal-timeline, titles-database" "$build/gcal-timeline" --force "$work/titles-database/titles.sqlite" \
    "$work/t.jsonl"
for c in secondly-series guests-10000 guests-100000; do
    measure "gcal-report, $c" "$build/gcal-report" --force "$(database "$c")" "$work/r.html"
done
measure "gcal-report, titles-database" "$build/gcal-report" --force "$work/titles-database/titles.sqlite" \
    "$work/r.html"
measure "gcal-log-decrypt, /dev/zero" "$build/gcal-log-decrypt" /dev/zero
make_case encrypted-log
measure "gcal-log-decrypt, a 1 GiB log" "$build/gcal-log-decrypt" "$work/encrypted-log"
