// Timeline export: entries, their order and fields in both formats, the refusals of bad input, and the
// export run by gcal-extract --timeline.

#include "result_database/result_schema.h"
#include "tests/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Builds a small SQLite database of six calendar events, runs gcal-timeline and gcal-extract as
// child processes, and checks their exit codes, stdout, stderr and the timeline each writes.
// Before each test, init rebuilds the fixture database in the shared temporary folder. The
// expected records are built from fixture_events and expected_entries. They are compared field by
// field after parse_csv or parse_jsonl has strictly read the output back. This header is both the
// CSV header row and the required key order of every JSON line: message, datetime, timestamp and
// timestamp_desc, the eight copied columns, then all_day and original_time.
const QStringList header = {"message", "datetime",         "timestamp",         "timestamp_desc",
                            "title",   "location",         "calendar_name",     "event_uid",
                            "status",  "takeout_email_id", "source_count_name", "source_file",
                            "all_day", "original_time"};
// The event's columns each entry copies, as the database keeps them.
const QStringList copied_columns = header.mid(4, 8);

// Stored as text seconds since 1970, in the order each fixture_event lists its times;
// create_database binds them after the eight texts. The expected entries map event_update_date to
// "Event Stamped (DTSTAMP)", alert_on_date to "Alarm" and end_repeat_on_date to "Repeat Ends".
const QStringList time_columns = {"event_start_date",  "event_end_date",      "event_creation_date",
                                  "event_update_date", "event_last_modified", "alert_on_date",
                                  "end_repeat_on_date"};

// One stored row: the eight copied texts (title .. source_file) and the seven time columns.
struct fixture_event
{
    // Bound to the INT column. Entries that share an instant follow this value, not the order of
    // insertion.
    int id;
    // Eight values in copied_columns order; index 3 is the event_uid that entries() uses to look
    // an event up.
    QStringList texts;
    // Seven values in time_columns order. A string is stored as text and an empty string counts as
    // a missing time; a null QVariant is stored as SQL NULL.
    QVariantList times;
};

// Holds a comma, quotes and a line feed. In CSV the field must be quoted with its quotes doubled,
// in JSONL escaped, and both must read back unchanged.
const QString quoted_title = "Lunch, \"Big\" one\nsecond line";
// Non-ASCII text given as UTF-8 bytes, to check that both formats carry it through unchanged.
const QString umlaut_title = QString::fromUtf8("Besprechung \xC3\xBC"
                                               "ber Z\xC3\xBCrich \xE2\x80\x93 "
                                               "\xE4\xBC\x9A\xE8\xAD\xB0 \xF0\x9F\x8E\x89");

// Inserted out of id order on purpose: ties must follow the event order, which is the id.
QList<fixture_event> fixture_events()
{
    // The six events yield 14 entries and 28 missing times, as summary(14, out, 6, 28) expects.
    // uid-quotes has 5 usable times and 2 empty ones, and uid-weekly has all 7. uid-none and
    // uid-garbage have none (7 + 7 missing). uid-umlaut and uid-bare have one each (6 + 6
    // missing). Every garbage value counts as missing: a leading space, a plus sign, letters,
    // overflow, ISO text, one second past 253402300799 and a fraction. "CONFIRMED\r" and the
    // "\r\n" in a location check that carriage returns survive.
    const QVariant null;
    return {
        {5,
         {quoted_title, "Room \"A\", floor 2\r\nnext", "Team, private", "uid-quotes", "TENTATIVE",
          "b@example.com", "Source2", "/Calendar/Team.ics"},
         {"1700000000", "253402300799", "1700000000", "-62135596800", "", "", "1700000000"}},
        {1,
         {"Weekly sync", "Room 1, Building 2 Floor 3", "Work calendar", "uid-weekly", "CONFIRMED",
          "alex@example.com", "Source1", "/Calendar/Work.ics"},
         {"1700000000", "1700003600", "1600000000", "1700000500", "1650000000", "1699999100", "1710000000"}},
        {2,
         {"No times", "", "Work calendar", "uid-none", "CONFIRMED", "", "Source1", "/Calendar/Work.ics"},
         {"", "", "", "", null, null, null}},
        {3,
         {"Garbage times", "", "Work calendar", "uid-garbage", "", "", "Source1", "/Calendar/Work.ics"},
         {" 5", "+5", "abc", "99999999999999999999", "20200101T100000Z", "253402300800", "12.5"}},
        {4,
         {umlaut_title,
          QString::fromUtf8("Stra\xC3\x9F"
                            "e 5"),
          QString::fromUtf8("Kalender \xC3\xA4"), "uid-umlaut", "CONFIRMED\r", "", "Source1",
          QString::fromUtf8("/Calendar/K\xC3\xA4lender.ics")},
         {"-86400", "", "", "", "", "", ""}},
        {6,
         {"", "", "", "uid-bare", "", "", "Source1", "/Calendar/Bare.ics"},
         {"", "", "", "", "", "1500000000", ""}},
    };
}

// What the examiner must see, in this order: message, datetime, timestamp, timestamp_desc, event.
struct expected_entry
{
    // The full text, as "Description: title (calendar)". When title and calendar are both empty it
    // is the description alone, as for uid-bare.
    QString message;
    // UTC in ISO 8601 with a Z suffix, e.g. 1600000000 seconds gives 2020-09-13T12:26:40Z.
    QString datetime;
    // Microseconds as decimal text: the stored seconds times 1,000,000, so -86400 becomes
    // -86400000000.
    QString timestamp;
    QString description;
    // Key into the fixture: the eight copied texts of this uid follow the four computed fields.
    QString uid;
};

// Sorted by time. At 1700000000, uid-weekly (id 1) comes before uid-quotes (id 5), and the three
// uid-quotes entries at that instant follow column order: start, creation, end of repeat. The
// extremes 0001-01-01 and 9999-12-31T23:59:59Z come first and last.
QList<expected_entry> expected_entries()
{
    const QString quotes = "Lunch, \"Big\" one\nsecond line (Team, private)";
    const QString weekly = "Weekly sync (Work calendar)";
    return {
        {"Event Stamped (DTSTAMP): " + quotes, "0001-01-01T00:00:00Z", "-62135596800000000",
         "Event Stamped (DTSTAMP)", "uid-quotes"},
        {"Event Start: " + umlaut_title + QString::fromUtf8(" (Kalender \xC3\xA4)"), "1969-12-31T00:00:00Z",
         "-86400000000", "Event Start", "uid-umlaut"},
        {"Alarm", "2017-07-14T02:40:00Z", "1500000000000000", "Alarm", "uid-bare"},
        {"Event Created: " + weekly, "2020-09-13T12:26:40Z", "1600000000000000", "Event Created",
         "uid-weekly"},
        {"Event Last Modified: " + weekly, "2022-04-15T05:20:00Z", "1650000000000000", "Event Last Modified",
         "uid-weekly"},
        {"Alarm: " + weekly, "2023-11-14T21:58:20Z", "1699999100000000", "Alarm", "uid-weekly"},
        {"Event Start: " + weekly, "2023-11-14T22:13:20Z", "1700000000000000", "Event Start", "uid-weekly"},
        {"Event Start: " + quotes, "2023-11-14T22:13:20Z", "1700000000000000", "Event Start", "uid-quotes"},
        {"Event Created: " + quotes, "2023-11-14T22:13:20Z", "1700000000000000", "Event Created",
         "uid-quotes"},
        {"Repeat Ends: " + quotes, "2023-11-14T22:13:20Z", "1700000000000000", "Repeat Ends", "uid-quotes"},
        {"Event Stamped (DTSTAMP): " + weekly, "2023-11-14T22:21:40Z", "1700000500000000",
         "Event Stamped (DTSTAMP)", "uid-weekly"},
        {"Event End: " + weekly, "2023-11-14T23:13:20Z", "1700003600000000", "Event End", "uid-weekly"},
        {"Repeat Ends: " + weekly, "2024-03-09T16:00:00Z", "1710000000000000", "Repeat Ends", "uid-weekly"},
        {"Event End: " + quotes, "9999-12-31T23:59:59Z", "253402300799000000", "Event End", "uid-quotes"},
    };
}

// Replaces any file at path and fills it with events through a named connection. Returns false if
// removing, opening, creating the table or any insert fails. With with_table false only a table
// named other exists, so any event would fail to insert; refusals() passes none.
bool create_database(const QString& path, const QList<fixture_event>& events, bool with_table = true)
{
    // A connection name of its own, so the default connection is not touched and removeDatabase
    // drops exactly this one.
    const QString name = "tst_timeline_export fixture";
    bool ok = !QFileInfo::exists(path) || QFile::remove(path);
    {
        // The enclosing braces destroy db and query before removeDatabase below, which otherwise
        // warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        // Once ok is false, each later open, exec and prepare is skipped by the short-circuit.
        ok = ok && db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(with_table ? result_schema::calendar_events().create_statement
                                         : "CREATE TABLE other(a INTEGER)");
        // INT takes event.id; the rest follow the order in which the loop binds them: eight texts,
        // then seven times.
        const QStringList columns = QStringList{"INT"} + copied_columns + time_columns;
        // One placeholder per column: 1 + 8 + 7 = 16 columns give "?" followed by 15 times ",?".
        const QString insert = "INSERT INTO calendar_events(" + columns.join(",") + ") VALUES(?" +
                               QString(",?").repeated(columns.size() - 1) + ")";
        for (const fixture_event& event : events)
        {
            // Prepared for each event before its 16 values are bound in column order.
            ok = ok && query.prepare(insert);
            query.addBindValue(event.id);
            // The texts become QVariants so one loop binds all 15 in column order.
            for (const QVariant& value : QVariantList(event.texts.begin(), event.texts.end()) + event.times)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A strict RFC 4180 reader: records end in CRLF; a quoted field may hold commas, doubled quotes and line
// breaks; a quote or line break in an unquoted field is an error.
bool parse_csv(const QString& text, QList<QStringList>* records, QString* error)
{
    // i walks the text once. Each pass reads one field, then expects either a comma or the CRLF
    // that ends the record. Empty text gives no records and true.
    qsizetype i = 0;
    const qsizetype n = text.size();
    QStringList record;
    while (i < n)
    {
        QString field;
        // A quoted field runs to the next lone quote. A doubled quote yields one quote, and
        // commas, CR and LF inside are kept as text.
        if (text.at(i) == '"')
        {
            for (++i;; ++i)
            {
                if (i >= n)
                    return (*error = "unterminated quoted field"), false;
                if (text.at(i) != '"')
                    field += text.at(i);
                else if (i + 1 < n && text.at(i + 1) == '"')
                    field += text.at(++i);
                else
                    break;
            }
            // Steps over the closing quote. Whatever follows must be a comma or CRLF, so "a"b
            // fails at the record-end check.
            ++i;
        }
        else
        {
            // An unquoted field ends at a comma or CR, so an empty field is allowed, e.g. the
            // empty original_time just before the final CRLF.
            for (; i < n && text.at(i) != ',' && text.at(i) != '\r'; ++i)
            {
                if (text.at(i) == '"' || text.at(i) == '\n')
                    return (*error = "quote or line feed in an unquoted field at " + QString::number(i)),
                           false;
                field += text.at(i);
            }
        }
        record << field;
        // A comma starts the next field of the same record.
        if (i < n && text.at(i) == ',')
        {
            ++i;
            continue;
        }
        // Anything else here fails, such as a lone CR or text after a closing quote. mid stops at
        // the end of the text, so a record cut off there also fails.
        if (text.mid(i, 2) != "\r\n")
            return (*error = "record not ended by CRLF at " + QString::number(i)), false;
        i += 2;
        *records << record;
        record.clear();
    }
    return true;
}

// Every JSON line as a record in header order; the timestamp must be an integer number.
bool parse_jsonl(const QByteArray& bytes, QList<QStringList>* records, QString* error)
{
    // An empty file is a valid empty timeline, as empty_table() expects for JSONL.
    if (bytes.isEmpty())
        return true;
    if (!bytes.endsWith('\n'))
        return (*error = "last line not ended"), false;
    // The final newline is cut before splitting. A blank line anywhere, including a doubled
    // newline at the end, is therefore not an object and fails.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    for (const QByteArray& line : lines)
    {
        QJsonParseError parse_error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
        if (!document.isObject())
            return (*error = "not a JSON object: " + parse_error.errorString()), false;
        const QJsonObject object = document.object();
        // Requires exactly 14 keys. A missing key balanced by a stray one still fails below,
        // because the missing key is neither found in the line nor of the right type.
        if (object.keys().size() != header.size())
            return (*error = "unexpected keys: " + object.keys().join(",")), false;
        qsizetype key_at = -1;
        for (const QString& key : header) // in the order of the CSV columns
        {
            // Searches the raw line because QJsonObject does not keep key order. The colon keeps
            // "timestamp" from matching "timestamp_desc". A missing key gives -1, which fails
            // against the previous position; for message that position starts at -1.
            const qsizetype at = line.indexOf("\"" + key.toUtf8() + "\":");
            if (at <= key_at)
                return (*error = "key out of order: " + key), false;
            key_at = at;
        }
        QStringList record;
        for (const QString& key : header)
        {
            const QJsonValue value = object.value(key);
            // timestamp must be a JSON number and every other field a string, so all_day must be
            // the string "false", not a boolean.
            if (key == "timestamp" ? !value.isDouble() : !value.isString())
                return (*error = "wrong type of " + key), false;
            // The number goes back to decimal text so JSONL records compare with the same expected
            // strings as CSV ones.
            record << (key == "timestamp" ? QString::number(value.toInteger()) : value.toString());
        }
        *records << record;
    }
    return true;
}

// The entries of a written timeline, without the CSV header; false (with a warning) when it does not parse.
bool read_timeline(const QString& path, QList<QStringList>* records)
{
    const QByteArray bytes = test_support::read_file(path);
    QString error;
    // Chosen by suffix regardless of case, matching names such as TIMELINE.CSV and timeline.JsonL
    // in entries_data.
    const bool csv = path.endsWith(".csv", Qt::CaseInsensitive);
    bool ok =
        csv ? parse_csv(QString::fromUtf8(bytes), records, &error) : parse_jsonl(bytes, records, &error);
    // For CSV the first record must be the header, and it is removed so callers get entries alone.
    // Records already read stay in records even when the parse fails.
    if (ok && csv && (records->isEmpty() || records->takeFirst() != header))
        ok = (error = "missing or wrong header").isEmpty();
    if (!ok)
        qWarning() << path << "does not parse:" << error;
    return ok;
}

using run_result = test_support::program_run;
using test_support::run_program;

// GCAL_BINARY_DIR comes from the build, so the binary is taken from the build folder.
QString timeline_program()
{
    return QStringLiteral(GCAL_BINARY_DIR "/gcal-timeline");
}

// The single stdout line of a successful export. The fixture holds no series, so the series,
// occurrence and cancellation counts are fixed at zero.
QString summary(int entries, const QString& out, int events, int missing)
{
    return QString("%1 timeline entries written to %2; %3 events read, %4 times missing; 0 series expanded "
                   "into 0 occurrences, 0 cancelled occurrences\n")
        .arg(entries)
        .arg(out)
        .arg(events)
        .arg(missing);
}
} // namespace

// Qt Test runs each private slot in declaration order and calls init before each one and each data
// row; a *_data slot supplies the rows of the slot with the same name.
class tst_timeline_export : public QObject
{
    Q_OBJECT

  private slots:
    void init();

    void entries_data();
    void entries();
    void empty_table_data();
    void empty_table();
    void output_replaced_only_with_force();

    void refusals_data();
    void refusals();
    void usage();

    void extract_with_timeline_data();
    void extract_with_timeline();
    void option_errors_data();
    void option_errors();

  private:
    // Created once for the test object, so files left by earlier test functions and rows stay in
    // this folder.
    QTemporaryDir dir;
    // Path of the fixture database, rebuilt by init before every test.
    QString db_path;
};

// Rebuilds the fixture so every test starts from the same six events, whatever an earlier test
// replaced or copied.
void tst_timeline_export::init()
{
    QVERIFY(dir.isValid());
    db_path = dir.filePath("Google_Calendar.sqlite");
    QVERIFY(create_database(db_path, fixture_events()));
}

void tst_timeline_export::entries_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::newRow("csv") << "timeline.csv";
    QTest::newRow("jsonl") << "timeline.jsonl";
    QTest::newRow("csv, upper-case suffix") << "TIMELINE.CSV";
    QTest::newRow("jsonl, mixed-case suffix") << "timeline.JsonL";
}

void tst_timeline_export::entries()
{
    QFETCH(QString, file_name);
    const QString out = dir.filePath(file_name);
    // Read before the export, to prove that the database bytes are left unchanged.
    const QByteArray db_before = test_support::read_file(db_path);

    const run_result result = run_program(timeline_program(), {db_path, out});
    QCOMPARE(result.exit_code, 0);
    // 14 entries, 6 events and 28 missing times, as worked through in fixture_events.
    QCOMPARE(result.out, summary(14, out, 6, 28));
    QCOMPARE(test_support::read_file(db_path), db_before);

    QMap<QString, QStringList> texts_of;
    // Looks each event up by its event_uid, at texts index 3.
    for (const fixture_event& event : fixture_events())
        texts_of.insert(event.texts.at(3), event.texts);
    QList<QStringList> records;
    QVERIFY(read_timeline(out, &records));
    const QList<expected_entry> expected = expected_entries();
    QCOMPARE(records.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        const expected_entry& e = expected.at(i);
        // 4 computed fields, 8 copied texts, then all_day "false" and an empty original_time: 14
        // fields, the header's width.
        const QStringList wanted = QStringList{e.message, e.datetime, e.timestamp, e.description} +
                                   texts_of.value(e.uid) + QStringList{"false", ""};
        QCOMPARE(records.at(i), wanted);
    }
}

void tst_timeline_export::empty_table_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("csv: the header alone") << "empty.csv" << header.join(',').toUtf8() + "\r\n";
    QTest::newRow("jsonl: no lines") << "empty.jsonl" << QByteArray();
}

void tst_timeline_export::empty_table()
{
    QFETCH(QString, file_name);
    QFETCH(QByteArray, content);
    const QString empty_db = dir.filePath("empty.sqlite");
    // A calendar_events table with no rows: the export must still succeed and write a file.
    QVERIFY(create_database(empty_db, {}));
    const QString out = dir.filePath(file_name);

    const run_result result = run_program(timeline_program(), {empty_db, out});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, summary(0, out, 0, 0));
    QVERIFY(QFileInfo::exists(out));
    // CSV still gets the header with its CRLF; JSONL gets an empty file.
    QCOMPARE(test_support::read_file(out), content);
}

void tst_timeline_export::output_replaced_only_with_force()
{
    const QString out = dir.filePath("again.jsonl");
    // A hundred lines of earlier text. After the forced export, any leftover line would make the
    // JSONL parse fail.
    const QByteArray earlier = QByteArray("earlier output that must go\n").repeated(100);
    QVERIFY(test_support::write_file(out, earlier));
    const run_result refused = run_program(timeline_program(), {db_path, out});
    QCOMPARE(refused.exit_code, 1);
    // The refusal names the path and leaves the earlier bytes untouched.
    QCOMPARE(refused.err, "gcal-timeline: OUT exists, --force replaces it: " + out + "\n");
    QCOMPARE(test_support::read_file(out), earlier);

    QCOMPARE(run_program(timeline_program(), {"--force", db_path, out}).exit_code, 0);
    QList<QStringList> records;
    QVERIFY(read_timeline(out, &records));
    QCOMPARE(records.size(), expected_entries().size());
}

// Each row gives the database and OUT, both relative to the temporary folder, plus the start of
// the one-line error. db.csv is a copy of the fixture database, so one path serves as both. "." is
// the folder itself, and folder.csv is a directory.
void tst_timeline_export::refusals_data()
{
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing database") << "missing.sqlite"
                                      << "t.csv"
                                      << "no database file at";
    QTest::newRow("database is a folder") << "."
                                          << "t.csv"
                                          << "no database file at";
    QTest::newRow("no calendar_events") << "other.sqlite"
                                        << "t.csv"
                                        << "no calendar_events table in";
    QTest::newRow("not a database") << "notes.txt"
                                    << "t.jsonl"
                                    << "cannot read database";
    QTest::newRow("unknown suffix") << "Google_Calendar.sqlite"
                                    << "t.json"
                                    << "OUT must end in .csv or .jsonl";
    QTest::newRow("no suffix") << "Google_Calendar.sqlite"
                               << "timeline"
                               << "OUT must end in .csv or .jsonl";
    QTest::newRow("missing output folder") << "Google_Calendar.sqlite"
                                           << "no/such/folder/t.csv"
                                           << "output folder does not exist";
    QTest::newRow("output is the database") << "db.csv"
                                            << "db.csv"
                                            << "OUT is the database itself";
    QTest::newRow("output is a folder") << "Google_Calendar.sqlite"
                                        << "folder.csv"
                                        << "cannot write";
    QTest::newRow("output exists, no --force") << "Google_Calendar.sqlite"
                                               << "t.csv"
                                               << "OUT exists, --force replaces it";
}

void tst_timeline_export::refusals()
{
    QFETCH(QString, db);
    QFETCH(QString, out);
    QFETCH(QString, reason);
    // Files that the rows refer to, made again for every row; other.sqlite holds only a table
    // named other.
    QVERIFY(create_database(dir.filePath("other.sqlite"), {}, false));
    QVERIFY(test_support::write_file(dir.filePath("notes.txt"), "not a database, only text\n"));
    // QFile::copy does not overwrite, so a db.csv left by an earlier row is accepted as it is.
    QVERIFY(QFile::copy(db_path, dir.filePath("db.csv")) || QFileInfo::exists(dir.filePath("db.csv")));
    QVERIFY(QDir(dir.path()).mkpath("folder.csv"));
    // An earlier timeline at OUT must survive a refused export.
    const QString out_path = dir.filePath(out);
    // True when OUT could be a file: its folder exists and it is not a directory. Only then is an
    // earlier file planted, so the missing folder and folder.csv rows get none.
    const bool out_folder_exists = QFileInfo(out_path).absoluteDir().exists() && !QFileInfo(out_path).isDir();
    // Where OUT is the database, the planted content is the database's own bytes, so it stays a
    // readable database.
    const QByteArray earlier = out == db ? test_support::read_file(out_path) : QByteArray("earlier\r\n");
    if (out_folder_exists)
        QVERIFY(test_support::write_file(out_path, earlier));

    // --force except where its absence is the refusal: an earlier file is replaced only by a good export.
    QStringList arguments{dir.filePath(db), out_path};
    // Every other row passes --force, which shows the refusal wins even when replacing is allowed.
    if (!reason.startsWith("OUT exists"))
        arguments.prepend("--force");
    const run_result result = run_program(timeline_program(), arguments);
    QCOMPARE(result.exit_code, 1);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.startsWith("gcal-timeline: " + reason), qPrintable(result.err));
    // The message must be a single line ending in a newline.
    QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, qPrintable(result.err));
    // A planted file must be unchanged byte for byte. Otherwise no file may have appeared, or
    // folder.csv must still be only a directory.
    if (out_folder_exists)
        QCOMPARE(test_support::read_file(out_path), earlier);
    else
        QVERIFY(!QFileInfo::exists(out_path) || QFileInfo(out_path).isDir());
}

void tst_timeline_export::usage()
{
    // Too few or too many positional arguments give exit 2 and the usage line on stderr; --help
    // and -h give exit 0 with it on stdout and nothing on stderr.
    for (const QStringList& arguments :
         {QStringList(), QStringList{db_path}, QStringList{db_path, "a.csv", "b"}})
    {
        const run_result result = run_program(timeline_program(), arguments);
        QCOMPARE(result.exit_code, 2);
        QVERIFY(result.err.startsWith("usage: gcal-timeline [--from DATE] [--until DATE] [--zone ZONE] "
                                      "[--max-entries N] [--force] DB OUT\n"));
        QVERIFY(result.out.isEmpty());
    }
    for (const char* help : {"--help", "-h"})
    {
        const run_result result = run_program(timeline_program(), {help});
        QCOMPARE(result.exit_code, 0);
        QVERIFY(result.out.startsWith("usage: gcal-timeline [--from DATE] [--until DATE] [--zone ZONE] "
                                      "[--max-entries N] [--force] DB OUT\n"));
        QVERIFY(result.out.contains("--until DATE"));
        QVERIFY(result.err.isEmpty());
    }
}

// Two OUT names the export accepts and two it refuses, each with the exit code gcal-extract must
// return; 6 marks a refused timeline.
void tst_timeline_export::extract_with_timeline_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<int>("exit_code");
    QTest::newRow("csv written") << "sample.csv" << 0;
    QTest::newRow("jsonl written") << "sample.jsonl" << 0;
    QTest::newRow("unknown suffix") << "sample.txt" << 6;
    QTest::newRow("missing output folder") << "missing/sample.csv" << 6;
}

// Row contents come from the reader; here only that the export runs after the extraction.
void tst_timeline_export::extract_with_timeline()
{
    QFETCH(QString, file_name);
    QFETCH(int, exit_code);
    const QString out = dir.filePath(file_name);
    const QString result_dir = dir.filePath("case");
    // -q and --timeline OUT, then the source folder and the result folder.
    const run_result result =
        run_program(test_support::host_program(),
                    {"-q", "--timeline", out, test_support::test_data("sample_takeout"), result_dir});
    QCOMPARE(result.exit_code, exit_code);
    const QString database = result_dir + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite";
    // Checked even on failure: the events are stored before the timeline is refused, so a bad
    // suffix or a missing folder costs only the export.
    QVERIFY(result.out.contains(" events stored in calendar_events of " + database + "\n"));
    if (exit_code != 0)
    {
        // A refused export leaves no OUT behind, and its error is a line of its own starting with
        // gcal-extract.
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY2(result.err.contains(QRegularExpression("^gcal-extract: (OUT must end|output folder)[^\n]*\n",
                                                        QRegularExpression::MultilineOption)),
                 qPrintable(result.err));
        return;
    }
    // The summary must match as one whole line among the others. Captures 1, 2, 5 and 6 are
    // checked against the file and the database.
    const QRegularExpression line("^(\\d+) timeline entries written to " + QRegularExpression::escape(out) +
                                      "; (\\d+) events read, (\\d+) times missing; (\\d+) series expanded "
                                      "into (\\d+) occurrences, (\\d+) cancelled occurrences$",
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(result.out);
    QVERIFY2(match.hasMatch(), qPrintable(result.out));
    QList<QStringList> records;
    QVERIFY(read_timeline(out, &records));
    QCOMPARE(records.size(), match.captured(1).toInt());
    // Every stored row counts as read, so the events figure must equal the row count.
    const int events = int(test_support::table_rows(database, "calendar_events").size());
    QCOMPARE(match.captured(2).toInt(), events);
    // Occurrences and cancellations as counted are the entries of those kinds.
    int occurrences = 0;
    int cancelled = 0;
    for (const QStringList& record : records)
    {
        // endsWith counts plain, moved and changed occurrence starts alike; index 3 is
        // timestamp_desc.
        occurrences += record.at(3).endsWith("Occurrence Start") ? 1 : 0;
        cancelled += record.at(3) == "Cancelled Occurrence" ? 1 : 0;
    }
    QCOMPARE(match.captured(5).toInt(), occurrences);
    QCOMPARE(match.captured(6).toInt(), cancelled);
}

// Options refused before any file is used: DB is only a placeholder, and gcal-extract must refuse
// before it creates refused-case. Bad options give exit 2, and an existing OUT without
// --timeline-force gives 6.
void tst_timeline_export::option_errors_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("reason");
    const QString timeline = timeline_program();
    const QString extract = test_support::host_program();
    const QString source = test_support::test_data("sample_takeout");
    QTest::newRow("timeline: date not ISO")
        << timeline << QStringList{"--from", "14.03.2024", "DB", "t.csv"} << 2
        << "gcal-timeline: --from takes a date as 2024-03-14, not 14.03.2024";
    // 2024-02-30 is well formed but no real day, so it gets the same message as a wrong format.
    QTest::newRow("timeline: no such day")
        << timeline << QStringList{"--until", "2024-02-30", "DB", "t.csv"} << 2
        << "gcal-timeline: --until takes a date as 2024-03-14, not 2024-02-30";
    // Equal dates leave no time between start and end, so the window is refused.
    QTest::newRow("timeline: empty window")
        << timeline << QStringList{"--from", "2024-03-14", "--until", "2024-03-14", "DB", "t.csv"} << 2
        << "gcal-timeline: the window is empty: --until is not after the start";
    QTest::newRow("timeline: unknown option")
        << timeline << QStringList{"--since", "2024-03-14", "DB", "t.csv"} << 2
        << "gcal-timeline: Unknown option";
    QTest::newRow("extract: window without --timeline")
        << extract << QStringList{"--timeline-until", "2024-03-14", source, "refused-case"} << 2
        << "gcal-extract: --timeline-from, --timeline-until and --timeline-force need --timeline OUT";
    QTest::newRow("extract: date not ISO")
        << extract
        << QStringList{"--timeline", "t.csv", "--timeline-from", "2024-3-14", source, "refused-case"} << 2
        << "gcal-extract: --timeline-from takes a date as 2024-03-14, not 2024-3-14";
    QTest::newRow("extract: existing OUT refused before the run")
        << extract << QStringList{"--timeline", "existing.csv", source, "refused-case"} << 6
        << "gcal-extract: OUT exists, --timeline-force replaces it: ";
}

void tst_timeline_export::option_errors()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QString, reason);
    // Runs with the temporary folder as the current one, so relative names such as t.csv and
    // existing.csv refer to files there.
    const test_support::scoped_current_dir here(dir.path());
    QVERIFY(test_support::write_file(dir.filePath("existing.csv"), "earlier\r\n"));
    const run_result result = run_program(program, arguments);
    QCOMPARE(result.exit_code, exit_code);
    // A line of its own (Qt may warn about its runtime folder first).
    const QRegularExpression line("^" + QRegularExpression::escape(reason),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(line.match(result.err).hasMatch(), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    // No row may start an extraction, so refused-case must never appear.
    QVERIFY(!QFileInfo::exists(dir.filePath("refused-case")));
    // existing.csv is written for each row and must keep its bytes.
    QCOMPARE(test_support::read_file(dir.filePath("existing.csv")), QByteArray("earlier\r\n"));
}

QTEST_MAIN(tst_timeline_export)
#include "tst_timeline_export.moc"
