// Every zoned instant the reader stores: tz database names under any of their names, Windows names,
// zones the file defines itself (before or after the events), the machine's zone only as a last
// resort, and the same instants as python-icalendar reads from the same files (tests/zone_crosscheck.py:
// its files and the zones they define, tz database names through Python's zoneinfo, RFC 5545's reading
// of overlaps and gaps).

#include "ics/ics_calendar_file.h"
#include "ics/ics_content_line.h"
#include "ics/ics_zone_resolver.h"
#include "ics/ics_zone_table.h"
#include "tests/extraction_fixture.h"
#include "tests/takeout_reading.h"
#include "tests/test_support.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace
{
// Sets TZ and calls tzset so that local-time conversions made afterwards in this process use the
// named zone. The machine() expectations and the reader's fallbacks both depend on this. Each test
// that changes the zone puts Tokyo back, and cleanup leaves UTC.
void pin_machine_zone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Expected instants are decimal seconds since the epoch as a byte string, the form
// event_start_date is compared in. For example, utc(2024, 3, 10, 4) is 04:00 UTC, which is 09:30
// in Calcutta minus its 5:30 offset.
QByteArray utc(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QByteArray::number(
        QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

// Reads the wall clock in the pinned machine zone. With Tokyo at UTC+9, machine(2024, 7, 16, 9) is
// 00:00 UTC that day, which no case resolved through a real zone expects. It takes no seconds
// argument.
QByteArray machine(int y, int mo, int d, int h, int mi = 0)
{
    return QByteArray::number(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toSecsSinceEpoch());
}

// The file defines this zone itself: -0500 standard from the first Sunday of November and -0400
// daylight from the second Sunday of March. Its name is not a tz database name (see
// posix_rule_names_are_not_zones), so only this definition can resolve it.
const QByteArray eastern_zone =
    "BEGIN:VTIMEZONE\r\nTZID:Eastern\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// A Windows-style display name used as a TZID. Its commas force the DTSTART parameter to be
// quoted. Its rules switch on the last Sunday of October and of March between +0100 and +0200,
// with onsets from 1601.
const QByteArray outlook_zone =
    "BEGIN:VTIMEZONE\r\nTZID:(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna\r\n"
    "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The start line is given without its CRLF; this adds it and wraps the line in a minimal VEVENT
// whose UID is always x.
QByteArray one_event(const QByteArray& start_line)
{
    return "BEGIN:VEVENT\r\n" + start_line + "\r\nUID:x\r\nEND:VEVENT\r\n";
}

// What one read of a calendar yields: its event rows, the notes logged while reading, and the byte
// size of the whole calendar including the VCALENDAR wrapper.
struct file_reading
{
    QList<calendar_event_row> rows;
    QStringList notes;
    qint64 size = 0;
};

// The text must already end in CRLF, because END:VCALENDAR is appended straight after it.
file_reading read_calendar(const QByteArray& text)
{
    const QByteArray bytes = "BEGIN:VCALENDAR\r\n" + text + "END:VCALENDAR\r\n";
    const test_support::takeout_reading reading = test_support::read_takeout_rows(bytes);
    return {reading.events(), reading.notes, bytes.size()};
}
} // namespace

// The machine zone stays on Tokyo for the whole run because it has no daylight saving. A fallback
// to the machine clock then shows as a fixed +9 offset, distinct from every zone a case expects.
class tst_zone_resolution : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase() { pin_machine_zone("Asia/Tokyo"); }
    void cleanupTestCase() { pin_machine_zone("UTC"); }
    void zone_cases_data();
    void zone_cases();
    void posix_rule_names_are_not_zones_data();
    void posix_rule_names_are_not_zones();
    void one_file_zone_never_reaches_another_file();
    void no_tzid_is_the_machine_clock();
    void successive_events_keep_their_own_zones();
    void machine_clock_reads_like_a_zone_data();
    void machine_clock_reads_like_a_zone();
    void events_waiting_for_a_zone_are_bounded();
    void parameters_as_written_data();
    void parameters_as_written();
    void zone_table_lists_every_change_data();
    void zone_table_lists_every_change();
    void agrees_with_python_icalendar_data();
    void agrees_with_python_icalendar();
};

// The columns are the calendar body, the expected epoch string, the timezone stored as written
// (without quotes, empty when there is no TZID) and the single note expected, or an empty string
// for none.
void tst_zone_resolution::zone_cases_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("timezone");
    QTest::addColumn<QString>("note");

    // The machine is in Tokyo (UTC+9, no daylight saving): a fallback to it shows.
    QTest::newRow("link name Asia/Calcutta")
        << one_event("DTSTART;TZID=Asia/Calcutta:20240310T093000") << utc(2024, 3, 10, 4)
        << QByteArray("Asia/Calcutta") << QString();
    // Only the first TZID counts. Berlin in July is +2, giving 07:00; New York would have given
    // 13:00.
    QTest::newRow("the first of two TZIDs")
        << one_event("DTSTART;TZID=Europe/Berlin;VALUE=DATE-TIME;TZID=US/Eastern:20240716T090000")
        << utc(2024, 7, 16, 7) << QByteArray("Europe/Berlin") << QString();
    // July in New York is -0400, so 09:00 plus 4 hours gives 13:00 UTC.
    QTest::newRow("link name US/Eastern in summer")
        << one_event("DTSTART;TZID=US/Eastern:20240716T090000") << utc(2024, 7, 16, 13)
        << QByteArray("US/Eastern") << QString();
    // GB in July is on +0100 summer time, so 09:00 gives 08:00 UTC.
    QTest::newRow("link name GB") << one_event("DTSTART;TZID=GB:20240716T090000") << utc(2024, 7, 16, 8)
                                  << QByteArray("GB") << QString();
    // Etc/GMT names carry an inverted sign: Etc/GMT+5 is UTC-5, so 09:00 plus 5 hours gives 14:00.
    QTest::newRow("Etc/GMT+5 is five hours behind")
        << one_event("DTSTART;TZID=Etc/GMT+5:20240110T090000") << utc(2024, 1, 10, 14)
        << QByteArray("Etc/GMT+5") << QString();
    // Four spellings of UTC. Seconds are kept, so 11:09:06 must come out unchanged.
    for (const char* utc_name : {"UTC", "Etc/UTC", "GMT", "Etc/GMT"})
        QTest::newRow(qPrintable(QString("TZID=%1").arg(utc_name)))
            << one_event(QByteArray("DTSTART;TZID=") + utc_name + ":20160320T110906")
            << utc(2016, 3, 20, 11, 9, 6) << QByteArray(utc_name) << QString();
    // A Windows zone name maps to a +1/+2 European zone: 10:00 in July minus 2 hours gives 08:00.
    QTest::newRow("Windows name") << one_event("DTSTART;TZID=W. Europe Standard Time:20240716T100000")
                                  << utc(2024, 7, 16, 8) << QByteArray("W. Europe Standard Time")
                                  << QString();
    // The quotes are stripped from the stored name. January in Eastern Standard Time is -0500, so
    // 10:00 gives 15:00.
    QTest::newRow("quoted Windows name")
        << one_event("DTSTART;TZID=\"Eastern Standard Time\":20240116T100000") << utc(2024, 1, 16, 15)
        << QByteArray("Eastern Standard Time") << QString();
    // July falls in the file zone's daylight part at +0200: 10:00 gives 08:00.
    QTest::newRow("file zone, daylight side")
        << outlook_zone + one_event("DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, "
                                    "Vienna\":20240716T100000")
        << utc(2024, 7, 16, 8) << QByteArray("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna")
        << QString();
    // January falls in the standard part at +0100: 10:00 gives 09:00.
    QTest::newRow("file zone, standard side")
        << outlook_zone + one_event("DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, "
                                    "Vienna\":20240116T100000")
        << utc(2024, 1, 16, 9) << QByteArray("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna")
        << QString();
    // 5 March 2024 is before the second Sunday (10 March), so -0500 applies: 09:00 gives 14:00.
    // Treating the name as offset 0 would wrongly give 09:00.
    QTest::newRow("Eastern defined by the file is not UTC")
        << eastern_zone + one_event("DTSTART;TZID=Eastern:20240305T090000") << utc(2024, 3, 5, 14)
        << QByteArray("Eastern") << QString();
    // The VTIMEZONE comes after the event, so the event must wait for it. 15 March is past the
    // switch, so -0400 gives 13:00.
    QTest::newRow("Eastern defined after the event")
        << one_event("DTSTART;TZID=Eastern:20240315T090000") + eastern_zone << utc(2024, 3, 15, 13)
        << QByteArray("Eastern") << QString();
    // The trailing Z is not honoured once a TZID is given. 17:00 is read on New York's December
    // clock (-0500), giving 22:00 UTC.
    QTest::newRow("TZID with Z is the zone's wall clock")
        << one_event("DTSTART;TZID=America/New_York:20211222T170000Z") << utc(2021, 12, 22, 22)
        << QByteArray("America/New_York") << QString();
    // With no TZID the stored timezone is an empty QByteArray.
    QTest::newRow("Z alone stays UTC")
        << one_event("DTSTART:20211222T170000Z") << utc(2021, 12, 22, 17) << QByteArray() << QString();
    // TZID placed after VALUE still names the zone. January in Berlin is +1, so 18:00 gives 17:00.
    QTest::newRow("parameters in any order")
        << one_event("DTSTART;VALUE=DATE-TIME;TZID=Europe/Berlin:20240110T180000") << utc(2024, 1, 10, 17)
        << QByteArray("Europe/Berlin") << QString();
    // 02:30 on 10 March 2024 does not exist in US/Pacific. Taking the pre-change -0800 gives 10:30
    // UTC, which reads as 03:30 daylight time.
    QTest::newRow("spring gap takes the offset before the change")
        << one_event("DTSTART;TZID=US/Pacific:20240310T023000") << utc(2024, 3, 10, 10, 30)
        << QByteArray("US/Pacific") << QString();
    // Where clocks go back the wall clock occurs twice: the first occurrence, in summer time.
    QTest::newRow("autumn overlap, north: the first occurrence")
        << one_event("DTSTART;TZID=US/Eastern:20241103T013000") << utc(2024, 11, 3, 5, 30)
        << QByteArray("US/Eastern") << QString();
    // Rome repeats 02:00–03:00 on 29 October 2023. The first 02:30 is on +0200, giving 00:30 UTC.
    QTest::newRow("autumn overlap in Rome: the first occurrence")
        << one_event("DTSTART;TZID=Europe/Rome:20231029T023000") << utc(2023, 10, 29, 0, 30)
        << QByteArray("Europe/Rome") << QString();
    // Sydney repeats 02:00–03:00 on 7 April 2024. The first 02:30 is on +1100, giving 15:30 UTC
    // the day before.
    QTest::newRow("autumn overlap, south: the first occurrence")
        << one_event("DTSTART;TZID=Australia/Sydney:20240407T023000") << utc(2024, 4, 6, 15, 30)
        << QByteArray("Australia/Sydney") << QString();
    // The same first-occurrence rule applies through the file's own Eastern rules: 01:30 on -0400
    // gives 05:30.
    QTest::newRow("overlap in a zone the file defines: the first occurrence")
        << eastern_zone + one_event("DTSTART;TZID=Eastern:20241103T013000") << utc(2024, 11, 3, 5, 30)
        << QByteArray("Eastern") << QString();
    // Past 2037 the zone file's own rule (its POSIX TZ string) goes on.
    QTest::newRow("Toronto in the summer of 2046")
        << one_event("DTSTART;TZID=America/Toronto:20460614T090000") << utc(2046, 6, 14, 13)
        << QByteArray("America/Toronto") << QString();
    // December 2046 in Toronto is -0500, so 09:00 gives 14:00.
    QTest::newRow("Toronto in the winter of 2046")
        << one_event("DTSTART;TZID=America/Toronto:20461214T090000") << utc(2046, 12, 14, 14)
        << QByteArray("America/Toronto") << QString();
    // Just past 2038, Berlin's summer is still +0200, so 09:00 gives 07:00.
    QTest::newRow("Berlin in the summer of 2038")
        << one_event("DTSTART;TZID=Europe/Berlin:20380720T090000") << utc(2038, 7, 20, 7)
        << QByteArray("Europe/Berlin") << QString();
    QTest::newRow("Berlin in the summer of 2099")
        << one_event("DTSTART;TZID=Europe/Berlin:20990720T090000") << utc(2099, 7, 20, 7)
        << QByteArray("Europe/Berlin") << QString();
    // January is summer in Sydney at +1100: 09:00 gives 22:00 UTC on the previous day.
    QTest::newRow("Sydney in the southern summer of 2044")
        << one_event("DTSTART;TZID=Australia/Sydney:20440115T090000") << utc(2044, 1, 14, 22)
        << QByteArray("Australia/Sydney") << QString();
    // July is winter in Sydney at +1000: 09:00 gives 23:00 UTC on the previous day.
    QTest::newRow("Sydney in the southern winter of 2099")
        << one_event("DTSTART;TZID=Australia/Sydney:20990715T090000") << utc(2099, 7, 14, 23)
        << QByteArray("Australia/Sydney") << QString();
    // 2 October 2044 is the first Sunday of October. 02:30 falls in the gap, and the +1000 in
    // force before it gives 16:30 UTC on 1 October.
    QTest::newRow("Sydney's spring gap in 2044 takes the offset before it")
        << one_event("DTSTART;TZID=Australia/Sydney:20441002T023000") << utc(2044, 10, 1, 16, 30)
        << QByteArray("Australia/Sydney") << QString();
    // The first 01:30 on -0400 daylight time gives 05:30 UTC.
    QTest::newRow("Toronto's autumn overlap in 2046: the first occurrence")
        << one_event("DTSTART;TZID=America/Toronto:20461104T013000") << utc(2046, 11, 4, 5, 30)
        << QByteArray("America/Toronto") << QString();
    // A VTIMEZONE's TZID is TEXT, with its escapes; the parameter naming it has none.
    const QByteArray brussels =
        QByteArray(outlook_zone)
            .replace("TZID:(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
                     "TZID:Brussels\\, Copenhagen");
    // The quoted reference must match the VTIMEZONE's TZID after its "\," escape is undone. July
    // on +0200 gives 08:00.
    QTest::newRow("escaped VTIMEZONE name, quoted reference")
        << brussels + one_event("DTSTART;TZID=\"Brussels, Copenhagen\":20240716T100000")
        << utc(2024, 7, 16, 8) << QByteArray("Brussels, Copenhagen") << QString();
    // Unquoted commas stay inside the parameter value, so the whole name still matches. January on
    // +0100 gives 09:00.
    QTest::newRow("escaped VTIMEZONE name, unquoted reference")
        << brussels + one_event("DTSTART;TZID=Brussels, Copenhagen:20240116T100000") << utc(2024, 1, 16, 9)
        << QByteArray("Brussels, Copenhagen") << QString();
    // The backslash stays in the stored name, as written, yet the name still resolves to the
    // file's zone. The 09:00 UTC result is the zone's January +0100, not a fallback.
    QTest::newRow("escaped VTIMEZONE name, reference escaped alike")
        << brussels + one_event("DTSTART;TZID=Brussels\\, Copenhagen:20240116T100000") << utc(2024, 1, 16, 9)
        << QByteArray("Brussels\\, Copenhagen") << QString();
    // The unknown name falls back to Tokyo (00:00 UTC), keeps its stored name and yields exactly
    // this one note.
    QTest::newRow("unknown zone is the machine's, and logged")
        << one_event("DTSTART;TZID=Nowhere/Unknown:20240716T090000") << machine(2024, 7, 16, 9)
        << QByteArray("Nowhere/Unknown")
        << QString("unknown time zone \"Nowhere/Unknown\": machine time zone used");
    // A floating time uses the machine clock and logs nothing.
    QTest::newRow("floating stays on the machine's clock")
        << one_event("DTSTART:20240716T090000") << machine(2024, 7, 16, 9) << QByteArray() << QString();
    // A DATE value becomes local midnight on the machine clock. Its TZID is still stored but not
    // applied.
    QTest::newRow("a date ignores its zone")
        << one_event("DTSTART;VALUE=DATE;TZID=Europe/Berlin:20240716") << machine(2024, 7, 16, 0)
        << QByteArray("Europe/Berlin") << QString();
    // A SECONDLY rule from 1601 would produce an endless run of onsets before 2024. The zone is
    // not expanded and is handled like an unknown name, with the same note.
    QTest::newRow("a zone with an endless fast rule is not evaluated")
        << "BEGIN:VTIMEZONE\r\nTZID:Fast\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
           "RRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:"
           "VTIMEZONE\r\n" +
               one_event("DTSTART;TZID=Fast:20240716T090000")
        << machine(2024, 7, 16, 9) << QByteArray("Fast")
        << QString("unknown time zone \"Fast\": machine time zone used");
}

// Exactly one row per file. Notes are compared as a whole list, so any extra note fails the case
// too.
void tst_zone_resolution::zone_cases()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, timezone);
    QFETCH(QString, note);
    const file_reading reading = read_calendar(file);
    QCOMPARE(reading.rows.size(), 1);
    QCOMPARE(reading.rows.first().event_start_date, start);
    QCOMPARE(reading.rows.first().timezone, timezone);
    QCOMPARE(reading.notes, note.isEmpty() ? QStringList() : QStringList{note});
}

// Zone names are read once and shared while the next line writes the same one: each event still gets
// the zone its own lines name.
void tst_zone_resolution::successive_events_keep_their_own_zones()
{
    // One event's start line, its expected epoch and the zone it must store; a null zone means the
    // stored zone is not checked.
    struct start
    {
        QByteArray line;
        QByteArray epoch;
        QByteArray zone;
    };
    // Both cities read 09:00 on 16 July: Berlin on +0200 gives 07:00, and New York on -0400 gives
    // 13:00.
    const QByteArray berlin = utc(2024, 7, 16, 7);
    const QByteArray new_york = utc(2024, 7, 16, 13);
    // Berlin repeats, first plain and then quoted. The zone then switches to New York and back, a
    // UTC time with no TZID comes between, and New York returns. A name kept from an earlier line
    // would show as a wrong epoch or zone.
    const QList<start> starts = {
        {"DTSTART;TZID=Europe/Berlin:20240716T090000", berlin, "Europe/Berlin"},
        {"DTSTART;TZID=Europe/Berlin:20240716T090000", berlin, "Europe/Berlin"},
        {"DTSTART;TZID=\"Europe/Berlin\":20240716T090000", berlin, "Europe/Berlin"},
        {"DTSTART;TZID=America/New_York:20240716T090000", new_york, "America/New_York"},
        {"DTSTART;TZID=Europe/Berlin:20240716T090000", berlin, "Europe/Berlin"},
        {"DTSTART:20240716T090000Z", utc(2024, 7, 16, 9), QByteArray()},
        {"DTSTART;TZID=America/New_York:20240716T090000", new_york, "America/New_York"}};
    QByteArray file;
    for (const start& event : starts)
        file += one_event(event.line);
    const file_reading reading = read_calendar(file);
    QCOMPARE(reading.rows.size(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i)
    {
        QCOMPARE(reading.rows.at(i).event_start_date, starts.at(i).epoch);
        // Only the Z row has a null zone, so its stored timezone is skipped.
        if (!starts.at(i).zone.isNull())
            QCOMPARE(reading.rows.at(i).timezone, starts.at(i).zone);
    }
}

// Names that must not count as database zones: a bare word, a hyphenated form, a POSIX rule string
// and a relative path leading out of the zone folder. The three names expected to resolve are tz
// database link names.
void tst_zone_resolution::posix_rule_names_are_not_zones_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("known");
    QTest::newRow("Eastern") << QByteArray("Eastern") << false;
    QTest::newRow("US-Eastern") << QByteArray("US-Eastern") << false;
    QTest::newRow("EST5EDT4") << QByteArray("EST5EDT4,M3.2.0,M11.1.0") << false;
    QTest::newRow("a path out of the zone folder") << QByteArray("../../etc/passwd") << false;
    QTest::newRow("US/Central") << QByteArray("US/Central") << true;
    QTest::newRow("Asia/Katmandu") << QByteArray("Asia/Katmandu") << true;
    QTest::newRow("Australia/ACT") << QByteArray("Australia/ACT") << true;
}

void tst_zone_resolution::posix_rule_names_are_not_zones()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, known);
    // Qt itself takes some of these as POSIX rules with offset 0: validity alone proves nothing.
    QCOMPARE(ics_zone_resolver::database_zone(name).isValid(), known);
}

// A floating time has no zone to be unknown: the machine's clock, and nothing reported.
void tst_zone_resolution::no_tzid_is_the_machine_clock()
{
    // An empty name and a whitespace-only name both count as floating. Neither adds to the unknown
    // list, which must stay empty until a real unknown name is looked up.
    ics_zone_resolver zones;
    const QDate date(2024, 7, 16);
    const QTime time(9, 15);
    for (const QByteArray& none : {QByteArray(), QByteArray("  ")})
        QCOMPARE(zones.epoch_of(date, time, none), ics_zone_resolver::machine_epoch(date, time));
    QVERIFY(zones.take_unknown_zones().isEmpty());
    zones.epoch_of(date, time, "Nowhere/Atlantis");
    QCOMPARE(zones.take_unknown_zones(), QList<QByteArray>{"Nowhere/Atlantis"});
}

// Each row pins its own machine zone. 01:30 on 3 November 2024 in New York first occurs on -0400,
// giving 05:30. 02:30 on 10 March takes the earlier -0500, giving 07:30. Berlin in July 2050 is
// +0200. The POSIX rule is on -0400 in July, so 09:00 gives 13:00.
void tst_zone_resolution::machine_clock_reads_like_a_zone_data()
{
    QTest::addColumn<QByteArray>("machine_zone");
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<QByteArray>("instant");
    QTest::newRow("overlap: the first occurrence")
        << QByteArray("America/New_York") << QDateTime(QDate(2024, 11, 3), QTime(1, 30))
        << utc(2024, 11, 3, 5, 30);
    QTest::newRow("gap: the offset before")
        << QByteArray("America/New_York") << QDateTime(QDate(2024, 3, 10), QTime(2, 30))
        << utc(2024, 3, 10, 7, 30);
    QTest::newRow("past 2037") << QByteArray("Europe/Berlin") << QDateTime(QDate(2050, 7, 1), QTime(9, 0))
                               << utc(2050, 7, 1, 7);
    QTest::newRow("a POSIX rule as TZ") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                        << QDateTime(QDate(2024, 7, 1), QTime(9, 0)) << utc(2024, 7, 1, 13);
}

// A floating time or a date on the machine's clock is read as a zone's wall clock is.
void tst_zone_resolution::machine_clock_reads_like_a_zone()
{
    QFETCH(QByteArray, machine_zone);
    QFETCH(QDateTime, wall);
    QFETCH(QByteArray, instant);
    pin_machine_zone(machine_zone);
    ics_zone_resolver zones;
    // Both readings are taken while the row's zone is pinned.
    const qint64 read = zones.machine_epoch_of(wall.date(), wall.time());
    const qint64 static_read = ics_zone_resolver::machine_epoch(wall.date(), wall.time());
    // Tokyo is restored before comparing. A failing QCOMPARE returns from the function and would
    // otherwise leave the row's zone set for later tests.
    pin_machine_zone("Asia/Tokyo");
    QCOMPARE(QByteArray::number(read), instant);
    QCOMPARE(static_read, read);
}

void tst_zone_resolution::one_file_zone_never_reaches_another_file()
{
    // A fixed +0200 zone named Office, with no rules.
    const QByteArray plus_two =
        "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Both the FROM and the TO offsets become -0300.
    const QByteArray minus_three = QByteArray(plus_two).replace("+0200", "-0300");
    const QByteArray office_event = one_event("DTSTART;TZID=Office:20240716T090000");
    // c.ics names Office but never defines it. Each file's own definition, or the lack of one,
    // must decide its event.
    QTemporaryDir source;
    QTemporaryDir result;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/a.ics",
                                     "BEGIN:VCALENDAR\r\n" + plus_two + office_event + "END:VCALENDAR\r\n"));
    QVERIFY(
        test_support::write_file(source.path() + "/Calendar/b.ics",
                                 "BEGIN:VCALENDAR\r\n" + minus_three + office_event + "END:VCALENDAR\r\n"));
    QVERIFY(test_support::write_file(source.path() + "/Calendar/c.ics",
                                     "BEGIN:VCALENDAR\r\n" + office_event + "END:VCALENDAR\r\n"));
    const QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::run(source.path(), result.path()), "calendar_events");
    // Rows are expected in file order a, b, c. Office read at 09:00 gives 07:00 on +0200, 12:00 on
    // -0300, and Tokyo's clock where undefined.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value("event_start_date").toByteArray(), utc(2024, 7, 16, 7));
    QCOMPARE(rows.at(1).value("event_start_date").toByteArray(), utc(2024, 7, 16, 12));
    QCOMPARE(rows.at(2).value("event_start_date").toByteArray(), machine(2024, 7, 16, 9));
}

void tst_zone_resolution::events_waiting_for_a_zone_are_bounded()
{
    // A zone no VTIMEZONE ever defines: the events after it wait, but not all of a large file at once.
    const int count = int(ics_calendar_file::max_waiting_events) + 500;
    QByteArray text = one_event("DTSTART;TZID=Nowhere/Unknown:20240716T090000");
    for (int i = 1; i < count; ++i)
        text +=
            "BEGIN:VEVENT\r\nDTSTART:20240716T090000Z\r\nUID:" + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    QByteArray bytes = "BEGIN:VCALENDAR\r\n" + text + "END:VCALENDAR\r\n";
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    qint64 first_event_at = -1; // how far the file had been read when the first event came
    // The same bytes are read straight from a QBuffer here, so the device position at the first
    // callback shows how much of the file had been consumed.
    ics_calendar_file file;
    file.read(
        &device,
        [&](const ics_event&, const ics_calendar&, ics_zone_resolver&)
        {
            // Only the first callback is recorded.
            if (first_event_at < 0)
                first_event_at = device.pos();
            return true;
        },
        [](const ics_note&) {}, 4096);
    QVERIFY(first_event_at > 0);
    // A position short of the total size means the first event came out before the reader reached
    // END:VCALENDAR.
    QVERIFY2(first_event_at < bytes.size(), "every event waited for the end of the file");
    // A second full read checks that nothing was lost. All events come out in order, the first
    // falls back to Tokyo, and a single note names the unknown zone.
    const file_reading reading = read_calendar(text);
    QCOMPARE(reading.rows.size(), count);
    QCOMPARE(reading.rows.first().event_start_date, machine(2024, 7, 16, 9));
    for (int i = 1; i < count; ++i)
        QCOMPARE(reading.rows.at(i).event_uid, QByteArray::number(i));
    QCOMPARE(reading.notes, QStringList{"unknown time zone \"Nowhere/Unknown\": machine time zone used"});
}

void tst_zone_resolution::parameters_as_written_data()
{
    // The columns are a content line, its property name, one parameter, that parameter's expected
    // value and the expected property value.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("value");
    // Quotes are removed from the parameter value but its colon, comma and semicolon are kept. The
    // property value begins at the first colon outside quotes.
    QTest::newRow("quoted colon, comma and semicolon")
        << QByteArray("ATTENDEE;CN=\"Ortiz, Mateo; Jr: CEO\";PARTSTAT=ACCEPTED:mailto:m@example.com")
        << QByteArray("ATTENDEE") << QByteArray("CN") << QByteArray("Ortiz, Mateo; Jr: CEO")
        << QByteArray("mailto:m@example.com");
    // is() and parameter() match names regardless of how they are cased in the line.
    QTest::newRow("names in any case")
        << QByteArray("dtStart;tzid=Europe/Berlin:20240101T100000") << QByteArray("DTSTART")
        << QByteArray("TZID") << QByteArray("Europe/Berlin") << QByteArray("20240101T100000");
    // RFC 6868 caret escapes: ^' becomes a double quote, ^^ a caret and ^n a newline.
    QTest::newRow("caret escapes") << QByteArray("ATTENDEE;CN=\"^'Ann^' ^^ B^nC\":mailto:a@x")
                                   << QByteArray("ATTENDEE") << QByteArray("CN")
                                   << QByteArray("\"Ann\" ^ B\nC") << QByteArray("mailto:a@x");
    // A bare comma does not split a TZID into a list, which the unquoted Windows-style names above
    // rely on.
    QTest::newRow("unquoted commas stay in a single value")
        << QByteArray("DTSTART;TZID=Amsterdam, Berlin:20240101T100000") << QByteArray("DTSTART")
        << QByteArray("TZID") << QByteArray("Amsterdam, Berlin") << QByteArray("20240101T100000");
    // From a list of quoted values, parameter() returns the first one unquoted.
    QTest::newRow("a list of quoted values gives the first")
        << QByteArray("ATTENDEE;DELEGATED-FROM=\"mailto:a@x\",\"mailto:b@x\":mailto:c@x")
        << QByteArray("ATTENDEE") << QByteArray("DELEGATED-FROM") << QByteArray("mailto:a@x")
        << QByteArray("mailto:c@x");
    // With no closing quote, the parameter keeps the opening quote and ends at the next colon; the
    // rest becomes the value.
    QTest::newRow("a quote that never closes ends at the next colon")
        << QByteArray("SUMMARY;LANGUAGE=\"de:Hallo") << QByteArray("SUMMARY") << QByteArray("LANGUAGE")
        << QByteArray("\"de") << QByteArray("Hallo");
    // Values that are common spellings must still come back exactly as written: plain, quoted, in
    // another case and with an escape.
    QTest::newRow("a common value") << QByteArray("ATTENDEE;PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:a@x")
                                    << QByteArray("ATTENDEE") << QByteArray("ROLE") << QByteArray("CHAIR")
                                    << QByteArray("mailto:a@x");
    QTest::newRow("a common value quoted")
        << QByteArray("ATTENDEE;PARTSTAT=\"ACCEPTED\":mailto:a@x") << QByteArray("ATTENDEE")
        << QByteArray("PARTSTAT") << QByteArray("ACCEPTED") << QByteArray("mailto:a@x");
    QTest::newRow("a common value in another case stays as written")
        << QByteArray("ATTENDEE;PARTSTAT=Accepted:mailto:a@x") << QByteArray("ATTENDEE")
        << QByteArray("PARTSTAT") << QByteArray("Accepted") << QByteArray("mailto:a@x");
    // The line also carries CUTYPE=ROOMS, which begins with a standard CUTYPE value; only
    // X-NUM-GUESTS is checked.
    QTest::newRow("a common value's prefix is not it")
        << QByteArray("ATTENDEE;X-NUM-GUESTS=10;CUTYPE=ROOMS:mailto:a@x") << QByteArray("ATTENDEE")
        << QByteArray("X-NUM-GUESTS") << QByteArray("10") << QByteArray("mailto:a@x");
    QTest::newRow("a common value with a caret escape")
        << QByteArray("ATTENDEE;ROLE=CHAIR^n:mailto:a@x") << QByteArray("ATTENDEE") << QByteArray("ROLE")
        << QByteArray("CHAIR\n") << QByteArray("mailto:a@x");
    // After the first unquoted colon, the value keeps every later colon.
    QTest::newRow("value keeps its own colons")
        << QByteArray("DESCRIPTION;ALTREP=\"cid:x\":see: http://x") << QByteArray("DESCRIPTION")
        << QByteArray("ALTREP") << QByteArray("cid:x") << QByteArray("see: http://x");
}

void tst_zone_resolution::parameters_as_written()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, parameter);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, value);
    ics_content_line content;
    // The line must parse before its parts are compared.
    QVERIFY(content.parse(line));
    QVERIFY(content.is(name));
    QCOMPARE(content.parameter(parameter), expected);
    QCOMPARE(content.value().toByteArray(), value);
}

void tst_zone_resolution::zone_table_lists_every_change_data()
{
    // changes counts the listed entries after the first, which is the reading at from; -1 leaves
    // the count unchecked.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("changes"); // after the reading at `from`
    const auto utc = [](int year, int month)
    { return QDateTime(QDate(year, month, 1), QTime(0, 0), Qt::UTC); };
    // Two changes a year for sixteen years gives 32.
    QTest::newRow("Berlin, 2030 to 2046, past the last listed change")
        << "Europe/Berlin" << utc(2030, 1) << utc(2046, 1) << 32;
    // Nine years at two changes each gives 18, though each southern summer crosses New Year.
    QTest::newRow("Sydney, 2036 to 2045, southern summer across the year")
        << "Australia/Sydney" << utc(2036, 1) << utc(2045, 1) << 18;
    // Three years at two changes each gives 6, across the table's end.
    QTest::newRow("Berlin, 2099 to 2102, across the table's end")
        << "Europe/Berlin" << utc(2099, 1) << utc(2102, 1) << 6;
    // Only the offsets are checked for these early years, against Qt.
    QTest::newRow("Amsterdam, 1890 to 1950, before the table and local mean time")
        << "Europe/Amsterdam" << utc(1890, 1) << utc(1950, 1) << -1;
    QTest::newRow("UTC") << "UTC" << utc(1800, 1) << utc(2300, 1) << 0;
    // No change is expected anywhere in these twenty years.
    QTest::newRow("Sao Paulo, 2020 to 2040, no summer time any more")
        << "America/Sao_Paulo" << utc(2020, 1) << utc(2040, 1) << 0;
}

// The offsets listed over a span are Qt's own, checked at and just before each change and at every
// month between; the rule at the end of a zone file repeats every 400 years.
void tst_zone_resolution::zone_table_lists_every_change()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, changes);
    const QTimeZone tz(zone.toUtf8());
    // The table is built from Qt's zone, so Qt is the reference for every check below.
    ics_zone_table table(tz);
    const std::vector<ics_zone_table::change> listed =
        table.changes_between(from.toSecsSinceEpoch(), to.toSecsSinceEpoch());
    if (changes >= 0)
        QCOMPARE(int(listed.size()) - 1, changes);
    // The first entry is the reading in force at from, not a change.
    QCOMPARE(listed.front().utc, from.toSecsSinceEpoch());
    const auto offset_at = [&tz](qint64 utc)
    { return tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC)); };
    for (size_t i = 0; i < listed.size(); ++i)
    {
        // Every listed offset must equal Qt's offset at that instant.
        QCOMPARE(listed[i].reading.offset, offset_at(listed[i].utc));
        // One second before each later entry, Qt must still give the previous entry's offset. An
        // entry that only flips the daylight flag is allowed. A change listed early or late fails
        // this check.
        if (i > 0)
            QVERIFY2(offset_at(listed[i].utc - 1) == listed[i - 1].reading.offset ||
                         listed[i].reading.daylight != listed[i - 1].reading.daylight,
                     qPrintable(QDateTime::fromSecsSinceEpoch(listed[i].utc, Qt::UTC).toString(Qt::ISODate)));
    }
    // One sample each month on day 10 at 07:00 UTC, away from month and day boundaries.
    // upper_bound finds the first entry after the sample, so the one before it is in force. The
    // front entry sits at from, so that step back always stays in range.
    for (QDateTime month = from; month < to; month = month.addMonths(1))
    {
        const qint64 s = month.toSecsSinceEpoch() + 86400 * 9 + 3600 * 7;
        auto in_force = std::upper_bound(listed.begin(), listed.end(), s,
                                         [](qint64 t, const ics_zone_table::change& c) { return t < c.utc; });
        QCOMPARE((in_force - 1)->reading.offset, offset_at(s));
        // From rule_from on, the offset one rule_period later must match.
        if (s >= table.rule_from())
            QCOMPARE(offset_at(s + ics_zone_table::rule_period), offset_at(s));
    }
}

void tst_zone_resolution::agrees_with_python_icalendar_data()
{
    // A source of fixtures, the corpus (empty string), the sample Takeout, or "generated" selects
    // what is read. Each row runs with its own machine zone, including Kolkata's half-hour offset
    // and Lord Howe's half-hour daylight shift.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("machine_zone");
    const QString fixtures = test_support::test_data("zones");
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"})
    {
        QTest::newRow(qPrintable(QString("fixtures, machine in %1").arg(zone)))
            << fixtures << QByteArray(zone);
        QTest::newRow(qPrintable(QString("corpus, machine in %1").arg(zone)))
            << QString() << QByteArray(zone);
    }
    QTest::newRow("sample Takeout") << test_support::test_data("sample_takeout")
                                    << QByteArray("Europe/Berlin");
    for (const char* zone : {"UTC", "Australia/Lord_Howe"})
        QTest::newRow(qPrintable(QString("generated Takeout, machine in %1").arg(zone)))
            << QString("generated") << QByteArray(zone);
}

void tst_zone_resolution::agrees_with_python_icalendar()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, machine_zone);
    QTemporaryDir work;
    // The generator writes a Takeout into the temporary directory with these arguments and gets
    // two minutes to finish.
    if (source == "generated")
    {
        source = work.path() + "/generated";
        QProcess generator;
        generator.start(QString(GCAL_BINARY_DIR) + "/bench/generate_takeout", {source, "3000", "4", "7"});
        QVERIFY(generator.waitForFinished(120000));
        QCOMPARE(generator.exitCode(), 0);
    }
    else if (source.isEmpty())
    {
        // Without the corpus directory the row is skipped, not failed.
        if (!QFileInfo(QStringLiteral(GCAL_CORPUS_DIR)).isDir())
            QSKIP("the shared .ics corpus is not beside this checkout");
        // The corpus laid out as a Takeout folder: Calendar/ holding its project folders.
        source = work.path() + "/corpus";
        const QDir corpus(GCAL_CORPUS_DIR);
        QDirIterator it(corpus.path(), {"*.ics"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString path = it.next();
            // Relative paths are kept under Calendar/, so files that share a name in different
            // folders do not collide.
            QVERIFY(test_support::write_file(source + "/Calendar/" + corpus.relativeFilePath(path),
                                             test_support::read_file(path)));
        }
    }
    // The host program runs in a child process with TZ set to the row's zone, and the offscreen
    // platform lets it start without a display. It writes its result into work/case, and exit code
    // 0 is required.
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", QString::fromLatin1(machine_zone));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(environment);
    host.start(test_support::host_program(), {"-q", source, work.path() + "/case"});
    QVERIFY(host.waitForFinished(300000));
    QCOMPARE(host.exitCode(), 0);

    // The Python check reads the same source and the database the host wrote. Its stdout and
    // stderr are joined, so any failure message is shown.
    QProcess check;
    check.start("/usr/bin/python3", {QString(GCAL_SOURCE_DIR) + "/tests/zone_crosscheck.py", source,
                                     extraction_fixture::database_of(work.path() + "/case")});
    QVERIFY(check.waitForFinished(300000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitCode() == 0, qPrintable(report));
    // A report must contain the agreement line, and its total must be above zero, so a run that
    // compared nothing fails.
    const QRegularExpressionMatch agreeing =
        QRegularExpression("instants agreeing: (\\d+)/(\\d+)").match(report);
    QVERIFY2(agreeing.hasMatch(), qPrintable(report));
    QVERIFY2(agreeing.captured(2).toInt() > 0, qPrintable(report));
}

QTEST_MAIN(tst_zone_resolution)
#include "tst_zone_resolution.moc"
