#!/usr/bin/env bash
# Fuzzes with libFuzzer for SECONDS (default 600) with WORKERS niced processes (default 1) sharing
# one corpus.
#   bench/fuzz.sh [SECONDS] [TARGET] [WORKERS]
# TARGET ics (default): the event reader on memory (the iCalendar library and the suite's rows, no
#   database), seeded with the shared .ics corpus and the fixtures, inputs up to 4 KiB (longer seeds
#   are cut: what one event can do to the reader fits); new crash inputs land in
#   tests/data/fuzz-regressions/, where the test suite replays them.
# TARGET store: the same rows written into an in-memory result database, from the same seeds.
# TARGET archives: the archive unpacker's handling of archive entries (zip and tar through libarchive),
#   seeded with tests/data/archive-fuzz-seeds/ (made by its make_seeds.py); new crash inputs land
#   there too, and tst_takeout_archives replays every file of that folder.
# The corpus each grows stays in build-fuzz/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=${2:-ics}
workers=${3:-1}
case "$target" in
ics)
    binary=ics_reader_fuzzer; corpus=build-fuzz/corpus
    seeds="../shared/corpus/ics tests/data/zones/Calendar tests/data/people/Calendar"
    kept=tests/data/fuzz-regressions; max_len=4096 ;;
store)
    binary=ics_store_fuzzer; corpus=build-fuzz/store-corpus
    seeds="../shared/corpus/ics tests/data/zones/Calendar tests/data/people/Calendar"
    kept=tests/data/fuzz-regressions; max_len=4096 ;;
archives)
    binary=archive_fuzzer; corpus=build-fuzz/archive-corpus; seeds=tests/data/archive-fuzz-seeds
    kept=tests/data/archive-fuzz-seeds; max_len=262144 ;;
*)
    echo "unknown target $target (ics, store or archives)" >&2; exit 2 ;;
esac
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGCAL_FUZZ=ON -DGCAL_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
nice -n 10 cmake --build build-fuzz --target "$binary" -- -j1
mkdir -p "$corpus" "$kept"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
logs=build-fuzz/fuzz-$target-$(date +%Y%m%d-%H%M%S)
mkdir -p "$logs"
status=0
# Each worker writes fuzz-N.log into the current folder.
(cd "$logs" && nice -n 10 "../$binary" -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
    -max_len="$max_len" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="../../$kept/" \
    "../../$corpus" $(for s in $seeds; do echo "../../$s"; done) >/dev/null 2>&1) || status=$?
for log in "$logs"/fuzz-*.log; do
    echo "== $log"
    grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|INFO: seed corpus)|^#[0-9]+.*DONE|ERROR|SUMMARY|==[0-9]+==' \
        "$log" || true
done
ls "$kept/" | grep -E '^(crash|leak|timeout|oom)-' | sed 's/^/kept: /' || true
exit "$status"
