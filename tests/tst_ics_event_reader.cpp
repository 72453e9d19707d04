// The calendar event reader: golden Takeout fixtures, time conversion, line rules, alarms,
// repeat rules, folding, cancellation and progress.

#include "extractors/takeout_rule_words.h"
#include "ics/ics_unfolding_reader.h"
#include "ics/ics_value_arena.h"
#include "tests/extraction_fixture.h"
#include "tests/takeout_reading.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace
{
// Tests the calendar reader at several depths: whole extractions through extraction_fixture::run
// compared with golden JSON and the calendar_events table, single events built from a few lines
// and read with test_support::read_takeout_rows, the time conversion
// plugin_static_function::convert_T_Z_time_to_epoch, the line reader ics_unfolding_reader, the
// value store ics_value_arena, and ics_calendar_file read directly. Results that depend on the
// machine's zone pin it through the TZ variable first, and cleanup puts it back to UTC after each
// test function. Many tests read the same input in several chunk sizes and require the same rows,
// so reading in pieces must change nothing.
void pin_machine_zone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    // tzset makes the C runtime read TZ again; without it the new value would not reach local time
    // conversions in this process.
    tzset();
}

QString local_epoch(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // The result depends on the zone last pinned: called after pin_machine_zone("Europe/Paris"),
    // 2020-01-01 10:15 gives one hour less than the same call on a UTC machine.
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

QString utc_epoch(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // Unlike local_epoch, this result does not depend on the pinned zone; for example
    // utc_epoch(2024, 3, 1, 12) is 2024-03-01 12:00 UTC.
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

// Reads the lines of one event (the calendar's lines first where they hold a BEGIN:VEVENT) as a file and
// returns the row of its first event.
calendar_event_row scan_event(QStringList lines)
{
    // A bare event is wrapped only where its lines lack a begin or an end; lines that already hold
    // BEGIN:VEVENT, such as a calendar header put first, keep their order.
    if (!lines.contains("BEGIN:VEVENT"))
        lines.prepend("BEGIN:VEVENT");
    if (!lines.contains("END:VEVENT"))
        lines.append("END:VEVENT");
    const test_support::takeout_reading reading =
        test_support::read_takeout_rows(lines.join("\r\n").toUtf8() + "\r\n");
    // With no row read, a default row is returned, so column_of then gives empty text for every
    // column.
    return reading.rows.isEmpty() ? calendar_event_row() : reading.rows.first().event;
}

QString column_of(const calendar_event_row& row, const QString& column)
{
    const QHash<QString, QByteArray> values = {
        {"title", row.title},
        {"location", row.location},
        {"status", row.status},
        {"event_notes", row.event_notes},
        {"event_uid", row.event_uid},
        {"timezone", row.timezone},
        {"event_start_date", row.event_start_date},
        {"event_end_date", row.event_end_date},
        {"alert", row.alert},
        {"alert_on_date", row.alert_on_date},
        {"alarm_action", row.alarm_action},
        {"sound", row.sound},
        {"repeat_detail", row.repeat_detail},
        {"end_repeat_on_date", row.end_repeat_on_date},
        {"attachment_detail", row.attachment_detail},
        {"conference_added", row.conference_added},
        {"previous_pro_id", row.previous_pro_id},
        {"url", row.url},
        {"alarm_uid", row.alarm_uid},
        {"calendar_name", row.calendar_name},
        {"event_update_date", row.event_update_date},
    };
    // An unknown column name gives a sentinel instead of empty text, so a misspelled column fails
    // the comparison rather than matching an expected empty value.
    return QString::fromUtf8(values.value(column, "<no such column>"));
}

QStringList read_all_lines(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ics_unfolding_reader reader(&buffer);
    QStringList lines;
    QByteArrayView line;
    // Each line is turned into a QString as soon as it is read, before the reader is asked for the
    // next one.
    while (reader.next_line(&line))
        lines << QString::fromUtf8(line);
    return lines;
}

QByteArray many_events(int count)
{
    QByteArray bytes = "BEGIN:VCALENDAR\r\nPRODID:-//Test//EN\r\n";
    // The events are numbered in order: UIDs event-0, event-1 and so on, each with a UTC start, so
    // rows can be matched to their position in the file.
    for (int i = 0; i < count; ++i)
        bytes += "BEGIN:VEVENT\r\nDTSTART:20240101T100000Z\r\nUID:event-" + QByteArray::number(i) +
                 "\r\nSUMMARY:Event number " + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    return bytes + "END:VCALENDAR\r\n";
}
} // namespace

class tst_ics_event_reader : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup();

    void utf16_files_are_read_data();
    void utf16_files_are_read();

    void golden_takeout_data();
    void golden_takeout();
    void stamps_of_successive_events();

    void takeout_time_data();
    void takeout_time();

    void line_rules_data();
    void line_rules();

    void alarm_offset_data();
    void alarm_offset();

    void unfolding_data();
    void unfolding();
    void folds_across_chunk_boundaries_data();
    void folds_across_chunk_boundaries();
    void long_lines_are_cut_data();
    void long_lines_are_cut();

    void streaming_gives_the_rows_of_reading_whole_data();
    void streaming_gives_the_rows_of_reading_whole();
    void working_values_reset_between_files();
    void unterminated_blocks_do_not_swallow_events();

    void shared_values_keep_their_bytes_data();
    void shared_values_keep_their_bytes();
    void a_block_is_filled_again_once_nothing_holds_it();
    void events_kept_past_reading_keep_their_values();
    void an_event_holds_nothing_of_the_one_before_data();
    void an_event_holds_nothing_of_the_one_before();

    void progress_is_throttled_and_cancel_keeps_first_rows();
};

void tst_ics_event_reader::cleanup()
{
    // Resets the zone after every test function and data row, so a zone pinned by one case never
    // reaches the next.
    pin_machine_zone("UTC");
}

void tst_ics_event_reader::golden_takeout_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected_file");
    QTest::newRow("UTC") << QByteArray("UTC") << "reader/takeout.UTC.expected.json";
    QTest::newRow("America/New_York")
        << QByteArray("America/New_York") << "reader/takeout.America_New_York.expected.json";
}

void tst_ics_event_reader::golden_takeout()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected_file);
    pin_machine_zone(zone);

    QTemporaryDir result;
    // The fixture folder is read as the source tree, so every .ics file under its Calendar folder
    // and subfolders is extracted.
    const QString db = extraction_fixture::run(test_support::test_data("reader/takeout"), result.path());
    const QList<QVariantMap> rows = test_support::table_rows(db, "calendar_events");
    const QJsonArray expected =
        QJsonDocument::fromJson(test_support::read_file(test_support::test_data(expected_file))).array();
    // Rows are compared by position, so the table must keep the files' and events' order that the
    // golden file was written in.
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
    {
        const QJsonObject want = expected.at(i).toObject();
        // Only the keys present in the golden object are compared; a column absent from the JSON
        // is not checked.
        for (auto it = want.begin(); it != want.end(); ++it)
        {
            const QString got = rows.at(i).value(it.key()).toString();
            if (got != it.value().toString())
                QFAIL(qPrintable(
                    QString("row %1 (%2), column %3: got [%4], want [%5]")
                        .arg(i + 1)
                        .arg(want.value("event_uid").toString(), it.key(), got, it.value().toString())));
        }
        // The columns the reader does not fill stay NULL.
        for (const char* untouched : {"domain_user", "account_name", "LINKFILENAME", "notes"})
            QVERIFY(rows.at(i).value(untouched).isNull());
    }
}

// Every event of a Google export carries the export's time as its DTSTAMP: each still gets its own.
void tst_ics_event_reader::stamps_of_successive_events()
{
    // Indexes 0, 1, 3 and 5 repeat one stamp, 2 differs, 4 ("2024Z") is not a time, and 6 has no
    // final Z and so is floating.
    const QList<QByteArray> stamps{
        "20240301T120000Z", "20240301T120000Z", "20240302T080000Z", "20240301T120000Z", "2024Z",
        "20240301T120000Z", "20240301T120000"};
    QByteArray file = "BEGIN:VCALENDAR\r\n";
    for (qsizetype i = 0; i < stamps.size(); ++i)
        file += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nDTSTAMP:" + stamps.at(i) +
                "\r\nEND:VEVENT\r\n";
    file += "END:VCALENDAR\r\n";
    const test_support::takeout_reading reading = test_support::read_takeout_rows(file);
    // The expected values are 2024-03-01 12:00 UTC, 2024-03-02 08:00 UTC, and 12:00 on the same
    // day in the machine's zone.
    const QByteArray first = utc_epoch(2024, 3, 1, 12).toUtf8();
    const QByteArray second = utc_epoch(2024, 3, 2, 8).toUtf8();
    const QByteArray floating = local_epoch(2024, 3, 1, 12).toUtf8();
    QCOMPARE(reading.rows.size(), stamps.size());
    QList<QByteArray> stored;
    for (const takeout_rows& rows : reading.rows)
        stored << rows.event.event_update_date;
    // A repeated stamp must not be dropped or turned into another event's value, and the
    // unreadable one gives an empty value, not a neighbour's.
    QCOMPARE(stored, (QList<QByteArray>{first, first, second, first, QByteArray(), first, floating}));
    // Across all seven events exactly one note mentions DTSTAMP.
    QCOMPARE(reading.notes.filter("DTSTAMP").size(), 1);
}

void tst_ics_event_reader::takeout_time_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("zone_id");
    QTest::addColumn<QString>("expected");

    // The data function runs before the test function pins its zone, so the Paris expectations are
    // computed here under Paris and the zone is set back to UTC at once.
    pin_machine_zone("Europe/Paris");
    const QString paris_1015 = local_epoch(2020, 1, 1, 10, 15);
    const QString paris_midnight = local_epoch(2020, 1, 1);
    pin_machine_zone("UTC");

    // 1577873700 is 2020-01-01 00:00 UTC (1577836800) plus 10 h 15 min (36900 s); a final Z keeps
    // this value on any machine zone.
    QTest::newRow("Z stays UTC on a UTC machine") << QByteArray("UTC") << "20200101T101500Z"
                                                  << ""
                                                  << "1577873700";
    QTest::newRow("Z stays UTC at UTC+1") << QByteArray("Europe/Paris") << "20200101T101500Z"
                                          << ""
                                          << "1577873700";
    QTest::newRow("floating is machine local") << QByteArray("Europe/Paris") << "20200101T101500"
                                               << "" << paris_1015;
    QTest::newRow("date only is local midnight") << QByteArray("Europe/Paris") << "20200101"
                                                 << "" << paris_midnight;
    // A T with nothing after it gives midnight: 1577836800, which is 2020-01-01 00:00 on this UTC
    // machine.
    QTest::newRow("empty time part") << QByteArray("UTC") << "20200101T"
                                     << ""
                                     << "1577836800";
    // Dashed dates with blank or T and colon or hyphen separators give the same second as the
    // compact form.
    QTest::newRow("dashed with blank") << QByteArray("UTC") << "2020-01-01 10:15:00"
                                       << ""
                                       << "1577873700";
    QTest::newRow("dashed with T and hyphens") << QByteArray("UTC") << "2020-01-01T10-15-00"
                                               << ""
                                               << "1577873700";
    QTest::newRow("milliseconds are cut") << QByteArray("UTC") << "2020-01-01T10:15:00.250"
                                          << ""
                                          << "1577873700";
    // Leading blanks and a trailing carriage return are ignored before the value is read.
    QTest::newRow("blanks and carriage return") << QByteArray("UTC") << "  20200101T101500Z\r"
                                                << ""
                                                << "1577873700";
    QTest::newRow("blank is missing") << QByteArray("UTC") << "   "
                                      << ""
                                      << "";
    // Berlin is UTC+1 in January, so 10:00 there is 09:00 UTC: 1577836800 + 32400 = 1577869200.
    QTest::newRow("TZID applied") << QByteArray("UTC") << "20200101T100000"
                                  << "Europe/Berlin"
                                  << "1577869200";
    QTest::newRow("quoted TZID") << QByteArray("UTC") << "20200101T100000"
                                 << "\"Europe/Berlin\""
                                 << "1577869200";
    // A Windows zone name is accepted too: 10:00 Pacific in July is daylight time, UTC-7, so 17:00
    // UTC.
    QTest::newRow("Windows zone id") << QByteArray("UTC") << "20200701T100000"
                                     << "Pacific Standard Time" << utc_epoch(2020, 7, 1, 17);
    // An unknown zone name does not lose the time: it is read as floating, the Paris wall clock
    // here.
    QTest::newRow("unknown zone falls back to local") << QByteArray("Europe/Paris") << "20200101T101500"
                                                      << "Mars/Olympus" << paris_1015;
    // The reader's one rule: a TZID names the wall clock's zone even where a final Z stands beside it.
    QTest::newRow("TZID wins over a final Z") << QByteArray("UTC") << "20200101T101500Z"
                                              << "Europe/Berlin"
                                              << "1577870100";
    // A date without a time ignores TZID and gives midnight in the machine's zone, 1577836800 on a
    // UTC machine.
    QTest::newRow("date ignores TZID") << QByteArray("UTC") << "20200101"
                                       << "Europe/Berlin"
                                       << "1577836800";
    // The cases below give empty text, not an epoch: year 0, text that is not a date, a numeric
    // offset, an impossible month and a date with too few digits.
    QTest::newRow("year 0 is no time") << QByteArray("UTC") << "00000101T000000Z"
                                       << ""
                                       << "";
    QTest::newRow("garbage is no time") << QByteArray("UTC") << "not a date"
                                        << ""
                                        << "";
    QTest::newRow("offset form is no time") << QByteArray("UTC") << "2020-01-01T10:15:00+05:30"
                                            << ""
                                            << "";
    QTest::newRow("month 13 is no time") << QByteArray("UTC") << "20201301T101500Z"
                                         << ""
                                         << "";
    QTest::newRow("short date is no time") << QByteArray("UTC") << "2020011T101500Z"
                                           << ""
                                           << "";
}

void tst_ics_event_reader::takeout_time()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, value);
    QFETCH(QString, zone_id);
    QFETCH(QString, expected);
    pin_machine_zone(zone);
    // An empty zone_id selects the overload without a zone, so the one-argument and two-argument
    // forms are each tested.
    const QString got = zone_id.isEmpty() ? plugin_static_function::convert_T_Z_time_to_epoch(value)
                                          : plugin_static_function::convert_T_Z_time_to_epoch(value, zone_id);
    QCOMPARE(got, expected);
}

void tst_ics_event_reader::line_rules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");

    // Only the property name before the first colon is removed; the same word later in the value
    // stays.
    QTest::newRow("prefix removed once") << QStringList{"SUMMARY:Re: SUMMARY: Q3"} << "title"
                                         << "Re: SUMMARY: Q3";
    // SUMMARY keeps backslash escapes as written, unlike LOCATION below.
    QTest::newRow("title keeps escapes") << QStringList{"SUMMARY:a\\, b\\; c"} << "title"
                                         << "a\\, b\\; c";
    QTest::newRow("title keeps Unicode spaces")
        << QStringList{QString("SUMMARY:x\u00a0")} << "title" << QString("x\u00a0");
    QTest::newRow("carriage return trimmed") << QStringList{"SUMMARY:Talk\r"} << "title"
                                             << "Talk";
    // In LOCATION an escaped comma becomes a comma and an escaped \n a blank.
    QTest::newRow("location unescaped")
        << QStringList{"LOCATION:Room 1\\, Building 2\\nFloor 3"} << "location"
        << "Room 1, Building 2 Floor 3";
    // DESCRIPTION lines of the event and of its alarm are joined, each followed by ";;".
    QTest::newRow("two descriptions")
        << QStringList{"DESCRIPTION:one", "BEGIN:VALARM", "DESCRIPTION:two", "END:VALARM"} << "event_notes"
        << "one;;two;;";
    // SUMMARY and UID inside a VALARM do not replace the event's own values.
    QTest::newRow("alarm summary keeps the title")
        << QStringList{"SUMMARY:Dentist", "BEGIN:VALARM", "SUMMARY:Alarm notification", "END:VALARM"}
        << "title"
        << "Dentist";
    QTest::newRow("alarm uid keeps the event uid")
        << QStringList{"UID:event", "BEGIN:VALARM", "UID:alarm", "END:VALARM"} << "event_uid"
        << "event";
    // Lines inside VTIMEZONE are zone rules: their RRULE and DTSTART are not taken as the event's.
    QTest::newRow("time zone rules are not events")
        << QStringList{"BEGIN:VTIMEZONE", "DTSTART:19700329T020000", "RRULE:FREQ=YEARLY;BYMONTH=3",
                       "END:VTIMEZONE", "SUMMARY:x"}
        << "repeat_detail"
        << "";
    QTest::newRow("time zone start is not the event's")
        << QStringList{"BEGIN:VTIMEZONE", "DTSTART:19700329T020000", "END:VTIMEZONE"} << "event_start_date"
        << "";
    QTest::newRow("conference") << QStringList{"X-GOOGLE-CONFERENCE:https://meet.example/x"}
                                << "conference_added"
                                << "https://meet.example/x";
    QTest::newRow("hangout") << QStringList{"X-GOOGLE-HANGOUT:https://h.example/x"} << "conference_added"
                             << "https://h.example/x";
    // The timezone column holds the TZID text as written; a date-only start has none.
    QTest::newRow("zone text of start")
        << QStringList{"DTSTART;TZID=Europe/Berlin:20200101T100000"} << "timezone"
        << "Europe/Berlin";
    QTest::newRow("date-only carries no zone") << QStringList{"DTSTART;VALUE=DATE:20200101"} << "timezone"
                                               << "";
    QTest::newRow("start converted in its zone")
        << QStringList{"DTSTART;TZID=Europe/Berlin:20200101T100000"} << "event_start_date"
        << "1577869200";
    QTest::newRow("zone found among parameters")
        << QStringList{"DTSTART;VALUE=DATE-TIME;TZID=Europe/Berlin:20200101T100000"} << "event_start_date"
        << "1577869200";
    // Lines with more parameters than are kept split are searched in their text.
    QByteArray many_parameters;
    // Twenty extra parameters come before TZID, so the zone must be found in the line's text
    // rather than among the parameters kept split.
    for (int i = 0; i < 20; ++i)
        many_parameters += ";X-P" + QByteArray::number(i) + "=" + QByteArray::number(i);
    QTest::newRow("zone found past many parameters")
        << QStringList{QString("DTSTART" + many_parameters + ";TZID=Europe/Berlin:20200101T100000")}
        << "event_start_date"
        << "1577869200";
    // The TZID inside a quoted value must not count: a semicolon between quotes does not start a
    // parameter, so Berlin, not Tokyo, gives the time.
    QTest::newRow("quoted semicolon past many parameters")
        << QStringList{QString("DTSTART" + many_parameters +
                               ";X-Q=\"a;TZID=Asia/Tokyo\";TZID=Europe/Berlin:20200101T100000")}
        << "event_start_date"
        << "1577869200";
    QTest::newRow("quoted semicolon among few parameters")
        << QStringList{"DTSTART;X-Q=\"a;TZID=Asia/Tokyo\";TZID=Europe/Berlin:20200101T100000"}
        << "event_start_date"
        << "1577869200";
    // Times before 1970 are negative: 1960-01-01 lies 3653 days earlier, since 1960, 1964 and 1968
    // are leap years, so -3653 × 86400 = -315619200.
    QTest::newRow("start before 1970") << QStringList{"DTSTART:19600101T000000Z"} << "event_start_date"
                                       << "-315619200";
    QTest::newRow("end prefix removed once") << QStringList{"DTEND:20200101T101500Z"} << "event_end_date"
                                             << "1577873700";
    QTest::newRow("stamp") << QStringList{"DTSTAMP:20200101T101500Z"} << "event_update_date"
                           << "1577873700";
    // A TRIGGER with an absolute time fills alert_on_date (09:00 UTC = 1577869200) and leaves the
    // relative alert column empty.
    QTest::newRow("alarm time") << QStringList{"TRIGGER;VALUE=DATE-TIME:20200101T090000Z"} << "alert_on_date"
                                << "1577869200";
    QTest::newRow("alarm time leaves offset")
        << QStringList{"TRIGGER;VALUE=DATE-TIME:20200101T090000Z"} << "alert"
        << "";
    // A trigger related to the end says so in its text.
    QTest::newRow("alarm relative to the end") << QStringList{"TRIGGER;RELATED=END:-PT5M"} << "alert"
                                               << " 5 Min Before End";
    QTest::newRow("sound") << QStringList{"BEGIN:VALARM", "ATTACH;VALUE=URI:Basso", "END:VALARM"} << "sound"
                           << "Basso";
    QTest::newRow("built-in sound ignored")
        << QStringList{"BEGIN:VALARM", "ATTACH;VALUE=URI:ical://x", "END:VALARM"} << "sound"
        << "";
    // The second alarm has no ATTACH, so the first alarm's sound stays; a later alarm replaces
    // only the values it has.
    QTest::newRow("later alarm wins where it has values")
        << QStringList{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT10M", "ATTACH;VALUE=URI:Chord",
                       "END:VALARM",   "BEGIN:VALARM",   "ACTION:AUDIO",   "END:VALARM"}
        << "sound"
        << "Chord";
    // Each attachment adds "filename:uri;" to the column.
    QTest::newRow("attachments accumulate")
        << QStringList{"ATTACH;FILENAME=a.pdf:u1", "ATTACH;FILENAME=b.pdf:u2"} << "attachment_detail"
        << "a.pdf:u1;b.pdf:u2;";
    // RRULE parts are spelled out in order; WKST and BYDAY codes become full day names, while
    // UNTIL keeps its raw text.
    QTest::newRow("weekly rule")
        << QStringList{"RRULE:FREQ=WEEKLY;WKST=SU;UNTIL=20201231T235959Z;BYDAY=MO,WE"} << "repeat_detail"
        << "Frequency: WEEKLY;Week Start Day: SUNDAY;UNTIL: 20201231T235959Z;BYDAY: "
           "MONDAY,WEDNESDAY";
    // UNTIL is also converted in UTC: 2020-12-31 23:59:59 is one second before 2021-01-01 00:00
    // UTC (1609459200), so 1609459199.
    QTest::newRow("until in UTC") << QStringList{"RRULE:FREQ=WEEKLY;UNTIL=20201231T235959Z"}
                                  << "end_repeat_on_date"
                                  << "1609459199";
    QTest::newRow("count and interval")
        << QStringList{"RRULE:FREQ=DAILY;COUNT=5;INTERVAL=2"} << "repeat_detail"
        << "Frequency: DAILY;End Repeat Count: 5;Repeat After Every Interval: 2";
    // An ordinal before a day code is kept: 1TU becomes 1TUESDAY.
    QTest::newRow("set position") << QStringList{"RRULE:FREQ=MONTHLY;BYDAY=1TU;BYSETPOS=1"} << "repeat_detail"
                                  << "Frequency: MONTHLY;BYDAY: 1TUESDAY;Set Particular Position On The: 1";
    QTest::newRow("weekend days") << QStringList{"RRULE:FREQ=WEEKLY;BYDAY=SU,SA"} << "repeat_detail"
                                  << "Frequency: WEEKLY;BYDAY: SUNDAY,SATURDAY";
    QTest::newRow("one-part rule") << QStringList{"RRULE:FREQ=YEARLY"} << "repeat_detail"
                                   << "Frequency: YEARLY";
    // Two RRULE lines are joined with ";" in the order read.
    QTest::newRow("two rules joined")
        << QStringList{"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY;BYDAY=MO"} << "repeat_detail"
        << "Frequency: DAILY;Frequency: WEEKLY;BYDAY: MONDAY";
    // Parts keep their written order; FREQ is not moved to the front.
    QTest::newRow("FREQ not first") << QStringList{"RRULE:INTERVAL=2;FREQ=DAILY"} << "repeat_detail"
                                    << "Repeat After Every Interval: 2;Frequency: DAILY";
    // X-WR-CALNAME before the event fills calendar_name from the calendar's header.
    QTest::newRow("header name") << QStringList{"BEGIN:VCALENDAR", "X-WR-CALNAME:Work", "BEGIN:VEVENT"}
                                 << "calendar_name"
                                 << "Work";
    // A DESCRIPTION inside VTODO is not counted; only the event's own one reaches the notes.
    QTest::newRow("other components are not events")
        << QStringList{"BEGIN:VTODO", "DESCRIPTION:task", "END:VTODO", "DESCRIPTION:event"} << "event_notes"
        << "event;;";
    // An END for a component that was never begun is ignored, so the event's second description
    // still counts.
    QTest::newRow("an END never begun closes nothing")
        << QStringList{"DESCRIPTION:one", "END:VALARM", "END:X-THING", "DESCRIPTION:two"} << "event_notes"
        << "one;;two;;";
    // END:VALARM also closes the X-THING opened inside the alarm, so the description read inside
    // X-THING is dropped and the last one belongs to the event again.
    QTest::newRow("an END closes what is open inside it")
        << QStringList{"BEGIN:VALARM",       "DESCRIPTION:alarm", "BEGIN:X-THING",
                       "DESCRIPTION:inside", "END:VALARM",        "DESCRIPTION:event"}
        << "event_notes"
        << "alarm;;event;;";
    // BEGIN and END match component names whatever their case.
    QTest::newRow("component names in any case")
        << QStringList{"begin:valarm",      "DESCRIPTION:alarm", "End:VAlarm",       "BEGIN:x-thing",
                       "DESCRIPTION:thing", "end:X-THING",       "DESCRIPTION:event"}
        << "event_notes"
        << "alarm;;event;;";
}

void tst_ics_event_reader::line_rules()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    // Each row builds a one-event file from its lines and compares one column as text.
    QCOMPARE(column_of(scan_event(lines), column), expected);
}

void tst_ics_event_reader::alarm_offset_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Relative offsets start with a blank and give minutes as Min and hours as Hr.
    QTest::newRow("minutes before") << "TRIGGER:-PT15M"
                                    << " 15 Min Before";
    QTest::newRow("ten minutes") << "TRIGGER:-PT10M"
                                 << " 10 Min Before";
    QTest::newRow("hour") << "TRIGGER:-PT1H"
                          << " 1 Hr Before";
    QTest::newRow("after") << "TRIGGER:PT30M"
                           << " 30 Min After";
    // Day and week offsets have no leading blank.
    QTest::newRow("days") << "TRIGGER:-P2D"
                          << "2 Days Before";
    // Days and hours together hold two blanks before the hours.
    QTest::newRow("day and hours") << "TRIGGER:-P1DT2H"
                                   << "1 Days  2 Hr Before";
    // A zero offset gives the start text with its direction attached without a blank, for PT0S and
    // -PT0S alike.
    QTest::newRow("at start after") << "TRIGGER:PT0S"
                                    << "At Start of Travel TimeAfter";
    QTest::newRow("at start before") << "TRIGGER:-PT0S"
                                     << "At Start of Travel TimeBefore";
    QTest::newRow("weeks") << "TRIGGER:-P1W"
                           << "1 Weeks Before";
}

void tst_ics_event_reader::alarm_offset()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(column_of(scan_event({line}), "alert"), expected);
}

void tst_ics_event_reader::unfolding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // A fold's CR LF and one blank are removed, joining x and y; the carriage return before a real
    // line break stays in the line.
    QTest::newRow("CRLF and blank") << QByteArray("A:x\r\n y\r\nB:z") << QStringList{"A:xy\r", "B:z"};
    // LF alone ends lines and a tab also starts a fold; the last LF is followed by one more, empty
    // line.
    QTest::newRow("LF and tab") << QByteArray("A:x\n\ty\nB:z\n") << QStringList{"A:xy", "B:z", ""};
    // Only the first blank of a fold is removed; the second stays in the value.
    QTest::newRow("only one blank removed") << QByteArray("A:x\r\n  y\r\n") << QStringList{"A:x y\r", ""};
    // The two bytes of é are split by a fold and must be joined again into valid UTF-8.
    QTest::newRow("character split by a fold")
        << QByteArray("S:Caf\xc3\r\n \xa9\r\n") << QStringList{QString::fromUtf8("S:Caf\xc3\xa9\r"), ""};
    QTest::newRow("carriage return kept at line end") << QByteArray("A:x\r\nB") << QStringList{"A:x\r", "B"};
    // Text with no line break at all gives no lines.
    QTest::newRow("no line feed: no lines") << QByteArray("BEGIN:VEVENT END:VEVENT") << QStringList{};
    // A file whose only line break is a fold gives no lines either.
    QTest::newRow("folds only: no lines") << QByteArray("A:x\r\n y") << QStringList{};
    QTest::newRow("empty lines kept") << QByteArray("\n\nA\n") << QStringList{"", "", "A", ""};
}

void tst_ics_event_reader::unfolding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(read_all_lines(bytes), lines);
}

void tst_ics_event_reader::folds_across_chunk_boundaries_data()
{
    QTest::addColumn<int>("shift");
    // Seven shifts from -3 to 3 move the fold and the split character across the chunk edge one
    // byte at a time.
    for (int shift = -3; shift <= 3; ++shift)
        QTest::newRow(qPrintable(QString::number(shift))) << shift;
}

void tst_ics_event_reader::folds_across_chunk_boundaries()
{
    // Put the fold's CR, LF and blank, and a split character, on either side of a chunk edge.
    QFETCH(int, shift);
    const qsizetype edge = ics_unfolding_reader::chunk_size;
    // head is edge - 1 + shift bytes long; with shift 0 the byte \xc3 is the last byte of the
    // first chunk and the fold's CR starts the second.
    const QByteArray head = "X:" + QByteArray(edge - 3 + shift, 'a');
    const QByteArray bytes = head + "\xc3\r\n \xa9tail\r\nNEXT:1\r\n";
    const QStringList lines = read_all_lines(bytes);
    // Three lines: the joined line, NEXT:1, and the empty line after the final LF.
    QCOMPARE(lines.size(), 3);
    // The joined line keeps head, the repaired é, tail and its CR, with nothing of the fold left.
    QCOMPARE(lines.at(0), QString::fromUtf8(head + "\xc3\xa9tail\r"));
    QCOMPARE(lines.at(1), QString("NEXT:1\r"));
}

void tst_ics_event_reader::long_lines_are_cut_data()
{
    // Limit 8 bytes, the carriage return counted; chunks of 3 bytes put every line across edges. A longer
    // line is given as its first 8 bytes, and named with where it starts and its whole length.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // Each cut line gives two numbers in order, its start offset and its whole length.
    QTest::addColumn<QList<qint64>>("cuts"); // offset, size, offset, size...
    // "A:12345\r" is exactly 8 bytes, so nothing is cut.
    QTest::newRow("at the limit") << QByteArray("A:12345\r\nB:1\r\n") << QStringList{"A:12345\r", "B:1\r", ""}
                                  << QList<qint64>();
    // "A:123456\r" is 9 bytes: it is given as its first 8, the CR dropped, and listed as offset 0,
    // size 9.
    QTest::newRow("one byte over") << QByteArray("A:123456\r\nB:1\r\n")
                                   << QStringList{"A:123456", "B:1\r", ""} << QList<qint64>{0, 9};
    // The size counts the unfolded line: "A:1234567\r" is 10 bytes, and its raw text starts at
    // offset 5, after "B:1\r\n".
    QTest::newRow("over by its folds") << QByteArray("B:1\r\nA:12\r\n 34\r\n 567\r\nC:2\n")
                                       << QStringList{"B:1\r", "A:123456", "C:2", ""} << QList<qint64>{5, 10};
    // Each long line is listed: the second starts at 16, after 12 bytes of the first and 4 of
    // "B:1\n".
    QTest::newRow("two long lines") << QByteArray("A:123456789\nB:1\nA:123456789\n")
                                    << QStringList{"A:123456", "B:1", "A:123456", ""}
                                    << QList<qint64>{0, 11, 16, 11};
    // A last line without a break after it is still given and cut when other lines came before it.
    QTest::newRow("last line, no break after it")
        << QByteArray("B:1\nA:123456789") << QStringList{"B:1", "A:123456"} << QList<qint64>{4, 11};
    // With no line break in the file, no line is given and nothing is listed as cut.
    QTest::newRow("no break at all") << QByteArray("A:123456789") << QStringList() << QList<qint64>();
}

void tst_ics_event_reader::long_lines_are_cut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(QList<qint64>, cuts);
    // Each row runs twice, in 3-byte chunks and in the reader's own chunk size; both must give the
    // same lines and cuts.
    for (const qint64 chunk : {qint64(3), ics_unfolding_reader::chunk_size})
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The third argument is the line limit of 8 bytes used by every row of this test.
        ics_unfolding_reader reader(&buffer, chunk, 8);
        QStringList read;
        QByteArrayView line;
        while (reader.next_line(&line))
            read << QString::fromUtf8(line);
        QCOMPARE(read, lines);
        QList<qint64> found;
        for (const ics_unfolding_reader::cut_line& cut : reader.cut_lines())
            found << cut.offset << cut.size;
        QCOMPARE(found, cuts);
    }
}

namespace
{
// Every column of every row read from `bytes` in chunks of `chunk`.
QList<QByteArrayList> rows_read_in_chunks(const QByteArray& bytes, qint64 chunk)
{
    QList<QByteArrayList> rows;
    // A fixed list of columns in a fixed order, so two readings can be compared row by row and
    // column by column.
    for (const calendar_event_row& r : test_support::read_takeout_rows(bytes, chunk).events())
        rows << QByteArrayList{r.previous_pro_id,
                               r.title,
                               r.location,
                               r.status,
                               r.conference_added,
                               r.timezone,
                               r.url,
                               r.attachment_detail,
                               r.event_end_date,
                               r.event_start_date,
                               r.event_creation_date,
                               r.event_update_date,
                               r.event_uid,
                               r.repeat_detail,
                               r.alert,
                               r.alarm_action,
                               r.event_last_modified,
                               r.end_repeat_on_date,
                               r.sound,
                               r.alert_on_date,
                               r.alarm_uid,
                               r.event_notes,
                               r.calendar_name};
    return rows;
}
} // namespace

void tst_ics_event_reader::streaming_gives_the_rows_of_reading_whole_data()
{
    QTest::addColumn<qint64>("chunk");
    // Sizes from 1 byte up to 4093 put edges at different places in the same bytes.
    for (qint64 chunk : {1, 2, 3, 5, 7, 64, 4093})
        QTest::newRow(qPrintable(QString::number(chunk))) << chunk;
}

void tst_ics_event_reader::streaming_gives_the_rows_of_reading_whole()
{
    // Small chunks put every fold, every CR LF and every multi-byte character across an edge.
    QFETCH(qint64, chunk);
    QByteArray bytes;
    for (const char* fixture :
         {"reader/takeout/Calendar/Work.ics", "reader/takeout/Calendar/sub/deeper/second.ics"})
        bytes += test_support::read_file(test_support::test_data(fixture));
    bytes += many_events(50);
    // A chunk one byte larger than the file reads everything at once; this reading is the
    // reference.
    const QList<QByteArrayList> whole = rows_read_in_chunks(bytes, bytes.size() + 1);
    // 56 rows: 50 from many_events and 6 from the two fixture files.
    QCOMPARE(whole.size(), 56);
    QCOMPARE(rows_read_in_chunks(bytes, chunk), whole);
}

void tst_ics_event_reader::working_values_reset_between_files()
{
    QTemporaryDir source;
    QTemporaryDir result;
    // a.ics ends inside an event with no END:VEVENT and no final line break.
    QVERIFY(test_support::write_file(
        source.path() + "/Calendar/a.ics",
        "PRODID:p\r\nX-WR-CALNAME:First\r\nBEGIN:VEVENT\r\nDTSTART:20200101T100000Z\r\n"
        "DTEND:20200101T110000Z\r\nSUMMARY:one\r\nDESCRIPTION:only a\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:half\r\nDESCRIPTION:unfinished"));
    QVERIFY(test_support::write_file(source.path() + "/Calendar/b.ics",
                                     "BEGIN:VEVENT\r\nSUMMARY:two\r\nEND:VEVENT\r\n"));
    const QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::run(source.path(), result.path()), "calendar_events");
    // The cut-off last event of a.ics is a row of its own; nothing of a.ics reaches b.ics.
    QCOMPARE(rows.size(), 3);
    // The calendar name is read from a.ics's header for its first event.
    QCOMPARE(rows.at(0).value("calendar_name").toString(), QString("First"));
    QCOMPARE(rows.at(1).value("title").toString(), QString("half"));
    // The cut-off event keeps its title and description, while previous_pro_id is expected empty
    // for it.
    QCOMPARE(rows.at(1).value("event_notes").toString(), QString("unfinished;;"));
    QCOMPARE(rows.at(1).value("previous_pro_id").toString(), QString());
    QCOMPARE(rows.at(2).value("title").toString(), QString("two"));
    // Every checked column of b.ics's event is empty: start, end, notes, calendar name and PRODID
    // of a.ics must not carry over.
    for (const char* column :
         {"event_start_date", "event_end_date", "event_notes", "calendar_name", "previous_pro_id"})
        QCOMPARE(rows.at(2).value(column).toString(), QString());
}

void tst_ics_event_reader::unterminated_blocks_do_not_swallow_events()
{
    QTemporaryDir source;
    QTemporaryDir result;
    // VTIMEZONE is never closed and VALARM is closed only by END:VEVENT.
    QVERIFY(
        test_support::write_file(source.path() + "/Calendar/broken.ics",
                                 "BEGIN:VTIMEZONE\r\nDTSTART:19700101T000000\r\n"
                                 "BEGIN:VEVENT\r\nSUMMARY:after a zone\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\n"
                                 "END:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:after an alarm\r\nEND:VEVENT\r\n"));
    const QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::run(source.path(), result.path()), "calendar_events");
    QCOMPARE(rows.size(), 2);
    // BEGIN:VEVENT still starts an event inside the unclosed zone.
    QCOMPARE(rows.at(0).value("title").toString(), QString("after a zone"));
    // The zone's DTSTART, read before the event began, is not the event's start.
    QCOMPARE(rows.at(0).value("event_start_date").toString(), QString());
    QCOMPARE(rows.at(1).value("title").toString(), QString("after an alarm"));
    // END:VEVENT closed the open alarm, so the next event gets no trigger from it.
    QCOMPARE(rows.at(1).value("alert").toString(), QString());
}

namespace
{
struct progress_run
{
    // Each value passed to signal_extracted_records_of_plugin_overall, in order.
    QList<qint64> emitted;
    // Milliseconds since the extraction started at each emission, index for index with emitted.
    QList<qint64> at_ms;
    int in_parse() const { return int(emitted.size()) - 4; } // start, after the parse, the front's, final
};

QStringList uids_of(const QString& db_path)
{
    QStringList uids;
    const QString name = "uids";
    {
        // The connection lives in its own scope so that removeDatabase runs only after the
        // QSqlDatabase object is gone, as Qt requires for a named connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        if (db.open())
        {
            // Ordering by rowid gives the rows in the order they were inserted.
            QSqlQuery query("SELECT event_uid FROM calendar_events ORDER BY rowid", db);
            while (query.next())
                uids << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return uids;
}

progress_run run_with_progress(QObject* context, const QString& source, const QString& result)
{
    progress_run run;
    google_calendar plugin;
    // prepare points the plugin at the source and result folders before extraction starts.
    extraction_fixture::prepare(plugin, source, result);
    QElapsedTimer clock;
    QObject::connect(&plugin, &google_calendar::signal_extracted_records_of_plugin_overall, context,
                     [&](qint64 records)
                     {
                         run.emitted << records;
                         run.at_ms << clock.elapsed();
                     });
    // The clock starts only just before extraction, so at_ms measures the extraction alone.
    clock.start();
    plugin.pub_extract_artifacts();
    return run;
}
} // namespace

void tst_ics_event_reader::progress_is_throttled_and_cancel_keeps_first_rows()
{
    // Grow the calendar until its parse lasts long enough to report progress in the middle.
    QTemporaryDir source;
    QTemporaryDir whole_result;
    progress_run whole;
    int events = 0;
    // Each size writes a file with that many events; the first size whose run reports at least
    // twice during the parse is kept.
    for (int size : {150000, 600000, 2400000})
    {
        events = size;
        QVERIFY(test_support::write_file(source.path() + "/Calendar/long.ics", many_events(events)));
        // Each attempt writes its rows into the same result folder.
        whole = run_with_progress(this, source.path(), whole_result.path());
        // Two reports in the parse: the cancelled run, as long, surely reports once before its end.
        if (whole.in_parse() >= 2)
            break;
    }
    // Even the largest file gave fewer than two reports during the parse.
    QVERIFY2(whole.in_parse() >= 2, "no progress during a parse of millions of events");

    // Every in-parse emission comes more than a second after the one before.
    const QStringList rows = uids_of(extraction_fixture::database_of(whole_result.path()));
    // The uninterrupted run stored one row per event.
    QCOMPARE(rows.size(), events);
    // The first report is 0, before any row, and the last is the full count.
    QCOMPARE(whole.emitted.first(), qint64(0));
    QCOMPARE(whole.emitted.last(), qint64(events));
    for (int i = 1; i <= whole.in_parse(); ++i)
    {
        // Reports during the parse grow strictly; from the second one on, each must come at least
        // 1000 ms after the one before.
        QVERIFY(whole.emitted.at(i) > whole.emitted.at(i - 1));
        if (i > 1)
            QVERIFY2(whole.at_ms.at(i) - whole.at_ms.at(i - 1) >= 1000,
                     "progress more often than once a second");
    }

    // Cancel at the first progress signal, as a host would: the rows stored so far are committed.
    QTemporaryDir cancelled_result;
    // The cancelled run writes its own log, so its START and END entries can be checked.
    const QString log = cancelled_result.path() + "/debug.log";
    qint64 cancelled_at = -1;
    {
        extraction_fixture::settings s;
        s.log_file = log;
        google_calendar plugin;
        extraction_fixture::prepare(plugin, source.path(), cancelled_result.path(), s);
        connect(&plugin, &google_calendar::signal_extracted_records_of_plugin_overall, this,
                [&](qint64 records)
                {
                    // The start report is 0, so the first report with records greater than 0 is
                    // the first progress report; cancelled_at < 0 makes only that one cancel.
                    if (records > 0 && cancelled_at < 0)
                    {
                        cancelled_at = records;
                        // Cancelling from inside the handler stops extraction while it runs.
                        plugin.pub_cancel_extraction();
                    }
                });
        plugin.pub_extract_artifacts();
        // The rows read back below come from this run's database.
        plugin.pub_remove_temporary_asthetics();
    }
    const QStringList kept = uids_of(extraction_fixture::database_of(cancelled_result.path()));
    QVERIFY(cancelled_at > 0);
    // The stored row count equals the count reported when cancel was called.
    QCOMPARE(qint64(kept.size()), cancelled_at);
    // The stored rows are the first rows of the full run, in the same order.
    QCOMPARE(kept, rows.mid(0, kept.size()));
    const QStringList texts = test_support::log_texts(log);
    // The events step logs its start but not its end once cancelled.
    QVERIFY(texts.contains("[extract_ics_calendar_events] -START"));
    QVERIFY(!texts.contains("[extract_ics_calendar_events] -END"));
}

void tst_ics_event_reader::utf16_files_are_read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text =
        QString::fromUtf8("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u1\r\nSUMMARY:Grüße 日本 \U0001F600\r\n"
                          " folded\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The encoder always writes the 2-byte byte order mark; without a mark, mid(2) drops it.
    const auto encoded = [&text](QStringConverter::Encoding encoding, bool bom)
    {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(text);
        return bom ? bytes : bytes.mid(2);
    };
    QTest::newRow("little-endian with its mark") << encoded(QStringConverter::Utf16LE, true);
    QTest::newRow("big-endian with its mark") << encoded(QStringConverter::Utf16BE, true);
    QTest::newRow("little-endian without a mark") << encoded(QStringConverter::Utf16LE, false);
    QTest::newRow("big-endian without a mark") << encoded(QStringConverter::Utf16BE, false);
}

void tst_ics_event_reader::utf16_files_are_read()
{
    QFETCH(QByteArray, bytes);
    // Chunks of 3 bytes split characters and surrogate pairs between reads.
    for (const qint64 chunk : {qint64(3), ics_unfolding_reader::chunk_size})
    {
        // The 3-byte chunks split characters and surrogate pairs between reads.
        const test_support::takeout_reading read = test_support::read_takeout_rows(bytes, chunk);
        QCOMPARE(read.rows.size(), 1);
        // The fold removes its CR LF and one blank, so "folded" follows the emoji with no blank;
        // the blank before the emoji stays.
        QCOMPARE(read.rows.first().event.title, QString::fromUtf8("Grüße 日本 \U0001F600folded").toUtf8());
        // Each reading adds exactly one note saying the file was read as UTF-16, whether or not it
        // had a mark.
        QCOMPARE(read.notes.filter("read as UTF-16").size(), 1);
    }
}

// Values copied into shared blocks behave as copies of their own: they survive the arena moving on to
// other blocks, a change to one leaves the others as they were, and each ends in a '\0'.
void tst_ics_event_reader::shared_values_keep_their_bytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("short") << QByteArray("mailto:someone@example.com");
    QTest::newRow("one byte") << QByteArray("x");
    // Values up to max_shared_size bytes go into shared blocks; one byte more tests the longer
    // path.
    QTest::newRow("longest shared") << QByteArray(ics_value_arena::max_shared_size, 'a');
    QTest::newRow("longer than shared") << QByteArray(ics_value_arena::max_shared_size + 1, 'b');
    // The empty value must also come back equal and end in '\0'.
    QTest::newRow("empty") << QByteArray("");
}

void tst_ics_event_reader::shared_values_keep_their_bytes()
{
    QFETCH(QByteArray, text);
    ics_value_arena arena;
    const QByteArray kept = arena.copy(text);
    QCOMPARE(kept, text);
    // The copy must be null exactly where a plain QByteArray made from the same bytes is null.
    QCOMPARE(kept.isNull(), QByteArrayView(text).toByteArray().isNull());
    // Reading one byte past the end is valid only because the copy ends in '\0'.
    QCOMPARE(kept.constData()[kept.size()], '\0');

    // Many more values than a block holds, each differing from the kept one, none of them held.
    const QByteArray other(qMax<qsizetype>(text.size(), 1), '#');
    // The loop copies about four blocks' worth of values; other is at least 1 byte, so the empty
    // case copies single bytes and the count stays finite.
    for (qsizetype i = 0; i < 4 * ics_value_arena::block_size / other.size(); ++i)
        QCOMPARE(arena.copy(other), other);
    // The first copy, still held, is unchanged after later copies filled other blocks.
    QCOMPARE(kept, text);

    // A change to a value is made on a copy of its own, its neighbours in the block unchanged.
    QByteArray first = arena.copy(text);
    const QByteArray second = arena.copy(text);
    // Appending and writing through first must detach it from the block, so second and kept keep
    // their bytes.
    first.append("!");
    first[0] = '?';
    QCOMPARE(second, text);
    QCOMPARE(kept, text);
    // first grew by the appended byte only.
    QCOMPARE(first.size(), text.size() + 1);
}

void tst_ics_event_reader::a_block_is_filled_again_once_nothing_holds_it()
{
    ics_value_arena arena;
    const char* start = nullptr;
    {
        const QByteArray first = arena.copy("DTSTART");
        start = first.constData();
        QByteArray second = arena.copy("20240314T100000Z");
        // "DTSTART" is 7 bytes plus its '\0', so the next value starts 8 bytes later in the same
        // block.
        QCOMPARE(second.constData(), start + 8); // after the first and its '\0'
    }
    // Nothing holds the block: the next value takes its start again.
    const QByteArray again = arena.copy("SUMMARY");
    // With both values gone, the arena writes the next value at the same address.
    QCOMPARE(again.constData(), start);
    QCOMPARE(again, QByteArray("SUMMARY"));
    // Held elsewhere, the block is not written over.
    const QByteArray held = again;
    const QByteArray next = arena.copy("LOCATION");
    // The next value is written somewhere else, so held keeps "SUMMARY".
    QVERIFY(next.constData() != start);
    QCOMPARE(held, QByteArray("SUMMARY"));
}

namespace
{
// Every event of the file, each kept past its turn.
QList<ics_event> events_kept_from(QByteArray file)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QList<ics_event> events;
    ics_calendar_file calendar;
    // The callback receives each event as the reader gives it; storing it in the list keeps it
    // past the callback.
    calendar.read(
        &buffer,
        [&](ics_event& event, const ics_calendar&, ics_zone_resolver&)
        {
            // The callback stores a copy of each event and returns true for each.
            events << event;
            return true;
        },
        [](const ics_note&) {});
    return events;
}
} // namespace

// A reader that keeps every event past its turn (as this test does) keeps every value it read, while the
// scanner goes on filling blocks for the events after.
void tst_ics_event_reader::events_kept_past_reading_keep_their_values()
{
    QByteArray file = "BEGIN:VCALENDAR\r\n";
    // 400 events with attendees and varying starts need many blocks, so earlier events' values
    // must survive blocks filled later.
    const int count = 400;
    for (int i = 0; i < count; ++i)
        file += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "\r\nSUMMARY:Meeting " +
                QByteArray::number(i) + "\r\nDTSTART:20240314T1000" + QByteArray::number(10 + i % 50) +
                "Z\r\nATTENDEE;CN=Guest " + QByteArray::number(i) + ":mailto:guest" + QByteArray::number(i) +
                "@example.com\r\nEND:VEVENT\r\n";
    file += "END:VCALENDAR\r\n";
    const QList<ics_event> events = events_kept_from(file);
    QCOMPARE(events.size(), count);
    for (int i = 0; i < count; ++i)
    {
        const ics_event& event = events.at(i);
        QCOMPARE(event.uid, "event-" + QByteArray::number(i));
        QCOMPARE(event.summary, "Meeting " + QByteArray::number(i));
        QCOMPARE(event.start.value, "20240314T1000" + QByteArray::number(10 + i % 50) + "Z");
        QCOMPARE(event.people.size(), 1);
        // The attendee's CN, the e-mail without mailto: and the address as written are all kept.
        QCOMPARE(event.people.first().common_name, "Guest " + QByteArray::number(i));
        QCOMPARE(event.people.first().email, "guest" + QByteArray::number(i) + "@example.com");
        QCOMPARE(event.people.first().address_as_written,
                 "mailto:guest" + QByteArray::number(i) + "@example.com");
    }
}

namespace
{
bool holds_nothing_but_uid_and_start(const ics_event& bare)
{
    // The bare event must hold its own UID and UTC start, not be marked as ended without an END,
    // and have no start parameters.
    if (bare.uid != "bare" || bare.start.value != "20240315T100000Z" || bare.ended_without_end ||
        bare.start.has_parameters)
        return false;
    // Every single-value field other than UID and start must be empty.
    for (const QByteArray* value :
         {&bare.summary, &bare.location, &bare.status, &bare.url, &bare.conference, &bare.sequence,
          &bare.transparency, &bare.classification, &bare.duration, &bare.start.tzid, &bare.end.value,
          &bare.created.value, &bare.stamp.value, &bare.last_modified.value, &bare.recurrence_id.value,
          &bare.start_or_end_tzid})
    {
        if (!value->isEmpty())
            return false;
    }
    // Every list must be empty; lists passed on from an earlier event must not keep entries.
    return bare.rules.isEmpty() && bare.exclusion_rules.isEmpty() && bare.rdates.isEmpty() &&
           bare.exdates.isEmpty() && bare.people.isEmpty() && bare.alarms.isEmpty() &&
           bare.descriptions.isEmpty() && bare.attachments.isEmpty();
}
} // namespace

// The reader gives each event the room its predecessor's lists had: none of that event's values may
// reach the next, however the first ended.
void tst_ics_event_reader::an_event_holds_nothing_of_the_one_before_data()
{
    QTest::addColumn<QByteArray>("first_end");
    QTest::newRow("ended") << QByteArray("END:VEVENT\r\n");
    // With no END:VEVENT, the next BEGIN:VEVENT ends the full event.
    QTest::newRow("ended by the next") << QByteArray();
}

void tst_ics_event_reader::an_event_holds_nothing_of_the_one_before()
{
    QFETCH(QByteArray, first_end);
    QByteArray file =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:full\r\nSUMMARY:Review\r\nLOCATION:Room 1\r\n"
        "STATUS:CONFIRMED\r\nURL:https://example.com\r\nX-GOOGLE-CONFERENCE:https://meet\r\n"
        "SEQUENCE:2\r\nTRANSP:OPAQUE\r\nCLASS:PRIVATE\r\nDURATION:PT1H\r\n"
        "DTSTART;TZID=Europe/Berlin:20240314T100000\r\nDTEND;TZID=Europe/Berlin:20240314T110000\r\n"
        "CREATED:20240101T000000Z\r\nDTSTAMP:20240102T000000Z\r\nLAST-MODIFIED:20240103T000000Z\r\n"
        "RECURRENCE-ID:20240314T090000Z\r\nRRULE:FREQ=WEEKLY\r\nEXRULE:FREQ=MONTHLY\r\n"
        "RDATE:20240401T090000Z\r\nEXDATE:20240321T090000Z\r\n"
        "ORGANIZER;CN=Boss:mailto:boss@example.com\r\n"
        "ATTENDEE;CN=Guest;PARTSTAT=ACCEPTED:mailto:g@example.com\r\n"
        "DESCRIPTION:Agenda\r\nATTACH:https://example.com/a.pdf\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n" +
        first_end;
    // The reader passes lists between two events in turn: the third gets the first's.
    for (int i = 0; i < 2; ++i)
        file += "BEGIN:VEVENT\r\nUID:bare\r\nDTSTART:20240315T100000Z\r\nEND:VEVENT\r\n";
    file += "END:VCALENDAR\r\n";
    const QList<ics_event> events = events_kept_from(file);
    // The full event is read in full: organizer and attendee make 2 people, and the event's and
    // alarm's descriptions make 2.
    QCOMPARE(events.size(), 3);
    const ics_event& full = events.first();
    QCOMPARE(full.people.size(), 2);
    QCOMPARE(full.alarms.size(), 1);
    QCOMPARE(full.descriptions.size(), 2);
    QCOMPARE(full.rules.size(), 1);

    // Both bare events are checked, including the third, which gets the full event's lists.
    for (const ics_event& bare : events.sliced(1))
        QVERIFY(holds_nothing_but_uid_and_start(bare));
}

QTEST_MAIN(tst_ics_event_reader)
#include "tst_ics_event_reader.moc"
