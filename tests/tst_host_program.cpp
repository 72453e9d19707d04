// The stand-in host program, run as an examiner would: the whole lifecycle, its options, its
// answers to bad input, cancellation, and the summary line.

#include "gcal_version.h"
#include "result_database/result_schema.h"
#include "tests/extraction_fixture.h"

#include <QLibrary>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{
// The result of one finished host run. exit_code stays -1 unless the process ended with a normal
// exit, and both streams are decoded from the local 8-bit encoding.
struct outcome
{
    int exit_code = -1;
    QString out;
    QString err;
};

// Qt warns on start when it has no runtime folder; a private one keeps stderr to the program's own words.
QProcessEnvironment host_environment()
{
    // The folder is static, so every run in this test process shares it until the process exits.
    // Its permissions are narrowed to the owner, because Qt warns when a runtime folder is open to
    // others. The offscreen platform lets the host start with no display.
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    return environment;
}

// Waits up to 300000 ms for the host to end and reads both streams only afterwards, so each
// comparison sees the whole of stdout and stderr.
outcome run_host(const QStringList& arguments)
{
    QProcess host;
    host.setProcessEnvironment(host_environment());
    host.start(test_support::host_program(), arguments);
    host.waitForFinished(300000);
    return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
            QString::fromLocal8Bit(host.readAllStandardOutput()),
            QString::fromLocal8Bit(host.readAllStandardError())};
}

// The exact closing line the host prints on stdout, trailing newline included. Tests compare it
// whole, so any change in wording or order of the counts must be made here too.
QString summary(qint64 files_read, qint64 files_left_out, qint64 events, const QString& db)
{
    return QString("%1 files read, %2 files left out, %3 events stored in calendar_events of %4\n")
        .arg(files_read)
        .arg(files_left_out)
        .arg(events)
        .arg(db);
}

// The closing line as the run's own row in calendar_extraction_runs has it (the last run).
QString summary_of_last_run(const QString& db)
{
    // Used where the counts depend on timing, as with cancellation: the expected line is rebuilt
    // from the last run row instead of fixed numbers. With no run row at all it gives the all-zero
    // line.
    const QList<QVariantMap> runs = test_support::table_rows(db, "calendar_extraction_runs");
    if (runs.isEmpty())
        return summary(0, 0, 0, db);
    const QVariantMap run = runs.last();
    return summary(run.value("files_read").toLongLong(), run.value("files_left_out").toLongLong(),
                   run.value("events_stored").toLongLong(), db);
}

// The lines gcal-extract writes on stderr about the source it used.
QString source_lines(const QString& root, const QString& layout, const QStringList& calendars)
{
    // Callers pass the root with its trailing "/", because the host reports it that way; one
    // calendar line follows for each calendar folder given.
    QString text = "gcal-extract: Source1: folder " + root + " (" + layout + ")\n";
    for (const QString& calendar : calendars)
        text += "gcal-extract: calendar folder: " + calendar + "\n";
    return text;
}

QStringList all_table_names()
{
    // Every table and derived object the schema declares, sorted so it can be compared with
    // tables_of, whose order comes from the database.
    QStringList names;
    for (const result_table& table : result_schema::tables())
        names << table.name;
    for (const result_schema::derived_object& object : result_schema::derived_objects())
        names << object.name;
    names.sort();
    return names;
}

QStringList tables_of(const QString& db)
{
    QStringList names;
    // sqlite_master lists tables, views, indexes and triggers alike, so the comparison covers
    // every object the schema creates, not only its tables.
    for (const QVariantMap& row : test_support::table_rows(db, "sqlite_master"))
        names << row.value("name").toString();
    names.sort();
    return names;
}

int rows_of(const QString& db, const QString& table = "calendar_events")
{
    return int(test_support::table_rows(db, table).size());
}

// Events of the bundled sample, counted from its files rather than from any reader.
int sample_events()
{
    // Only the .ics files directly in the sample's Calendar folder are counted, since no subfolder
    // flag is set. Using extraction_fixture::event_count keeps the expected number independent of
    // the reader under test.
    int events = 0;
    QDirIterator it(test_support::test_data("sample_takeout/Calendar"), {"*.ics"}, QDir::Files);
    while (it.hasNext())
        events += extraction_fixture::event_count(test_support::read_file(it.next()));
    return events;
}

// Calendar files of the bundled sample.
int sample_files()
{
    // Like sample_events, this looks only at the top level, and it is the files-read figure a full
    // run must report.
    return int(
        QDir(test_support::test_data("sample_takeout/Calendar")).entryList({"*.ics"}, QDir::Files).size());
}

QByteArray many_events(int count)
{
    // One calendar holding count events, each with its own UID and summary, for example e0 and e1
    // when count is 2. Its size grows linearly with count, which lets a test make a run long
    // enough to interrupt.
    QByteArray bytes = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < count; ++i)
        bytes += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) + "@example.com\r\nSUMMARY:Event " +
                 QByteArray::number(i) + "\r\nDTSTART:20240101T100000Z\r\nEND:VEVENT\r\n";
    return bytes + "END:VCALENDAR\r\n";
}

QString loader_error(const QString& path)
{
    // Rebuilds the message the host should print by loading the same file with QLibrary. Whichever
    // step stops it, the load or the create_object lookup, leaves its text in errorString, and
    // that text is returned.
    QLibrary library(path);
    if (library.load() && !library.resolve("create_object"))
        return library.errorString();
    return library.errorString();
}

// Shared by bad_usage and the help test, so both check the same first line of usage.
const QString usage_first_line = "usage: gcal-extract [options] SOURCE... RESULT_DIR";
} // namespace

class tst_host_program : public QObject
{
    Q_OBJECT

  private slots:
    void lifecycle_on_an_empty_takeout_data();
    void lifecycle_on_an_empty_takeout();
    void sample_takeout_reports_its_events_data();
    void sample_takeout_reports_its_events();
    void options_reach_the_plugin_data();
    void options_reach_the_plugin();
    void case_details_reach_the_run_row_data();
    void case_details_reach_the_run_row();
    void bad_usage_data();
    void bad_usage();
    void plugin_not_loadable_data();
    void plugin_not_loadable();
    void source_not_a_folder_data();
    void source_not_a_folder();
    void unusable_result_folder_is_not_success();
    void progress_on_a_terminal_data();
    void progress_on_a_terminal();
    void cancel_after_zero_ms();
    void interrupt_cancels_and_keeps_what_was_stored();
    void help_exits_0_data();
    void help_exits_0();
    void one_version_everywhere();
    void no_calendar_export_data();
    void no_calendar_export();
    void log_where_the_sample_asks_for_it();
    void unwritable_log_is_an_error();
    void no_qt_noise_without_a_runtime_folder();
    void layouts_give_the_rows_of_the_takeout_folder_data();
    void layouts_give_the_rows_of_the_takeout_folder();
    void failed_transaction_is_not_success();
};

void tst_host_program::lifecycle_on_an_empty_takeout_data()
{
    QTest::addColumn<bool>("calendar_folder");
    QTest::newRow("empty Calendar folder") << true;
}

// Besides exit 0 and an all-zero summary, the run must create every schema object, store no rows,
// leave the source as it was and log each operation in order.
void tst_host_program::lifecycle_on_an_empty_takeout()
{
    QFETCH(bool, calendar_folder);
    QTemporaryDir source;
    QTemporaryDir result;
    QTemporaryDir logs;
    if (calendar_folder)
        QVERIFY(QDir(source.path()).mkpath("Calendar"));
    // Taken before the run, so the later comparison proves the host wrote nothing into the source.
    const QStringList source_before = test_support::entries_below(source.path());
    const QString log = logs.path() + "/debug.log";
    const outcome run = run_host({"--log", log, source.path(), result.path()});

    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(result.path());
    QCOMPARE(run.out, summary(0, 0, 0, db));
    // No progress line (stderr is not a terminal): only the source it used.
    QCOMPARE(run.err, source_lines(source.path() + "/", "a Takeout folder", {source.path() + "/Calendar"}));
    QCOMPARE(tables_of(db), all_table_names());
    // The sum is 0 only if both tables are empty, since row counts cannot be negative.
    QCOMPARE(rows_of(db) + rows_of(db, "exportfilelist"), 0);
    // Only the scratch folder went away.
    QCOMPARE(test_support::entries_below(result.path()),
             (QStringList{"Artifacts_Result", "Artifacts_Result/Google_Calendar",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.lock",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"}));
    QCOMPARE(test_support::entries_below(source.path()), source_before);

    // Every operation ran, in the suite's order.
    const QStringList order{"[set_destination_location] starts",
                            "[create_destination_database] starts",
                            "[find_source_file] starts",
                            "[pub_extract_artifacts] - START",
                            "[extract_ics_calendar_events] -START",
                            "[pub_extract_artifacts] - END"};
    // Keeps only log lines that are markers, so extra log lines do not matter. A missing, repeated
    // or out-of-order marker makes the lists differ.
    QStringList steps;
    for (const QString& text : test_support::log_texts(log))
    {
        if (order.contains(text))
            steps << text;
    }
    QCOMPARE(steps, order);
}

void tst_host_program::sample_takeout_reports_its_events_data()
{
    QTest::addColumn<QString>("source_suffix");
    // Three spellings of one folder, all of which must produce the same rows and log the same
    // cleaned path.
    QTest::newRow("SOURCE as given") << "";
    QTest::newRow("SOURCE with a final slash") << "/";
    QTest::newRow("SOURCE with a dot segment") << "/../sample_takeout";
}

void tst_host_program::sample_takeout_reports_its_events()
{
    QFETCH(QString, source_suffix);
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    // -q turns off the progress line. The result folder case does not exist yet, so the host must
    // create it.
    const outcome run = run_host(
        {"-q", "--email", "alex@example.com", "--source-number", "7", "--scheme-display", "Takeout 2024",
         "--log", log, test_support::test_data("sample_takeout") + source_suffix, result.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(result.path() + "/case");
    const QList<QVariantMap> rows = test_support::table_rows(db, "calendar_events");
    // Guards against an empty sample, which would let the row comparison pass with nothing stored.
    QVERIFY(sample_events() > 0);
    QCOMPARE(int(rows.size()), sample_events());
    // Files read equals the sample's .ics count and none are left out, so every calendar file was
    // taken.
    QCOMPARE(run.out, summary(sample_files(), 0, rows.size(), db));
    for (const QVariantMap& row : rows)
    {
        QCOMPARE(row.value("takeout_email_id").toString(), QString("alex@example.com"));
        // --source-number 7 becomes the label Source7 in every row.
        QCOMPARE(row.value("source_count_name").toString(), QString("Source7"));
        QCOMPARE(row.value("os_scheme_display").toString(), QString("Takeout 2024"));
        // Stored paths are relative to the source root, so they start at the calendar folder.
        QVERIFY(row.value("ics_file_path").toString().startsWith("/Calendar/"));
    }
    // The plug-in is handed one clean source root ending in a single "/".
    const QString found = "[find_source_file] Source file found at path-->>" +
                          QDir::cleanPath(test_support::test_data("sample_takeout")) + "/Calendar";
    QVERIFY2(test_support::log_texts(log).contains(found),
             qPrintable(test_support::log_texts(log).join('\n')));
}

void tst_host_program::options_reach_the_plugin_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("runs");
    // A multiplier on the sample's count: 1 means each run stores the whole sample and 0 means it
    // stores nothing.
    QTest::addColumn<int>("events_per_run"); // 1 stands for the sample's count
    QTest::addColumn<bool>("accumulates");
    // Two runs into one result folder without --keep-rows: the second must replace the rows, not
    // add to them.
    QTest::newRow("defaults") << QStringList{} << 2 << 1 << false;
    QTest::newRow("keep rows") << QStringList{"--keep-rows"} << 2 << 1 << true;
    // Per these rows, field edition 1 and a table list without calendar_events both store no
    // events.
    QTest::newRow("field edition") << QStringList{"--engine", "1"} << 1 << 0 << false;
    QTest::newRow("other table only") << QStringList{"--tables", "exportfilelist"} << 1 << 0 << false;
    QTest::newRow("both tables") << QStringList{"--tables", "exportfilelist,calendar_events"} << 1 << 1
                                 << false;
}

void tst_host_program::options_reach_the_plugin()
{
    QFETCH(QStringList, options);
    QFETCH(int, runs);
    QFETCH(int, events_per_run);
    QFETCH(bool, accumulates);
    QTemporaryDir result;
    // With a sample of N events, per_run is N for a multiplier of 1 and 0 for a multiplier of 0.
    const int per_run = events_per_run * sample_events();
    const QString db = extraction_fixture::database_of(result.path());
    for (int i = 1; i <= runs; ++i)
    {
        const outcome run = run_host(QStringList{"-q"} + options +
                                     QStringList{test_support::test_data("sample_takeout"), result.path()});
        QCOMPARE(run.exit_code, 0);
        // With --keep-rows, run i leaves i × per_run rows, for example 2N after the second run;
        // otherwise every run leaves per_run rows.
        const int expected = accumulates ? i * per_run : per_run;
        QCOMPARE(rows_of(db), expected);
        // The closing line counts what this run stored, not the table.
        QCOMPARE(run.out, summary(per_run ? sample_files() : 0, 0, per_run, db));
        // A warning must appear on stderr exactly when the run stores nothing, in either of the
        // two wordings accepted here.
        QCOMPARE(run.err.contains("stores no events") || run.err.contains("no events are stored"),
                 per_run == 0);
    }
}

void tst_host_program::case_details_reach_the_run_row_data()
{
    QTest::addColumn<QStringList>("options");
    // Absent options must read back as empty text, since a NULL value and an empty string both
    // give an empty QString.
    QTest::addColumn<QStringList>("recorded"); // case_number, examiner, exhibit_reference, case_note
    QTest::newRow("none given") << QStringList{} << QStringList{"", "", "", ""};
    // Text beyond ASCII and a note with a line break must reach the run row unchanged.
    QTest::newRow("all given, beyond ASCII, a note of two lines")
        << QStringList{"--case-number",
                       "2025-0412",
                       "--examiner",
                       QString::fromUtf8("Zo\xC3\xAB K\xC3\xA4"
                                         "fer"),
                       "--exhibit",
                       "EX-7 (USB)",
                       "--case-note",
                       "second copy\nfrom the phone"}
        << QStringList{"2025-0412",
                       QString::fromUtf8("Zo\xC3\xAB K\xC3\xA4"
                                         "fer"),
                       "EX-7 (USB)", "second copy\nfrom the phone"};
    QTest::newRow("some given") << QStringList{"--exhibit", "A1"} << QStringList{"", "", "A1", ""};
}

// The case as gcal-extract is told it, in the run row as given.
void tst_host_program::case_details_reach_the_run_row()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, recorded);
    QTemporaryDir result;
    QCOMPARE(run_host(QStringList{"-q"} + options +
                      QStringList{test_support::test_data("sample_takeout"), result.path()})
                 .exit_code,
             0);
    const QList<QVariantMap> runs =
        test_support::table_rows(extraction_fixture::database_of(result.path()), "calendar_extraction_runs");
    // The result folder is fresh, so exactly one run row exists.
    QCOMPARE(runs.size(), 1);
    QStringList stored;
    // Read in the same column order as recorded, so the two lists can be compared whole.
    for (const char* column : {"case_number", "examiner", "exhibit_reference", "case_note"})
        stored << runs.first().value(column).toString();
    QCOMPARE(stored, recorded);
}

void tst_host_program::bad_usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // reason is the first line of stderr after the gcal-extract prefix.
    QTest::addColumn<QString>("reason");
    const QString sample = test_support::test_data("sample_takeout");
    // A result path that must never come into being; bad_usage checks it after every row.
    const QString result = QDir::tempPath() + "/gcal-never-created";
    QTest::newRow("no arguments") << QStringList{} << "expected SOURCE... and RESULT_DIR, got 0 arguments";
    QTest::newRow("one argument") << QStringList{sample}
                                  << "expected SOURCE... and RESULT_DIR, got 1 arguments";
    // Two --email values for one source must be refused, with the count and the source's
    // description in the message.
    QTest::newRow("an account too many")
        << QStringList{"--email", "a@example.com", "--email", "b@example.com", sample, result}
        << "--email is given once for each source, in their order: 2 for 1 source (folder " + sample +
               "/ (a Takeout folder))";
    QTest::newRow("limit not a number") << QStringList{"--unpack-limit-mb", "lots", sample, result}
                                        << "--unpack-limit-mb takes a whole number of MiB from 1";
    QTest::newRow("unknown option") << QStringList{"--bogus", sample, result} << "Unknown option 'bogus'.";
    // The dangling option comes after the positional arguments, so options are parsed in any
    // position and a missing value is caught at the end.
    QTest::newRow("missing value") << QStringList{sample, result, "--email"}
                                   << "Missing value after '--email'.";
    QTest::newRow("engine out of range")
        << QStringList{"--engine", "3", sample, result} << "--engine takes 0, 1 or 2";
    QTest::newRow("engine not a number")
        << QStringList{"--engine", "desk", sample, result} << "--engine takes 0, 1 or 2";
    QTest::newRow("source number not a number") << QStringList{"--source-number", "one", sample, result}
                                                << "--source-number takes a whole number from 1";
    // A negative delay is refused, while 0 is accepted and used by cancel_after_zero_ms.
    QTest::newRow("negative delay") << QStringList{"--cancel-after-ms", "-1", sample, result}
                                    << "--cancel-after-ms takes a whole number of milliseconds";
    QTest::newRow("encrypted log without file")
        << QStringList{"--encrypt-log", sample, result} << "--encrypt-log needs --log FILE";
}

void tst_host_program::bad_usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const outcome run = run_host(arguments);
    // Usage errors give exit 2 and leave stdout empty. Stderr holds one reason line, then the
    // usage text, which lists the options.
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    const QStringList lines = run.err.split('\n');
    // More than two pieces are needed for the reason, the usage line and at least one option line
    // to exist.
    QVERIFY2(lines.size() > 2, qPrintable(run.err));
    QCOMPARE(lines.at(0), "gcal-extract: " + reason); // one line of reason
    QCOMPARE(lines.at(1), usage_first_line);          // then the usage
    QVERIFY(run.err.contains("  --cancel-after-ms N"));
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/gcal-never-created"));
}

void tst_host_program::plugin_not_loadable_data()
{
    QTest::addColumn<QString>("plugin");
    // Three ways loading can fail: a path that does not exist, a file that is not a library, and a
    // real Qt library taken from Qt's own folder that has no create_object.
    QTest::newRow("missing file") << QDir::tempPath() + "/gcal-no-such-dir/libnone.so";
    QTest::newRow("not a library") << test_support::test_data("sample_takeout/Calendar/Birthdays.ics");
    QTest::newRow("library without create_object")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Sql.so.6";
}

void tst_host_program::plugin_not_loadable()
{
    QFETCH(QString, plugin);
    QTemporaryDir result;
    const outcome run =
        run_host({"--plugin", plugin, test_support::test_data("sample_takeout"), result.path() + "/case"});
    // Exit 3, with the host's message matching what QLibrary itself reports for the same file.
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.out, QString());
    const QString error = loader_error(plugin);
    QVERIFY(!error.isEmpty());
    QCOMPARE(run.err, "gcal-extract: cannot load the plug-in: " + error + "\n");
    // The result folder is never created when the plug-in cannot load.
    QVERIFY(!QFileInfo::exists(result.path() + "/case"));
}

void tst_host_program::source_not_a_folder_data()
{
    QTest::addColumn<QString>("source");
    // A missing folder, a regular file, and an archive name with no file behind it.
    QTest::newRow("missing") << QDir::tempPath() + "/gcal-no-such-takeout";
    QTest::newRow("a file") << test_support::test_data("sample_takeout/Calendar/Birthdays.ics");
    QTest::newRow("a missing archive") << QDir::tempPath() + "/gcal-no-such-takeout.zip";
}

void tst_host_program::source_not_a_folder()
{
    QFETCH(QString, source);
    QTemporaryDir result;
    const outcome run = run_host({source, result.path() + "/case"});
    // Exit 4, with one fixed message naming the source as given.
    QCOMPARE(run.exit_code, 4);
    QCOMPARE(run.out, QString());
    QCOMPARE(
        run.err,
        "gcal-extract: SOURCE is not a readable folder or Takeout archive (zip or tar, as .zip, .tgz, .tbz, "
        ".txz): " +
            source + "\n");
    QVERIFY(!QFileInfo::exists(result.path() + "/case"));
}

void tst_host_program::unusable_result_folder_is_not_success()
{
    // No database can be created under a file: the run must not end as a success with 0 events.
    QTemporaryDir dir;
    const QString result = dir.path() + "/case";
    // A regular file sits where the result folder should be, so no database can be created under
    // it.
    QVERIFY(test_support::write_file(result, "a file, not a folder"));
    const outcome run = run_host({"-q", test_support::test_data("sample_takeout"), result});
    // Exit 1 with nothing on stdout, and the file must still hold its original text.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("gcal-extract: the result folder " + result + " cannot hold a database"),
             qPrintable(run.err));
    QCOMPARE(test_support::read_file(result), QByteArray("a file, not a folder"));
}

void tst_host_program::progress_on_a_terminal_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("progress shown") << false;
    QTest::newRow("quiet") << true;
}

void tst_host_program::progress_on_a_terminal()
{
    QFETCH(bool, quiet);
    // script(1) gives the host a pseudo-terminal, which is the only case in which the progress
    // line appears.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("no script(1) here to give the program a terminal");
    QTemporaryDir result;
    // Each path is wrapped in single quotes for the shell. When quiet is false the empty flag only
    // leaves an extra space.
    const QString command = QString("'%1' %2 '%3' '%4'")
                                .arg(test_support::host_program(), quiet ? "-q" : "",
                                     test_support::test_data("sample_takeout"), result.path());
    QProcess terminal;
    terminal.setProcessEnvironment(host_environment());
    // -q keeps script's own notices out, -e returns the host's exit code, -c runs the command, and
    // /dev/null throws away the typescript file.
    terminal.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(terminal.waitForFinished(300000));
    QCOMPARE(terminal.exitCode(), 0);
    const QString shown = QString::fromLocal8Bit(terminal.readAllStandardOutput());
    // The progress line begins with a carriage return so it overwrites itself, and its final value
    // is the sample's event count.
    const QString progress = "\r" + QString::number(sample_events()) + " events read";
    QCOMPARE(shown.contains(progress), !quiet);
    // In quiet mode no "events read" text may appear at all, while the closing line is printed
    // either way.
    QCOMPARE(shown.contains("events read"), !quiet);
    QVERIFY(shown.contains(QString::number(sample_events()) + " events stored in calendar_events of "));
}

void tst_host_program::cancel_after_zero_ms()
{
    QTemporaryDir result;
    const outcome run =
        run_host({"-q", "--cancel-after-ms", "0", test_support::test_data("sample_takeout"), result.path()});
    // Cancellation gives exit 5. The schema is still fully created, while the rows stored after a
    // 0 ms delay depend on timing, so they are bounded and checked against the run row.
    QCOMPARE(run.exit_code, 5);
    const QString db = extraction_fixture::database_of(result.path());
    QCOMPARE(tables_of(db), all_table_names());
    QVERIFY(rows_of(db) <= sample_events());
    QCOMPARE(run.out, summary_of_last_run(db));
}

void tst_host_program::interrupt_cancels_and_keeps_what_was_stored()
{
    QTemporaryDir source;
    QTemporaryDir result;
    // 200000 events make the extraction last long enough for an interrupt to land during it.
    const int total = 200000;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/big.ics", many_events(total)));
    const QString log = result.path() + "/debug.log";
    QProcess host;
    host.setProcessEnvironment(host_environment());
    host.start(test_support::host_program(), {"-q", "--log", log, source.path(), result.path() + "/case"});
    QVERIFY(host.waitForStarted());

    // Ctrl-C once the extraction runs.
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms for the extraction's start marker in the log, for up to 120 s or until the
    // host ends.
    while (host.state() == QProcess::Running &&
           !test_support::log_texts(log).contains("[extract_ics_calendar_events] -START") &&
           waited.elapsed() < 120000)
        QTest::qWait(5);
    // If the host ended before the marker was seen, there is nothing to interrupt.
    if (host.state() != QProcess::Running)
        QSKIP("the run ended before it could be interrupted");
    // SIGINT is what Ctrl-C sends, and kill returns 0 once the signal is delivered.
    QCOMPARE(::kill(pid_t(host.processId()), SIGINT), 0);
    QVERIFY(host.waitForFinished(300000));
    // A normal exit shows the host handled SIGINT itself instead of being killed by it.
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);

    const QString db = extraction_fixture::database_of(result.path() + "/case");
    const int stored = rows_of(db);
    // A full store with exit 0 means the signal came too late, so the case cannot be tested on
    // this machine.
    if (host.exitCode() == 0 && stored == total)
        QSKIP("the whole file was read before the interrupt arrived");
    QCOMPARE(host.exitCode(), 5);
    QVERIFY(stored < total);
    // Interrupted inside the file (read in part) or before it (not read): as the run's row says.
    QCOMPARE(QString::fromLocal8Bit(host.readAllStandardOutput()), summary_of_last_run(db));
    // The run row must count exactly the rows left in the table and record the outcome cancelled,
    // and the closing END marker must still be logged.
    QCOMPARE(test_support::table_rows(db, "calendar_extraction_runs").last().value("events_stored").toInt(),
             stored);
    QCOMPARE(test_support::table_rows(db, "calendar_extraction_runs").last().value("outcome").toString(),
             QString("cancelled"));
    QVERIFY(test_support::log_texts(log).contains("[pub_extract_artifacts] - END"));
}

void tst_host_program::help_exits_0_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("first_line");
    // Each of the three programs is tried with both --help and -h, and each row is named by
    // program and option.
    for (const QString& option : {QString("--help"), QString("-h")})
    {
        QTest::newRow(qPrintable("gcal-extract " + option)) << "gcal-extract" << option << usage_first_line;
        QTest::newRow(qPrintable("gcal-timeline " + option))
            << "gcal-timeline" << option
            << "usage: gcal-timeline [--from DATE] [--until DATE] [--zone ZONE] [--max-entries N] [--force] "
               "DB OUT";
        QTest::newRow(qPrintable("gcal-log-decrypt " + option))
            << "gcal-log-decrypt" << option << "usage: gcal-log-decrypt [FILE]";
    }
}

void tst_host_program::help_exits_0()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, first_line);
    QProcess tool;
    tool.setProcessEnvironment(host_environment());
    // GCAL_BINARY_DIR is a build-time macro pointing at the built programs.
    tool.start(QStringLiteral(GCAL_BINARY_DIR "/") + program, {option});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    // Only the first line of stdout is compared with the expected usage line.
    QCOMPARE(out.section('\n', 0, 0), first_line);
    // The help text must include the line for exit status 0.
    QVERIFY2(out.contains("Exit status: 0"), qPrintable(out)); // every status is documented
    // Help writes nothing to stderr.
    QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardError()), QString());
}

void tst_host_program::one_version_everywhere()
{
    // Every program and the plug-in report one version, that of the build, and the run row keeps it.
    QVERIFY(QString(GCAL_VERSION).startsWith(QString(GCAL_PROJECT_VERSION)));
    for (const QString program : {"gcal-extract", "gcal-timeline", "gcal-log-decrypt"})
    {
        QProcess tool;
        tool.setProcessEnvironment(host_environment());
        tool.start(QStringLiteral(GCAL_BINARY_DIR "/") + program, {"--version"});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        // Each program prints its own name, one space, the build's version and a newline.
        QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardOutput()), program + " " + GCAL_VERSION + "\n");
    }
    QTemporaryDir result;
    QCOMPARE(run_host({"-q", test_support::test_data("sample_takeout"), result.path()}).exit_code, 0);
    const QVariantMap run =
        test_support::table_rows(extraction_fixture::database_of(result.path()), "calendar_extraction_runs")
            .last();
    // The run row keeps the program's version and the plug-in's version, and both must equal the
    // build's.
    QCOMPARE(run.value("program_version").toString(), QString(GCAL_VERSION));
    QCOMPARE(run.value("plugin_version").toString(), QString(GCAL_VERSION));
}

void tst_host_program::no_calendar_export_data()
{
    QTest::addColumn<QString>("layout");
    // Three sources with no calendar export: an empty folder, an .ics from another producer
    // outside any Calendar folder, and a Takeout tree holding only Drive.
    QTest::newRow("empty folder") << "empty";
    QTest::newRow("other .ics files only") << "other";
    QTest::newRow("Takeout without a calendar") << "takeout";
}

void tst_host_program::no_calendar_export()
{
    QFETCH(QString, layout);
    QTemporaryDir source;
    QTemporaryDir result;
    if (layout == "other")
        QVERIFY(test_support::write_file(source.path() + "/Notes/x.ics",
                                         "BEGIN:VCALENDAR\r\nPRODID:-//Apple Inc.//EN\r\nEND:VCALENDAR\r\n"));
    if (layout == "takeout")
        QVERIFY(test_support::write_file(source.path() + "/Takeout/Drive/a.txt", "x"));
    const outcome run = run_host({source.path(), result.path() + "/case"});
    // Exit 7 with nothing on stdout. The message names the searched source and mentions both the
    // Calendar folder and PRODID it looked for.
    QCOMPARE(run.exit_code, 7);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith("gcal-extract: no calendar export found: looked in " + source.path()),
             qPrintable(run.err));
    QVERIFY(run.err.contains("Calendar"));
    QVERIFY(run.err.contains("PRODID"));
    // No result folder is created when no export is found.
    QVERIFY(!QFileInfo::exists(result.path() + "/case"));
}

void tst_host_program::log_where_the_sample_asks_for_it()
{
    // ./dev sample: rm -rf out/sample-case, then --log out/sample-case/debug.log ... out/sample-case
    QTemporaryDir work;
    QProcess host;
    host.setProcessEnvironment(host_environment());
    // Both paths are relative, so they resolve against this working directory. The log folder lies
    // inside a result folder that does not exist yet, and the host must create both.
    host.setWorkingDirectory(work.path());
    host.start(test_support::host_program(), {"--log", "out/sample-case/debug.log",
                                              test_support::test_data("sample_takeout"), "out/sample-case"});
    QVERIFY(host.waitForFinished(300000));
    QCOMPARE(host.exitCode(), 0);
    const QString log = work.path() + "/out/sample-case/debug.log";
    // The log must hold something and reach the extraction's END marker.
    QVERIFY(QFileInfo(log).size() > 0);
    QVERIFY(test_support::log_texts(log).contains("[extract_ics_calendar_events] -END"));
}

void tst_host_program::unwritable_log_is_an_error()
{
    QTemporaryDir dir;
    QVERIFY(test_support::write_file(dir.path() + "/a_file", "x"));
    // The log's folder would have to be created where a regular file already stands.
    const QString log = dir.path() + "/a_file/debug.log"; // its folder would have to be a file
    const outcome run =
        run_host({"--log", log, test_support::test_data("sample_takeout"), dir.path() + "/case"});
    // Exit 8, with a message naming the folder that could not be made. The failure happens before
    // any result folder is created.
    QCOMPARE(run.exit_code, 8);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, "gcal-extract: cannot create the folder of the debug log: " + dir.path() + "/a_file\n");
    QVERIFY(!QFileInfo::exists(dir.path() + "/case"));
}

void tst_host_program::no_qt_noise_without_a_runtime_folder()
{
    QTemporaryDir result;
    QProcess host;
    QProcessEnvironment environment = host_environment();
    // With no runtime folder in the environment, stderr must still hold only the source lines.
    environment.remove("XDG_RUNTIME_DIR");
    host.setProcessEnvironment(environment);
    host.start(test_support::host_program(),
               {"-q", test_support::test_data("sample_takeout"), result.path()});
    QVERIFY(host.waitForFinished(300000));
    QCOMPARE(host.exitCode(), 0);
    // cleanPath matches how the host reports the root, to which a "/" is then added.
    const QString sample = QDir::cleanPath(test_support::test_data("sample_takeout"));
    QCOMPARE(QString::fromLocal8Bit(host.readAllStandardError()),
             source_lines(sample + "/", "a Takeout folder", {sample + "/Calendar"}));
}

void tst_host_program::layouts_give_the_rows_of_the_takeout_folder_data()
{
    QTest::addColumn<QString>("layout");
    // Each layout is compared with a run on a plain Takeout/Calendar copy of the same files.
    QTest::newRow("folder holding Takeout/") << "archive root";
    QTest::newRow("the calendar folder itself") << "calendar folder";
    QTest::newRow("Calendar folder under a non-Latin name") << "localized";
}

void tst_host_program::layouts_give_the_rows_of_the_takeout_folder()
{
    QFETCH(QString, layout);
    QTemporaryDir work;
    const QString sample = test_support::test_data("sample_takeout/Calendar");
    // Only the localized row uses a non-Latin name for the calendar folder; the others use
    // Calendar.
    const QString name = layout == "localized" ? QString::fromUtf8("Календарь") : QString("Calendar");
    const QString takeout = work.path() + "/export/Takeout";
    const QString plain_takeout = work.path() + "/plain-export/Takeout";
    QVERIFY(QDir().mkpath(takeout + "/" + name));
    QVERIFY(QDir().mkpath(plain_takeout + "/Calendar"));
    for (const QString& file : QDir(sample).entryList({"*.ics"}, QDir::Files))
    {
        QVERIFY(QFile::copy(sample + "/" + file, takeout + "/" + name + "/" + file));
        QVERIFY(QFile::copy(sample + "/" + file, plain_takeout + "/Calendar/" + file));
    }
    // Picks the folder above Takeout, the calendar folder, or Takeout itself. The localized row
    // also starts from Takeout.
    QString source = layout == "archive root" ? work.path() + "/export" : takeout;
    if (layout == "calendar folder")
        source = takeout + "/Calendar";

    // The plain run gives the expected rows, so both runs read identical files.
    const outcome plain = run_host({"-q", plain_takeout, work.path() + "/plain"});
    QCOMPARE(plain.exit_code, 0);
    const outcome run = run_host({"-q", source, work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString layout_text = layout == "archive root"      ? "a folder holding Takeout/"
                                : layout == "calendar folder" ? "the calendar folder itself"
                                                              : "a Takeout folder";
    // Whichever level is given, the host reports the Takeout folder with a trailing "/" and the
    // calendar folder it found.
    QCOMPARE(run.err, source_lines(takeout + "/", layout_text, {takeout + "/" + name}));

    QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::database_of(work.path() + "/case"), "calendar_events");
    QList<QVariantMap> expected =
        test_support::table_rows(extraction_fixture::database_of(work.path() + "/plain"), "calendar_events");
    QCOMPARE(int(rows.size()), sample_events());
    // Localized paths must start with the folder's own name. They are then rewritten to Calendar
    // so that every other column, and the order of the rows, must match the plain run exactly.
    if (layout == "localized")
    {
        for (QVariantMap& row : rows)
        {
            QVERIFY(row.value("ics_file_path").toString().startsWith("/" + name + "/"));
            for (const char* column : {"ics_file_path", "source_file", "export_file_paths"})
                row[column] = row.value(column).toString().replace(name, "Calendar");
        }
    }
    QCOMPARE(rows, expected);
}

void tst_host_program::failed_transaction_is_not_success()
{
    // A database whose calendar_source_files is a view: the run's rows cannot be written, so the
    // run leaves no record and must not end as a success.
    QTemporaryDir result;
    const QString db = extraction_fixture::database_of(result.path());
    QVERIFY(QDir().mkpath(QFileInfo(db).path()));
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase("QSQLITE", "view maker");
        connection.setDatabaseName(db);
        QVERIFY(connection.open());
        QSqlQuery query(connection);
        // Puts a view where the host expects a table, so the run's rows cannot be written.
        QVERIFY(query.exec("CREATE VIEW calendar_extraction_runs AS SELECT 1 AS INT"));
    }
    QSqlDatabase::removeDatabase("view maker");
    const outcome run = run_host({"-q", test_support::test_data("sample_takeout"), result.path()});
    // Exit 1 with nothing on stdout, and stderr must say that no run record was left.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains("this run left no record in calendar_extraction_runs"), qPrintable(run.err));
}

QTEST_MAIN(tst_host_program)
#include "tst_host_program.moc"
