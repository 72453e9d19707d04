// gcal-timeline: turns the events of a result database into a timeline, every series expanded.

#include "gcal_version.h"
#include "timeline/timeline_command_line.h"
#include "timeline/timeline_exporter.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{
// 2, bad usage: timeline_command_line::answer().
enum exit_status
{
    // 0 and 1 are the statuses main returns itself; 2, for bad usage, comes only from answer.
    exit_done = 0,
    exit_failed = 1
};

// Printed to standard output for --help, and to standard error after the reason when the usage is
// bad.
const char usage_text[] =
    "usage: gcal-timeline [--from DATE] [--until DATE] [--zone ZONE] [--max-entries N] [--force] DB OUT\n"
    "  DB             a result database (Google_Calendar.sqlite), read only\n"
    "  OUT            the timeline to write: OUT.csv or OUT.jsonl, sorted by time\n"
    "  --from DATE    leave out entries before DATE (2024-03-14, midnight UTC)\n"
    "  --until DATE   leave out entries at or after DATE; also ends every series without an end\n"
    "  --zone ZONE    the clock for all-day dates and floating times (a tz database name); default: the\n"
    "                 clock the extraction recorded, else this machine's (standard error says which)\n"
    "  --max-entries N  keep the N earliest entries at most (default 1000000, about 110 MiB while the\n"
    "                 timeline is built); the later ones are left out, dated in the summary line\n"
    "  --force        replace OUT if it exists\n"
    "  -h, --help     print this text\n"
    "  --version      print the version\n"
    "One entry per time stamp of an event (start, end, created, DTSTAMP, last modified, alarm, repeat\n"
    "end) and, for a series, one per occurrence: RRULE and RDATE, less EXDATE, with RECURRENCE-ID rows\n"
    "in place of the occurrence they name, each EXDATE and cancelled occurrence an entry of its own. A\n"
    "series without an end stops at --until or else at the latest DTSTAMP or LAST-MODIFIED of its file,\n"
    "the moment of export; at most 10000 occurrences a series; a rule that can yield none (BYSECOND=60,\n"
    "February 30th), or gives none in 100000 steps, is named and left. A DTSTAMP that all events of a file "
    "share\n"
    "is one export entry for the file. Datetime in UTC (ISO 8601, Z), timestamp in microseconds since the\n"
    "epoch. A time that is empty or not a whole number of seconds (years 1 to 9999) is counted as missing.\n"
    "Exit status: 0 done, 1 the export failed (the reason is printed), 2 bad usage.\n";

} // namespace

// Any request other than run (help, version or bad usage) is answered by answer and returns 0 or
// 2, so the export starts only on a well-formed command.
int main(int argc, char** argv)
{
    // The application object is built first; app.arguments() gives the arguments as QStrings with
    // the program name first, which is the form QCommandLineParser expects.
    QCoreApplication app(argc, argv);
    timeline_command_line command;
    command.parse(app.arguments());
    if (command.what != timeline_command_line::request::run)
        return command.answer("gcal-timeline", GCAL_VERSION, usage_text);

    // The exporter takes the parsed settings at construction (window, zone, entry limit, force);
    // export_timeline then reads DB and writes OUT in one call.
    timeline_exporter exporter(command.settings);
    if (!exporter.export_timeline(command.db_path, command.out_path))
    {
        // On failure only the exporter's error is printed and the status is 1; the clock note, the
        // diagnostics and the summary are skipped.
        std::fprintf(stderr, "gcal-timeline: %s\n", qPrintable(exporter.error()));
        return exit_failed;
    }
    // The clock note and each diagnostic line go to standard error, each prefixed with the program
    // name, so standard output carries the summary line alone.
    std::fprintf(stderr, "gcal-timeline: %s\n", qPrintable(exporter.clock_note()));
    for (const QString& line : exporter.diagnostics())
        std::fprintf(stderr, "gcal-timeline: %s\n", qPrintable(line));
    std::printf("%s\n", qPrintable(exporter.summary_line()));
    return exit_done;
}
