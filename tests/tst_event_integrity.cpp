// Each row is exactly one event: nothing merged, nothing taken from the calendar header or from
// other components, every spelling and parameter form of a property read, nothing lost unlogged.

#include "ics/ics_calendar_file.h"
#include "result_database/result_schema.h"
#include "result_database/result_writer.h"
#include "tests/extraction_fixture.h"
#include "tests/takeout_reading.h"
#include "tests/test_support.h"

#include <QBuffer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <ctime>

namespace
{
using column_values = QMap<QString, QString>;

// Looks a row's field up by its column name so that the table data can list only the columns a
// case cares about. A name that is not in the map gives the text "(no such column)", so a misspelt
// key in the expected data fails the comparison instead of matching an empty field. The map is
// built again on each call.
QByteArray column(const calendar_event_row& row, const QString& name)
{
    const QHash<QString, QByteArray> values = {
        {"title", row.title},
        {"location", row.location},
        {"status", row.status},
        {"url", row.url},
        {"event_notes", row.event_notes},
        {"event_uid", row.event_uid},
        {"timezone", row.timezone},
        {"attachment_detail", row.attachment_detail},
        {"sound", row.sound},
        {"alert", row.alert},
        {"alert_on_date", row.alert_on_date},
        {"alarm_action", row.alarm_action},
        {"repeat_detail", row.repeat_detail},
        {"previous_pro_id", row.previous_pro_id},
        {"calendar_name", row.calendar_name},
        {"event_start_date", row.event_start_date},
        {"event_end_date", row.event_end_date},
        {"event_update_date", row.event_update_date},
    };
    return values.value(name, "(no such column)");
}

// Holds what one parse produced: the event rows in file order and the log notes in the order they
// were written, so a case can check both.
struct reading
{
    QList<calendar_event_row> rows;
    QStringList notes;
};

// Parses the given device if there is one; otherwise it parses `bytes` through a QBuffer. When a
// device is passed, `bytes` is not read at all, which is why callers then pass an empty array.
reading read_bytes(QByteArray bytes, QIODevice* device = nullptr)
{
    // The buffer points at the local copy taken by value, and it lives only until this function
    // returns. The reading is therefore copied into the result before the buffer goes.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const test_support::takeout_reading read = test_support::read_takeout_rows(device ? device : &buffer);
    return {read.events(), read.notes};
}

// Ends every line with CRLF, the last one included, so the scanner sees a terminated final line.
// For example, {"A", "B"} gives "A\r\nB\r\n".
QByteArray crlf(const QByteArrayList& lines)
{
    return lines.join("\r\n") + "\r\n";
}

// Gives the instant as decimal seconds since the epoch, the form the date columns hold. For
// example, utc(2024, 1, 1, 10) is 10:00 UTC on 1 January 2024.
QString utc(int y, int mo, int d, int h, int mi = 0)
{
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch());
}

// Gives local midnight, so the value depends on the zone that initTestCase fixes through TZ.
// Date-only values such as DTSTART;VALUE=DATE are stored this way.
QString local(int y, int mo, int d)
{
    return QString::number(QDateTime(QDate(y, mo, d), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
}

// A device that gives its bytes up to `fail_at`, then fails like a disk that cannot be read.
class failing_device : public QIODevice
{
  public:
    // Opens itself read-only, so the device can be read as soon as it is built without the caller
    // calling open().
    failing_device(QByteArray bytes, qint64 fail_at) : bytes(std::move(bytes)), fail_at(fail_at)
    {
        open(QIODevice::ReadOnly);
    }

  protected:
    // Never hands out a byte at or past `fail_at`. A read near the limit returns only the bytes
    // left before it: at pos 0 with fail_at 38 and max 16384 it returns 38 bytes. Every later call
    // returns -1 and sets the error string that the reader's note repeats.
    qint64 readData(char* data, qint64 max) override
    {
        if (pos() >= fail_at)
        {
            setErrorString("Input/output error");
            return -1;
        }
        const qint64 n = qMin(max, fail_at - pos());
        memcpy(data, bytes.constData() + pos(), size_t(n));
        return n;
    }
    // Writing is refused because the device is opened read-only.
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    // The whole content. Only bytes before `fail_at` are ever copied out of it.
    QByteArray bytes;
    // Byte offset at which reading starts to fail.
    qint64 fail_at;
};
} // namespace

class tst_event_integrity : public QObject
{
    Q_OBJECT

  private slots:
    // Fixes the process zone so that local() and any local-time conversion give the same numbers
    // on every machine. tzset() makes the C library read the new TZ value before any conversion
    // runs.
    void initTestCase()
    {
        qputenv("TZ", "America/New_York");
        tzset();
    }
    void rows_are_events_data();
    void rows_are_events();
    void read_error_keeps_the_rows_before();
    void accumulated_values_are_capped();
    void a_value_sqlite_cannot_take_fails_the_row();
    void evidence_below_an_icbu_folder_of_the_examiner_is_read();
};

// Each case gives the raw file bytes, a list of expected rows with only the columns to check, and
// the exact list of notes in order. Columns that a case does not list are not compared.
void tst_event_integrity::rows_are_events_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<column_values>>("rows");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("an event without END:VEVENT is not merged with the next")
        << crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:first", "SUMMARY:First", "LOCATION:Here",
                 "DTSTART:20240101T100000Z", "BEGIN:VEVENT", "UID:second", "SUMMARY:Second",
                 "DTSTART:20240102T100000Z", "DTEND:20240102T110000Z", "END:VEVENT", "END:VCALENDAR"})
        << QList<column_values>{{{"event_uid", "first"},
                                 {"title", "First"},
                                 {"location", "Here"},
                                 {"event_end_date", ""}},
                                {{"event_uid", "second"}, {"title", "Second"}, {"location", ""}}}
        << QStringList{"event without END:VEVENT from line 2 stored with what it has"};
    QTest::newRow("a cut-off last event is a row")
        << crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:whole", "END:VEVENT", "BEGIN:VEVENT", "UID:cut",
                 "SUMMARY:Cut off"})
        << QList<column_values>{{{"event_uid", "whole"}}, {{"event_uid", "cut"}, {"title", "Cut off"}}}
        << QStringList{"event without END:VEVENT from line 5 stored with what it has"};
    // Header STATUS, DESCRIPTION and URL, and the lines between the two events, reach no row. Only
    // X-WR-CALNAME is given to every row, and PRODID appears only on the first row's
    // previous_pro_id.
    QTest::newRow("calendar header and lines between events stay out")
        << crlf({"BEGIN:VCALENDAR", "PRODID:-//Google Inc//Google Calendar 70.9054//EN", "X-WR-CALNAME:Work",
                 "DESCRIPTION:The calendar's description", "URL:http://calendar.example",
                 "NAME:Work calendar", "STATUS:CANCELLED", "BEGIN:VEVENT", "UID:a", "END:VEVENT",
                 "STATUS:CANCELLED", "DESCRIPTION:between", "BEGIN:VEVENT", "UID:b", "END:VEVENT",
                 "END:VCALENDAR"})
        << QList<column_values>{{{"event_uid", "a"},
                                 {"status", ""},
                                 {"event_notes", ""},
                                 {"url", ""},
                                 {"previous_pro_id", "-//Google Inc//Google Calendar 70.9054//EN"},
                                 {"calendar_name", "Work"}},
                                {{"event_uid", "b"},
                                 {"status", ""},
                                 {"event_notes", ""},
                                 {"previous_pro_id", ""},
                                 {"calendar_name", "Work"}}}
        << QStringList();
    // Properties inside VLOCATION, PARTICIPANT and an X- component are ignored. A VALARM
    // DESCRIPTION still lands in event_notes, followed by the ";;" separator that the notes column
    // uses.
    QTest::newRow("other components inside an event do not feed it")
        << crlf({"BEGIN:VEVENT", "UID:a", "SUMMARY:Own", "BEGIN:VLOCATION", "NAME:Elsewhere",
                 "LOCATION:Elsewhere", "END:VLOCATION", "BEGIN:PARTICIPANT", "SUMMARY:Participant",
                 "DESCRIPTION:Participant notes", "END:PARTICIPANT", "BEGIN:X-THING", "SUMMARY:Thing",
                 "END:X-THING", "BEGIN:VALARM", "DESCRIPTION:Alarm text", "END:VALARM", "END:VEVENT"})
        << QList<column_values>{{{"title", "Own"},
                                 {"location", ""},
                                 {"event_notes", "Alarm text;;"},
                                 {"event_uid", "a"}}}
        << QStringList();
    // Property and component names match whatever their case. The lower-case DTSTART is still
    // converted to epoch seconds.
    QTest::newRow("names in any case")
        << crlf({"begin:vevent", "summary:Lower", "Dtstart:20240101T100000Z", "location:Room", "end:vevent"})
        << QList<column_values>{{{"title", "Lower"},
                                 {"location", "Room"},
                                 {"event_start_date", utc(2024, 1, 1, 10)}}}
        << QStringList();
    // Everything up to the colon that ends the parameters is skipped, including quoted ALTREP
    // values that contain a colon. The escaped comma "\\," is unescaped, and a -PT15M trigger
    // becomes " 15 Min Before" with its leading space.
    QTest::newRow("properties with parameters")
        << crlf({"BEGIN:VEVENT", "SUMMARY;LANGUAGE=de:Besprechung", "DESCRIPTION;ALTREP=\"cid:x\":Agenda",
                 "LOCATION;ALTREP=\"http://x\":Raum 1\\, Etage 2", "URL:http://plain.example", "BEGIN:VALARM",
                 "TRIGGER;VALUE=DURATION:-PT15M", "END:VALARM", "END:VEVENT"})
        << QList<column_values>{{{"title", "Besprechung"},
                                 {"event_notes", "Agenda;;"},
                                 {"location", "Raum 1, Etage 2"},
                                 {"url", "http://plain.example"},
                                 {"alert", " 15 Min Before"}}}
        << QStringList();
    // FILENAME comes first, then FMTTYPE, whatever their order in the line, and each attachment
    // ends with ';'. Without a FILENAME only the URI is kept (the fourth), and an ATTACH inside
    // the alarm goes to sound instead.
    QTest::newRow("an event's own attachments, in any parameter order")
        << crlf({"BEGIN:VEVENT", "ATTACH;FILENAME=plan.pdf;FMTTYPE=application/pdf:https://drive.example/1",
                 "ATTACH;FMTTYPE=image/png;FILENAME=map.png:https://drive.example/2",
                 "ATTACH:https://drive.example/3", "ATTACH;FMTTYPE=image/png:https://drive.example/4",
                 "BEGIN:VALARM", "ATTACH;VALUE=URI:Chord", "END:VALARM", "END:VEVENT"})
        << QList<column_values>{{{"attachment_detail",
                                  "plan.pdf;FMTTYPE=application/pdf:https://drive.example/1;"
                                  "map.png;FMTTYPE=image/png:https://drive.example/2;"
                                  "https://drive.example/3;https://drive.example/4;"},
                                 {"sound", "Chord"}}}
        << QStringList();
    // The rule's parts are rendered in the order they appear, so FREQ after BYDAY is still found
    // and shown second.
    QTest::newRow("FREQ anywhere in the rule")
        << crlf({"BEGIN:VEVENT", "RRULE:BYDAY=MO;FREQ=WEEKLY;COUNT=5", "END:VEVENT"})
        << QList<column_values>{{{"repeat_detail", "BYDAY: MONDAY;Frequency: WEEKLY;End Repeat Count: 5"}}}
        << QStringList();
    // RELATED=END with a positive duration reads as after the end.
    QTest::newRow("alarm relative to the end")
        << crlf({"BEGIN:VEVENT", "BEGIN:VALARM", "TRIGGER;RELATED=END:PT5M", "END:VALARM", "END:VEVENT"})
        << QList<column_values>{{{"alert", " 5 Min After End"}}} << QStringList();
    // The first event starts 30 March 23:00 in Berlin, which is 22:00 UTC. P1D adds a calendar
    // day, giving 31 March 23:00 summer time, or 21:00 UTC, and 1H30M brings it to 22:30 UTC. The
    // date-only event gives 9 March plus 2 days, which is local midnight on 11 March. For the last
    // event DTEND wins over DURATION.
    QTest::newRow("DURATION gives the end")
        << crlf({"BEGIN:VEVENT", "UID:timed", "DTSTART;TZID=Europe/Berlin:20240330T230000",
                 "DURATION:P1DT1H30M", "END:VEVENT", "BEGIN:VEVENT", "UID:day", "DTSTART;VALUE=DATE:20240309",
                 "DURATION:P2D", "END:VEVENT", "BEGIN:VEVENT", "UID:both", "DTSTART:20240101T100000Z",
                 "DTEND:20240101T110000Z", "DURATION:PT5H", "END:VEVENT"})
        // Across the change to summer time the day is a calendar day: 31 March 23:00 CEST, then 90 minutes.
        << QList<column_values>{{{"event_uid", "timed"}, {"event_end_date", utc(2024, 3, 31, 22, 30)}},
                                {{"event_uid", "day"}, {"event_end_date", local(2024, 3, 11)}},
                                {{"event_uid", "both"}, {"event_end_date", utc(2024, 1, 1, 11)}}}
        << QStringList();
    QTest::newRow("a Windows-1252 file")
        << QByteArray(
               "\xEF\xBB\xBF"
               "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Kalender\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\xE9 M\xFCller\r\n"
               "LOCATION:Stra\xDF"
               "e \x80 5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        << QList<column_values>{{{"title", QString::fromUtf8(u8"Café Müller")},
                                 {"location", QString::fromUtf8(u8"Straße € 5")},
                                 {"calendar_name", "Kalender"}}}
        << QStringList{"bytes that are not UTF-8 in line 4: read as Windows-1252",
                       "bytes that are not UTF-8 in line 5: read as Windows-1252"};
    // Each line decides for itself: UTF-8 that lost a byte stays UTF-8, a Latin-1 line is Windows-1252.
    QTest::newRow("damaged UTF-8 beside Windows-1252")
        << QByteArray(
               "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:2005\xE5\xB9\xB4\xE6\x97\xA5\xE6\x9C"
               "\xE5\x9B\xBD\xE9\x9A\x9B\r\nLOCATION:M\xFCnchen\r\nDESCRIPTION:\xE6\x97\xA5\xE6\x9C\xAC\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n")
        << QList<column_values>{{{"title", QString::fromUtf8(
                                               u8"2005年日\uFFFD\uFFFD国際")}, // one for each broken byte
                                 {"location", QString::fromUtf8(u8"München")},
                                 {"event_notes", QString::fromUtf8(u8"日本;;")}}}
        << QStringList{"bytes that are not UTF-8 in line 3: read as UTF-8, the broken bytes as U+FFFD",
                       "bytes that are not UTF-8 in line 4: read as Windows-1252"};
    // Valid UTF-8 behind a byte order mark decodes with no notes.
    QTest::newRow("a UTF-8 file is untouched")
        << QByteArray(
               "\xEF\xBB\xBF"
               "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\xC3\xA9\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        << QList<column_values>{{{"title", QString::fromUtf8(u8"Café")}}} << QStringList();
    // A DTSTART or DTSTAMP that cannot be parsed leaves its column empty, and a note quotes the
    // value it got.
    QTest::newRow("a time that cannot be read is logged")
        << crlf({"BEGIN:VEVENT", "DTSTART:2024-13-45", "DTSTAMP:yesterday", "END:VEVENT"})
        << QList<column_values>{{{"event_start_date", ""}, {"event_update_date", ""}}}
        << QStringList{"DTSTART value \"2024-13-45\" is no date or time: left empty",
                       "DTSTAMP value \"yesterday\" is no date or time: left empty"};
}

// Runs one data row through the parser and checks it against the expected rows and notes.
void tst_event_integrity::rows_are_events()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<column_values>, rows);
    QFETCH(QStringList, notes);
    const reading read = read_bytes(file);
    // The counts are compared first, so that at(i) below stays in range for every expected row.
    QCOMPARE(read.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
    {
        // Each listed column is compared as UTF-8 text. On a mismatch the message names the row
        // index, the column and the value actually read.
        for (auto it = rows.at(i).constBegin(); it != rows.at(i).constEnd(); ++it)
            QVERIFY2(
                QString::fromUtf8(column(read.rows.at(i), it.key())) == it.value(),
                qPrintable(QString("row %1 %2: %3").arg(i).arg(it.key(), column(read.rows.at(i), it.key()))));
    }
    // Notes are compared as whole lists, so both a missing note and an extra note fail, and their
    // order counts.
    QCOMPARE(read.notes, notes);
}

void tst_event_integrity::read_error_keeps_the_rows_before()
{
    const QByteArray bytes =
        crlf({"BEGIN:VEVENT", "UID:before", "END:VEVENT", "BEGIN:VEVENT", "UID:after", "END:VEVENT"});
    // The search starts past offset 0, so it finds the second BEGIN:VEVENT. That is 14 + 12 + 12 =
    // 38 bytes in, right after the first event's END:VEVENT, so the first event is complete before
    // the failure.
    const qint64 fail_at = bytes.indexOf("BEGIN:VEVENT", 5);
    failing_device device(bytes, fail_at);
    // An empty array is passed because read_bytes reads the device when one is given.
    const reading read = read_bytes(QByteArray(), &device);
    QCOMPARE(read.rows.size(), 1);
    QCOMPARE(read.rows.first().event_uid, QByteArray("before"));
    QCOMPARE(
        read.notes,
        QStringList{QString("read error at byte %1: Input/output error: the rest of the file is not read")
                        .arg(fail_at)});
}

// Each DESCRIPTION line carries 1 MiB of 'n', and the number of lines is the cap in MiB plus four,
// so the notes overflow the cap. With a cap of 8 MiB, for example, that is 12 lines. The stored
// notes stop at exactly the cap, the SUMMARY after them is still read, and two notes record the
// lines left out and the cut.
void tst_event_integrity::accumulated_values_are_capped()
{
    const QByteArray line = "DESCRIPTION:" + QByteArray(1 << 20, 'n') + "\r\n";
    const int lines = int(ics_event_scanner::max_accumulated_size >> 20) + 4;
    const reading read =
        read_bytes("BEGIN:VEVENT\r\n" + line.repeated(lines) + "SUMMARY:kept\r\nEND:VEVENT\r\n");
    QCOMPARE(read.rows.size(), 1);
    QCOMPARE(read.rows.first().event_notes.size(), ics_event_scanner::max_accumulated_size);
    QCOMPARE(read.rows.first().title, QByteArray("kept"));
    const QString limit = QString::number(ics_event_scanner::max_accumulated_size);
    QCOMPARE(read.notes,
             (QStringList{"DESCRIPTION lines of the event from line 1 past " + limit + " bytes left out",
                          "notes of the event from line 1 cut at " + limit + " bytes"}));
}

// Sets up a table by hand and lowers SQLite's length limit to 1000 bytes, so a 2000-byte title
// cannot be bound. That insert must fail with a message naming the value, and a later row that
// fits must still be stored. The final select shows that the failed row left nothing behind.
void tst_event_integrity::a_value_sqlite_cannot_take_fails_the_row()
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "too_big");
        db.setDatabaseName(dir.path() + "/r.sqlite");
        QVERIFY(db.open());
        QSqlQuery(db).exec(
            "CREATE TABLE calendar_events(INT INTEGER PRIMARY KEY,bookmark,system_user,"
            "takeout_email_id,previous_pro_id,title,location,status,conference_added,timezone,url,"
            "attachment_detail,event_end_date,event_start_date,event_creation_date,event_update_date,"
            "event_uid,repeat_detail,alert,alarm_action,event_last_modified,end_repeat_on_date,sound,"
            "alert_on_date,alarm_uid,event_notes,ics_file_path,export_file_paths,source_file,"
            "source_count_name,os_scheme_display,calendar_name)");
        for (const result_table& table : result_schema::companion_tables())
            QSqlQuery(db).exec(table.create_statement);
        // The driver's handle QVariant holds this connection's sqlite3 pointer. The limit set
        // through it applies to this connection only.
        sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1000);
        result_writer writer(db);
        calendar_event_row row;
        row.title = QByteArray(2000, 't');
        QVERIFY(!writer.insert(row));
        QVERIFY2(writer.last_error().contains("value 5 of the row not bound"),
                 qPrintable(writer.last_error()));
        row.title = "fits";
        QVERIFY(writer.insert(row));
        QSqlQuery stored(db);
        QVERIFY(stored.exec("select title from calendar_events") && stored.next());
        QCOMPARE(stored.value(0).toString(), QString("fits"));
        QVERIFY(!stored.next());
    }
    // Removed only after the block has destroyed `db`, so no QSqlDatabase still refers to the
    // connection.
    QSqlDatabase::removeDatabase("too_big");
}

// The source path itself lies below a folder named x.icbu, yet the files under it are read. Only
// the backup.icbu folder below the source is skipped, which is why exactly one row, "a", is
// expected.
void tst_event_integrity::evidence_below_an_icbu_folder_of_the_examiner_is_read()
{
    QTemporaryDir cases;
    const QString source = cases.path() + "/cases/x.icbu/takeout";
    const QString result = cases.path() + "/result";
    QVERIFY(
        test_support::write_file(source + "/Calendar/a.ics", crlf({"BEGIN:VEVENT", "UID:a", "END:VEVENT"})));
    QVERIFY(test_support::write_file(source + "/Calendar/backup.icbu/b.ics",
                                     crlf({"BEGIN:VEVENT", "UID:b", "END:VEVENT"})));
    const QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::run(source, result), "calendar_events");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("event_uid").toString(), QString("a"));
}

QTEST_MAIN(tst_event_integrity)
#include "tst_event_integrity.moc"
