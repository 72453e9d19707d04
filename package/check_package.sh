#!/usr/bin/env bash
# check_package.sh DEB BUILD_DIR: the package as an examiner gets it. Unpacked into a scratch root,
# its gcal-extract must find its plug-in from its installed place and store the sample's rows exactly
# as the build's own program does; every manual page renders; lintian finds no error; every program
# answers --version with the package's version.
set -uo pipefail
deb=$1
build=$2
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
    local description=$1; shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "package check failed: $description" >&2
    fi
}

dpkg -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
export QT_QPA_PLATFORM=offscreen

same_rows() {
    "$root/usr/bin/gcal-extract" -q "$here/tests/data/sample_takeout" "$root/case" >/dev/null 2>&1 &&
        "$build/gcal-extract" -q "$here/tests/data/sample_takeout" "$root/reference" >/dev/null 2>&1 || return 1
    local db=Artifacts_Result/Google_Calendar/Google_Calendar.sqlite
    local rows
    rows=$(sqlite3 "$root/case/$db" 'SELECT count(*) FROM calendar_events')
    [ "$rows" -gt 0 ] || return 1
    for table in calendar_events calendar_event_people calendar_event_series calendar_event_alarms; do
        cmp -s <(sqlite3 "$root/case/$db" "SELECT * FROM $table") \
               <(sqlite3 "$root/reference/$db" "SELECT * FROM $table") || { echo "$table differs" >&2; return 1; }
    done
}
check "the unpacked gcal-extract stores the sample's rows" same_rows

plugin_in_its_folder() {
    ls "$root"/usr/lib/*/gcal-tools/libgoogle_calendar.so >/dev/null 2>&1
}
check "the plug-in lies under /usr/lib/<multiarch>/gcal-tools/" plugin_in_its_folder

versions() {
    for program in gcal-extract gcal-timeline gcal-report gcal-log-decrypt; do
        [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] || { echo "$program: not $version" >&2; return 1; }
    done
}
check "every program answers --version with $version" versions

pages() {
    for program in gcal-extract gcal-timeline gcal-report gcal-log-decrypt; do
        local page="$root/usr/share/man/man1/$program.1.gz"
        local text
        text=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "$page: $text" >&2; return 1; }
        grep -q "^NAME" <<<"$text" && grep -q "$program" <<<"$text" && grep -q -- "--help" <<<"$text" ||
            { echo "$page lacks its name or options" >&2; return 1; }
    done
}
check "every manual page renders" pages

no_lintian_error() {
    local report
    report=$(lintian "$deb" 2>&1)
    ! grep -q "^E:" <<<"$report" || { grep "^E:" <<<"$report" >&2; return 1; }
}
check "lintian reports no error" no_lintian_error

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
