#!/usr/bin/env bash
# Speed and memory of a whole gcal-extract run against the plain sqlite3 floor, on generated
# Google-shaped Takeout folders, and of the timeline and the report of the extracted events. Usage: bench/run.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
work=${BENCH_WORK:-$(mktemp -d /tmp/gcal-bench.XXXXXX)}
export QT_QPA_PLATFORM=offscreen

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
"$build/bench/generate_takeout" "$work/many" 100000 20 1
"$build/bench/generate_takeout" "$work/single" 750000 1 2
many_mb=$(du -sm "$work/many/Calendar" | cut -f1)
single_mb=$(du -sm "$work/single/Calendar" | cut -f1)

measure() { # measure COMMAND...: one timed run, prints "seconds peak_kib"
    /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>&1
    cat "$work/time.txt"
}

summary() { # summary LABEL EVENTS MB FILE_OF_"seconds kib"_LINES [FLOOR_MEDIAN]
    python3 - "$@" <<'PY'
import statistics, sys
label, events, mb, path = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
floor = float(sys.argv[5]) if len(sys.argv) > 5 else None
rows = [tuple(map(float, l.split())) for l in open(path) if l.strip()]
secs = [r[0] for r in rows]; mem = [r[1] / 1024 for r in rows]
med = statistics.median(secs)
eps = lambda s: events / s if s > 0 else float("inf")
line = (f"{label:<28} {eps(med):>9.0f} events/s (min {eps(max(secs)):.0f}, max {eps(min(secs)):.0f})"
        f"  {mb / med:>7.1f} MB/s  peak {statistics.median(mem):.1f} MiB (max {max(mem):.1f})")
if floor:
    line += f"  ratio to floor {floor / med:.2f}"
print(line)
print(med, file=open(path + ".median", "w"))
PY
}

: >"$work/floor.txt"; : >"$work/floor1.txt"; : >"$work/extract.txt"; : >"$work/libical.txt"
# Interleaved, so that the machine's load falls on every program alike.
for i in $(seq "$runs"); do
    measure "$build/bench/libical_parse" "$work/many" >>"$work/libical.txt"
    rm -f "$work/floor.sqlite"; measure "$build/bench/floor" "$work/many" "$work/floor.sqlite" >>"$work/floor.txt"
    rm -f "$work/floor.sqlite"
    measure "$build/bench/floor" "$work/many" "$work/floor.sqlite" --one-table >>"$work/floor1.txt"
    rm -rf "$work/out"; measure "$build/gcal-extract" -q "$work/many" "$work/out" >>"$work/extract.txt"
done
summary "floor, four tables + SHA-256" 100000 "$many_mb" "$work/floor.txt"
summary "floor, one table" 100000 "$many_mb" "$work/floor1.txt"
summary "gcal-extract (same files)" 100000 "$many_mb" "$work/extract.txt" "$(cat "$work/floor.txt.median")"
summary "libical parse (same files)" 100000 "$many_mb" "$work/libical.txt"

# The timeline of the last extraction: every series expanded, one JSON line per entry.
rm -f "$work/timeline.jsonl"
read -r seconds kib < <(measure "$build/gcal-timeline" "$work/out/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite" \
    "$work/timeline.jsonl")
printf '%-28s %s entries  %s MB JSONL  %s s  peak %s MiB\n' "gcal-timeline (same events)" \
    "$(wc -l <"$work/timeline.jsonl")" "$(du -m "$work/timeline.jsonl" | cut -f1)" "$seconds" "$((kib / 1024))"
rm -f "$work/timeline.jsonl"

# The case report of the same events, three times, against the extraction's median time; then opened in
# Chromium (ready, the longest task while loading, the events table's search typed key by key, a change of
# zone), where Chromium is installed.
: >"$work/report.txt"
for i in $(seq "$runs"); do
    rm -f "$work/report.html"
    measure "$build/gcal-report" "$work/out/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite" \
        "$work/report.html" >>"$work/report.txt"
done
python3 - "$work/report.txt" "$(cat "$work/extract.txt.median")" "$(du -m "$work/report.html" | cut -f1)" <<'PY'
import statistics, sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
secs = [r[0] for r in rows]; mem = [r[1] / 1024 for r in rows]
extract = float(sys.argv[2])
print(f"{'gcal-report (same events)':<28} {sys.argv[3]} MB HTML  {statistics.median(secs):.2f} s (min {min(secs):.2f}, "
      f"max {max(secs):.2f})  peak {statistics.median(mem):.1f} MiB (max {max(mem):.1f})  "
      f"{statistics.median(secs) / extract:.2f} times the extraction's {extract:.2f} s")
PY
if command -v chromium >/dev/null; then
    python3 "$(dirname "$0")/report_render.py" "$work/report.html" Dentist Europe/Berlin | sed 's/^/chromium, the report: /'
fi
rm -f "$work/report.html"

: >"$work/single.txt"
for i in $(seq "$runs"); do
    rm -rf "$work/out"; measure "$build/gcal-extract" -q "$work/single" "$work/out" >>"$work/single.txt"
done
summary "gcal-extract (one ${single_mb} MB file)" 750000 "$single_mb" "$work/single.txt"
[ -n "${BENCH_WORK:-}" ] || rm -rf "$work"
