// gcal-report: writes the case report of a result database, one HTML file that opens offline.

#include "gcal_version.h"
#include "report/report_exporter.h"
#include "report/report_occurrences.h"
#include "timeline/timeline_command_line.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

namespace
{
// 2, bad usage: timeline_command_line::answer().
enum exit_status
{
    // Returned once the report is written and the summary is printed.
    exit_done = 0,
    // Returned when export_report fails, after the reason is printed to standard error.
    exit_failed = 1
};

// Printed by command.answer for help and bad usage, and after the --max-entries refusal.
const char usage_text[] =
    "usage: gcal-report [--from DATE] [--until DATE] [--zone ZONE] [--force] DB OUT.html\n"
    "  DB             a result database (Google_Calendar.sqlite), read only\n"
    "  OUT.html       the report to write: one HTML file, every script, style and picture inside it; it\n"
    "                 opens offline in Chromium or Firefox and loads nothing from anywhere\n"
    "  --from DATE    count occurrences from DATE on (2024-03-14, midnight UTC)\n"
    "  --until DATE   count occurrences before DATE; also ends every series without an end\n"
    "  --zone ZONE    the clock for all-day dates and floating times (a tz database name); default: the\n"
    "                 clock the extraction recorded, else this machine's (standard error says which)\n"
    "  --force        replace OUT if it exists\n"
    "  -h, --help     print this text\n"
    "  --version      print the version\n"
    "Sections: the case (its number, examiner and exhibit as gcal-extract recorded them, the runs, the\n"
    "archives, the custody of every evidence file), calendars, activity (a weekday-by-hour heat map with\n"
    "all-day entries apart, and occurrences over time; calendars Google generates left out until asked),\n"
    "events (every event, searchable, with its details), people (who organized, was invited and answered,\n"
    "who met whom; rooms apart), a day's schedule, and the hashes. Times are shown in the account's own\n"
    "zone (its primary calendar's X-WR-TIMEZONE), else on the clock; the page offers the others. Every\n"
    "table gives its rows as CSV; the print is the whole exhibit, or says what it leaves out.\n"
    "Occurrences are the timeline's: single events' starts and every occurrence of every series as\n"
    "gcal-timeline expands them, moved ones at their new time, cancelled ones apart; without --until a\n"
    "series without an end stops at the moment of export. At most 10,000,000 occurrences go into the page;\n"
    "past that no further series is expanded, and the page names the rows left out.\n"
    "Exit status: 0 done, 1 the report failed (the reason is printed), 2 bad usage.\n";

} // namespace

int main(int argc, char** argv)
{
    // The application object supplies app.arguments() for the checks and the parse below.
    QCoreApplication app(argc, argv);
    timeline_command_line command;
    // The report packs at most report_occurrences::packed_limit occurrences; the timeline's limit is not
    // its own.
    if (app.arguments().contains("--max-entries") ||
        !app.arguments().filter(QRegularExpression("^--max-entries=")).isEmpty())
    {
        // Both the separate "--max-entries N" and the "--max-entries=N" forms are refused before
        // parsing, with the report's own limit and the usage text.
        std::fprintf(stderr,
                     "gcal-report: --max-entries is gcal-timeline's; the report holds at most %lld "
                     "occurrences and says when there are more\n%s",
                     static_cast<long long>(report_occurrences::packed_limit), usage_text);
        // Exit status 2, the bad-usage status listed in the usage text.
        return 2;
    }
    command.parse(app.arguments());
    // Any request other than a run, such as help, version or bad usage, is answered by
    // command.answer, whose return value becomes the exit status.
    if (command.what != timeline_command_line::request::run)
        return command.answer("gcal-report", GCAL_VERSION, usage_text);

    report_exporter exporter(command.settings);
    // On failure only the error goes to standard error and nothing goes to standard output.
    if (!exporter.export_report(command.db_path, command.out_path))
    {
        std::fprintf(stderr, "gcal-report: %s\n", qPrintable(exporter.error()));
        return exit_failed;
    }
    // The clock note names the zone the report used, as the usage text for --zone describes.
    std::fprintf(stderr, "gcal-report: %s\n", qPrintable(exporter.clock_note()));
    for (const QString& note : exporter.notes())
        std::fprintf(stderr, "gcal-report: note: %s\n", qPrintable(note));
    // Only the summary line goes to standard output, so a caller can capture it apart from the
    // notes.
    std::printf("%s\n", qPrintable(exporter.summary_line()));
    return exit_done;
}
