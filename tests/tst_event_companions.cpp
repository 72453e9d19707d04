// Guests, series and alarms: one companion row per ORGANIZER/ATTENDEE, per series-bearing event and
// per VALARM, tied to its calendar_events row, as python-icalendar reads the same events.

#include "result_database/result_schema.h"
#include "tests/extraction_fixture.h"
#include "tests/takeout_reading.h"
#include "tests/test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace
{
// Epoch seconds of a UTC wall time, as text, matching how the series and alarm columns store
// times. Minutes default to 0, so utc(2024, 3, 6, 13) is 13:00 UTC on 6 March 2024.
QString utc(int y, int mo, int d, int h, int mi = 0)
{
    return QString::number(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toSecsSinceEpoch());
}

// Reads the given columns in the given order. A column missing from the row yields an empty
// string, because an invalid QVariant converts to "".
QStringList values_of(const QVariantMap& row, const QStringList& columns)
{
    QStringList values;
    for (const QString& column : columns)
        values << row.value(column).toString();
    return values;
}

// Rows of a companion table that name no event of calendar_events.
int orphans(const QString& db)
{
    // The INT column of calendar_events is the key that each companion row's event_int refers to.
    QSet<int> events;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_events"))
        events.insert(row.value("INT").toInt());
    int count = 0;
    // All three companion tables are checked. Each row whose event_int names no current event
    // counts once, so 0 means every companion belongs to a row of this run.
    for (const result_table& table :
         {result_schema::calendar_event_people(), result_schema::calendar_event_series(),
          result_schema::calendar_event_alarms()})
        for (const QVariantMap& row : test_support::table_rows(db, table.name))
            count += events.contains(row.value("event_int").toInt()) ? 0 : 1;
    return count;
}

// Copies each .ics file found anywhere under the corpus into into/Calendar/, keeping its relative
// path. The Calendar/ folder is the same layout that the other fixtures use.
QString copy_corpus(const QString& into)
{
    const QDir corpus(GCAL_CORPUS_DIR);
    QDirIterator it(corpus.path(), {"*.ics"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        test_support::write_file(into + "/Calendar/" + corpus.relativeFilePath(path),
                                 test_support::read_file(path));
    }
    // The returned folder is used as the extraction's source.
    return into;
}
} // namespace

class tst_event_companions : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        // Sets the zone for the whole process. tzset makes the C runtime reread TZ, so any
        // local-time conversion uses New York on every machine that runs these tests.
        qputenv("TZ", "America/New_York");
        tzset();
    }
    void guests_of_a_meeting();
    void guest_parameters_data();
    void guest_parameters();
    void series_and_moved_occurrences();
    void exclusion_rules_are_kept();
    void every_alarm_of_an_event();
    void a_new_run_never_meets_old_companions();
    void agrees_with_python_icalendar_data();
    void agrees_with_python_icalendar();
};

void tst_event_companions::guests_of_a_meeting()
{
    QTemporaryDir result;
    // The fixture extracts the folder into result and returns the path of the result database.
    const QString db = extraction_fixture::run(test_support::test_data("people"), result.path());
    const QStringList columns{"event_int",     "role", "display_name", "email",   "participation_status",
                              "attendee_role", "kind", "extra_guests", "comment", "delegated_to",
                              "delegated_from"};
    QList<QStringList> people;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_people"))
        people << values_of(row, columns);
    // Rows follow the table order: organizer first, then attendees as written, event by event.
    // Event 3 has no guests, so none of its rows appear.
    const QList<QStringList> expected{
        {"1", "organizer", "Ana Lima", "ana.lima@example.com", "", "", "", "", "", "", ""},
        // A quoted name with a comma, folded across two lines.
        {"1", "attendee", "Ortiz, Mateo", "mateo.ortiz@example.com", "ACCEPTED", "REQ-PARTICIPANT",
         "INDIVIDUAL", "0", "", "", ""},
        {"1", "attendee", QString::fromUtf8(u8"Jürgen Groß"), "j.gross@example.de", "DECLINED",
         "OPT-PARTICIPANT", "INDIVIDUAL", "1", "On leave, sorry", "", ""},
        {"1", "attendee", "Room Berlin-3-Elbe (8)", "c_188@resource.calendar.google.com", "ACCEPTED",
         "REQ-PARTICIPANT", "RESOURCE", "0", "", "", ""},
        {"2", "organizer", "Ana Lima", "ana.lima@example.com", "", "", "", "", "", "", ""},
        {"2", "attendee", "Ortiz, Mateo", "mateo.ortiz@example.com", "TENTATIVE", "REQ-PARTICIPANT",
         "INDIVIDUAL", "0", "", "", ""},
        // A delegation names whom to and whom from.
        {"2", "attendee", QString::fromUtf8(u8"Jürgen Groß"), "j.gross@example.de", "DELEGATED", "", "", "",
         "", "mailto:lea.fischer@example.com", ""},
        {"2", "attendee", "Lea Fischer", "lea.fischer@example.com", "NEEDS-ACTION", "", "", "", "", "",
         "mailto:j.gross@example.de"},
        // The organizer of a birthday is no attendee of it.
        {"4", "organizer", "Ana Lima", "ana.lima@example.com", "", "", "", "", "", "", ""},
    };
    QCOMPARE(people, expected);
    // Every guest row belongs to an event written in this run.
    QCOMPARE(orphans(db), 0);
}

// A guest's parameters are read in one pass: the first of each name counts, wherever it stands.
void tst_event_companions::guest_parameters_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("expected"); // display name, status, role, kind, delegated to

    // X-P0=0 through X-P19=19 put twenty unknown parameters ahead of CUTYPE and CN. Both must
    // still be found.
    QByteArray many;
    for (int i = 0; i < 20; ++i)
        many += ";X-P" + QByteArray::number(i) + "=" + QByteArray::number(i);
    // The second CN is dropped, because only the first parameter of each name counts.
    QTest::newRow("the first of two names")
        << QByteArray("ATTENDEE;CN=First;PARTSTAT=ACCEPTED;CN=Second:mailto:a@x")
        << QStringList{"First", "ACCEPTED", "", "", ""};
    // Inside quotes, the ; and : would otherwise end the parameter and the parameter list. The
    // quotes themselves are removed from the stored value.
    QTest::newRow("a quoted semicolon and colon")
        << QByteArray("ATTENDEE;CN=\"Lima; Ana: PhD\";ROLE=CHAIR:mailto:a@x")
        << QStringList{"Lima; Ana: PhD", "", "CHAIR", "", ""};
    // Each quoted address loses its quotes, and the list is stored joined by commas.
    QTest::newRow("a list of quoted addresses")
        << QByteArray("ATTENDEE;DELEGATED-TO=\"mailto:b@x\",\"mailto:c@x\";PARTSTAT=DELEGATED:mailto:a@x")
        << QStringList{"", "DELEGATED", "", "", "mailto:b@x,mailto:c@x"};
    QTest::newRow("past twenty other parameters")
        << QByteArray("ATTENDEE" + many + ";CUTYPE=ROOM;CN=Room 1:mailto:a@x")
        << QStringList{"Room 1", "", "", "ROOM", ""};
    // Parameter names match in any case, while their values keep the case as written.
    QTest::newRow("names in any case, values as written")
        << QByteArray("ATTENDEE;cn=ana;Partstat=accepted;role=req-participant:mailto:a@x")
        << QStringList{"ana", "accepted", "req-participant", "", ""};
    // RSVP has no = and is skipped. PARTSTAT= yields an empty status.
    QTest::newRow("a parameter without a value")
        << QByteArray("ATTENDEE;RSVP;CN=Ana;PARTSTAT=:mailto:a@x") << QStringList{"Ana", "", "", "", ""};
}

void tst_event_companions::guest_parameters()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, expected);
    // Reads the rows straight from the text, with no database involved.
    const test_support::takeout_reading reading = test_support::read_takeout_rows(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n" + line + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    QCOMPARE(reading.rows.size(), 1);
    QCOMPARE(reading.rows.first().people.size(), 1);
    const event_person_row& person = reading.rows.first().people.first();
    QCOMPARE(
        (QStringList{QString::fromUtf8(person.display_name), QString::fromUtf8(person.participation_status),
                     QString::fromUtf8(person.attendee_role), QString::fromUtf8(person.kind),
                     QString::fromUtf8(person.delegated_to)}),
        expected);
    // The email drops the mailto: prefix of the property value, while delegated_to keeps its
    // addresses as written.
    QCOMPARE(person.email, QByteArray("a@x"));
}

void tst_event_companions::series_and_moved_occurrences()
{
    QTemporaryDir result;
    const QString db = extraction_fixture::run(test_support::test_data("people"), result.path());
    const QStringList columns{"event_int",
                              "rrule",
                              "rdate",
                              "exdate",
                              "recurrence_id",
                              "recurrence_id_as_written",
                              "dtstart_as_written",
                              "dtstart_tzid",
                              "sequence",
                              "transp",
                              "class"};
    QList<QStringList> series;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_series"))
        series << values_of(row, columns);
    // The 09:15 Berlin times become UTC with the offset of their own date. On 18 and 25 March
    // Berlin is UTC+1, so they become 08:15. On 8 April, after the switch to summer time, it is
    // UTC+2, so 07:15. Event 4 has a date-only start and no zone.
    const QList<QStringList> expected{
        {"1", "FREQ=WEEKLY;WKST=MO;UNTIL=20240415T081500Z;BYDAY=MO", utc(2024, 3, 6, 13),
         utc(2024, 3, 18, 8, 15), "", "", "20240304T091500", "Europe/Berlin", "2", "OPAQUE", ""},
        {"2", "", "", "", utc(2024, 3, 25, 8, 15), "20240325T091500", "20240326T110000", "Europe/Berlin", "3",
         "OPAQUE", ""},
        {"3", "", "", "", utc(2024, 4, 8, 7, 15), "20240408T091500", "20240408T091500", "Europe/Berlin", "4",
         "", ""},
        {"4", "FREQ=YEARLY", "", "", "", "", "20240601", "", "", "TRANSPARENT", "PRIVATE"},
    };
    QCOMPARE(series, expected);
    // The moved occurrence keeps the series' UID: the series row tells them apart.
    const QList<QVariantMap> events = test_support::table_rows(db, "calendar_events");
    QCOMPARE(events.at(0).value("event_uid"), events.at(1).value("event_uid"));
}

// RFC 2445's EXRULE, still written by older producers: kept with the series, one rule per line, and an
// event with nothing of a series but an EXRULE still has its row.
void tst_event_companions::exclusion_rules_are_kept()
{
    QTemporaryDir source;
    QTemporaryDir result;
    // Event a has a daily rule plus two EXRULE lines, one spelled in lower case. Event b has only
    // an EXRULE.
    QVERIFY(test_support::write_file(
        source.path() + "/Calendar/old.ics",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240606T090000Z\r\nRRULE:FREQ=DAILY\r\n"
        "EXRULE:FREQ=WEEKLY;BYDAY=SA,SU\r\nexrule:FREQ=MONTHLY;BYMONTHDAY=1\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20240606T090000Z\r\nEXRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n"));
    const QString db = extraction_fixture::run(source.path(), result.path());
    QList<QStringList> series;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_series"))
        series << values_of(row, {"event_int", "rrule", "exrule"});
    // The two EXRULEs of event a are joined by a newline in written order, and the lower-case name
    // is read too. Event b gets a series row with an empty rrule.
    QCOMPARE(series,
             (QList<QStringList>{{"1", "FREQ=DAILY", "FREQ=WEEKLY;BYDAY=SA,SU\nFREQ=MONTHLY;BYMONTHDAY=1"},
                                 {"2", "", "FREQ=YEARLY"}}));
}

void tst_event_companions::every_alarm_of_an_event()
{
    QTemporaryDir result;
    const QString db = extraction_fixture::run(test_support::test_data("people"), result.path());
    const QStringList columns{"event_int",   "alarm_number", "action",  "trigger_as_written",
                              "offset_text", "trigger_time", "related", "description",
                              "summary",     "attendees"};
    QList<QStringList> alarms;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_alarms"))
        alarms << values_of(row, columns);
    // alarm_number counts from 1 within each event. A relative trigger gets offset_text and
    // related start. The absolute DATE-TIME trigger gets only trigger_time, here 09:45 UTC on 26
    // March 2024.
    const QList<QStringList> expected{
        {"1", "1", "DISPLAY", "-P0DT0H10M0S", "0 Days  0 Hr 10 Min 0 Sec Before", "", "start",
         "This is an event reminder", "", ""},
        {"1", "2", "EMAIL", "-P1D", "1 Days Before", "", "start", "This is an event reminder",
         "Alarm notification", "ana.lima@example.com"},
        {"2", "1", "DISPLAY", "VALUE=DATE-TIME:20240326T094500Z", "", utc(2024, 3, 26, 9, 45), "", "Moved",
         "", ""},
    };
    QCOMPARE(alarms, expected);
    // The suite's columns keep the last alarm, as ever.
    const QVariantMap first = test_support::table_rows(db, "calendar_events").first();
    // The event row carries the second alarm's values: EMAIL and 1 Days Before.
    QCOMPARE(first.value("alarm_action").toString(), QString("EMAIL"));
    QCOMPARE(first.value("alert").toString(), QString("1 Days Before"));
}

void tst_event_companions::a_new_run_never_meets_old_companions()
{
    QTemporaryDir result;
    const QString db = extraction_fixture::run(test_support::test_data("people"), result.path());
    // The guest count after one run, which the second run must reproduce.
    const int people = int(test_support::table_rows(db, "calendar_event_people").size());
    // A second run clears calendar_events, so its INT starts at 1 again: the companions go too.
    extraction_fixture::run(test_support::test_data("people"), result.path());
    // The count is not doubled, so the first run's guests are gone.
    QCOMPARE(int(test_support::table_rows(db, "calendar_event_people").size()), people);
    QCOMPARE(orphans(db), 0);
}

void tst_event_companions::agrees_with_python_icalendar_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("guests fixture") << test_support::test_data("people");
    QTest::newRow("zones fixture") << test_support::test_data("zones");
    QTest::newRow("sample Takeout") << test_support::test_data("sample_takeout");
    // An empty source stands for the shared corpus, which is copied in at run time.
    QTest::newRow("corpus") << QString();
}

void tst_event_companions::agrees_with_python_icalendar()
{
    QFETCH(QString, source);
    QTemporaryDir work;
    // The corpus row is skipped when the corpus folder is absent. The three fixture rows always
    // run.
    if (source.isEmpty() && !QDir(GCAL_CORPUS_DIR).exists())
        QSKIP("the shared .ics corpus is not beside this checkout");
    if (source.isEmpty())
        source = copy_corpus(work.path() + "/corpus");
    // The results go to work/case, apart from the corpus copy in work/corpus.
    const QString db = extraction_fixture::run(source, work.path() + "/case");
    QCOMPARE(orphans(db), 0);
    QProcess check;
    // The script receives the source folder and the result database, and compares the companion
    // rows with python-icalendar's reading.
    check.start("/usr/bin/python3",
                {QString(GCAL_SOURCE_DIR) + "/tests/companion_crosscheck.py", source, db});
    // Waits up to 300000 ms, that is five minutes. A timeout makes waitForFinished return false
    // and fails the test.
    QVERIFY(check.waitForFinished(300000));
    // stdout and stderr are joined, so a failure message shows both.
    const QString report = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitCode() == 0, qPrintable(report));
    const QRegularExpressionMatch agreeing =
        QRegularExpression("events agreeing: (\\d+)/(\\d+)").match(report);
    QVERIFY2(agreeing.hasMatch() && agreeing.captured(2).toInt() > 0, qPrintable(report));
}

QTEST_MAIN(tst_event_companions)
#include "tst_event_companions.moc"
