// Timeline entries of series, built from result databases made here with the schema's own statements:
// occurrences, moved and cancelled ones, EXDATEs, the export entry, the horizon and window, the cap,
// all-day entries, readable messages with guests, and cells a spreadsheet would run.

#include "result_database/result_schema.h"
#include "tests/test_support.h"
#include "timeline/timeline_message.h"
#include "timeline/timeline_writer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Turns ISO text into seconds since the epoch. A trailing Z makes it UTC, so
// "1970-01-01T00:01:00Z" gives 60.
qint64 at(const QString& iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toSecsSinceEpoch();
}

// Times are stored as decimal seconds in text, the form this fixture writes into the result
// columns.
QString text_at(const QString& iso)
{
    return QString::number(at(iso));
}

// One row to insert: the table and its column values.
struct fixture_row
{
    QString table;
    QVariantMap values; // column name to value; event_int ties a companion row to its event's INT
};

// One calendar_events row, with the times as stored text.
fixture_row event_row(int id, const QString& uid, const QString& title, const QString& file,
                      const QString& start, const QString& end, const QString& stamp,
                      const QString& last_modified = QString(), const QString& status = "CONFIRMED")
{
    // Every event sits in the calendar Work and names its file in both file columns. An empty
    // start, end, stamp or last-modified is stored as a null string, so that event has no entry of
    // that kind; export_entry relies on this for events that carry only a DTSTAMP.
    return {"calendar_events",
            {{"INT", id},
             {"event_uid", uid},
             {"title", title},
             {"calendar_name", "Work"},
             {"ics_file_path", file},
             {"source_file", file},
             {"status", status},
             {"event_start_date", start.isEmpty() ? QString() : text_at(start)},
             {"event_end_date", end.isEmpty() ? QString() : text_at(end)},
             {"event_update_date", stamp.isEmpty() ? QString() : text_at(stamp)},
             {"event_last_modified", last_modified.isEmpty() ? QString() : text_at(last_modified)}}};
}

// Copies the values and adds event_int, so the series row belongs to the event whose INT equals
// event.
fixture_row series_row(int event, const QVariantMap& values)
{
    QVariantMap row = values;
    row.insert("event_int", event);
    return {"calendar_event_series", row};
}

// An empty participation_status is what the message shows as "no answer recorded".
fixture_row person_row(int event, const QString& role, const QString& name, const QString& email,
                       const QString& answer)
{
    return {"calendar_event_people",
            {{"event_int", event},
             {"role", role},
             {"display_name", name},
             {"email", email},
             {"participation_status", answer}}};
}

// Builds a fresh result database. Any earlier file is removed, every table is made with
// result_schema's own create statements, and each row is inserted through a prepared statement
// with one placeholder per column. Columns and bound values both follow the map's sorted key
// order, so they line up. Returns false if any step failed.
bool create_database(const QString& path, const QList<fixture_row>& rows)
{
    // A connection name of its own, so this setup never touches the default connection.
    const QString name = "tst_timeline_entries fixture";
    bool ok = !QFileInfo::exists(path) || QFile::remove(path);
    {
        // The database and query handles live in this inner scope, so none remains when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ok = ok && db.open();
        QSqlQuery query(db);
        for (const result_table& table : result_schema::tables())
            ok = ok && query.exec(table.create_statement);
        for (const fixture_row& row : rows)
        {
            const QStringList columns = row.values.keys();
            // For three columns this gives "INSERT INTO t(a,b,c) VALUES(?,?,?)": one "?" plus ",?"
            // repeated twice.
            ok = ok && query.prepare("INSERT INTO " + row.table + "(" + columns.join(",") + ") VALUES(?" +
                                     QString(",?").repeated(columns.size() - 1) + ")");
            for (const QString& column : columns)
                query.addBindValue(row.values.value(column));
            ok = ok && query.exec();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

using run_result = test_support::program_run;

// `file_size_limit`: the largest file the program may write, in 512-byte blocks; writing past it fails
// (EFBIG) as on a full disk.
run_result run_timeline(const QStringList& arguments, int file_size_limit = 0)
{
    // Path of the built program, fixed at compile time.
    const QString program = QStringLiteral(GCAL_BINARY_DIR "/gcal-timeline");
    if (file_size_limit <= 0)
        return test_support::run_program(program, arguments, "America/New_York");
    // ulimit -f caps file size in 512-byte blocks. trap '' XFSZ ignores the signal sent past the
    // cap, so the write fails with EFBIG instead of killing the program. exec then runs the
    // program as "$0" with the rest as "$@". For example, 12000 blocks is 6,144,000 bytes.
    const QString limited = QString("ulimit -f %1; trap '' XFSZ; exec \"$0\" \"$@\"").arg(file_size_limit);
    return test_support::run_program("/bin/sh", QStringList{"-c", limited, program} + arguments,
                                     "America/New_York");
}

QList<QJsonObject> read_jsonl(const QString& path)
{
    QList<QJsonObject> entries;
    // Splits on newlines and skips empty pieces, including the one after the final newline. A line
    // that is not a JSON object gives an empty object.
    for (const QByteArray& line : test_support::read_file(path).split('\n'))
    {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

// "datetime description" of every entry of one UID, in file order.
QStringList entries_of(const QList<QJsonObject>& entries, const QString& uid)
{
    QStringList found;
    for (const QJsonObject& entry : entries)
    {
        if (entry.value("event_uid").toString() == uid)
            found << entry.value("datetime").toString() + " " + entry.value("timestamp_desc").toString();
    }
    return found;
}

// Returns an empty object when no entry matches, so the value checks that follow see empty strings
// and fail as comparisons.
QJsonObject first_entry(const QList<QJsonObject>& entries, const QString& uid, const QString& description)
{
    for (const QJsonObject& entry : entries)
    {
        if (entry.value("event_uid").toString() == uid &&
            entry.value("timestamp_desc").toString() == description)
            return entry;
    }
    return QJsonObject();
}

// A weekly series in Berlin with an EXDATE, one occurrence moved and one cancelled by its own row, all
// in one file with one DTSTAMP; organizer stored after a guest; an escaped title.
QList<fixture_row> weekly_rows()
{
    const QString file = "/Calendar/Work.ics";
    // All rows share one file and one DTSTAMP, so the stamp appears as a single export entry
    // without a UID. For that reason uid-weekly's entries in series_entries hold no stamp entry.
    const QString stamp = "2024-06-01T12:00:00Z";
    // Times written as 09:15 Berlin are stored as 08:15 UTC before the clock change and 07:15 UTC
    // after it. Row 2 moves the fourth week to 14:00 Berlin (13:00 UTC), row 3 cancels the sixth,
    // row 4's RECURRENCE-ID equals its own start, and row 6 is a whole series marked cancelled.
    return {
        event_row(1, "uid-weekly", "Stand-up\\, team A\\; daily\\nsecond line", file, "2024-03-05T08:15:00Z",
                  "2024-03-05T08:45:00Z", stamp, "2024-04-10T08:00:00Z"),
        series_row(1, {{"rrule", "FREQ=WEEKLY;COUNT=6"},
                       {"dtstart_as_written", "20240305T091500"},
                       {"dtstart_tzid", "Europe/Berlin"},
                       {"exdate", text_at("2024-03-19T08:15:00Z")}}),
        person_row(1, "attendee", "Ortiz\\, Mateo", "mateo@example.com", "ACCEPTED"),
        person_row(1, "organizer", "Alex Doe", "alex@example.com", ""),
        person_row(1, "attendee", "Room 1", "room1@example.com", ""),
        event_row(2, "uid-weekly", "Stand-up (moved)", file, "2024-03-27T13:00:00Z", "2024-03-27T13:30:00Z",
                  stamp),
        series_row(2, {{"recurrence_id", text_at("2024-03-26T08:15:00Z")},
                       {"dtstart_as_written", "20240327T140000"},
                       {"dtstart_tzid", "Europe/Berlin"}}),
        person_row(2, "attendee", "Ortiz\\, Mateo", "mateo@example.com", "DECLINED"),
        event_row(3, "uid-weekly", "Stand-up", file, "2024-04-09T07:15:00Z", "2024-04-09T07:45:00Z", stamp,
                  QString(), "CANCELLED"),
        series_row(3, {{"recurrence_id", text_at("2024-04-09T07:15:00Z")},
                       {"dtstart_as_written", "20240409T091500"},
                       {"dtstart_tzid", "Europe/Berlin"}}),
        event_row(4, "uid-changed", "Changed in place", file, "2024-05-01T10:00:00Z", "", stamp),
        series_row(4, {{"recurrence_id", text_at("2024-05-01T10:00:00Z")},
                       {"dtstart_as_written", "20240501T100000Z"}}),
        event_row(5, "uid-one-off", "=HYPERLINK(\"http://example.com\")", file, "2024-05-14T16:00:00Z",
                  "2024-05-14T17:00:00Z", stamp),
        event_row(6, "uid-called-off", "Called off", file, "2024-06-03T09:00:00Z", "", stamp, QString(),
                  "CANCELLED"),
        series_row(6, {{"rrule", "FREQ=DAILY;COUNT=2"}, {"dtstart_as_written", "20240603T090000Z"}}),
    };
}
} // namespace

class tst_timeline_entries : public QObject
{
    Q_OBJECT

  private slots:
    void init();

    void series_entries();
    void messages();
    void export_entry_data();
    void export_entry();
    void horizon_and_window_data();
    void horizon_and_window();
    void cap();
    void many_series();
    void failed_write_keeps_earlier_output();
    void all_day();
    void unreadable_series_kept_as_event();
    void older_producers_series();
    void database_without_newer_columns();
    void cut_at_the_iterators_last_year();
    void zones_defined_by_each_file();
    void csv_cells_data();
    void csv_cells();
    void formula_in_file();
    void unescaped_data();
    void unescaped();
    void message_lead_data();
    void message_lead();

  private:
    // One temporary folder per test object, shared by every test function; each test writes its
    // output under its own file name.
    QTemporaryDir dir;
    QString db_path;
};

// Every test starts from the weekly fixture. create_database replaces the file, so tests that need
// other rows build over it.
void tst_timeline_entries::init()
{
    QVERIFY(dir.isValid());
    db_path = dir.filePath("Google_Calendar.sqlite");
    QVERIFY(create_database(db_path, weekly_rows()));
}

// Each occurrence once: the EXDATE and the cancelled row as cancelled occurrences at the time they
// cancel, the moved row at its new time only, never also at the old one.
void tst_timeline_entries::series_entries()
{
    const QString out = dir.filePath("series.jsonl");
    const run_result result = run_timeline({db_path, out});
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(result.out.contains("; 2 series expanded into 5 occurrences, 4 cancelled occurrences\n"),
             qPrintable(result.out));
    const QList<QJsonObject> entries = read_jsonl(out);
    // Each written time is kept. 09:15 Berlin is 08:15Z in March and 07:15Z from April, when
    // Berlin is two hours ahead. The fourth week appears only at its moved time, 13:00Z, and the
    // master's LAST-MODIFIED sorts in by time.
    const QStringList expected = {
        "2024-03-05T08:15:00Z Occurrence Start",     "2024-03-12T08:15:00Z Occurrence Start",
        "2024-03-19T08:15:00Z Cancelled Occurrence", "2024-03-27T13:00:00Z Moved Occurrence Start",
        "2024-04-02T07:15:00Z Occurrence Start",     "2024-04-09T07:15:00Z Cancelled Occurrence",
        "2024-04-10T08:00:00Z Event Last Modified",
    };
    QCOMPARE(entries_of(entries, "uid-weekly"), expected);
    QCOMPARE(entries_of(entries, "uid-changed"),
             QStringList{"2024-05-01T10:00:00Z Changed Occurrence Start"});

    const QJsonObject moved = first_entry(entries, "uid-weekly", "Moved Occurrence Start");
    // original_time is the moved row's RECURRENCE-ID, the slot it left.
    QCOMPARE(moved.value("original_time").toString(), "2024-03-26T08:15:00Z");
    QVERIFY(moved.value("message").toString().contains("moved from 2024-03-26T08:15:00Z"));
    QVERIFY(moved.value("message").toString().contains("until 2024-03-27T13:30:00Z"));
    const QJsonObject occurrence = first_entry(entries, "uid-weekly", "Occurrence Start");
    // A plain occurrence has no original time.
    QCOMPARE(occurrence.value("original_time").toString(), "");
    QVERIFY(occurrence.value("message").toString().contains("at 2024-03-05 09:15:00 Europe/Berlin"));
    for (const QJsonObject& entry : entries)
    {
        if (entry.value("timestamp_desc").toString() != "Cancelled Occurrence")
            continue;
        // Cancelled entries stand at the slot they cancel, so both times agree.
        QCOMPARE(entry.value("original_time").toString(), entry.value("datetime").toString());
    }
}

// The message unescapes and names organizer first; the copied column keeps the value as stored.
void tst_timeline_entries::messages()
{
    const QString out = dir.filePath("messages.jsonl");
    QCOMPARE(run_timeline({db_path, out}).exit_code, 0);
    const QList<QJsonObject> entries = read_jsonl(out);
    const QJsonObject occurrence = first_entry(entries, "uid-weekly", "Occurrence Start");
    QCOMPARE(occurrence.value("title").toString(), "Stand-up\\, team A\\; daily\\nsecond line");
    // The start is shown as written, in its zone, and the end in UTC. Room 1's empty status reads
    // as no answer recorded.
    QCOMPARE(
        occurrence.value("message").toString(),
        "Occurrence Start: Stand-up, team A; daily\nsecond line (Work); occurrence of series uid-weekly at "
        "2024-03-05 09:15:00 Europe/Berlin; until 2024-03-05T08:45:00Z; organizer Alex Doe "
        "<alex@example.com>; guests Ortiz, Mateo <mateo@example.com> ACCEPTED, Room 1 "
        "<room1@example.com> no answer recorded");
    const QJsonObject moved = first_entry(entries, "uid-weekly", "Moved Occurrence Start");
    // The moved occurrence lists its own row's guest answer, DECLINED, not the master's ACCEPTED.
    QVERIFY(moved.value("message").toString().endsWith("guests Ortiz, Mateo <mateo@example.com> DECLINED"));
    const QJsonObject cancelled = first_entry(entries, "uid-weekly", "Cancelled Occurrence");
    // The EXDATE entry names its cause.
    QVERIFY(cancelled.value("message").toString().endsWith("; cancelled by EXDATE"));
}

void tst_timeline_entries::export_entry_data()
{
    QTest::addColumn<QStringList>("stamps"); // one DTSTAMP per event of one file, empty for none
    QTest::addColumn<QStringList>("expected");
    // One export entry stands for the file only when all its events share one DTSTAMP and there is
    // more than one event. Otherwise each stamped event gets its own entry, sorted by time, and an
    // event with no stamp gets none.
    QTest::newRow("one DTSTAMP for all: one export entry")
        << QStringList{"2024-06-01T12:00:00Z", "2024-06-01T12:00:00Z", "2024-06-01T12:00:00Z"}
        << QStringList{"2024-06-01T12:00:00Z Calendar Exported (DTSTAMP)"};
    QTest::newRow("two DTSTAMPs: each event's own")
        << QStringList{"2024-06-01T12:00:00Z", "2024-06-01T12:00:01Z", "2024-06-01T12:00:00Z"}
        << QStringList{"2024-06-01T12:00:00Z Event Stamped (DTSTAMP)",
                       "2024-06-01T12:00:00Z Event Stamped (DTSTAMP)",
                       "2024-06-01T12:00:01Z Event Stamped (DTSTAMP)"};
    QTest::newRow("one event without DTSTAMP: no export entry")
        << QStringList{"2024-06-01T12:00:00Z", "", "2024-06-01T12:00:00Z"}
        << QStringList{"2024-06-01T12:00:00Z Event Stamped (DTSTAMP)",
                       "2024-06-01T12:00:00Z Event Stamped (DTSTAMP)"};
    QTest::newRow("a file of one event: its own DTSTAMP")
        << QStringList{"2024-06-01T12:00:00Z"} << QStringList{"2024-06-01T12:00:00Z Event Stamped (DTSTAMP)"};
}

void tst_timeline_entries::export_entry()
{
    QFETCH(QStringList, stamps);
    QFETCH(QStringList, expected);
    QList<fixture_row> rows;
    for (int i = 0; i < stamps.size(); ++i)
        rows << event_row(i + 1, QString("uid-%1").arg(i), "Meeting", "/Calendar/One.ics", "", "",
                          stamps.at(i));
    // Another file's shared DTSTAMP never joins this one's.
    rows << event_row(90, "uid-other", "Other", "/Calendar/Other.ics", "", "", "2024-06-01T12:00:00Z");
    QVERIFY(create_database(db_path, rows));
    const QString out = dir.filePath("export.jsonl");
    // --force is passed because the rows write over the same output file.
    QCOMPARE(run_timeline({"--force", db_path, out}).exit_code, 0);
    QStringList found;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        // Only One.ics entries are collected, so Other.ics's own stamp entry stays out of the
        // comparison.
        if (entry.value("source_file").toString() != "/Calendar/One.ics")
            continue;
        found << entry.value("datetime").toString() + " " + entry.value("timestamp_desc").toString();
        if (entry.value("timestamp_desc").toString() == "Calendar Exported (DTSTAMP)")
        {
            // The export entry belongs to no event: it has no UID and no title, and its message
            // counts the file's events, three in the first row.
            QCOMPARE(entry.value("event_uid").toString(), "");
            QCOMPARE(entry.value("title").toString(), "");
            QVERIFY(entry.value("message").toString().contains(
                QString("all %1 events of /Calendar/One.ics").arg(stamps.size())));
        }
    }
    QCOMPARE(found, expected);
}

void tst_timeline_entries::horizon_and_window_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected");
    // Number of entries the summary reports as outside the window. -1 means the summary must not
    // mention a window at all.
    QTest::addColumn<int>("outside");
    // Daily from 1 June 08:00 UTC, endless; its file's DTSTAMP 3 June 12:00, LAST-MODIFIED 4 June 09:00.
    QTest::newRow("to the latest LAST-MODIFIED of the file")
        << QStringList() << QStringList{"06-01", "06-02", "06-03", "06-04"} << -1;
    // --until ends at the start of its day: 2024-06-03 keeps the first and second and drops the
    // third's 08:00 occurrence.
    QTest::newRow("until ends it before the horizon")
        << QStringList{"--until", "2024-06-03"} << QStringList{"06-01", "06-02"} << 2;
    // An --until past the horizon extends the series up to the day before it, so 2024-06-07 gives
    // occurrences through the sixth.
    QTest::newRow("until beyond the horizon carries it on")
        << QStringList{"--until", "2024-06-07"}
        << QStringList{"06-01", "06-02", "06-03", "06-04", "06-05", "06-06"} << 0;
    // --from drops the first two occurrences and every other earlier entry, such as the master's
    // LAST-MODIFIED at 07:00 on the first.
    QTest::newRow("from cuts the start, the plain entries before it too")
        << QStringList{"--from", "2024-06-03"} << QStringList{"06-03", "06-04"} << 3;
}

void tst_timeline_entries::horizon_and_window()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    QFETCH(int, outside);
    const QString file = "/Calendar/Daily.ics";
    // Event 2 has no start. It contributes only its DTSTAMP and the later LAST-MODIFIED that sets
    // the horizon for the whole file.
    QVERIFY(create_database(
        db_path,
        {event_row(1, "uid-daily", "Daily", file, "2024-06-01T08:00:00Z", "2024-06-01T08:30:00Z",
                   "2024-06-03T12:00:00Z", "2024-06-01T07:00:00Z"),
         series_row(1, {{"rrule", "FREQ=DAILY"}, {"dtstart_as_written", "20240601T080000Z"}}),
         event_row(2, "uid-later", "Later", file, "", "", "2024-06-03T12:00:00Z", "2024-06-04T09:00:00Z")}));
    const QString out = dir.filePath("window.jsonl");
    // --force is passed because every row writes window.jsonl.
    const run_result result = run_timeline(options + QStringList{"--force", db_path, out});
    QCOMPARE(result.exit_code, 0);
    QStringList days;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        const QString datetime = entry.value("datetime").toString();
        if (options.contains("--from"))
            QVERIFY(datetime >= "2024-06-03");
        if (entry.value("timestamp_desc").toString() == "Occurrence Start")
            days << datetime.mid(5, 5);
    }
    QCOMPARE(days, expected);
    if (outside < 0)
        QVERIFY(!result.out.contains("outside the window"));
    else
        QVERIFY2(result.out.contains(QString("; %1 entries outside the window").arg(outside)),
                 qPrintable(result.out));
}

// FREQ=SECONDLY to a horizon a day away would be 86,400 entries: the cap stops it and the summary says so.
void tst_timeline_entries::cap()
{
    // The hostile series' stamp, a day after its start, sets the horizon. The calm series in the
    // same file must stay untouched by the other's cut.
    const QString file = "/Calendar/Hostile.ics";
    QVERIFY(create_database(
        db_path,
        {event_row(1, "uid-hostile", "Every second", file, "2024-06-01T00:00:00Z", "",
                   "2024-06-02T00:00:00Z"),
         series_row(1, {{"rrule", "FREQ=SECONDLY"}, {"dtstart_as_written", "20240601T000000Z"}}),
         event_row(2, "uid-calm", "Weekly", file, "2024-06-01T09:00:00Z", "", "2024-06-02T00:00:01Z"),
         series_row(2, {{"rrule", "FREQ=WEEKLY;COUNT=2"}, {"dtstart_as_written", "20240601T090000Z"}})}));
    const QString out = dir.filePath("cap.jsonl");
    const run_result result = run_timeline({db_path, out});
    QCOMPARE(result.exit_code, 0);
    // The summary names only the series that was cut.
    QVERIFY2(result.out.endsWith("; 1 series cut at 10000 occurrences: uid-hostile\n"),
             qPrintable(result.out));
    int hostile = 0;
    int calm = 0;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        if (entry.value("timestamp_desc").toString() != "Occurrence Start")
            continue;
        // Other entries, such as the stamps, are skipped above, so only occurrences are counted.
        hostile += entry.value("event_uid").toString() == "uid-hostile" ? 1 : 0;
        calm += entry.value("event_uid").toString() == "uid-calm" ? 1 : 0;
    }
    QCOMPARE(hostile, 10000);
    QCOMPARE(calm, 2);
}

// Two hundred series expanded in blocks on several threads, some in a zone their file defines, two in a
// zone nobody knows: every occurrence once, sorted by time, ties in the order of the events, the unknown
// zone reported once for its file.
QList<fixture_row> many_series_rows()
{
    // A zone the file defines itself, with one STANDARD part fixed at UTC+2.
    const QString office_time =
        QStringList{"BEGIN:VTIMEZONE",    "TZID:Office Time", "BEGIN:STANDARD", "DTSTART:19700101T000000",
                    "TZOFFSETFROM:+0200", "TZOFFSETTO:+0200", "END:STANDARD",   "END:VTIMEZONE"}
            .join("\r\n");
    QList<fixture_row> rows;
    // Ids alternate between two files by parity. UIDs are zero-padded to three digits, so uid-009
    // sorts before uid-010 and text order equals the events' order, which the tie check relies on.
    for (int id = 1; id <= 200; ++id)
    {
        const QString file = id % 2 ? "/Calendar/Odd.ics" : "/Calendar/Even.ics";
        const QString uid = QString("uid-%1").arg(id, 3, 10, QChar('0'));
        rows << event_row(id, uid, "Daily " + uid, file, "2024-06-01T09:00:00Z", "2024-06-01T09:30:00Z",
                          "2024-07-01T00:00:00Z");
        QVariantMap series{{"rrule", "FREQ=DAILY;COUNT=150"}, {"dtstart_as_written", "20240601T090000Z"}};
        // Every fourth id from 1 uses the file's zone: 11:00 at +0200 is 09:00 UTC.
        if (id % 4 == 1)
            series = {{"rrule", "FREQ=DAILY;COUNT=150"},
                      {"dtstart_as_written", "20240601T110000"},
                      {"dtstart_tzid", "Office Time"},
                      {"zone_definition", office_time}};
        else if (id == 150 || id == 190)
            series = {{"rrule", "FREQ=DAILY;COUNT=150"},
                      {"dtstart_as_written", "20240601T050000"},
                      {"dtstart_tzid", "Nowhere/Atlantis"}};
        // Ids 150 and 190 are even, so both sit in Even.ics and neither is in the id % 4 == 1
        // group. Their 05:00 in an unknown zone expands in New York, 09:00 UTC in June.
        rows << series_row(id, series);
    }
    return rows;
}

void tst_timeline_entries::many_series()
{
    // 200 series of 150 each give 30000 occurrences, none cancelled.
    QVERIFY(create_database(db_path, many_series_rows()));
    const QString out = dir.filePath("many.jsonl");
    const run_result result = run_timeline({db_path, out});
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(result.out.contains("; 200 series expanded into 30000 occurrences, 0 cancelled occurrences"),
             qPrintable(result.out));
    // Two series in Even.ics share the unknown zone, yet the note is given once for the file.
    QCOMPARE(result.err.count("Nowhere/Atlantis"), 1);
    QVERIFY(result.err.contains("/Calendar/Even.ics: zone Nowhere/Atlantis unknown"));

    QMap<QString, int> occurrences;
    qint64 last_timestamp = std::numeric_limits<qint64>::min();
    QString last_uid;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        // The timestamp is in microseconds, as formula_in_file's -86400000000 for one day shows,
        // and is read through a double. It is divided by 1000 for milliseconds below.
        const qint64 timestamp = qint64(entry.value("timestamp").toDouble());
        const QString uid = entry.value("event_uid").toString();
        // Every entry must be in time order, not only the occurrences.
        QVERIFY(timestamp >= last_timestamp);
        if (timestamp == last_timestamp)
            QVERIFY2(uid >= last_uid, qPrintable(last_uid + " before " + uid)); // the events' order
        last_timestamp = timestamp;
        last_uid = uid;
        if (entry.value("timestamp_desc").toString() != "Occurrence Start")
            continue;
        ++occurrences[uid];
        // 05:00 in the machine's New York is 09:00 UTC, as 11:00 Office Time and 09:00Z are.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(timestamp / 1000, Qt::UTC).time(), QTime(9, 0));
    }
    QCOMPARE(occurrences.size(), 200);
    // Each UID has exactly 150 occurrences, so none was lost or doubled across the threads'
    // blocks.
    for (const int count : occurrences)
        QCOMPARE(count, 150);
}

// A write that fails part-way (the disk full, here a file size limit) is an error, and the earlier
// output stays as it was, with nothing left beside it.
void tst_timeline_entries::failed_write_keeps_earlier_output()
{
    // The 30000-occurrence fixture makes an output larger than the 12000-block cap below.
    QVERIFY(create_database(db_path, many_series_rows()));
    const QString out = dir.filePath("many.jsonl");
    const QByteArray earlier = "earlier timeline\n";
    QVERIFY(test_support::write_file(out, earlier));
    // The file list before the run. After the failed write it must be the same, so no temporary or
    // partial file may be left.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const run_result result = run_timeline({"--force", db_path, out}, 12000);
    // Exit code 1 marks the failed write; an error message names the output path.
    QCOMPARE(result.exit_code, 1);
    QVERIFY2(result.err.startsWith("gcal-timeline: cannot write " + out), qPrintable(result.err));
    QCOMPARE(test_support::read_file(out), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

// All-day entries say so and give the date; the occurrences stand at the machine's midnight.
void tst_timeline_entries::all_day()
{
    // Dates resolve in New York, where midnight is 05:00 UTC before the clock change and 04:00 UTC
    // after it. That is why the EXDATE for the second week is at 04:00Z. The holiday is a single
    // transparent date with no rule, kept as a plain event with a start and an end.
    const QString file = "/Calendar/Family.ics";
    QVERIFY(create_database(
        db_path, {event_row(1, "uid-birthday", "Birthday", file, "2024-03-05T05:00:00Z",
                            "2024-03-06T05:00:00Z", "2024-03-20T00:00:00Z"),
                  series_row(1, {{"rrule", "FREQ=WEEKLY;COUNT=2"},
                                 {"dtstart_as_written", "20240305"},
                                 {"exdate", text_at("2024-03-12T04:00:00Z")}}),
                  event_row(2, "uid-holiday", "Holiday", file, "2024-03-18T04:00:00Z", "2024-03-19T04:00:00Z",
                            "2024-03-20T00:00:01Z"),
                  series_row(2, {{"dtstart_as_written", "20240318"}, {"transp", "TRANSPARENT"}})}));
    const QString out = dir.filePath("all-day.jsonl");
    const run_result run = run_timeline({db_path, out});
    QCOMPARE(run.exit_code, 0);
    // A date has no zone to be unknown.
    QVERIFY2(!run.err.contains("unknown"), qPrintable(run.err));
    QStringList found;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        // Every entry of an all-day event says so, stamps included.
        QCOMPARE(entry.value("all_day"), QJsonValue(true));
        const QString message = entry.value("message").toString();
        // The 19 characters from the marker are "all-day, " (9) and a 10-character date.
        found << entry.value("datetime").toString() + " " + entry.value("timestamp_desc").toString() + " " +
                     message.mid(message.indexOf("all-day, "), 19);
    }
    // The end entry still gives the event's date. The stamps differ by a second, so each event has
    // its own stamp entry instead of one for the file.
    QCOMPARE(found, (QStringList{"2024-03-05T05:00:00Z Occurrence Start all-day, 2024-03-05",
                                 "2024-03-12T04:00:00Z Cancelled Occurrence all-day, 2024-03-12",
                                 "2024-03-18T04:00:00Z Event Start all-day, 2024-03-18",
                                 "2024-03-19T04:00:00Z Event End all-day, 2024-03-18",
                                 "2024-03-20T00:00:00Z Event Stamped (DTSTAMP) all-day, 2024-03-05",
                                 "2024-03-20T00:00:01Z Event Stamped (DTSTAMP) all-day, 2024-03-18"}));
}

// A series row whose DTSTART cannot be read leaves the event's own start and end, and says why.
void tst_timeline_entries::unreadable_series_kept_as_event()
{
    // DTSTART as written uses dashes, a space and a colon, which neither the date form nor the
    // date-time form accepts.
    QVERIFY(create_database(
        db_path, {event_row(1, "uid-odd", "Odd", "/Calendar/Odd.ics", "2024-06-01T08:00:00Z",
                            "2024-06-01T09:00:00Z", ""),
                  series_row(1, {{"rrule", "FREQ=DAILY"}, {"dtstart_as_written", "2024-06-01 08:00"}})}));
    const QString out = dir.filePath("odd.jsonl");
    const run_result result = run_timeline({db_path, out});
    QCOMPARE(result.exit_code, 0);
    QVERIFY2(result.err.contains("uid-odd: DTSTART as written is not a date or date-time"),
             qPrintable(result.err));
    // The summary counts the row as not fully read.
    QVERIFY(result.out.endsWith("; 1 series rows not fully read\n"));
    QCOMPARE(entries_of(read_jsonl(out), "uid-odd"),
             (QStringList{"2024-06-01T08:00:00Z Event Start", "2024-06-01T09:00:00Z Event End"}));
}

// Older producers: an EXRULE takes its occurrences out; RECURRENCE-ID on an event that carries its own rule,
// with no other row of its UID in its file, is the series itself. Beside a master row it stays an
// occurrence of that master.
void tst_timeline_entries::older_producers_series()
{
    const QString old_file = "/Calendar/Old.ics";
    QVERIFY(create_database(
        db_path,
        {event_row(1, "uid-exrule", "Daily but weekends", old_file, "2024-06-06T09:00:00Z", "", ""),
         series_row(1, {{"rrule", "FREQ=DAILY;COUNT=5"},
                        {"exrule", "FREQ=WEEKLY;BYDAY=SA,SU"},
                        {"dtstart_as_written", "20240606T090000Z"}}),
         event_row(2, "uid-lone", "Every event carries RECURRENCE-ID", old_file, "2024-06-03T10:00:00Z", "",
                   ""),
         series_row(2, {{"rrule", "FREQ=WEEKLY;COUNT=3"},
                        {"recurrence_id", text_at("2024-06-03T10:00:00Z")},
                        {"dtstart_as_written", "20240603T100000Z"}}),
         event_row(3, "uid-pair", "Master", old_file, "2024-06-04T10:00:00Z", "", ""),
         series_row(3, {{"rrule", "FREQ=DAILY;COUNT=2"}, {"dtstart_as_written", "20240604T100000Z"}}),
         event_row(4, "uid-pair", "Moved, with a rule of its own", old_file, "2024-06-05T12:00:00Z", "", ""),
         series_row(4, {{"rrule", "FREQ=DAILY;COUNT=2"},
                        {"recurrence_id", text_at("2024-06-05T10:00:00Z")},
                        {"dtstart_as_written", "20240605T120000Z"}})}));
    const QString out = dir.filePath("old.jsonl");
    const run_result run = run_timeline({db_path, out});
    QCOMPARE(run.exit_code, 0);
    const QList<QJsonObject> entries = read_jsonl(out);
    // Five daily occurrences from a Thursday lose Saturday and Sunday to the EXRULE, leaving
    // Thursday, Friday and Monday.
    QCOMPARE(entries_of(entries, "uid-exrule"),
             (QStringList{"2024-06-06T09:00:00Z Occurrence Start", "2024-06-07T09:00:00Z Occurrence Start",
                          "2024-06-10T09:00:00Z Occurrence Start"}));
    // Alone in its file with its UID, the RECURRENCE-ID row expands by its own rule, giving three
    // weeks.
    QCOMPARE(entries_of(entries, "uid-lone"),
             (QStringList{"2024-06-03T10:00:00Z Occurrence Start", "2024-06-10T10:00:00Z Occurrence Start",
                          "2024-06-17T10:00:00Z Occurrence Start"}));
    // Beside the master, row 4's own rule is not expanded. It is the master's second occurrence,
    // moved from 10:00 to 12:00, so the master's own 10:00 slot that day does not appear.
    QCOMPARE(entries_of(entries, "uid-pair"), (QStringList{"2024-06-04T10:00:00Z Occurrence Start",
                                                           "2024-06-05T12:00:00Z Moved Occurrence Start"}));
}

// A database an older version wrote, without the series' exrule column, reads as series without EXRULE.
void tst_timeline_entries::database_without_newer_columns()
{
    QVERIFY(create_database(db_path, weekly_rows()));
    {
        // A separate connection, whose handles are gone with the scope before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
        db.setDatabaseName(db_path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Removes the column, so the program must read a series table that lacks exrule.
        QVERIFY2(query.exec("ALTER TABLE calendar_event_series DROP COLUMN exrule"),
                 qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase("older");
    const QString out = dir.filePath("older.jsonl");
    const run_result run = run_timeline({db_path, out});
    QCOMPARE(run.exit_code, 0);
    // The filter matches Occurrence Start and Moved Occurrence Start but not Cancelled Occurrence,
    // giving the same four that the full schema gives.
    QCOMPARE(entries_of(read_jsonl(out), "uid-weekly").filter("Occurrence Start").size(), 4);
}

// libical's iterator ends after 2582: a series that goes on is named, on standard error and in the summary.
void tst_timeline_entries::cut_at_the_iterators_last_year()
{
    // Yearly from 2580, COUNT=50 would run far past 2582, so only 2580, 2581 and 2582 come out:
    // three entries. COUNT=2 ends in 2581, before the cut, and is not named.
    QVERIFY(create_database(
        db_path,
        {event_row(1, "uid-far", "Far ahead", "/Calendar/Far.ics", "2580-01-01T09:00:00Z", "", ""),
         series_row(1, {{"rrule", "FREQ=YEARLY;COUNT=50"}, {"dtstart_as_written", "25800101T090000Z"}}),
         event_row(2, "uid-near", "Ends in time", "/Calendar/Far.ics", "2580-01-01T09:00:00Z", "", ""),
         series_row(2, {{"rrule", "FREQ=YEARLY;COUNT=2"}, {"dtstart_as_written", "25800101T090000Z"}})}));
    const QString out = dir.filePath("far.jsonl");
    const run_result run = run_timeline({db_path, out});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.contains("uid-far: expanded up to the end of 2582"), qPrintable(run.err));
    QVERIFY2(!run.err.contains("uid-near"), qPrintable(run.err));
    QVERIFY2(run.out.contains("; 1 series cut at the end of 2582: uid-far"), qPrintable(run.out));
    QCOMPARE(entries_of(read_jsonl(out), "uid-far").size(), 3);
}

// A TZID no database knows, defined by the file itself: each file's own definition, even where two files
// give one name different offsets.
void tst_timeline_entries::zones_defined_by_each_file()
{
    // Builds one VTIMEZONE named Office Time with a single fixed offset, so two files can give
    // that name different offsets.
    const auto zone = [](const QString& offset)
    {
        return QStringList{
            "BEGIN:VTIMEZONE",        "TZID:Office Time",     "BEGIN:STANDARD", "DTSTART:19700101T000000",
            "TZOFFSETFROM:" + offset, "TZOFFSETTO:" + offset, "TZNAME:OT",      "END:STANDARD",
            "END:VTIMEZONE"}
            .join("\r\n");
    };
    QList<fixture_row> rows;
    const QStringList files{"/Calendar/Mumbai.ics", "/Calendar/Cairo.ics"};
    const QStringList offsets{"+0530", "+0200"};
    for (int i = 0; i < 2; ++i)
    {
        // These events have no start and no stamp, so only occurrences appear.
        rows << event_row(i + 1, "uid-" + QString::number(i), "Office", files.at(i), "", "", "")
             << series_row(i + 1, {{"rrule", "FREQ=DAILY;COUNT=2"},
                                   {"dtstart_as_written", "20240601T090000"},
                                   {"dtstart_tzid", "Office Time"},
                                   {"zone_definition", zone(offsets.at(i))}});
    }
    QVERIFY(create_database(db_path, rows));
    const QString out = dir.filePath("zones.jsonl");
    QCOMPARE(run_timeline({db_path, out}).exit_code, 0);
    const QList<QJsonObject> entries = read_jsonl(out);
    // 09:00 at +0530 is 03:30 UTC; at +0200 it is 07:00 UTC.
    QCOMPARE(entries_of(entries, "uid-0"),
             (QStringList{"2024-06-01T03:30:00Z Occurrence Start", "2024-06-02T03:30:00Z Occurrence Start"}));
    QCOMPARE(entries_of(entries, "uid-1"),
             (QStringList{"2024-06-01T07:00:00Z Occurrence Start", "2024-06-02T07:00:00Z Occurrence Start"}));
    // The message shows the time as written, with the file's zone name.
    QVERIFY(first_entry(entries, "uid-0", "Occurrence Start")
                .value("message")
                .toString()
                .contains("at 2024-06-01 09:00:00 Office Time"));

    // A name neither known nor defined: expanded in the machine's zone (New York here), and said so.
    QVERIFY(create_database(
        db_path,
        {event_row(1, "uid-lost", "Lost", "/Calendar/Lost.ics", "", "", ""),
         series_row(1, {{"rrule", "FREQ=DAILY;COUNT=1"},
                        {"dtstart_as_written", "20240601T090000"},
                        {"dtstart_tzid", "Nowhere/Atlantis"}}),
         event_row(2, "uid-floating", "Floating", "/Calendar/Lost.ics", "", "", ""),
         series_row(2, {{"rrule", "FREQ=DAILY;COUNT=1"}, {"dtstart_as_written", "20240601T090000"}})}));
    // --force is passed because the first part already wrote out.
    const run_result lost = run_timeline({"--force", db_path, out});
    QCOMPARE(lost.exit_code, 0);
    // A floating time is the machine's clock by definition: no note for it.
    QCOMPARE(lost.err.count("unknown"), 1);
    // A floating 09:00 in New York's summer time, four hours behind UTC, is 13:00Z.
    QCOMPARE(entries_of(read_jsonl(out), "uid-floating"),
             QStringList{"2024-06-01T13:00:00Z Occurrence Start"});
    QVERIFY2(lost.err.contains("gcal-timeline: note: /Calendar/Lost.ics: zone Nowhere/Atlantis unknown, its "
                               "series expanded in the machine's zone\n"),
             qPrintable(lost.err));
    QCOMPARE(entries_of(read_jsonl(out), "uid-lost"), QStringList{"2024-06-01T13:00:00Z Occurrence Start"});
}

void tst_timeline_entries::csv_cells_data()
{
    // A value starting with =, +, -, @, a tab or a carriage return gets a leading quote mark. The
    // cell is then CSV-quoted, with inner quotes doubled, when it holds a quote, a comma or a
    // carriage return; a tab alone is guarded but not quoted.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\",\"y\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    QTest::newRow("plus") << "+1+1"
                          << "'+1+1";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\tcmd"
                         << "'\tcmd";
    // The carriage return is both guarded and quoted.
    QTest::newRow("carriage return") << "\r=1"
                                     << "\"'\r=1\"";
    // Only the first character decides the guard.
    QTest::newRow("inside is harmless") << "a=1+2"
                                        << "a=1+2";
    QTest::newRow("plain") << "Stand-up"
                           << "Stand-up";
    // An empty value stays an empty cell.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma quoted") << "a, b"
                                  << "\"a, b\"";
}

void tst_timeline_entries::csv_cells()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    QCOMPARE(timeline_writer::csv_cell(value), cell);
}

// The same title goes to CSV guarded and to JSON lines verbatim; a negative timestamp stays a number.
void tst_timeline_entries::formula_in_file()
{
    // One day before the epoch is -86400 seconds, which the timeline writes as -86400000000
    // microseconds.
    QVERIFY(create_database(
        db_path, {event_row(1, "uid-f", "=1+2", "/Calendar/F.ics", "1969-12-31T00:00:00Z", "", "")}));
    const QString csv = dir.filePath("f.csv");
    const QString jsonl = dir.filePath("f.jsonl");
    QCOMPARE(run_timeline({db_path, csv}).exit_code, 0);
    QCOMPARE(run_timeline({db_path, jsonl}).exit_code, 0);
    const QList<QByteArray> lines = test_support::read_file(csv).split('\n');
    QVERIFY(lines.size() >= 2);
    // The message cell begins with its kind, so it needs no guard. The title cell, which starts
    // with =, gets the quote mark.
    QCOMPARE(lines.at(1), QByteArray("Event Start: =1+2 (Work),1969-12-31T00:00:00Z,-86400000000,Event "
                                     "Start,gcal:event:start,'=1+2,,Work,"
                                     "uid-f,CONFIRMED,,,/Calendar/F.ics,false,\r"));
    const QList<QJsonObject> entries = read_jsonl(jsonl);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).value("title").toString(), "=1+2");
    // The timestamp is a JSON integer, not text.
    QCOMPARE(entries.at(0).value("timestamp").toInteger(), -86400000000LL);
}

void tst_timeline_entries::unescaped_data()
{
    // stored holds iCalendar TEXT escapes as the database keeps them; readable is the text the
    // message shows.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readable");
    QTest::newRow("comma and semicolon") << "a\\, b\\; c"
                                         << "a, b; c";
    // \n and \N both give a line break.
    QTest::newRow("line breaks") << "one\\ntwo\\Nthree"
                                 << "one\ntwo\nthree";
    QTest::newRow("backslash") << "C:\\\\temp"
                               << "C:\\temp";
    QTest::newRow("escaped backslash before n") << "a\\\\nb"
                                                << "a\\nb";
    // An unknown escape keeps its backslash.
    QTest::newRow("unknown escape stays") << "a\\tb"
                                          << "a\\tb";
    // A lone final backslash has nothing to pair with and stays.
    QTest::newRow("trailing backslash stays") << "end\\"
                                              << "end\\";
    QTest::newRow("nothing to do") << "plain"
                                   << "plain";
}

void tst_timeline_entries::unescaped()
{
    QFETCH(QString, stored);
    QFETCH(QString, readable);
    QCOMPARE(timeline_message::unescaped(stored), readable);
}

void tst_timeline_entries::message_lead_data()
{
    // The rows cover a title or a calendar too long on its own, both too long, either one missing,
    // and strings of surrogate pairs that a cut must not split.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("calendar");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x89"); // two UTF-16 units
    QTest::newRow("short: whole") << "Weekly sync"
                                  << "Work";
    QTest::newRow("long title") << QString("Budget review ").repeated(40) << "Work";
    QTest::newRow("long calendar") << "Weekly sync" << QString("Team calendar ").repeated(40);
    QTest::newRow("both long") << QString("t").repeated(500) << QString("c").repeated(500);
    QTest::newRow("title of pairs") << emoji.repeated(300) << "Family";
    QTest::newRow("calendar of pairs") << QString("x").repeated(300) << emoji.repeated(300);
    QTest::newRow("no title, long calendar") << QString() << QString("c").repeated(400);
    QTest::newRow("long title, no calendar") << QString("t").repeated(400) << QString();
}

// Whatever their length, the kind, the title and the calendar lead the message within Timesketch's 256.
void tst_timeline_entries::message_lead()
{
    QFETCH(QString, title);
    QFETCH(QString, calendar);
    // The changed-occurrence description leads. heading is given its length so the title and
    // calendar fit in the room left.
    const QString description = timeline_message::description(timeline_entry_kind::changed_occurrence);
    const QString lead = description + timeline_message::heading(title, calendar, description.size());
    QVERIFY2(lead.size() <= timeline_message::lead_limit, qPrintable(QString::number(lead.size())));
    // The 5 counts ": ", " (" and ")". For example, a 20-character description with "Weekly sync"
    // and "Work" needs 20+11+4+5 = 40 and is kept whole.
    if (description.size() + title.size() + calendar.size() + 5 <= timeline_message::lead_limit)
    {
        QCOMPARE(lead, description + ": " + title + " (" + calendar + ")");
        return;
    }
    // A cut fills the room, or leaves one unit free where a surrogate pair would not fit.
    QVERIFY(lead.size() >= timeline_message::lead_limit - 1); // cut, the room used
    // No half of a surrogate pair may be left at a cut edge.
    QVERIFY(lead.isValidUtf16());
    const QString ellipsis(QChar(0x2026));
    if (!title.isEmpty())
    {
        // A cut title keeps at least its first 16 characters.
        QVERIFY(lead.startsWith(description + ": " + title.left(16)));
        // With no calendar the title runs to the end; otherwise it runs to the last " (", where
        // the calendar starts.
        const qsizetype title_end = calendar.isEmpty() ? lead.size() : lead.lastIndexOf(" (");
        // The shown title starts after the description and ": ".
        const QString shown = lead.mid(description.size() + 2, title_end - description.size() - 2);
        // The title is shown whole, or as a prefix ending in an ellipsis.
        QVERIFY(shown == title || (shown.endsWith(ellipsis) && title.startsWith(shown.chopped(1))));
    }
    if (!calendar.isEmpty())
    {
        QVERIFY(lead.endsWith(")"));
        // The calendar sits between the last " (" and the closing parenthesis.
        const QString shown = lead.mid(lead.lastIndexOf(" (") + 2).chopped(1);
        // The calendar keeps at least 16 characters unless it is shorter and shown whole.
        QVERIFY(shown.size() >= 16 || shown == calendar);
        QVERIFY(shown == calendar || (shown.endsWith(ellipsis) && calendar.startsWith(shown.chopped(1))));
    }
}

QTEST_MAIN(tst_timeline_entries)
#include "tst_timeline_entries.moc"
