/*
 * Parses the command line that gcal-timeline shares into a request and, for a run, into the two
 * paths and the settings. answer then prints what any other request needs and returns its exit
 * status. parse starts at bad_usage and reaches run only after every check has passed, so each
 * early return leaves bad usage, with or without a reason.
 */
#include "timeline/timeline_command_line.h"

#include "timeline/timeline_clock.h"

#include <QCommandLineParser>

#include <cstdio>

void timeline_command_line::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // The options have empty descriptions because the parser's own help text is never printed;
    // answer prints the caller's usage text instead.
    const QCommandLineOption from_opt("from", "", "DATE");
    const QCommandLineOption until_opt("until", "", "DATE");
    const QCommandLineOption force_opt("force", "");
    const QCommandLineOption zone_opt("zone", "", "ZONE");
    const QCommandLineOption max_entries_opt("max-entries", "", "N");
    const QCommandLineOption help_opt(QStringList{"h", "help"}, "");
    const QCommandLineOption version_opt("version", "");
    parser.addOptions({from_opt, until_opt, force_opt, zone_opt, max_entries_opt, help_opt, version_opt});
    what = request::bad_usage;
    if (!parser.parse(arguments))
    {
        reason = parser.errorText();
        return;
    }
    if (parser.isSet(help_opt) || parser.isSet(version_opt))
    {
        // When both --help and --version are given, help wins.
        what = parser.isSet(help_opt) ? request::help : request::version;
        return;
    }
    const QStringList positional = parser.positionalArguments();
    // Any count of paths other than two is bad usage with an empty reason, so only the usage text
    // is printed.
    if (positional.size() != 2)
        return;
    db_path = positional.at(0);
    out_path = positional.at(1);
    settings.force = parser.isSet(force_opt);
    if (parser.isSet(from_opt))
        reason = settings.set_from(parser.value(from_opt), "--from");
    // Only the first error is kept: each later check runs only while reason is still empty.
    if (reason.isEmpty() && parser.isSet(until_opt))
        reason = settings.set_until(parser.value(until_opt), "--until");
    settings.zone = parser.value(zone_opt);
    if (reason.isEmpty() && parser.isSet(zone_opt) && !timeline_clock::is_zone_name(settings.zone))
        reason = "--zone takes a zone of the tz database (Europe/Berlin, Asia/Tokyo), not " + settings.zone;
    if (reason.isEmpty() && parser.isSet(max_entries_opt))
    {
        bool ok = false;
        // toLongLong fails on text that is not a number or that overflows. Values below 1, such as
        // 0 or -5, are refused as well.
        settings.max_entries = parser.value(max_entries_opt).toLongLong(&ok);
        if (!ok || settings.max_entries < 1)
            reason = "--max-entries takes a whole number from 1";
    }
    if (reason.isEmpty())
        what = request::run;
}

int timeline_command_line::answer(const char* program, const char* version, const char* usage) const
{
    if (what == request::help)
        std::fputs(usage, stdout);
    if (what == request::version)
        std::printf("%s %s\n", program, version);
    // Help and version return 0 after printing; only bad_usage goes on to the reason, the usage on
    // standard error and status 2.
    if (what != request::bad_usage)
        return 0;
    if (!reason.isEmpty())
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(reason));
    std::fputs(usage, stderr);
    return 2;
}
