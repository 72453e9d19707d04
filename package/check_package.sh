#!/usr/bin/env bash
# check_package.sh DEB BUILD_DIR: the package as an examiner gets it. Unpacked into a scratch root,
# its gcal-extract must find its plug-in from its installed place and store the sample's rows exactly
# as the build's own program does; every manual page renders, with its examples; lintian finds no error
# and no missing hardening; every program answers --version with the package's version, and the
# changelog's first entry is that version.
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
programs="gcal-extract gcal-timeline gcal-report gcal-case gcal-log-decrypt"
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
    for program in $programs; do
        [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] || { echo "$program: not $version" >&2; return 1; }
    done
}
check "every program answers --version with $version" versions

pages() {
    for program in $programs; do
        local page="$root/usr/share/man/man1/$program.1.gz"
        local text
        text=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "$page: $text" >&2; return 1; }
        grep -q "^NAME" <<<"$text" && grep -q "$program" <<<"$text" && grep -q -- "--help" <<<"$text" &&
            grep -q "^EXAMPLES" <<<"$text" || { echo "$page lacks its name, options or examples" >&2; return 1; }
    done
}
check "every manual page renders" pages

lintian_report=$(lintian -I -E --pedantic "$deb" 2>&1)
no_lintian_error() {
    ! grep -q "^E:" <<<"$lintian_report" || { grep "^E:" <<<"$lintian_report" >&2; return 1; }
}
check "lintian reports no error" no_lintian_error

hardened() {
    ! grep -q "hardening" <<<"$lintian_report" || { grep "hardening" <<<"$lintian_report" >&2; return 1; }
}
check "lintian finds every binary hardened" hardened

# What lintian infers from the binaries, checked at its source: every object compiled with fortify and the
# stack protector, every binary linked with full RELRO and bind-now, every program position-independent.
hardening_flags() {
    python3 - "$build/compile_commands.json" <<'PY' || return 1
import json, sys
commands = json.load(open(sys.argv[1]))
bare = [c["file"] for c in commands
        if "-D_FORTIFY_SOURCE=2" not in c["command"] or "-fstack-protector-strong" not in c["command"]]
for name in bare:
    print("compiled without fortify or stack protector: " + name, file=sys.stderr)
sys.exit(1 if bare or not commands else 0)
PY
    local binary
    for binary in "$root"/usr/bin/* "$root"/usr/lib/*/gcal-tools/*.so; do
        readelf -lW "$binary" | grep -q GNU_RELRO && readelf -dW "$binary" | grep -q "BIND_NOW" ||
            { echo "$binary: not full RELRO with bind-now" >&2; return 1; }
    done
    for binary in "$root"/usr/bin/*; do
        readelf -hW "$binary" | grep -q "Type:.*DYN" || { echo "$binary: not PIE" >&2; return 1; }
    done
}
check "every binary carries Debian's hardening" hardening_flags

changelog_version() {
    local first
    first=$(zcat "$root/usr/share/doc/gcal-tools/changelog.gz" | dpkg-parsechangelog -l - -S Version)
    [ "$first" = "$version" ] || { echo "changelog says $first, the package $version" >&2; return 1; }
}
check "the changelog's first entry is $version" changelog_version

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
