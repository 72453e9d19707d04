#!/usr/bin/env bash
# What the programs store and write, recorded so that a change meant to keep behaviour can be checked:
# the result database (every table, as SQL text), the debug log and the timeline of the corpus, of every
# fixture folder and archive, of hostile cases (limits and cut notes) and of generated Takeout folders
# (ours, and the shared generator's when ../shared/bench/ is there), each extracted on a fixed clock from
# a fixed place.
#   bench/snapshot.sh BUILD_DIR OUT_DIR      record into OUT_DIR
#   diff -r OUT_BEFORE OUT_AFTER             compare two records
# Columns that differ from run to run by design (times of the run, process, versions) are blanked, and so
# are the log's time stamps and the scratch folder's random name.
set -euo pipefail
build=$(cd "${1:?usage: bench/snapshot.sh BUILD_DIR OUT_DIR}" && pwd)
out=${2:?usage: bench/snapshot.sh BUILD_DIR OUT_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=/tmp/gcal-snapshot # the same paths every time: they are stored in the rows
rm -rf "$work"
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin

sources=()
for fixture in "$here"/tests/data/*/ "$here"/tests/data/*/*/; do
    [ -d "$fixture/Calendar" ] || continue
    name=$(basename "$fixture")
    cp -r "$fixture" "$work/$name"
    sources+=("$name")
done
# Archives: members unpacked, streamed past, left out.
for archive in "$here"/tests/data/archive-fuzz-seeds/*.{zip,tar,tgz}; do
    [ -f "$archive" ] || continue
    cp "$archive" "$work/"
    sources+=("$(basename "$archive")")
done
for hostile in many-alarms many-attendees long-line nested-begins slow-rules member-kinds; do
    python3 "$here/tests/hostile/make_hostile.py" "$hostile" "$work/$hostile"
    [ -d "$work/$hostile" ] && sources+=("$hostile") || sources+=("$hostile.tar")
done
if [ -d "$here/../shared/corpus/ics" ]; then
    mkdir -p "$work/corpus/Calendar"
    cp -r "$here/../shared/corpus/ics/." "$work/corpus/Calendar/"
    sources+=(corpus)
fi
"$build/bench/generate_takeout" "$work/generated" 3000 4 7 >/dev/null
sources+=(generated)
if [ -f "$here/../shared/bench/gen_takeout.py" ]; then
    python3 "$here/../shared/bench/gen_takeout.py" --events 3000 --files 4 --seed 42 "$work/shared-generated" >/dev/null
    sources+=(shared-generated)
fi
# The files' times are stored too: the same for every record.
find "$work" -exec touch -h -d @1700000000 {} +

for name in "${sources[@]}"; do
    "$build/gcal-extract" -q --zone Asia/Tokyo --log "$work/$name.log" "$work/$name" "$work/$name-case" \
        >/dev/null 2>"$out/$name.extract.err" || true
    sed -e 's/^\[[^]]*\]//' -e 's/unpacked-[A-Za-z0-9]\{6\}/unpacked-XXXXXX/g' "$work/$name.log" >"$out/$name.log" 2>/dev/null || : >"$out/$name.log"
    db="$work/$name-case/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"
    [ -f "$db" ] || { echo "no result database" >"$out/$name.sql"; continue; }
    sqlite3 "$db" "UPDATE calendar_extraction_runs SET started_utc='', ended_utc='', process_id=0,
                   program_version='', plugin_version='', settings=replace(settings, '$("$build/gcal-extract" --version | cut -d' ' -f2)', 'VERSION');" 2>/dev/null || true
    sqlite3 "$db" .dump >"$out/$name.sql"
    "$build/gcal-timeline" --force --until 2030-01-01 "$db" "$out/$name.timeline.jsonl" >/dev/null 2>"$out/$name.timeline.err" || true
done
echo "recorded ${sources[*]} in $out"
