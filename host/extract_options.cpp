/*
 * Turns gcal-extract's command line into the extract_options members. usage() gives the fixed help
 * text, and parse() reads and checks the arguments one option at a time. parse() returns an empty
 * string on success, and also when help or version is asked. Otherwise it returns the message for
 * the first problem and stops there, so members assigned before that point keep their new values
 * and the rest keep what they held. The timeline and report settings are given the same zone, and
 * several options are refused unless the option they depend on is also given.
 */
#include "host/extract_options.h"

#include "timeline/timeline_clock.h"

#include <QCommandLineParser>

namespace
{
// Returns whether the whole text parsed as an int. `value` is written even on failure
// (QString::toInt then gives 0), so a caller that gets false must not rely on it.
bool to_int(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}
} // namespace

// A fixed text: the examiner's arguments and options first, then the host's options, then the
// meaning of every exit status.
QString extract_options::usage()
{
    // What an examiner gives first; then the options of the analysis suite's host, which drive the plug-in
    // as the suite does, in a section of their own.
    return "usage: gcal-extract [options] SOURCE... RESULT_DIR\n"
           "  SOURCE       a Takeout folder (the one holding Calendar/ or the calendar folder of the\n"
           "               account's language), the folder of an unpacked archive holding Takeout/ (or\n"
           "               several, side by side, up to three folders deep), the calendar folder itself,\n"
           "               or Takeout archives (zip or tar, known by their content: .zip, .tgz, .tbz,\n"
           "               .txz...); archives named as parts of one export are read as one. Several\n"
           "               SOURCEs, of one account or of several, are each a run of their own into the\n"
           "               one database (Source1, Source2, ...)\n"
           "  RESULT_DIR   the case's result folder (the database lands in "
           "RESULT_DIR/Artifacts_Result/Google_Calendar/)\n"
           "Options:\n"
           "  --zone ZONE             the clock for dates and times written without a zone (all-day,\n"
           "                          floating), a tz database name such as Asia/Tokyo; recorded in the\n"
           "                          run row, the timeline reads the database on it (default: machine's)\n"
           "  --email TEXT            the account of the source, stored on every row; once per source,\n"
           "                          in their order (default: the address the export names itself by)\n"
           "  --timeline OUT          after a successful run, export a timeline (.csv or .jsonl) to OUT; "
           "failure exits 6\n"
           "  --timeline-from DATE    leave out timeline entries before DATE (2024-03-14, midnight UTC)\n"
           "  --timeline-until DATE   leave out timeline entries at or after DATE; ends every endless "
           "series\n"
           "  --timeline-force        replace an existing timeline OUT\n"
           "  --report OUT.html       after a successful run, write the case report (one HTML file) to OUT;\n"
           "                          failure exits 9\n"
           "  --report-force          replace an existing report OUT\n"
           "  --unpack-limit-mb N     an archive member may expand to N MiB, all members together to\n"
           "                          4 x N MiB; past that it is stopped as a decompression bomb "
           "(default: 4096)\n"
           "  --log FILE              switch the debug log on, into FILE (its folder is created)\n"
           "  --log-terminal          echo debug lines to the terminal\n"
           "  --encrypt-log           encrypt the lines written to FILE (gcal-log-decrypt reads them)\n"
           "  --case-number TEXT      the case's number, recorded in the run row and shown on the report's\n"
           "                          cover and on every printed page of it\n"
           "  --examiner NAME         the examiner who ran the extraction (recorded and shown likewise)\n"
           "  --exhibit REF           the exhibit's reference, the evidence item's mark (likewise)\n"
           "  --case-note TEXT        a note on the case or the run (recorded, shown on the report's cover)\n"
           "  -q, --quiet             no progress output\n"
           "  -h, --help              print this help and exit 0\n"
           "  --version               print the version and exit 0\n"
           "Options of the analysis suite's host (the plug-in driven as the suite drives it):\n"
           "  --source-number N       the suite's number of the first source, source_count_name SourceN;\n"
           "                          each further source the next (default: 1, with --keep-rows the\n"
           "                          number after the highest the database holds)\n"
           "  --scheme-display TEXT   the suite's display text of the source, os_scheme_display\n"
           "                          (default: Google Takeout)\n"
           "  --engine N              the suite's engine type 0, 1 or 2; only 0 reads calendars "
           "(default: 0)\n"
           "  --tables LIST           the suite's comma-separated table list; calendars are read only when\n"
           "                          it names calendar_events (default: calendar_events)\n"
           "  --keep-rows             keep the rows already in the listed tables (add a source to a case)\n"
           "  --cancel-after-ms N     cancel the run from a second thread after N ms, as the suite's cancel\n"
           "                          button does (pub_cancel_extraction)\n"
           "  --plugin PATH           the plug-in library to load (default: the one beside the program,\n"
           "                          else the one the package installed)\n"
           "Exit status: 0 done; 1 no result database to read afterwards, or nothing of the run could be\n"
           "stored (another run holds RESULT_DIR, its database is damaged or locked, the clear failed);\n"
           "2 bad usage (RESULT_DIR, the log, the timeline or the report inside a SOURCE folder among it);\n"
           "3 the plug-in could not be loaded; 4 a SOURCE is not a readable folder or Takeout archive;\n"
           "5 cancelled (Ctrl-C, SIGTERM, SIGHUP); 6 the --timeline export failed; 7 no calendar export\n"
           "found in SOURCE; 8 the debug log FILE cannot be written; 9 the --report failed; 10 the disk of\n"
           "RESULT_DIR filled (or would have) while archives were unpacked.\n";
}

// Each failure message names the option and what it accepts. The caller decides what exit status
// to give for a non-empty result.
QString extract_options::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // With this mode a single-dash word such as -quiet is read as --quiet rather than as the
    // letters q, u, i, e, t. Only q and h have one-letter forms.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions are empty because usage() writes the help by hand. The parser only needs
    // names and value placeholders.
    const QCommandLineOption email_opt("email", "", "TEXT");
    const QCommandLineOption number_opt("source-number", "", "N");
    const QCommandLineOption display_opt("scheme-display", "", "TEXT");
    const QCommandLineOption engine_opt("engine", "", "N");
    const QCommandLineOption tables_opt("tables", "", "LIST");
    const QCommandLineOption keep_opt("keep-rows", "");
    const QCommandLineOption log_opt("log", "", "FILE");
    const QCommandLineOption terminal_opt("log-terminal", "");
    const QCommandLineOption encrypt_opt("encrypt-log", "");
    const QCommandLineOption cancel_opt("cancel-after-ms", "", "N");
    const QCommandLineOption plugin_opt("plugin", "", "PATH");
    const QCommandLineOption timeline_opt("timeline", "", "OUT");
    const QCommandLineOption timeline_from_opt("timeline-from", "", "DATE");
    const QCommandLineOption timeline_until_opt("timeline-until", "", "DATE");
    const QCommandLineOption timeline_force_opt("timeline-force", "");
    const QCommandLineOption quiet_opt(QStringList{"q", "quiet"}, "");
    const QCommandLineOption help_opt(QStringList{"h", "help"}, "");
    const QCommandLineOption version_opt("version", "");
    const QCommandLineOption limit_opt("unpack-limit-mb", "", "N");
    const QCommandLineOption zone_opt("zone", "", "ZONE");
    const QCommandLineOption report_opt("report", "", "OUT");
    const QCommandLineOption report_force_opt("report-force", "");
    const QCommandLineOption case_number_opt("case-number", "", "TEXT");
    const QCommandLineOption examiner_opt("examiner", "", "NAME");
    const QCommandLineOption exhibit_opt("exhibit", "", "REF");
    const QCommandLineOption case_note_opt("case-note", "", "TEXT");
    parser.addOptions(
        {report_opt, report_force_opt, case_number_opt, examiner_opt, exhibit_opt, case_note_opt});
    parser.addOptions({email_opt,  number_opt,   display_opt,       engine_opt,         tables_opt,
                       keep_opt,   log_opt,      terminal_opt,      encrypt_opt,        cancel_opt,
                       plugin_opt, timeline_opt, timeline_from_opt, timeline_until_opt, timeline_force_opt,
                       quiet_opt,  help_opt,     version_opt,       limit_opt,          zone_opt});
    // Unknown options and options missing their value fail here with the parser's own message,
    // before any member is set.
    if (!parser.parse(arguments))
        return parser.errorText();
    help = parser.isSet(help_opt);
    version = parser.isSet(version_opt);
    // Help and version are settled before the positional check, so "gcal-extract --help" needs no
    // SOURCE or RESULT_DIR.
    if (help || version)
        return QString();

    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        return "expected SOURCE... and RESULT_DIR, got " + QString::number(positional.size()) + " arguments";
    // The last positional is always RESULT_DIR and all the others are sources. For example, "a.zip
    // b.zip out" gives sources a.zip and b.zip and RESULT_DIR out.
    sources = positional.mid(0, positional.size() - 1);
    result_dir = positional.last();
    if (parser.isSet(limit_opt))
    {
        bool ok = false;
        unpack_limit_mb = parser.value(limit_opt).toLongLong(&ok);
        // The bound stays within 1 to 2^30 MiB. Text that is not a whole number, such as "1.5",
        // fails the ok check.
        if (!ok || unpack_limit_mb < 1 || unpack_limit_mb > (1LL << 30))
            return "--unpack-limit-mb takes a whole number of MiB from 1";
    }

    // Kept in the order given, one per source. An empty list when --email is absent.
    emails = parser.values(email_opt);
    source_number_given = parser.isSet(number_opt);
    // to_int runs only when the option is given. Zero and negative numbers are refused after a
    // successful parse.
    if (source_number_given && (!to_int(parser.value(number_opt), &source_number) || source_number < 1))
        return "--source-number takes a whole number from 1";
    // Assigned only when given, so whatever the member held before parse() stays as the default.
    if (parser.isSet(display_opt))
        scheme_display = parser.value(display_opt);
    if (parser.isSet(engine_opt) && (!to_int(parser.value(engine_opt), &engine) || engine < 0 || engine > 2))
        return "--engine takes 0, 1 or 2";
    if (parser.isSet(tables_opt))
        tables = parser.value(tables_opt).split(",", Qt::SkipEmptyParts);
    keep_rows = parser.isSet(keep_opt);
    // An empty string when --log is absent. The later checks use that to mean no log.
    log_file = parser.value(log_opt);
    log_terminal = parser.isSet(terminal_opt);
    encrypt_log = parser.isSet(encrypt_opt);
    // Encryption applies only to the lines written to FILE, so without --log there would be
    // nothing to encrypt.
    if (encrypt_log && log_file.isEmpty())
        return "--encrypt-log needs --log FILE";
    if (parser.isSet(cancel_opt))
    {
        bool ok = false;
        cancel_after_ms = parser.value(cancel_opt).toLongLong(&ok);
        // Zero is accepted and means cancel at once. Only negative or non-numeric text is refused.
        if (!ok || cancel_after_ms < 0)
            return "--cancel-after-ms takes a whole number of milliseconds";
    }
    // An empty string when --zone is absent. It is checked against the tz database names only when
    // given, so the empty value passes on to both timeline and report.
    zone = parser.value(zone_opt);
    if (parser.isSet(zone_opt) && !timeline_clock::is_zone_name(zone))
        return "--zone takes a zone of the tz database (Europe/Berlin, Asia/Tokyo), not " + zone;
    timeline.zone = zone;
    plugin_path = parser.value(plugin_opt);
    timeline_path = parser.value(timeline_opt);
    const bool timeline_options_set = parser.isSet(timeline_from_opt) || parser.isSet(timeline_until_opt) ||
                                      parser.isSet(timeline_force_opt);
    // --timeline-from, --timeline-until and --timeline-force only shape an export, so they are
    // refused without --timeline OUT instead of being silently ignored.
    if (timeline_options_set && timeline_path.isEmpty())
        return "--timeline-from, --timeline-until and --timeline-force need --timeline OUT";
    timeline.force = parser.isSet(timeline_force_opt);
    if (parser.isSet(timeline_from_opt))
    {
        // set_from and set_until parse and store the date themselves, returning a non-empty reason
        // on failure. The option name is passed so that the reason can name it.
        const QString reason = timeline.set_from(parser.value(timeline_from_opt), "--timeline-from");
        if (!reason.isEmpty())
            return reason;
    }
    if (parser.isSet(timeline_until_opt))
    {
        const QString reason = timeline.set_until(parser.value(timeline_until_opt), "--timeline-until");
        if (!reason.isEmpty())
            return reason;
    }
    report_path = parser.value(report_opt);
    report.zone = zone;
    report.force = parser.isSet(report_force_opt);
    // --report-force is refused without --report OUT, as the timeline options are above.
    if (report.force && report_path.isEmpty())
        return "--report-force needs --report OUT";
    quiet = parser.isSet(quiet_opt);
    case_number = parser.value(case_number_opt);
    examiner = parser.value(examiner_opt);
    exhibit_reference = parser.value(exhibit_opt);
    case_note = parser.value(case_note_opt);
    // Reaching here means every given value passed its check.
    return QString();
}
