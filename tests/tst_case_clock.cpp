// The clock of a case: dates and floating times are placed on the clock the examiner chose (or the
// machine's), the run row records it, and the timeline reads the database back on that clock wherever
// it runs.

#include "tests/extraction_fixture.h"
#include "tests/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace
{
using outcome = test_support::program_run;
using test_support::run_program;

// Path of the timeline tool in the build directory; the tests run it as a separate process, the
// same way they run the extractor.
QString timeline_program()
{
    return QString(GCAL_BINARY_DIR) + "/gcal-timeline";
}

// An all-day event, an all-day weekly series, a floating time and two zoned times.
const QByteArray calendar =
    "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n"
    "VERSION:2.0\r\nX-WR-CALNAME:Work\r\n"
    "BEGIN:VEVENT\r\nUID:day@google.com\r\nSUMMARY:Day off\r\n"
    "DTSTART;VALUE=DATE:20240314\r\nDTEND;VALUE=DATE:20240315\r\n"
    "DTSTAMP:20240401T000000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:weekly@google.com\r\nSUMMARY:Gym\r\n"
    "DTSTART;VALUE=DATE:20240318\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
    "DTSTAMP:20240401T000000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:floating@google.com\r\nSUMMARY:Call\r\n"
    "DTSTART:20240320T090000\r\nDTSTAMP:20240401T000000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:zoned@google.com\r\nSUMMARY:Review\r\n"
    "DTSTART;TZID=Europe/Berlin:20240321T100000\r\nDTSTAMP:20240401T000000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:utc@google.com\r\nSUMMARY:Deploy\r\n"
    "DTSTART:20240322T100000Z\r\nDTSTAMP:20240401T000000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Wall-clock date and time on a named tz clock, turned into seconds since the epoch. The time
// defaults to midnight. For example, midnight on Asia/Tokyo (UTC+09:00) is 15:00 UTC of the day
// before, 32400 seconds earlier than midnight UTC.
qint64 wall_in(const char* zone, QDate date, QTime time = QTime(0, 0))
{
    return QDateTime(date, time, QTimeZone(zone)).toSecsSinceEpoch();
}

// Prints seconds as UTC with a trailing Z. This is the form the tests look for between commas in
// the timeline's CSV lines.
QString iso_utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ssZ");
}

// UID and start of every event row, the start as stored.
QMap<QString, qint64> starts(const QString& db)
{
    // If two rows share a UID, insert keeps the later row's start.
    QMap<QString, qint64> result;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_events"))
        result.insert(row.value("event_uid").toString(), row.value("event_start_date").toLongLong());
    return result;
}

// The timeline's CSV lines of one kind of entry, by title.
QStringList entries(const QString& csv, const QString& desc)
{
    // Wrapping the kind in commas makes it match only as a whole CSV field, not as part of a title
    // or another kind.
    QStringList found;
    for (const QString& line : QString::fromUtf8(test_support::read_file(csv)).split(u'\n'))
        if (line.contains("," + desc + ","))
            found << line;
    return found;
}
} // namespace

// initTestCase makes one extraction with --zone Asia/Tokyo, and most slots read source and
// tokyo_db afterwards. It must therefore have succeeded before they run.
class tst_case_clock : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void chosen_clock_equals_machine_clock();
    void timeline_reads_on_the_recorded_clock_data();
    void timeline_reads_on_the_recorded_clock();
    void runs_on_different_clocks();
    void unknown_zone_is_bad_usage_data();
    void unknown_zone_is_bad_usage();

  private:
    QTemporaryDir work;
    QString source;
    // Database extracted on a UTC machine clock with --zone Asia/Tokyo. Several tests read it back
    // and none change it.
    QString tokyo_db;
};

void tst_case_clock::initTestCase()
{
    source = work.path() + "/takeout";
    QVERIFY(test_support::write_file(source + "/Calendar/Work.ics", calendar));
    // The machine clock here is UTC while --zone asks for Tokyo. A start that lands on Tokyo wall
    // time can therefore only come from the chosen zone.
    const outcome extracted = run_program(
        test_support::host_program(), {"-q", "--zone", "Asia/Tokyo", source, work.path() + "/tokyo"}, "UTC");
    QCOMPARE(extracted.exit_code, 0);
    tokyo_db = extraction_fixture::database_of(work.path() + "/tokyo");
}

void tst_case_clock::chosen_clock_equals_machine_clock()
{
    // The opposite setup: no --zone, and the machine clock is Tokyo. Both tables must match the
    // chosen-clock run row for row.
    const outcome machine =
        run_program(test_support::host_program(), {"-q", source, work.path() + "/machine"}, "Asia/Tokyo");
    QCOMPARE(machine.exit_code, 0);
    const QString machine_db = extraction_fixture::database_of(work.path() + "/machine");
    QCOMPARE(test_support::table_rows(tokyo_db, "calendar_events"),
             test_support::table_rows(machine_db, "calendar_events"));
    QCOMPARE(test_support::table_rows(tokyo_db, "calendar_event_series"),
             test_support::table_rows(machine_db, "calendar_event_series"));

    // A date and a floating time are placed on Tokyo wall time, so floating 09:00 becomes 00:00
    // UTC. The Berlin event keeps its own zone whatever the clock.
    const QMap<QString, qint64> start = starts(tokyo_db);
    QCOMPARE(start.value("day@google.com"), wall_in("Asia/Tokyo", QDate(2024, 3, 14)));
    QCOMPARE(start.value("floating@google.com"), wall_in("Asia/Tokyo", QDate(2024, 3, 20), QTime(9, 0)));
    QCOMPARE(start.value("zoned@google.com"), wall_in("Europe/Berlin", QDate(2024, 3, 21), QTime(10, 0)));

    // last() takes the most recent run row.
    const QVariantMap run_row = test_support::table_rows(tokyo_db, "calendar_extraction_runs").last();
    // Only the prefix up to the offset is checked, so whatever the run row adds after it does not
    // matter here.
    QVERIFY2(run_row.value("machine_time_zone").toString().startsWith("Asia/Tokyo (UTC+09:00"),
             qPrintable(run_row.value("machine_time_zone").toString()));
}

void tst_case_clock::timeline_reads_on_the_recorded_clock_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("said");
    // With no options the timeline must reuse the clock recorded by the extraction. The second row
    // overrides that clock with --zone UTC.
    QTest::newRow("recorded clock") << QStringList() << "Asia/Tokyo"
                                    << "on Asia/Tokyo, the clock of the extraction";
    QTest::newRow("--zone overrides") << QStringList{"--zone", "UTC"} << "UTC"
                                      << "on UTC, as --zone asks";
}

void tst_case_clock::timeline_reads_on_the_recorded_clock()
{
    QFETCH(QStringList, options);
    QFETCH(QString, clock);
    QFETCH(QString, said);
    // Naming the CSV after the data tag keeps the two rows from overwriting each other's output.
    const QString csv = work.path() + "/" + QTest::currentDataTag() + ".csv";
    // New York is neither expected clock. A timeline that fell back to the machine clock would put
    // every start in the wrong place.
    const outcome timeline =
        run_program(timeline_program(), options + QStringList{tokyo_db, csv}, "America/New_York");
    QCOMPARE(timeline.exit_code, 0);
    QVERIFY2(timeline.err.contains(said), qPrintable(timeline.err));

    const QByteArray zone = clock.toUtf8();
    const QStringList day = entries(csv, "Event Start");
    QVERIFY(!day.isEmpty());
    // The ",Gym," filter keeps only the series' occurrences, and COUNT=3 in the rule means exactly
    // three.
    const QStringList gym = entries(csv, "Occurrence Start").filter(",Gym,");
    QCOMPARE(gym.size(), 3);
    // A series is expanded from DTSTART as written, on the clock.
    for (int week = 0; week < 3; ++week)
    {
        // Each occurrence is midnight on the reading clock, seven days after the last. The test
        // assumes the CSV lists them in order. Under UTC the instant is midnight UTC; under Tokyo
        // it is nine hours earlier.
        const qint64 expected = wall_in(zone.constData(), QDate(2024, 3, 18).addDays(7 * week));
        QVERIFY2(gym.at(week).contains("," + iso_utc(expected) + ","), qPrintable(gym.at(week)));
        // The all-day label carries the date as written, and it is the same on every clock.
        QVERIFY2(
            gym.at(week).contains("all-day, " + QDate(2024, 3, 18).addDays(7 * week).toString(Qt::ISODate)),
            qPrintable(gym.at(week)));
    }
    // A single all-day event keeps the instant the extraction stored: the midnight of its clock.
    const QStringList day_off = day.filter("Day off");
    QCOMPARE(day_off.size(), 1);
    // This compares against Asia/Tokyo, not the row's clock. Even under --zone UTC the stored
    // single event must not be moved.
    QVERIFY2(day_off.first().contains("," + iso_utc(wall_in("Asia/Tokyo", QDate(2024, 3, 14))) + ","),
             qPrintable(day_off.first()));
}

void tst_case_clock::runs_on_different_clocks()
{
    // Both runs write to the same result folder. The second adds to it with --keep-rows, so the
    // database holds runs on two clocks.
    const QString result = work.path() + "/mixed";
    QCOMPARE(run_program(test_support::host_program(), {"-q", "--zone", "Asia/Tokyo", source, result}, "UTC")
                 .exit_code,
             0);
    QCOMPARE(run_program(test_support::host_program(),
                         {"-q", "--keep-rows", "--zone", "Europe/Lisbon", source, result}, "UTC")
                 .exit_code,
             0);
    const QString csv = work.path() + "/mixed.csv";
    const outcome timeline =
        run_program(timeline_program(), {extraction_fixture::database_of(result), csv}, "UTC");
    QCOMPARE(timeline.exit_code, 0);
    // The timeline still exits 0. Mixed clocks produce a warning that names the other zone; they
    // are not refused.
    QVERIFY2(timeline.err.contains("used different clocks") && timeline.err.contains("Europe/Lisbon"),
             qPrintable(timeline.err));
}

void tst_case_clock::unknown_zone_is_bad_usage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("zone");
    // A name missing from the tz database, a Windows-style zone name and a relative path must all
    // be rejected. The timeline gets one such row too.
    QTest::newRow("extract, no such zone") << test_support::host_program() << "Mars/Olympus";
    QTest::newRow("extract, Windows name") << test_support::host_program() << "Tokyo Standard Time";
    QTest::newRow("extract, path") << test_support::host_program() << "../../etc/passwd";
    QTest::newRow("timeline, no such zone") << timeline_program() << "Mars/Olympus";
}

void tst_case_clock::unknown_zone_is_bad_usage()
{
    QFETCH(QString, program);
    QFETCH(QString, zone);
    const outcome result = run_program(program, {"--zone", zone, source, work.path() + "/never"}, "UTC");
    // Exit code 2 marks bad usage, distinct from other failures.
    QCOMPARE(result.exit_code, 2);
    QVERIFY2(result.err.contains("--zone takes a zone of the tz database"), qPrintable(result.err));
    // No output folder may exist afterwards, so the zone must be checked before any work is
    // written.
    QVERIFY(!QFileInfo::exists(work.path() + "/never"));
}

QTEST_MAIN(tst_case_clock)
#include "tst_case_clock.moc"
