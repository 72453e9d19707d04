// gcal-extract: runs the Google Calendar plug-in over a Takeout export (a folder or the downloaded
// archives), the way the suite does, and reports what this run read and stored.

#include "evidence/archive_unpacker.h"
#include "evidence/evidence_path.h"
#include "gcal_version.h"
#include "host/cancel_requester.h"
#include "host/case_sources.h"
#include "host/extract_options.h"
#include "host/progress_listener.h"
#include "plugin/google_calendar.h"
#include "report/report_exporter.h"
#include "result_database/result_database_check.h"
#include "takeout/takeout_source.h"
#include "takeout/takeout_source_layout.h"
#include "timeline/timeline_clock.h"
#include "timeline/timeline_exporter.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

namespace
{
enum exit_status
{
    exit_done = 0,
    exit_no_database = 1,
    exit_usage = 2,
    exit_no_plugin = 3,
    exit_bad_source = 4,
    exit_cancelled = 5,
    exit_timeline_failed = 6,
    exit_no_calendar = 7,
    exit_log_unwritable = 8,
    exit_report_failed = 9,
    exit_disk_full = 10
};

// Qt's start-up warnings about its runtime folder are not the program's words: only they are
// dropped, everything else goes to the handler Qt had.
QtMessageHandler qt_handler = nullptr;
void quiet_start_up(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith("QStandardPaths: ") && message.contains("runtime"))
        return;
    if (qt_handler)
        qt_handler(type, context, message);
}

void print_error(const QString& text)
{
    std::fprintf(stderr, "gcal-extract: %s\n", qPrintable(text));
}

int usage_error(const QString& reason)
{
    print_error(reason);
    std::fputs(qPrintable(extract_options::usage()), stderr);
    return exit_usage;
}

using create_object_function = void* (*)();
using archive_limits_function = void (*)(long long, long long);
using case_details_function = void (*)(const char*, const char*, const char*, const char*);
using claim_function = int (*)(const char*, char*, int);
using source_archives_function = void (*)(const char* const*, int);

// The factory of a loaded plug-in; null (with the reason) when it cannot be loaded.
create_object_function load_plugin(QLibrary& library, QString* error)
{
    if (!library.load())
    {
        *error = library.errorString();
        return nullptr;
    }
    auto create = reinterpret_cast<create_object_function>(library.resolve("create_object"));
    if (!create)
        *error = library.errorString();
    return create;
}

// Beside the program in a build folder; else where the package installs it, relative to the program. Read
// before the application object exists: the program's own place, from the kernel.
QString default_plugin_path()
{
    const QDir program_dir(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    const QString beside = program_dir.filePath("libgoogle_calendar.so");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(program_dir.filePath(GCAL_PLUGIN_FROM_BINDIR "/libgoogle_calendar.so"));
}

// One source of the case as the plug-in gets it: its path (a folder, or the first of its archives), the
// suite's number, the account when given, and whether the tables are emptied first.
struct source_run
{
    QString path;
    int number = 1;
    QString email;
    bool clear = false;
};

struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info source_record(const extract_options& options,
                                                                  const source_run& source)
{
    struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info;
    info.source_path = source.path;
    info.os_scheme_internal = "gTakeoutOS";
    info.os_scheme_display = options.scheme_display;
    info.takeout_email_id = source.email;
    return info;
}

struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info debug_record(const extract_options& options)
{
    struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info info;
    info.debug_mode_status = !options.log_file.isEmpty() || options.log_terminal;
    info.debug_print_on_terminal = options.log_terminal;
    info.debug_print_in_file = !options.log_file.isEmpty();
    info.debug_encryption_status = options.encrypt_log;
    info.debug_file_path = options.log_file;
    return info;
}

// Drives every operation in the order the suite uses.
void run_lifecycle(google_calendar* plugin, const extract_options& options, const source_run& source)
{
    plugin->pub_set_essentials();
    plugin->pub_set_engine_type(options.engine);
    plugin->pub_set_source_count(source.number);
    plugin->pub_set_ios_uid_backup_pointer(nullptr);
    plugin->pub_set_general_info(debug_record(options));
    plugin->pub_set_desktop_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_desktop_info());
    plugin->pub_set_source_info(source_record(options, source));
    plugin->pub_set_essential_for_vorix_desk_extraction(options.tables, QStringList());
    plugin->pub_set_result_directory(options.result_dir);
    plugin->pub_create_db_tables();
    plugin->pub_set_clear_db(source.clear);
    plugin->pub_set_extended_attributes_list(QStringList());
    plugin->pub_find_source_file();
    plugin->pub_extract_artifacts();
    plugin->pub_remove_temporary_asthetics();
}

QString database_path(const extract_options& options)
{
    return QDir(options.result_dir)
        .absoluteFilePath("Artifacts_Result/Google_Calendar/Google_Calendar.sqlite");
}

// This run's row of calendar_extraction_runs: written by the plug-in in this process, after the
// program started. Empty when the database cannot be read or holds no such row.
struct run_summary
{
    qint64 run_int = -1;
    qint64 events = 0;
    qint64 files_read = 0;
    qint64 files_left_out = 0;
    QStringList calendar_folders;
    QString outcome;
    QString outcome_detail;
    qint64 archives = 0;
};

// Opened for writing all the same, so that a journal a failed run left behind is rolled back as by
// any later reader. Never creates a database. `readable` tells whether it could be read at all.
std::optional<run_summary> read_run(const QString& db_path, const QDateTime& started, bool* readable)
{
    std::optional<run_summary> summary;
    const QString name = "gcal-extract summary";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        // One row of the table at most: counting them all reads every page of the largest table.
        *readable = QFileInfo(db_path).isFile() && db.open() &&
                    QSqlQuery("SELECT count(*) FROM (SELECT 1 FROM calendar_events LIMIT 1)", db).next();
        QSqlQuery query(db);
        if (*readable)
        {
            query.prepare(
                "SELECT INT, events_stored, files_read, files_left_out, calendar_folders, outcome, "
                "outcome_detail, (SELECT count(*) FROM calendar_source_archives a WHERE a.run_int = r.INT) "
                "FROM "
                "calendar_extraction_runs r WHERE process_id = ? AND started_utc >= ? ORDER BY INT DESC "
                "LIMIT 1");
            query.addBindValue(QCoreApplication::applicationPid());
            query.addBindValue(started.toString(Qt::ISODate));
        }
        if (*readable && query.exec() && query.next())
            summary = run_summary{query.value(0).toLongLong(),
                                  query.value(1).toLongLong(),
                                  query.value(2).toLongLong(),
                                  query.value(3).toLongLong(),
                                  query.value(4).toString().split('\n', Qt::SkipEmptyParts),
                                  query.value(5).toString(),
                                  query.value(6).toString(),
                                  query.value(7).toLongLong()};
    }
    QSqlDatabase::removeDatabase(name);
    return summary;
}

// Creates the log's folder and checks that the log can be written; empty when it can.
QString prepare_log(const QString& path)
{
    const QFileInfo log(path);
    if (!QDir().mkpath(log.absolutePath()))
        return "cannot create the folder of the debug log: " + log.absolutePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return "cannot write the debug log " + path + ": " + file.errorString();
    return QString();
}

void announce_source(const case_source& source, int number)
{
    std::fprintf(stderr, "gcal-extract: Source%d: %s\n", number, qPrintable(source.description));
    takeout_source_root root;
    QString looked;
    if (!source.folder.isEmpty() && takeout_source_layout::locate(source.folder, &root, &looked))
        for (const QString& calendar_folder : root.shown_folders())
            std::fprintf(stderr, "gcal-extract: calendar folder: %s\n", qPrintable(calendar_folder));
}

// The suite's number of the first source: as given; else, adding to a case, the one after the highest
// the database's rows carry; else 1.
int first_source_number(const extract_options& options, const QString& db_path)
{
    if (options.source_number_given || !options.keep_rows || !QFileInfo(db_path).isFile())
        return options.source_number;
    int highest = 0;
    const QString name = "gcal-extract numbers";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        QSqlQuery query(db);
        if (db.open() && query.exec("SELECT DISTINCT source_count_name FROM calendar_events"))
            while (query.next())
            {
                const QString text = query.value(0).toString();
                bool ok = false;
                const int number = text.startsWith("Source") ? text.mid(6).toInt(&ok) : 0;
                if (ok)
                    highest = std::max(highest, number);
            }
    }
    QSqlDatabase::removeDatabase(name);
    return highest + 1;
}

void warn_about_settings(const extract_options& options)
{
    if (options.engine != 0)
        print_error(QString("engine type %1 stores no events: the plug-in reads calendars only for engine 0")
                        .arg(options.engine));
    else if (!options.tables.contains("calendar_events"))
        print_error("the table list does not name calendar_events: no events are stored");
}

// Runs the plug-in over one source; true when the run was cancelled.
bool extract(google_calendar* plugin, const extract_options& options, const source_run& source)
{
    progress_listener progress(!options.quiet && isatty(STDERR_FILENO));
    QObject::connect(plugin, SIGNAL(signal_extracted_records_of_plugin_overall(qint64)), &progress,
                     SLOT(slot_records(qint64)));
    cancel_requester::install_interrupt_handler();
    cancel_requester requester([plugin] { plugin->pub_cancel_extraction(); }, options.cancel_after_ms);
    run_lifecycle(plugin, options, source);
    return requester.requested();
}

int export_report(const extract_options& options, const QString& db_path)
{
    report_exporter reporter(options.report);
    if (!reporter.export_report(db_path, options.report_path))
    {
        print_error(reporter.error());
        return exit_report_failed;
    }
    std::printf("%s\n", qPrintable(reporter.summary_line()));
    return exit_done;
}

int export_timeline(const extract_options& options, const QString& db_path)
{
    timeline_exporter exporter(options.timeline);
    if (!exporter.export_timeline(db_path, options.timeline_path))
    {
        print_error(exporter.error());
        return exit_timeline_failed;
    }
    for (const QString& line : exporter.diagnostics())
        print_error("timeline: " + line);
    std::printf("%s\n", qPrintable(exporter.summary_line()));
    return exit_done;
}

// Each archive the run read, as its record says, with every problem met in it.
void report_archives(const QString& db_path, const run_summary& summary)
{
    const QString name = "gcal-extract archives";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        const bool opened = db.open();
        QSqlQuery query(db);
        query.prepare("SELECT archive_path, members_unpacked, members_left_out, sha256, problems FROM "
                      "calendar_source_archives WHERE run_int = ? ORDER BY INT");
        query.addBindValue(summary.run_int);
        if (opened && query.exec())
            while (query.next())
            {
                const QString archive = query.value(0).toString();
                for (const QString& problem : query.value(4).toString().split('\n', Qt::SkipEmptyParts))
                    print_error(archive + ": " + problem);
                std::fprintf(
                    stderr, "gcal-extract: %s: %lld calendar files unpacked, %lld left out, SHA-256 %s\n",
                    qPrintable(archive), query.value(1).toLongLong(), query.value(2).toLongLong(),
                    query.value(3).isNull() ? "not computed" : qPrintable(query.value(3).toString()));
            }
    }
    QSqlDatabase::removeDatabase(name);
    for (const QString& folder : summary.calendar_folders)
        std::fprintf(stderr, "gcal-extract: calendar folder in the archives: %s\n", qPrintable(folder));
}

// One source and the row its run left (none when it left none).
struct source_outcome
{
    case_source source;
    int number = 1;
    std::optional<run_summary> run;
};

bool reads_calendars(const extract_options& options)
{
    return options.engine == 0 && options.tables.contains("calendar_events");
}

// What the runs left, said and turned into the exit status. With several sources each is named by its
// number; a source without a calendar makes the status 7 once the others are counted and exported.
int conclude(const extract_options& options, const QList<source_outcome>& outcomes, bool readable,
             bool cancelled)
{
    const QString db_path = database_path(options);
    if (!readable)
    {
        // No result database to show: never a success, whatever the plug-in went through.
        print_error("cannot count the events in " + db_path);
        return exit_no_database;
    }
    const bool several = outcomes.size() > 1 || outcomes.value(0).number != 1;
    run_summary total;
    int without_calendar = 0;
    for (const source_outcome& outcome : outcomes)
    {
        const QString label = several ? QString("Source%1: ").arg(outcome.number) : QString();
        if (!outcome.run)
        {
            if (reads_calendars(options) && !cancelled)
            {
                print_error(label + "this run left no record in calendar_extraction_runs of " + db_path +
                            " (its transaction was rolled back or never began, or the table cannot be "
                            "written; see the debug log)");
                return exit_no_database;
            }
            continue;
        }
        const run_summary& run = *outcome.run;
        if (run.outcome == "disk full")
        {
            print_error(label + run.outcome_detail);
            report_archives(db_path, run);
            return exit_disk_full;
        }
        if (!outcome.source.archives.isEmpty() || run.archives > 0)
            report_archives(db_path, run);
        if (run.calendar_folders.isEmpty() && !cancelled)
        {
            print_error(
                label +
                "no calendar export found in the archives: looked for .ics members under "
                "Takeout/Calendar/ or a folder of Google Calendar exports (PRODID names Google Calendar)");
            ++without_calendar;
            continue;
        }
        if (several)
            std::fprintf(stderr,
                         "gcal-extract: Source%d: %lld files read, %lld files left out, %lld events stored\n",
                         outcome.number, static_cast<long long>(run.files_read),
                         static_cast<long long>(run.files_left_out), static_cast<long long>(run.events));
        total.files_read += run.files_read;
        total.files_left_out += run.files_left_out;
        total.events += run.events;
    }
    if (!outcomes.isEmpty() && without_calendar == outcomes.size())
        return exit_no_calendar;
    std::printf("%lld files read, %lld files left out, %lld events stored in calendar_events of %s\n",
                static_cast<long long>(total.files_read), static_cast<long long>(total.files_left_out),
                static_cast<long long>(total.events), qPrintable(db_path));
    // A signal after the run stops the program before it writes more.
    if (cancelled || cancel_requester::interrupted())
        return exit_cancelled;
    if (!options.timeline_path.isEmpty())
    {
        const int status = export_timeline(options, db_path);
        if (status != exit_done)
            return status;
    }
    const int status = options.report_path.isEmpty() ? exit_done : export_report(options, db_path);
    return status == exit_done && without_calendar > 0 ? exit_no_calendar : status;
}

// Where an output would land, its links resolved as far as it exists: the nearest existing folder above
// it, canonical, with the rest of the path after it.
QString resolved_output(const QString& path)
{
    QString rest;
    QFileInfo existing(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!existing.exists() && existing.absoluteFilePath() != "/")
    {
        rest = "/" + existing.fileName() + rest;
        existing = QFileInfo(existing.absolutePath());
    }
    const QString base = existing.canonicalFilePath();
    return base == "/" ? rest : base + rest;
}

// Nothing is written into the evidence: the result folder, the log, the timeline and the report must lie
// outside every SOURCE folder (and be no SOURCE archive). Empty when they do.
QString output_inside_source(const extract_options& options)
{
    const QList<QPair<QString, QString>> outputs{{"RESULT_DIR", options.result_dir},
                                                 {"--log FILE", options.log_file},
                                                 {"--timeline OUT", options.timeline_path},
                                                 {"--report OUT", options.report_path}};
    for (const QString& source : options.sources)
    {
        const QFileInfo given(source);
        const QString canonical = given.canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        for (const auto& [what, path] : outputs)
        {
            if (path.isEmpty())
                continue;
            const QString output = resolved_output(path);
            const bool inside = given.isDir() ? evidence_path::is_within(QFile::encodeName(output),
                                                                         QFile::encodeName(canonical))
                                              : output == canonical;
            if (inside)
                return what + " " + path + " lies inside the SOURCE " + source +
                       ": nothing is written into the evidence; choose a place outside it";
        }
    }
    return QString();
}

// Checks everything that can be checked before anything is written and plans the sources; exit_done
// when the run may start.
int check_before_writing(const extract_options& options, case_sources* plan)
{
    const QFileInfo timeline_out(options.timeline_path);
    if (!options.timeline_path.isEmpty() && timeline_out.exists() && !timeline_out.isDir() &&
        !options.timeline.force)
    {
        print_error("OUT exists, --timeline-force replaces it: " + options.timeline_path);
        return exit_timeline_failed;
    }
    const QFileInfo report_out(options.report_path);
    if (!options.report_path.isEmpty() && report_out.exists() && !report_out.isDir() && !options.report.force)
    {
        print_error("OUT exists, --report-force replaces it: " + options.report_path);
        return exit_report_failed;
    }
    const QString inside = output_inside_source(options);
    if (!inside.isEmpty())
        return usage_error(inside);
    int status = exit_done;
    const QString problem = plan->plan(options.sources, &status);
    if (!problem.isEmpty())
    {
        print_error(problem);
        return status;
    }
    for (const QString& note : plan->set_aside())
        print_error(note);
    const QList<case_source>& sources = plan->sources();
    if (!options.emails.isEmpty() && options.emails.size() != sources.size())
    {
        QStringList described;
        for (const case_source& source : sources)
            described << source.description;
        return usage_error(
            QString("--email is given once for each source, in their order: %1 for %2 source%3 (%4)")
                .arg(options.emails.size())
                .arg(sources.size())
                .arg(sources.size() == 1 ? "" : "s")
                .arg(described.join("; ")));
    }
    return exit_done;
}

// The result folder is this run's from here to the end of the program, and its database fit to be
// written; exit_done when so.
int claim_result_folder(QLibrary& library, const extract_options& options)
{
    auto claim = reinterpret_cast<claim_function>(library.resolve("gcal_claim_result_folder"));
    char text[1024] = {};
    const int claimed =
        claim ? claim(QFile::encodeName(options.result_dir).constData(), text, int(sizeof text)) : 1;
    if (claimed == 0)
    {
        print_error("the result folder " + options.result_dir + " is in use by " + QString::fromUtf8(text) +
                    ": one run at a time; wait for it to end or choose another RESULT_DIR");
        return exit_no_database;
    }
    if (claimed < 0)
    {
        print_error("the result folder " + options.result_dir +
                    " cannot hold a database: " + QString::fromUtf8(text));
        return exit_no_database;
    }
    QString problem;
    if (!result_database_check::fit_for_a_run(database_path(options), &problem))
    {
        print_error("the result database " + database_path(options) +
                    " is refused, nothing is written to it: " + problem +
                    "; keep it as it is and choose another RESULT_DIR");
        return exit_no_database;
    }
    return exit_done;
}

// Qt's platform start-up wants a runtime folder and, without XDG_RUNTIME_DIR, makes /tmp/runtime-$USER:
// a folder of this run's own result folder stands in, so that nothing is written elsewhere.
void keep_runtime_folder_inside(const extract_options& options)
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder =
        QDir(options.result_dir).absoluteFilePath("Artifacts_Result/Google_Calendar/tmp/runtime");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

// Hands the plug-in the archives of the next source: none for a folder.
bool give_archives(QLibrary& library, const QStringList& archives)
{
    auto set_archives =
        reinterpret_cast<source_archives_function>(library.resolve("gcal_set_source_archives"));
    if (!set_archives)
        return archives.isEmpty();
    QList<QByteArray> paths;
    QList<const char*> pointers;
    for (const QString& archive : archives)
        paths << QFile::encodeName(QFileInfo(archive).absoluteFilePath());
    for (const QByteArray& path : paths)
        pointers << path.constData();
    set_archives(pointers.constData(), int(pointers.size()));
    return true;
}

// What the runs over the sources left.
struct sources_read
{
    QList<source_outcome> outcomes;
    bool readable = false; // the result database could be read after the last run
    bool cancelled = false;
    bool plugin_refused = false;
};

// One run after another, each a source of its own; the tables are emptied (unless kept) by the first. A
// run that leaves no record, or fills the disk, ends the series.
sources_read read_sources(const extract_options& options, const QList<case_source>& sources,
                          QLibrary& library, const QDateTime& started)
{
    auto create = reinterpret_cast<create_object_function>(library.resolve("create_object"));
    const QString db_path = database_path(options);
    const int first_number = first_source_number(options, db_path);
    sources_read read;
    qint64 previous_run = -1;
    for (int i = 0; i < sources.size() && !read.cancelled; ++i)
    {
        const case_source& source = sources[i];
        const source_run run{source.folder.isEmpty() ? source.archives.first() : source.folder,
                             first_number + i, options.emails.value(i), i == 0 && !options.keep_rows};
        if (!give_archives(library, source.archives))
        {
            print_error("the plug-in " + library.fileName() + " cannot be given archives");
            read.plugin_refused = true;
            return read;
        }
        announce_source(source, run.number);
        auto* plugin = static_cast<google_calendar*>(create());
        read.cancelled = extract(plugin, options, run) || cancel_requester::interrupted();
        delete plugin;
        std::optional<run_summary> latest = read_run(db_path, started, &read.readable);
        if (latest && latest->run_int == previous_run)
            latest.reset();
        previous_run = latest ? latest->run_int : previous_run;
        read.outcomes << source_outcome{source, run.number, latest};
        if ((!latest && reads_calendars(options)) || (latest && latest->outcome == "disk full"))
            break;
    }
    if (read.cancelled && read.outcomes.size() < sources.size())
        print_error(QString("cancelled: Source%1 to Source%2 not read")
                        .arg(first_number + read.outcomes.size())
                        .arg(first_number + sources.size() - 1));
    return read;
}

int run(const extract_options& options, const QList<case_source>& sources, QLibrary& library, int& argc,
        char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("gcal-extract");
    QCoreApplication::setApplicationVersion(GCAL_VERSION);
    // Archive member names reach us as UTF-8 only in a UTF-8 character type; Qt assumes it too.
    if (QByteArray(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // Before any time is read: the plug-in places dates and floating times on the process's clock.
    if (!options.zone.isEmpty())
        timeline_clock::use(options.zone);
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    if (auto set_limits =
            reinterpret_cast<archive_limits_function>(library.resolve("gcal_set_archive_limits")))
        set_limits(options.unpack_limit_mb << 20, (options.unpack_limit_mb << 20) * 4);
    if (auto set_case = reinterpret_cast<case_details_function>(library.resolve("gcal_set_case_details")))
        set_case(options.case_number.toUtf8().constData(), options.examiner.toUtf8().constData(),
                 options.exhibit_reference.toUtf8().constData(), options.case_note.toUtf8().constData());
    warn_about_settings(options);
    const sources_read read = read_sources(options, sources, library, started);
    if (read.plugin_refused)
        return exit_no_plugin;
    return conclude(options, read.outcomes, read.readable, read.cancelled);
}

int start(const extract_options& options, int& argc, char** argv)
{
    case_sources plan;
    const int checked = check_before_writing(options, &plan);
    if (checked != exit_done)
        return checked;
    QLibrary library(options.plugin_path.isEmpty() ? default_plugin_path() : options.plugin_path);
    QString load_error;
    if (!load_plugin(library, &load_error))
    {
        print_error("cannot load the plug-in: " + load_error);
        return exit_no_plugin;
    }
    if (!options.log_file.isEmpty())
    {
        const QString log_error = prepare_log(options.log_file);
        if (!log_error.isEmpty())
        {
            print_error(log_error);
            return exit_log_unwritable;
        }
    }
    const int claimed = claim_result_folder(library, options);
    if (claimed != exit_done)
        return claimed;
    // A signal that came before anything was written ends the program here, as cancelled.
    if (cancel_requester::interrupted())
        return exit_cancelled;
    keep_runtime_folder_inside(options);
    return run(options, plan.sources(), library, argc, argv);
}
} // namespace

int main(int argc, char** argv)
{
    // From the start: a signal never leaves a half-written result folder behind.
    cancel_requester::install_interrupt_handler();
    // SQLite counts every allocation under one global mutex, for statistics this program never reads;
    // off before the first connection is opened, storing takes a few per cent less time.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // The lock of the result folder names its holder before the application object exists.
    QCoreApplication::setApplicationName("gcal-extract");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qt_handler = qInstallMessageHandler(quiet_start_up);
    // Our options are read before Qt sees them: QApplication would take --plugin and other names of its
    // own out of the command line.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    extract_options options;
    const QString usage_problem = options.parse(arguments);
    if (options.help)
    {
        std::fputs(qPrintable(extract_options::usage()), stdout);
        return exit_done;
    }
    if (options.version)
    {
        std::printf("gcal-extract %s\n", GCAL_VERSION);
        return exit_done;
    }
    if (!usage_problem.isEmpty())
        return usage_error(usage_problem);
    int qt_argc = 1;
    return start(options, qt_argc, argv);
}
