// gcal-case: writes a result database as one CASE/UCO graph in JSON-LD.

#include "case_export/case_exporter.h"
#include "gcal_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{
// These match the exit codes promised on the last line of usage_text.
enum exit_status
{
    exit_done = 0,
    exit_failed = 1,
    exit_usage = 2
};

const char usage_text[] =
    "usage: gcal-case [--force] DB OUT.jsonld\n"
    "  DB             a result database (Google_Calendar.sqlite), read only\n"
    "  OUT.jsonld     the graph to write (.jsonld or .json): CASE 1.4 and UCO 1.4 in JSON-LD\n"
    "  --force        replace OUT if it exists\n"
    "  -h, --help     print this text\n"
    "  --version      print the version\n"
    "One graph of the case: each extraction run as an investigative action (start, end, outcome, the\n"
    "programs and their versions, the evidence given, the database written); every evidence file and\n"
    "archive with its size, times and SHA-256, and which archive holds which file; one calendar per\n"
    "calendar file and one calendar entry per event with its organizer, guests, place, times, status,\n"
    "rule and alarms; provenance records tying the entries to the file they were read from. What UCO has\n"
    "no property for (UID, each guest's answer, all-day, TZID, SEQUENCE, alarms) is in the gcal:\n"
    "namespace. Identifiers are derived from what the database holds: the same database gives the same\n"
    "graph.\n"
    "Exit status: 0 done, 1 the export failed (the reason is printed), 2 bad usage.\n";
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // Descriptions stay empty because usage_text, not the parser's generated help, is what gets
    // printed.
    const QCommandLineOption force_opt("force", "");
    const QCommandLineOption help_opt(QStringList{"h", "help"}, "");
    const QCommandLineOption version_opt("version", "");
    parser.addOptions({force_opt, help_opt, version_opt});
    // parse rather than process: on bad input it returns false instead of printing and exiting
    // itself, so this function chooses the output and exit status 2.
    const bool parsed = parser.parse(app.arguments());
    // Help is checked before version and before the argument count, so "--help" with any other
    // arguments still prints usage to stdout and exits 0.
    if (parsed && parser.isSet(help_opt))
    {
        std::fputs(usage_text, stdout);
        return exit_done;
    }
    if (parsed && parser.isSet(version_opt))
    {
        std::printf("gcal-case %s\n", GCAL_VERSION);
        return exit_done;
    }
    // Exactly DB and OUT are required; the parser's error line is printed only when parsing itself
    // failed, before the usage text on stderr.
    if (!parsed || parser.positionalArguments().size() != 2)
    {
        if (!parsed)
            std::fprintf(stderr, "gcal-case: %s\n", qPrintable(parser.errorText()));
        std::fputs(usage_text, stderr);
        return exit_usage;
    }

    case_exporter exporter;
    const QStringList paths = parser.positionalArguments();
    if (!exporter.export_graph(paths.at(0), paths.at(1), parser.isSet(force_opt)))
    {
        std::fprintf(stderr, "gcal-case: %s\n", qPrintable(exporter.error()));
        return exit_failed;
    }
    // Notes go to stderr only after a successful export, leaving stdout with the single summary
    // line.
    for (const QString& note : exporter.notes())
        std::fprintf(stderr, "gcal-case: note: %s\n", qPrintable(note));
    std::printf("%s\n", qPrintable(exporter.summary_line()));
    return exit_done;
}
