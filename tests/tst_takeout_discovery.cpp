// Takeout discovery: finding the Calendar folder, the engine and table gates of the parse, the
// progress signals, and that no path but a found calendar folder is ever read.

#include "extractors/google_calendar_gtakeoutos.h"
#include "plugin/google_calendar.h"
#include "tests/test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// A calendar of two events with distinct UIDs: a parse that reads it gives two rows, which is
// where the 2 in the row, record and progress checks below comes from.
const QByteArray two_events = "BEGIN:VCALENDAR\r\n"
                              "BEGIN:VEVENT\r\nUID:one@example.com\r\nSUMMARY:first\r\nEND:VEVENT\r\n"
                              "BEGIN:VEVENT\r\nUID:two@example.com\r\nSUMMARY:second\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n";

// Every debug-log line of the folder search starts with this prefix. Expected lines add the step
// tag and text to it, so any change to the log wording has to be made both here and in the
// expectations.
const QString takeout_search = "[google_calendar_gtakeoutos::find_source_file] ";

// Names of the files opened inside the watched folders (not the folders themselves).
class open_watch
{
  public:
    // IN_NONBLOCK makes read() fail with EAGAIN once the queue is empty instead of waiting, and
    // that is what ends the loop in opened_files(). If init fails, fd is -1, watch() returns
    // false, and the tests' QVERIFY reports a watch that could not be set.
    open_watch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~open_watch()
    {
        // Only a descriptor that was actually opened is closed.
        if (fd >= 0)
            ::close(fd);
    }
    bool watch(const QString& dir)
    {
        // A watch covers the entries of one folder, not its subfolders, which is why the tests
        // watch a nested Calendar folder on its own. IN_ACCESS adds an event for each read, so one
        // file usually yields several events.
        return fd >= 0 && inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    QStringList opened_files()
    {
        QStringList names;
        // The buffer is aligned for inotify_event so the cast below reads each header at a valid
        // address. The kernel returns only whole events, so each read holds complete records.
        alignas(inotify_event) char buffer[8192];
        ssize_t size = 0;
        while ((size = ::read(fd, buffer, sizeof buffer)) > 0)
        {
            for (char* at = buffer; at < buffer + size;)
            {
                // Each record is a fixed header followed by len bytes of NUL-padded name. Stepping
                // by the header size plus len lands on the next header.
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len is 0 for events on the watched folder itself, and IN_ISDIR marks a subfolder
                // being opened, as a folder listing does. Both are left out, so only files are
                // named.
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    names << QString::fromLocal8Bit(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        // One file that is opened and read gives several events. Duplicates are dropped in
        // first-seen order, so one file appears as one name.
        names.removeDuplicates();
        return names;
    }

  private:
    int fd;
};

// Collects the first argument of each emission, in emission order. Both progress signals carry
// their count first.
QList<qint64> values_of(const QSignalSpy& spy)
{
    QList<qint64> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toLongLong();
    return values;
}

// A plug-in object set up for a Takeout source, with its result database created.
struct takeout_run
{
    // Holds the debug log and the result database. The destructor body runs before the members are
    // destroyed, so the shared debug file is closed before this directory is removed.
    QTemporaryDir result;
    QString log;
    google_calendar plugin;
    // The plug-in's child object, found by type, so it is null if the plug-in has none.
    google_calendar_gtakeoutos* takeout = nullptr;

    // Engine 0 with calendar_events alone is the case parse_gates expects to parse. The setup ends
    // with pub_create_db_tables, so the result table exists even when nothing is parsed and rows()
    // can report 0.
    takeout_run(const QString& source_path, int engine = 0, const QStringList& tables = {"calendar_events"})
    {
        log = result.path() + "/debug.log";
        takeout = plugin.findChild<google_calendar_gtakeoutos*>();
        plugin.pub_set_essentials();
        plugin.pub_set_engine_type(engine);
        struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info general;
        // Debug output written to the log file is what calls() reads back. Without it every log
        // expectation would see an empty list.
        general.debug_mode_status = general.debug_print_in_file = true;
        general.debug_file_path = log;
        plugin.pub_set_general_info(general);
        struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info;
        info.source_path = source_path;
        info.os_scheme_internal = "gTakeoutOS";
        plugin.pub_set_source_info(info);
        plugin.pub_set_essential_for_vorix_desk_extraction(tables, {});
        plugin.pub_set_result_directory(result.path());
        plugin.pub_create_db_tables();
    }
    // The debug file is process-wide static state, so each run closes it. init() closes it again
    // before the next test.
    ~takeout_run() { plugin_static_function::close_debug_file(); }

    QStringList calls() const { return test_support::log_calls(log); }
    int rows() const
    {
        // Rows are counted in the calendar_events table of the result database, at its fixed path
        // under the result directory.
        return int(test_support::table_rows(result.path() +
                                                "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite",
                                            "calendar_events")
                       .size());
    }
};

// What stands at Calendar inside the source: a folder, a regular file, or nothing.
enum class calendar_entry
{
    folder,
    file,
    none
};
} // namespace

// Lets the enum travel through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(calendar_entry)

class tst_takeout_discovery : public QObject
{
    Q_OBJECT

  private slots:
    void init();

    void finds_the_calendar_folder_data();
    void finds_the_calendar_folder();
    void second_search_after_the_folder_is_gone();
    void empty_source_path_finds_nothing_here();
    void parse_gates_data();
    void parse_gates();
    void parse_reports_progress_in_order();
    void the_watch_sees_a_real_parse();
    void no_folder_no_reads_data();
    void no_folder_no_reads();
};

// Runs before each row of each test. It closes any debug file an earlier test left open and sets
// the static essentials afresh.
void tst_takeout_discovery::init()
{
    plugin_static_function::close_debug_file();
    plugin_static_function::set_essentials();
}

void tst_takeout_discovery::finds_the_calendar_folder_data()
{
    QTest::addColumn<calendar_entry>("entry");
    QTest::addColumn<bool>("final_slash");
    QTest::addColumn<bool>("found");
    // With or without a final slash on the source path, the folder expected is the source path,
    // one slash, then Calendar.
    QTest::newRow("folder, final slash") << calendar_entry::folder << true << true;
    QTest::newRow("folder, no final slash") << calendar_entry::folder << false << true;
    // Only a folder: a file of that name decides nothing, and no other folder holds calendars here.
    QTest::newRow("a file named Calendar") << calendar_entry::file << true << false;
    QTest::newRow("nothing, final slash") << calendar_entry::none << true << false;
    QTest::newRow("nothing, no final slash") << calendar_entry::none << false << false;
}

void tst_takeout_discovery::finds_the_calendar_folder()
{
    QFETCH(calendar_entry, entry);
    QFETCH(bool, final_slash);
    QFETCH(bool, found);
    QTemporaryDir source;
    if (entry == calendar_entry::folder)
        QVERIFY(QDir(source.path()).mkpath("Calendar"));
    if (entry == calendar_entry::file)
        QVERIFY(test_support::write_file(source.path() + "/Calendar", "not a folder"));
    // A sibling that plain concatenation without the slash would hit.
    QVERIFY(QDir().mkpath(source.path() + "Calendar"));
    // Without the final slash, joining by plain concatenation would give the sibling made above,
    // source path plus "Calendar". That sibling lies outside the source and must not be found.
    takeout_run run(source.path() + (final_slash ? "/" : ""));
    run.plugin.pub_find_source_file();
    // The sibling lies outside the temporary directory, so its removal cannot be left to
    // QTemporaryDir.
    QDir().rmdir(source.path() + "Calendar");

    const QString calendar = source.path() + "/Calendar";
    QCOMPARE(run.takeout->calendar_directory(), found ? calendar : QString());
    // Exactly these lines mention find_source_file: starts, the found line only when something is
    // found, then end.
    QStringList expected{takeout_search + "[find_source_file] starts"};
    if (found)
        expected << takeout_search + "[find_source_file] Source file found at path-->>" + calendar;
    expected << takeout_search + "[find_source_file] end";
    QCOMPARE(run.calls().filter("find_source_file"), expected);
}

void tst_takeout_discovery::second_search_after_the_folder_is_gone()
{
    QTemporaryDir source;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/work.ics", two_events));
    takeout_run run(source.path() + "/");
    run.plugin.pub_find_source_file();
    QCOMPARE(run.takeout->calendar_directory(), source.path() + "/Calendar");
    QVERIFY(QDir(source.path() + "/Calendar").removeRecursively());
    // Only the log lines written by the second search are compared.
    const qsizetype before = run.calls().size();
    run.plugin.pub_find_source_file();
    // The path found the first time is not kept. The second search, with the folder gone, leaves
    // it empty and logs no found line.
    QCOMPARE(run.takeout->calendar_directory(), QString());
    QCOMPARE(run.calls().mid(before), (QStringList{takeout_search + "[find_source_file] starts",
                                                   takeout_search + "[find_source_file] end"}));
}

void tst_takeout_discovery::empty_source_path_finds_nothing_here()
{
    // An empty source path would make the candidate a relative "Calendar": the current folder's.
    QTemporaryDir cwd;
    QVERIFY(test_support::write_file(cwd.path() + "/Calendar/mine.ics", two_events));
    takeout_run run("");
    {
        // The process's current folder is the bait folder for this block only and is restored on
        // leaving it. Both the search and the extraction run inside it.
        test_support::scoped_current_dir here(cwd.path());
        run.plugin.pub_find_source_file();
        run.plugin.pub_extract_artifacts();
    }
    QCOMPARE(run.takeout->calendar_directory(), QString());
    // No folder is found and nothing in the current folder is parsed.
    QCOMPARE(run.rows(), 0);
}

void tst_takeout_discovery::parse_gates_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<bool>("parsed");
    // Only engine 0 with the exact name calendar_events somewhere in the list parses. The name is
    // matched case-sensitively and untrimmed, an empty list parses nothing, and engines 1, 2 and
    // -1 never parse.
    QTest::newRow("desk, calendar_events") << 0 << QStringList{"calendar_events"} << true;
    QTest::newRow("desk, among others") << 0 << QStringList{"exportfilelist", "calendar_events"} << true;
    QTest::newRow("desk, Calendar_Events") << 0 << QStringList{"Calendar_Events"} << false;
    QTest::newRow("desk, blank around the name") << 0 << QStringList{" calendar_events"} << false;
    QTest::newRow("desk, empty list") << 0 << QStringList{} << false;
    QTest::newRow("field, calendar_events") << 1 << QStringList{"calendar_events"} << false;
    QTest::newRow("relay, calendar_events") << 2 << QStringList{"calendar_events"} << false;
    QTest::newRow("unset engine") << -1 << QStringList{"calendar_events"} << false;
}

void tst_takeout_discovery::parse_gates()
{
    QFETCH(int, engine);
    QFETCH(QStringList, tables);
    QFETCH(bool, parsed);
    QTemporaryDir source;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/work.ics", two_events));
    takeout_run run(source.path() + "/", engine, tables);
    run.plugin.pub_find_source_file();
    // The spies are set up after the search, so only the extraction's emissions are recorded.
    QSignalSpy records(run.takeout,
                       &google_calendar_gtakeoutos::signal_extracted_records_of_plugin_gtakeoutos);
    QSignalSpy tabs(run.takeout, &google_calendar_gtakeoutos::signal_total_tabs_processed_gtakeoutos);
    const qsizetype before = run.calls().size();
    run.plugin.pub_extract_artifacts();

    const QStringList calls = run.calls().mid(before);
    const QString gate = "[google_calendar_gtakeoutos::extract_plugin_artifacts] ";
    // The entry point logs its start and end every time, whether or not the engine and the table
    // list allow a parse.
    QCOMPARE(calls.filter(gate), (QStringList{gate + "[extract_plugin_artifacts] starts",
                                              gate + "[extract_plugin_artifacts] ends"}));
    QCOMPARE(calls.filter("[extract_ics_calendar_events] -START").size(), parsed ? 1 : 0);
    // Without a parse only the front operation's own count is emitted.
    QCOMPARE(values_of(records), parsed ? (QList<qint64>{2, 2}) : QList<qint64>{0});
    // One tab is reported for a parse, none without one.
    QCOMPARE(values_of(tabs), parsed ? QList<qint64>{1} : QList<qint64>{});
    QCOMPARE(run.rows(), parsed ? 2 : 0);
}

void tst_takeout_discovery::parse_reports_progress_in_order()
{
    QTemporaryDir source;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/work.ics", two_events));
    takeout_run run(source.path() + "/");
    run.plugin.pub_find_source_file();
    QStringList order;
    // The lambdas run in the emitting thread during pub_extract_artifacts, so the list follows the
    // emission order: records, then the tab, then the count again, as parse_gates counts them.
    QObject::connect(run.takeout, &google_calendar_gtakeoutos::signal_extracted_records_of_plugin_gtakeoutos,
                     [&order](qint64 n) { order << "records " + QString::number(n); });
    QObject::connect(run.takeout, &google_calendar_gtakeoutos::signal_total_tabs_processed_gtakeoutos,
                     [&order](int n) { order << "tabs " + QString::number(n); });
    run.plugin.pub_extract_artifacts();
    QCOMPARE(order, (QStringList{"records 2", "tabs 1", "records 2"}));
}

// Shows that the watch does see a parse's reads. An empty list in no_folder_no_reads therefore
// means nothing was opened, not that the watch saw nothing.
void tst_takeout_discovery::the_watch_sees_a_real_parse()
{
    QTemporaryDir source;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/work.ics", two_events));
    takeout_run run(source.path() + "/");
    open_watch watch;
    QVERIFY(watch.watch(source.path() + "/Calendar"));
    run.plugin.pub_find_source_file();
    run.plugin.pub_extract_artifacts();
    // Only the calendar file is named. Events on the Calendar folder itself carry no name and are
    // left out.
    QCOMPARE(watch.opened_files(), QStringList{"work.ics"});
    QCOMPARE(run.rows(), 2);
}

void tst_takeout_discovery::no_folder_no_reads_data()
{
    QTest::addColumn<calendar_entry>("entry");
    QTest::addColumn<bool>("empty_source_path");
    // Three ways of having no calendar folder: none in the source, a file in its place, or an
    // empty source path.
    QTest::newRow("no Calendar in the source") << calendar_entry::none << false;
    QTest::newRow("Calendar is a file") << calendar_entry::file << false;
    QTest::newRow("empty source path") << calendar_entry::none << true;
}

void tst_takeout_discovery::no_folder_no_reads()
{
    // Walking an empty path would read the examiner's own files (the current folder) as evidence.
    QFETCH(calendar_entry, entry);
    QFETCH(bool, empty_source_path);
    QTemporaryDir cwd;
    QTemporaryDir source;
    // Bait sits in the current folder at top level and inside a Calendar subfolder. This catches
    // both a walk of the current folder and a relative Calendar lookup.
    QVERIFY(test_support::write_file(cwd.path() + "/mine.ics", two_events));
    QVERIFY(test_support::write_file(cwd.path() + "/Calendar/mine.ics", two_events));
    // The file holds a valid calendar, so reading it as one would add rows.
    if (entry == calendar_entry::file)
        QVERIFY(test_support::write_file(source.path() + "/Calendar", two_events));
    takeout_run run(empty_source_path ? QString() : source.path() + "/");
    open_watch watch;
    QVERIFY(watch.watch(cwd.path()));
    // The nested folder needs its own watch, because a watch does not reach into subfolders.
    QVERIFY(watch.watch(cwd.path() + "/Calendar"));
    // Watching the source itself reports any open of a file named Calendar there.
    QVERIFY(watch.watch(source.path()));
    {
        test_support::scoped_current_dir here(cwd.path());
        run.plugin.pub_find_source_file();
        run.plugin.pub_extract_artifacts();
    }
    // A file in the source may be opened to learn whether it is an archive; the examiner's own never.
    QStringList opened = watch.opened_files();
    // Only the name Calendar is allowed. Any other name, mine.ics included, fails the comparison.
    opened.removeAll("Calendar");
    QCOMPARE(opened, QStringList{});
    QCOMPARE(run.rows(), 0);
    QVERIFY(run.calls().contains(
        "[google_calendar_gtakeoutos::extract_ics_calendar_events] "
        "[extract_ics_calendar_events] -END")); // the database was still opened and closed
}

QTEST_MAIN(tst_takeout_discovery)
#include "tst_takeout_discovery.moc"
