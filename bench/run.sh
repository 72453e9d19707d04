#!/usr/bin/env bash
# Speed and memory of a whole gcal-extract run against plain sqlite3 floors, on generated Google-shaped
# Takeout folders, and of the timeline and the report of the extracted events.
#   bench/run.sh BUILD_DIR [RUNS] [extraction]     (extraction: the extraction's runs and floors alone)
# The shared instrument (../shared/bench/ beside the repository: gen_takeout.py and the floor
# bench_sqlite.cpp, neither ours to tune) is used when it is there; otherwise the bench says so and
# measures against the project's own generator and floor only.
set -euo pipefail
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
only_extraction=false
[ "${3:-}" = extraction ] && only_extraction=true
here=$(cd "$(dirname "$0")/.." && pwd)
shared=$here/../shared/bench
work=${BENCH_WORK:-$(mktemp -d /tmp/gcal-bench.XXXXXX)}
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/generate_takeout" "$work/many" 100000 20 1
many_mb=$(du -sm "$work/many/Calendar" | cut -f1)
with_shared=false
if [ -f "$shared/gen_takeout.py" ] && [ -f "$shared/bench_sqlite.cpp" ] && [ -f "$shared/ics_scan.h" ]; then
    with_shared=true
    shared=$(cd "$shared" && pwd)
    echo "shared instrument: $shared"
    # Built as its README says.
    g++ -O2 -std=c++17 -o "$work/shared_floor" "$shared/bench_sqlite.cpp" $(pkg-config --cflags --libs sqlite3) -lcrypto
    python3 "$shared/gen_takeout.py" --events 100000 --files 20 --seed 42 "$work/shared"
    shared_mb=$(du -sm "$work/shared/Calendar" | cut -f1)
else
    echo "no shared instrument at $shared (gen_takeout.py, bench_sqlite.cpp, ics_scan.h):" \
        "measured against the project's own generator and floor only"
fi

measure() { # measure OUT_FILE COMMAND...: one timed run, appends "seconds peak_kib cpu_seconds load_average"
    local out=$1; shift
    # The pages the run before wrote go to disk first: their writeback would otherwise take a core from
    # whichever program runs next, and a program on two threads more than one on one.
    sync
    /usr/bin/time -o "$work/time.txt" -f "%e %M %U %S" "$@" >/dev/null 2>&1
    read -r seconds kib user system <"$work/time.txt"
    echo "$seconds $kib $(awk "BEGIN { print $user + $system }") $(cut -d' ' -f1 /proc/loadavg)" >>"$out"
}

summary() { # summary LABEL EVENTS MB FILE [FLOOR_FILE...]: one line, and a ratio to each floor
    python3 - "$@" <<'PY'
import statistics, sys
label, events, mb, path, floors = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5:]
def rows(p):
    return [tuple(map(float, l.split())) for l in open(p) if l.strip()]
def median_seconds(p):
    return statistics.median(r[0] for r in rows(p))
runs = rows(path)
secs = [r[0] for r in runs]; mem = [r[1] / 1024 for r in runs]; cpu = [r[2] for r in runs]; load = [r[3] for r in runs]
med = statistics.median(secs)
eps = lambda s: events / s if s > 0 else float("inf")
line = (f"{label:<34} {med:5.2f} s (min {min(secs):.2f}, max {max(secs):.2f}) {eps(med):>7.0f} events/s"
        f" {mb / med:>6.1f} MB/s  CPU {statistics.median(cpu):.2f} s  peak {statistics.median(mem):.1f} MiB"
        f" (max {max(mem):.1f})  load {min(load):.2f}-{max(load):.2f}")
for floor in floors:
    name, _, floor_path = floor.partition("=")
    line += f"  {median_seconds(floor_path) / med:.2f} of {name}"
print(line)
PY
}

: >"$work/floor.txt"; : >"$work/floor1.txt"; : >"$work/extract.txt"; : >"$work/libical.txt"
: >"$work/shared_floor.txt"; : >"$work/floor_shared.txt"; : >"$work/extract_shared.txt"
# Interleaved, so that the machine's load falls on every program alike.
for i in $(seq "$runs"); do
    if $with_shared; then
        rm -f "$work/floor.sqlite"; measure "$work/shared_floor.txt" "$work/shared_floor" --mode full "$work/shared/Calendar" "$work/floor.sqlite"
        rm -f "$work/floor.sqlite"; measure "$work/floor_shared.txt" "$build/bench/floor" "$work/shared" "$work/floor.sqlite"
        rm -rf "$work/out-shared"; measure "$work/extract_shared.txt" "$build/gcal-extract" -q "$work/shared" "$work/out-shared"
    fi
    $only_extraction || measure "$work/libical.txt" "$build/bench/libical_parse" "$work/many"
    rm -f "$work/floor.sqlite"; measure "$work/floor.txt" "$build/bench/floor" "$work/many" "$work/floor.sqlite"
    rm -f "$work/floor.sqlite"
    measure "$work/floor1.txt" "$build/bench/floor" "$work/many" "$work/floor.sqlite" --one-table
    rm -rf "$work/out"; measure "$work/extract.txt" "$build/gcal-extract" -q "$work/many" "$work/out"
done
echo "median of $runs runs, interleaved; load: the 1-minute load average at the end of each run"
if $with_shared; then
    summary "shared floor (shared folder)" 100000 "$shared_mb" "$work/shared_floor.txt"
    summary "floor (shared folder)" 100000 "$shared_mb" "$work/floor_shared.txt" "shared floor=$work/shared_floor.txt"
    summary "gcal-extract (shared folder)" 100000 "$shared_mb" "$work/extract_shared.txt" \
        "shared floor=$work/shared_floor.txt" "floor=$work/floor_shared.txt"
    # The same rows on both sides: the counts of each table.
    rm -f "$work/floor.sqlite"; "$work/shared_floor" --mode full "$work/shared/Calendar" "$work/floor.sqlite" >/dev/null
    echo "rows, shared floor:  $(sqlite3 -separator ' ' "$work/floor.sqlite" "SELECT (SELECT count(*) FROM events), (SELECT count(*) FROM people), (SELECT count(*) FROM series), (SELECT count(*) FROM alarms), (SELECT count(*) FROM files)") (events, people, series, alarms, files)"
    echo "rows, gcal-extract:  $(sqlite3 -separator ' ' "$work/out-shared/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite" "SELECT (SELECT count(*) FROM calendar_events), (SELECT count(*) FROM calendar_event_people), (SELECT count(*) FROM calendar_event_series), (SELECT count(*) FROM calendar_event_alarms), (SELECT count(*) FROM calendar_source_files)")"
fi
summary "floor, four tables + SHA-256" 100000 "$many_mb" "$work/floor.txt"
summary "floor, one table" 100000 "$many_mb" "$work/floor1.txt"
summary "gcal-extract (same files)" 100000 "$many_mb" "$work/extract.txt" "floor=$work/floor.txt"
if $only_extraction; then
    [ -n "${BENCH_WORK:-}" ] || rm -rf "$work"
    exit 0
fi
summary "libical parse (same files)" 100000 "$many_mb" "$work/libical.txt"

# The timeline of the last extraction: every series expanded, one JSON line per entry.
rm -f "$work/timeline.jsonl" "$work/timeline.txt"
measure "$work/timeline.txt" "$build/gcal-timeline" "$work/out/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite" \
    "$work/timeline.jsonl"
read -r seconds kib _ <"$work/timeline.txt"
printf '%-28s %s entries  %s MB JSONL  %s s  peak %s MiB\n' "gcal-timeline (same events)" \
    "$(wc -l <"$work/timeline.jsonl")" "$(du -m "$work/timeline.jsonl" | cut -f1)" "$seconds" "$((kib / 1024))"
rm -f "$work/timeline.jsonl"

# The case report of the same events, three times, against the extraction's median time; then opened in
# Chromium (ready, the longest task while loading, the events table's search typed key by key, a change of
# zone), where Chromium is installed.
: >"$work/report.txt"
for i in $(seq "$runs"); do
    rm -f "$work/report.html"
    measure "$work/report.txt" "$build/gcal-report" "$work/out/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite" \
        "$work/report.html"
done
python3 - "$work/report.txt" "$work/extract.txt" "$(du -m "$work/report.html" | cut -f1)" <<'PY'
import statistics, sys
def rows(p):
    return [tuple(map(float, l.split())) for l in open(p) if l.strip()]
report = rows(sys.argv[1])
secs = [r[0] for r in report]; mem = [r[1] / 1024 for r in report]
extract = statistics.median(r[0] for r in rows(sys.argv[2]))
print(f"{'gcal-report (same events)':<28} {sys.argv[3]} MB HTML  {statistics.median(secs):.2f} s (min {min(secs):.2f}, "
      f"max {max(secs):.2f})  peak {statistics.median(mem):.1f} MiB (max {max(mem):.1f})  "
      f"{statistics.median(secs) / extract:.2f} times the extraction's {extract:.2f} s")
PY
if command -v chromium >/dev/null; then
    python3 "$(dirname "$0")/report_render.py" "$work/report.html" Dentist Europe/Berlin | sed 's/^/chromium, the report: /'
fi
rm -f "$work/report.html"

"$build/bench/generate_takeout" "$work/single" 750000 1 2
single_mb=$(du -sm "$work/single/Calendar" | cut -f1)
: >"$work/single.txt"
for i in $(seq "$runs"); do
    rm -rf "$work/out"; measure "$work/single.txt" "$build/gcal-extract" -q "$work/single" "$work/out"
done
summary "gcal-extract (one ${single_mb} MB file)" 750000 "$single_mb" "$work/single.txt"
[ -n "${BENCH_WORK:-}" ] || rm -rf "$work"
