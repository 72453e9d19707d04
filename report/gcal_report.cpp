// gcal-report: writes the case report of a result database, one HTML file that opens offline.

#include "gcal_version.h"
#include "report/report_exporter.h"
#include "timeline/timeline_clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{
enum exit_status
{
    exit_done = 0,
    exit_failed = 1,
    exit_usage = 2
};

const char usage_text[] =
    "usage: gcal-report [--from DATE] [--until DATE] [--zone ZONE] [--force] DB OUT.html\n"
    "  DB             a result database (Google_Calendar.sqlite), read only\n"
    "  OUT.html       the report to write: one HTML file, every script, style and picture inside it; it\n"
    "                 opens offline in Chromium or Firefox and loads nothing from anywhere\n"
    "  --from DATE    count occurrences from DATE on (2024-03-14, midnight UTC)\n"
    "  --until DATE   count occurrences before DATE; also ends every series without an end\n"
    "  --zone ZONE    the clock for all-day dates and floating times (a tz database name), and the zone\n"
    "                 the report shows first; default: the clock the extraction recorded, else this\n"
    "                 machine's (standard error says which)\n"
    "  --force        replace OUT if it exists\n"
    "  -h, --help     print this text\n"
    "  --version      print the version\n"
    "Sections: the case (runs, archives, the custody of every evidence file), calendars, activity (a\n"
    "weekday-by-hour heat map and occurrences per month), events (every event, searchable, with its\n"
    "details), people (who organized, was invited and answered, who met whom) and a day's schedule.\n"
    "Occurrences are the timeline's: single events' starts and every occurrence of every series as\n"
    "gcal-timeline expands them, moved ones at their new time, cancelled ones apart; without --until a\n"
    "series without an end stops at the moment of export.\n"
    "Exit status: 0 done, 1 the report failed (the reason is printed), 2 bad usage.\n";

int usage_error(const QString& reason)
{
    if (!reason.isEmpty())
        std::fprintf(stderr, "gcal-report: %s\n", qPrintable(reason));
    std::fputs(usage_text, stderr);
    return exit_usage;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption from_opt("from", "", "DATE");
    const QCommandLineOption until_opt("until", "", "DATE");
    const QCommandLineOption force_opt("force", "");
    const QCommandLineOption zone_opt("zone", "", "ZONE");
    const QCommandLineOption help_opt(QStringList{"h", "help"}, "");
    const QCommandLineOption version_opt("version", "");
    parser.addOptions({from_opt, until_opt, force_opt, zone_opt, help_opt, version_opt});
    if (!parser.parse(app.arguments()))
        return usage_error(parser.errorText());
    if (parser.isSet(help_opt))
    {
        std::fputs(usage_text, stdout);
        return exit_done;
    }
    if (parser.isSet(version_opt))
    {
        std::printf("gcal-report %s\n", GCAL_VERSION);
        return exit_done;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usage_error(QString());

    timeline_settings settings;
    settings.force = parser.isSet(force_opt);
    QString reason;
    if (parser.isSet(from_opt))
        reason = settings.set_from(parser.value(from_opt), "--from");
    if (reason.isEmpty() && parser.isSet(until_opt))
        reason = settings.set_until(parser.value(until_opt), "--until");
    settings.zone = parser.value(zone_opt);
    if (reason.isEmpty() && parser.isSet(zone_opt) && !timeline_clock::is_zone_name(settings.zone))
        reason = "--zone takes a zone of the tz database (Europe/Berlin, Asia/Tokyo), not " + settings.zone;
    if (!reason.isEmpty())
        return usage_error(reason);

    report_exporter exporter(settings);
    if (!exporter.export_report(positional.at(0), positional.at(1)))
    {
        std::fprintf(stderr, "gcal-report: %s\n", qPrintable(exporter.error()));
        return exit_failed;
    }
    std::fprintf(stderr, "gcal-report: %s\n", qPrintable(exporter.clock_note()));
    for (const QString& note : exporter.notes())
        std::fprintf(stderr, "gcal-report: note: %s\n", qPrintable(note));
    std::printf("%s\n", qPrintable(exporter.summary_line()));
    return exit_done;
}
