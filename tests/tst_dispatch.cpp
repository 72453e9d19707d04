// Dispatch by scheme to the four extractors: the search, the extraction, the cancel check and
// the overall record counts the host sees.

#include "plugin/google_calendar.h"
#include "tests/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Two VEVENTs with distinct UIDs in one calendar. A Takeout run over this file writes two
// calendar_events rows, which is where every 2 in the expected counts below comes from.
const QByteArray two_events = "BEGIN:VCALENDAR\r\n"
                              "BEGIN:VEVENT\r\nUID:one@example.com\r\nSUMMARY:first\r\n"
                              "DTSTART:20240101T100000Z\r\nEND:VEVENT\r\n"
                              "BEGIN:VEVENT\r\nUID:two@example.com\r\nSUMMARY:second\r\n"
                              "DTSTART:20240102T100000Z\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n";

// The line logged when the scheme matches none of the four. %1 receives the scheme exactly as it
// arrived, so a leading blank or lower case shows up unchanged in the expected text.
const QString unmatched = "------FAILED------- supported os scheme internal not matched, received os scheme "
                          "internal =  %1, plugin name is Google Calendar";

// Takes the first argument of each captured emission, in emission order, so a series of relayed
// counts can be compared as one list. A spy that caught nothing gives an empty list.
QList<qint64> values_of(const QSignalSpy& spy)
{
    QList<qint64> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toLongLong();
    return values;
}

// A desktop-edition run over a Takeout folder holding two events, up to the search.
struct dispatch_run
{
    // Both temporary directories are removed when the run is destroyed, so every test row starts
    // with no log, no database and no leftover rows.
    QTemporaryDir source;
    QTemporaryDir result;
    QString log;
    QString db;
    google_calendar plugin;

    // The essentials and engine type 0 come first. Later tests repeat just this pair to start a
    // fresh extraction, which clears the cancel flag and the counts relayed by the previous run.
    explicit dispatch_run(const QString& scheme)
    {
        // The file sits under Calendar/, the folder the Takeout search reports as the source file
        // path (SRC in the search rows).
        test_support::write_file(source.path() + "/Calendar/work.ics", two_events);
        log = result.path() + "/debug.log";
        db = result.path() + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite";
        plugin.pub_set_essentials();
        plugin.pub_set_engine_type(0);
        plugin.pub_set_source_count(1);
        struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info general;
        // Debug printing to a file is what lets the tests read the plugin's call trace back from
        // the log.
        general.debug_mode_status = general.debug_print_in_file = true;
        general.debug_file_path = log;
        plugin.pub_set_general_info(general);
        struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info;
        info.source_path = source.path() + "/";
        info.os_scheme_internal = scheme;
        plugin.pub_set_source_info(info);
        // Only calendar_events is requested, so rows() reads the one table that the extraction
        // fills.
        plugin.pub_set_essential_for_vorix_desk_extraction({"calendar_events"}, {});
        plugin.pub_set_result_directory(result.path());
        // The tables exist before any extraction, so rows() can read calendar_events even for
        // schemes that write nothing to it.
        plugin.pub_create_db_tables();
        plugin.pub_set_clear_db(true);
    }
    // The debug file is closed through a static function, not with the plugin, so each run closes
    // it here before its directory is removed.
    ~dispatch_run() { plugin_static_function::close_debug_file(); }

    // The number of log lines so far. calls_since drops that many lines, so a test sees only the
    // lines written by the call under test.
    qsizetype logged() const { return test_support::log_calls(log).size(); }
    QStringList calls_since(qsizetype before) const { return test_support::log_calls(log).mid(before); }
    int rows() const { return int(test_support::table_rows(db, "calendar_events").size()); }
};

const QString start = "[google_calendar::pub_extract_artifacts] [pub_extract_artifacts] - START";
const QString end = "[google_calendar::pub_extract_artifacts] [pub_extract_artifacts] - END";
} // namespace

class tst_dispatch : public QObject
{
    Q_OBJECT

  private slots:
    void search_reaches_the_scheme_data();
    void search_reaches_the_scheme();
    void extraction_reaches_the_scheme_data();
    void extraction_reaches_the_scheme();
    void cancel_before_extraction_data();
    void cancel_before_extraction();
    void unknown_scheme_ignores_the_cancel_flag();
    void counts_carry_over_until_essentials();
    void extended_attributes_change_nothing();
};

void tst_dispatch::search_reaches_the_scheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("calls");
    // The macOS search writes nothing. iOS_UID and winOS log only a start and an end line.
    // gTakeoutOS also logs the folder it found.
    QTest::newRow("macOS") << "macOS" << QStringList{};
    QTest::newRow("iOS_UID") << "iOS_UID"
                             << QStringList{
                                    "[google_calendar_ios_uid::find_source_file] [find_source_file] Starts",
                                    "[google_calendar_ios_uid::find_source_file] [find_source_file] Ends"};
    QTest::newRow("winOS") << "winOS"
                           << QStringList{
                                  "[google_calendar_winos::find_source_file] [find_source_file]---starts",
                                  "[google_calendar_winos::find_source_file] [find_source_file]---ends"};
    const QString takeout = "[google_calendar_gtakeoutos::find_source_file] ";
    QTest::newRow("gTakeoutOS") << "gTakeoutOS"
                                << QStringList{takeout + "[find_source_file] starts",
                                               takeout +
                                                   "[find_source_file] Source file found at path-->>SRC",
                                               takeout + "[find_source_file] end"};
    // The scheme must match exactly. Lower case, a leading blank or an empty string each fall
    // through to the failure line.
    const QString failed = "[google_calendar::pub_find_source_file] " + unmatched;
    QTest::newRow("lower case macos") << "macos" << QStringList{failed.arg("macos")};
    QTest::newRow("lower case gtakeoutos") << "gtakeoutos" << QStringList{failed.arg("gtakeoutos")};
    QTest::newRow("blank around winOS") << " winOS" << QStringList{failed.arg(" winOS")};
    QTest::newRow("empty") << "" << QStringList{failed.arg("")};
}

void tst_dispatch::search_reaches_the_scheme()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, calls);
    dispatch_run run(scheme);
    // Taken after construction, so the constructor's own log lines are excluded.
    const qsizetype before = run.logged();
    run.plugin.pub_find_source_file();
    // The temporary path differs on every run, so it is put into the expected line only now.
    calls.replaceInStrings("SRC", run.source.path() + "/Calendar");
    QCOMPARE(run.calls_since(before), calls);
}

void tst_dispatch::extraction_reaches_the_scheme_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<qint64>>("records");
    QTest::addColumn<QList<qint64>>("tabs");
    QTest::addColumn<int>("rows");
    // records lists the overall record counts in emission order, and tabs lists the processed-tab
    // counts. macOS and iOS_UID emit three zeros, log only START and END, and write no rows.
    QTest::newRow("macOS") << "macOS" << QStringList{start, end} << QList<qint64>{0, 0, 0} << QList<qint64>{}
                           << 0;
    QTest::newRow("iOS_UID") << "iOS_UID" << QStringList{start, end} << QList<qint64>{0, 0, 0}
                             << QList<qint64>{} << 0;
    const QString winos = "[google_calendar_winos::extract_plugin_artifacts] ";
    QTest::newRow("winOS") << "winOS"
                           << QStringList{start, winos + "[extract_plugin_artifacts]---starts",
                                          winos + "[extract_plugin_artifacts]---ends", end}
                           << QList<qint64>{0, 0, 0} << QList<qint64>{} << 0;
    const QString takeout = "[google_calendar_gtakeoutos::extract_plugin_artifacts] ";
    const QString reader = "[google_calendar_gtakeoutos::extract_ics_calendar_events] ";
    // 0 from the start, the count after the parse, the extractor's own count, the final count.
    QTest::newRow("gTakeoutOS") << "gTakeoutOS"
                                << QStringList{start,
                                               takeout + "[extract_plugin_artifacts] starts",
                                               reader + "[extract_ics_calendar_events] -START",
                                               reader + "[extract_ics_calendar_events] -END",
                                               takeout + "[extract_plugin_artifacts] ends",
                                               end}
                                << QList<qint64>{0, 2, 2, 2} << QList<qint64>{1} << 2;
    // An unmatched scheme emits two counts, one fewer than a known scheme that extracts nothing.
    // It still logs END after the failure line.
    QTest::newRow("unknown scheme")
        << "macos"
        << QStringList{start, "[google_calendar::pub_extract_artifacts] " + unmatched.arg("macos"), end}
        << QList<qint64>{0, 0} << QList<qint64>{} << 0;
}

void tst_dispatch::extraction_reaches_the_scheme()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, calls);
    QFETCH(QList<qint64>, records);
    QFETCH(QList<qint64>, tabs);
    QFETCH(int, rows);
    dispatch_run run(scheme);
    // The search runs first, so the extractor has a source file. before is taken after the search,
    // so only the extraction's lines are compared.
    run.plugin.pub_find_source_file();
    const qsizetype before = run.logged();
    // The spies attach after the search, so they record only what the extraction emits.
    QSignalSpy record_spy(&run.plugin, &google_calendar::signal_extracted_records_of_plugin_overall);
    QSignalSpy tab_spy(&run.plugin, &google_calendar::signal_tab_processed_of_plugin_overall);
    run.plugin.pub_extract_artifacts();
    QCOMPARE(run.calls_since(before), calls);
    QCOMPARE(values_of(record_spy), records);
    QCOMPARE(values_of(tab_spy), tabs);
    QCOMPARE(run.rows(), rows);
}

void tst_dispatch::cancel_before_extraction_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("gTakeoutOS") << "gTakeoutOS";
    QTest::newRow("winOS") << "winOS";
    QTest::newRow("macOS") << "macOS";
    QTest::newRow("iOS_UID") << "iOS_UID";
}

void tst_dispatch::cancel_before_extraction()
{
    QFETCH(QString, scheme);
    dispatch_run run(scheme);
    run.plugin.pub_find_source_file();
    const qsizetype before = run.logged();
    QSignalSpy records(&run.plugin, &google_calendar::signal_extracted_records_of_plugin_overall);
    QSignalSpy tabs(&run.plugin, &google_calendar::signal_tab_processed_of_plugin_overall);
    // The flag is set before the extraction starts.
    run.plugin.pub_cancel_extraction();
    run.plugin.pub_extract_artifacts();
    QCOMPARE(run.rows(), 0);
    // gTakeoutOS reacts differently from the others. Its reader still runs, records a cancelled
    // run with its settings text and emits a first count of 0. The other schemes stop right after
    // START.
    if (scheme == "gTakeoutOS")
    {
        // The calendar reader records the cancelled run, and reads nothing.
        const QList<QVariantMap> runs = test_support::table_rows(run.db, "calendar_extraction_runs");
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value("outcome").toString(), QString("cancelled"));
        QVERIFY(runs.first()
                    .value("settings")
                    .toString()
                    .endsWith("tables emptied before the run no (the run was cancelled before it began)"));
        QCOMPARE(values_of(records).first(), 0);
    }
    else
    {
        QCOMPARE(run.calls_since(before), QStringList{start}); // and no end line
        QCOMPARE(values_of(records), QList<qint64>{0});
        QCOMPARE(tabs.size(), 0);
    }

    // The next run's essentials clear every flag: the extraction runs again.
    run.plugin.pub_set_essentials();
    // Engine type 0 is set again after the essentials, the same pair that the constructor uses.
    run.plugin.pub_set_engine_type(0);
    // Cleared, so only the second extraction's emissions are compared.
    records.clear();
    run.plugin.pub_extract_artifacts();
    // The counts and rows match an uncancelled first run, e.g. {0, 2, 2, 2} and 2 rows for
    // gTakeoutOS. The earlier cancel left neither rows nor a stale count behind.
    QCOMPARE(values_of(records),
             scheme == "gTakeoutOS" ? (QList<qint64>{0, 2, 2, 2}) : (QList<qint64>{0, 0, 0}));
    QCOMPARE(run.rows(), scheme == "gTakeoutOS" ? 2 : 0);
}

void tst_dispatch::unknown_scheme_ignores_the_cancel_flag()
{
    // With no search and the flag set, the unmatched scheme still logs START, the failure line and
    // END, and emits two zeros, as the uncancelled unknown row does.
    dispatch_run run("macos");
    const qsizetype before = run.logged();
    QSignalSpy records(&run.plugin, &google_calendar::signal_extracted_records_of_plugin_overall);
    run.plugin.pub_cancel_extraction();
    run.plugin.pub_extract_artifacts();
    QCOMPARE(run.calls_since(before),
             (QStringList{start, "[google_calendar::pub_extract_artifacts] " + unmatched.arg("macos"), end}));
    QCOMPARE(values_of(records), (QList<qint64>{0, 0}));
}

void tst_dispatch::counts_carry_over_until_essentials()
{
    dispatch_run run("gTakeoutOS");
    run.plugin.pub_find_source_file();
    // The first extraction relays 2 records and 1 tab and writes 2 rows.
    run.plugin.pub_extract_artifacts();

    // Without new essentials the next extraction starts from the counts relayed last time.
    QSignalSpy records(&run.plugin, &google_calendar::signal_extracted_records_of_plugin_overall);
    QSignalSpy tabs(&run.plugin, &google_calendar::signal_tab_processed_of_plugin_overall);
    run.plugin.pub_extract_artifacts();
    // The counts build on the previous run: 4 = 2 carried over + 2 new, and tabs 2 = 1 + 1. Both
    // runs' rows stay in the table, which gives 4 rows.
    QCOMPARE(values_of(records), (QList<qint64>{0, 4, 4, 4}));
    QCOMPARE(values_of(tabs), QList<qint64>{2});
    QCOMPARE(run.rows(), 4);

    // New essentials reset the relayed counts, so the same source yields 2 and 1 again.
    run.plugin.pub_set_essentials();
    run.plugin.pub_set_engine_type(0);
    records.clear();
    tabs.clear();
    run.plugin.pub_extract_artifacts();
    QCOMPARE(values_of(records), (QList<qint64>{0, 2, 2, 2}));
    QCOMPARE(values_of(tabs), QList<qint64>{1});
}

void tst_dispatch::extended_attributes_change_nothing()
{
    dispatch_run run("macOS");
    const qsizetype before = run.logged();
    QSignalSpy records(&run.plugin, &google_calendar::signal_extracted_records_of_plugin_overall);
    // One attribute name and an empty string. Setting the list logs nothing and emits nothing, and
    // the macOS extraction afterwards relays the same three zeros as without it.
    run.plugin.pub_set_extended_attributes_list({"com.apple.metadata:kMDItemWhereFroms", ""});
    QCOMPARE(run.calls_since(before), QStringList{});
    QCOMPARE(records.size(), 0);
    run.plugin.pub_extract_artifacts();
    QCOMPARE(values_of(records), (QList<qint64>{0, 0, 0}));
    QCOMPARE(run.rows(), 0);
}

QTEST_MAIN(tst_dispatch)
#include "tst_dispatch.moc"
