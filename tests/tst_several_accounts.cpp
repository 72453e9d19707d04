// A case of several accounts given to one gcal-extract: two Takeouts in different account languages that
// share meetings, as folders, as archive parts and mixed. Each export is a source of its own with the
// account it names itself (or the one given), the same calendar file name is kept once per account, a
// message saved from mail is recorded and never read, a re-packed export is found, an export given twice
// is read once, and calendar_shared_meetings says who held which meeting and where the copies differ.

#include "tests/extraction_fixture.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

namespace
{
// One file of an export: its path below the folder or archive root, and its raw bytes.
// write_folder and write_zip both take lists of these, so the same export can be laid out as a
// folder or as archive parts.
struct file
{
    QByteArray name; // below the export's root
    QByteArray bytes;
};

// Builds a whole VCALENDAR with CRLF line ends. The name becomes X-WR-CALNAME, which is the
// calendar name the export carries. Any header text goes in before that line; bea_export uses it
// to add METHOD:REQUEST to the invitation.
QByteArray calendar(const QByteArray& name, const QByteArray& body, const QByteArray& header = {})
{
    return "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n" +
           header + "X-WR-CALNAME:" + name + "\r\n" + body + "END:VCALENDAR\r\n";
}

QByteArray event(const QByteArray& uid, const QByteArray& start, const QByteArray& summary,
                 const QByteArray& more = {})
{
    // DTEND is one hour after DTSTART. left(9) keeps the date and the T, mid(9, 2) is the hour
    // plus one, padded back to two digits, and mid(11) keeps the minutes, seconds and Z. For
    // example, "20240304T090000Z" gives "20240304T" + "10" + "0000Z" = "20240304T100000Z". Every
    // start used here has an hour from 00 to 11.
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + start + "\r\nDTEND:" + start.left(9) +
           QByteArray::number(start.mid(9, 2).toInt() + 1).rightJustified(2, '0') + start.mid(11) +
           "\r\nSUMMARY:" + summary + "\r\n" + more + "END:VEVENT\r\n";
}

QByteArray people(const QByteArray& alex_answer, const QByteArray& bea_answer)
{
    // Alex is the organizer and an attendee. Bea's address is written in mixed case, so anything
    // that matches her answer to her account must ignore case; shared_meetings_by_hand lower-cases
    // both sides.
    return "ORGANIZER;CN=Alex:mailto:alex@example.com\r\n"
           "ATTENDEE;CN=Alex;PARTSTAT=" +
           alex_answer +
           ":mailto:alex@example.com\r\n"
           "ATTENDEE;CN=Bea;PARTSTAT=" +
           bea_answer + ":mailto:Bea@Example.com\r\n";
}

QByteArray holidays()
{
    // Both exports carry these same bytes under the same file name, in Calendar and in Kalender.
    // This checks that one file name is kept once per account, and the holiday also counts as a
    // meeting that both accounts share.
    return calendar("Feiertage in Deutschland",
                    event("holiday-0501@google.com", "20240501T000000Z", "Tag der Arbeit"));
}

// Alex, an English account: the organizer. The answer meeting still shows Bea's answer as not given; the
// moved meeting at its first time.
QList<file> alex_export()
{
    const QByteArray primary = calendar(
        "alex@example.com",
        event("answer@google.com", "20240304T090000Z", "Budget", people("ACCEPTED", "NEEDS-ACTION")) +
            event("moved@google.com", "20240305T100000Z", "Review",
                  "SEQUENCE:0\r\n" + people("ACCEPTED", "ACCEPTED")) +
            event("same@google.com", "20240306T100000Z", "Lunch", people("ACCEPTED", "ACCEPTED")) +
            event("alex-only@google.com", "20240307T100000Z", "Dentist"));
    // The primary calendar comes first, so write_parts puts it alone in part 1. The HTML page is
    // neither read nor left out in the summary line that each_export_a_source_of_its_own expects.
    return {{"Takeout/Calendar/alex@example.com.ics", primary},
            {"Takeout/Calendar/Feiertage in Deutschland.ics", holidays()},
            {"Takeout/archive_browser.html", "<html></html>"}};
}

// Bea, a German account (Kalender), exported later: she accepted, and the review was moved in her copy
// only. An invitation she saved from mail lies in Drive.
QList<file> bea_export()
{
    const QByteArray primary =
        calendar("bea@example.com",
                 event("answer@google.com", "20240304T090000Z", "Budget", people("ACCEPTED", "ACCEPTED")) +
                     event("moved@google.com", "20240305T110000Z", "Review",
                           "SEQUENCE:1\r\n" + people("ACCEPTED", "ACCEPTED")) +
                     event("same@google.com", "20240306T100000Z", "Lunch", people("ACCEPTED", "ACCEPTED")));
    // Same UID as the Budget meeting, but with METHOD:REQUEST in the header and Bea's answer still
    // NEEDS-ACTION. The test expects this file to be hashed and left out, with no event rows.
    const QByteArray invitation =
        calendar("bea@example.com",
                 event("answer@google.com", "20240304T090000Z", "Budget", people("ACCEPTED", "NEEDS-ACTION")),
                 "METHOD:REQUEST\r\n");
    // The order of this list matters elsewhere: at(2) is the invitation whose SHA-256 is checked,
    // and accounts_given_per_source renames element 0.
    return {{"Takeout/Kalender/bea@example.com.ics", primary},
            {"Takeout/Kalender/Feiertage in Deutschland.ics", holidays()},
            {"Takeout/Drive/Einladung.ics", invitation}};
}

bool write_folder(const QString& root, const QList<file>& files)
{
    bool ok = true;
    for (const file& f : files)
        ok = test_support::write_file(root + "/" + QString::fromUtf8(f.name), f.bytes) && ok;
    return ok;
}

bool write_zip(const QString& path, const QList<file>& files)
{
    // Writes a zip with libarchive, one regular file entry per file, each with mode 0644. Every
    // entry gets the same fixed mtime, so no entry carries the time of the test run.
    struct archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const file& f : files)
    {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, f.name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, f.bytes.size());
        archive_entry_set_mtime(entry, 1700000000, 0);
        // Because of the short-circuit, once anything has failed no further header or data is
        // written. Each entry is still freed. The data call must report all bytes written.
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, f.bytes.constData(), size_t(f.bytes.size())) == f.bytes.size();
        archive_entry_free(entry);
    }
    // The close is evaluated before `&& ok`, so the writer is closed even after an earlier
    // failure. Freeing it afterwards releases it on every path.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// An export as the two parts Google makes of it: the first file in part 1, the rest in part 2.
QStringList write_parts(const QString& folder, const QByteArray& stamp, const QList<file>& files)
{
    // Each export gets its own stamp, so two exports written into the same folder have distinct
    // part names, following the takeout-<stamp>-001/-002 pattern.
    const QString first = folder + "/takeout-" + stamp + "-001.zip";
    const QString second = folder + "/takeout-" + stamp + "-002.zip";
    QDir().mkpath(folder);
    // files.mid(1) is every file after the first. An empty list tells the caller that a part could
    // not be written.
    if (!write_zip(first, files.mid(0, 1)) || !write_zip(second, files.mid(1)))
        return {};
    return {first, second};
}

test_support::program_run extract(const QStringList& arguments)
{
    // Every run gets -q in front of the caller's arguments; the last argument is the result
    // folder.
    return test_support::run_program(test_support::host_program(), QStringList{"-q"} + arguments);
}

// A value of a query's first row, for the checks that want one.
QList<QVariantMap> query_rows(const QString& db_path, const QString& sql)
{
    // Returns every row of the query, each as a map from column name to value. If the database
    // cannot be opened, the list is empty.
    QList<QVariantMap> rows;
    const QString name = "several accounts";
    {
        // The inner block destroys the QSqlDatabase handle and the query before removeDatabase is
        // called. Qt expects no handle to that connection to be alive at removal. The fixed
        // connection name is reused on each call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        if (db.open())
        {
            QSqlQuery query(sql, db);
            while (query.next())
            {
                QVariantMap row;
                // Keys are the record's field names, so SQL aliases such as "AS source" are the
                // names that column() looks up.
                for (int i = 0; i < query.record().count(); ++i)
                    row.insert(query.record().fieldName(i), query.value(i));
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// One column as text, in row order. Numbers become their decimal text, so counts compare as "5",
// and a missing column gives an empty string.
QStringList column(const QList<QVariantMap>& rows, const QString& name)
{
    QStringList values;
    for (const QVariantMap& row : rows)
        values << row.value(name).toString();
    return values;
}

// What calendar_shared_meetings must hold, worked out from the stored rows in C++: for every event row
// whose UID and RECURRENCE-ID a row of another account carries too, the accounts, the account's own
// answer in its copy and in the others', and the fields that differ from some other account's copy.
QStringList shared_meetings_by_hand(const QString& db)
{
    // One event row, matched across accounts by key, which is UID and RECURRENCE-ID joined with
    // "|". The account is lower-cased. answers holds that row's attendee answers.
    struct copy
    {
        QVariantMap event;
        QString key;
        QString account;
        QString sequence;
        QMap<QString, QString> answers; // address (lower case) to PARTSTAT
    };
    // Series rows are keyed by event_int. An event with no series row gets an empty map, so its
    // recurrence_id and sequence are empty strings and its key ends in "|".
    QMap<qint64, QVariantMap> series;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_series"))
        series.insert(row.value("event_int").toLongLong(), row);
    QMap<qint64, QMap<QString, QString>> answers;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_event_people"))
        if (row.value("role").toString() == "attendee")
            answers[row.value("event_int").toLongLong()].insert(row.value("email").toString().toLower(),
                                                                row.value("participation_status").toString());
    QList<copy> copies;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_events"))
    {
        const qint64 id = row.value("INT").toLongLong();
        const QString account = row.value("takeout_email_id").toString();
        // A row without a UID or an account cannot be matched to another account's copy, so it is
        // skipped.
        if (row.value("event_uid").toString().isEmpty() || account.isEmpty())
            continue;
        copies << copy{
            row, row.value("event_uid").toString() + "|" + series.value(id).value("recurrence_id").toString(),
            account.toLower(), series.value(id).value("sequence").toString(), answers.value(id)};
    }
    // Pairs a word used in the differs text with the calendar_events column compared for it.
    const QList<QPair<QString, QString>> fields{
        {"start", "event_start_date"}, {"end", "event_end_date"},
        {"status", "status"},          {"title", "title"},
        {"location", "location"},      {"last modified", "event_last_modified"}};
    QStringList lines;
    for (const copy& c : copies)
    {
        QStringList others;
        QStringList other_answers;
        QSet<QString> differ;
        for (const copy& o : copies)
        {
            // A copy is compared only with copies under the same key in another account. Two
            // copies within one account never make a shared meeting.
            if (o.key != c.key || o.account == c.account)
                continue;
            if (!others.contains(o.account))
                others << o.account;
            if (o.answers.contains(c.account) && !other_answers.contains(o.answers.value(c.account)))
                other_answers << o.answers.value(c.account);
            // A field goes into the set if it differs from any one of the other copies.
            // Differences in answers (PARTSTAT) are not among these fields.
            for (const auto& [word, name] : fields)
                if (o.event.value(name) != c.event.value(name))
                    differ << word;
            if (o.sequence != c.sequence)
                differ << "sequence";
        }
        if (others.isEmpty())
            continue;
        QStringList differs;
        for (const char* word :
             {"start", "end", "status", "title", "location", "sequence", "last modified"})
            if (differ.contains(word))
                differs << word;
        // The same format as shared_meetings_of_view, so the two lists can be compared line by
        // line. The own answer is empty when the account is not an attendee of its copy, as with
        // the holiday.
        lines << QString("%1 %2 %3 with %4: own %5, in the others %6; differs: %7")
                     .arg(c.event.value("INT").toString(), c.event.value("event_uid").toString(), c.account,
                          others.join(","), c.answers.value(c.account), other_answers.join(","),
                          differs.join(", "));
    }
    // Sorting makes the comparison independent of the order in which rows were read.
    lines.sort();
    return lines;
}

QStringList shared_meetings_of_view(const QString& db)
{
    QStringList lines;
    // Rows of the view in the same line format. The accounts are lower-cased to match the
    // hand-built lines, and the result is sorted as well.
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_shared_meetings", "event_int"))
        lines << QString("%1 %2 %3 with %4: own %5, in the others %6; differs: %7")
                     .arg(
                         row.value("event_int").toString(), row.value("event_uid").toString(),
                         row.value("account").toString().toLower(),
                         row.value("other_accounts").toString().toLower(), row.value("own_answer").toString(),
                         row.value("own_answer_in_other_copies").toString(), row.value("differs").toString());
    lines.sort();
    return lines;
}

QString sha256_of(const QByteArray& bytes)
{
    // Lower-case hex SHA-256, 64 characters long, in the form the custody rows are compared
    // against.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
} // namespace

class tst_several_accounts : public QObject
{
    Q_OBJECT

  private slots:
    void each_export_a_source_of_its_own_data();
    void each_export_a_source_of_its_own();
    void accounts_given_per_source();
    void an_export_given_twice_is_read_once();
    void re_packed_exports_are_found_data();
    void re_packed_exports_are_found();
    void a_later_run_adds_the_next_source();
};

// The four ways the two exports are handed over. All four must yield the same rows, accounts and
// shared meetings.
void tst_several_accounts::each_export_a_source_of_its_own_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("two folders") << "folders";
    QTest::newRow("both exports' archive parts in one folder") << "archives";
    QTest::newRow("a folder and archive parts") << "mixed";
    QTest::newRow("a folder holding both exports' archive parts") << "archive folder";
}

void tst_several_accounts::each_export_a_source_of_its_own()
{
    QFETCH(QString, way);
    QTemporaryDir work;
    QStringList sources;
    // Both exports' parts go into one downloads folder under different stamps. With "archive
    // folder", only that folder is passed, replacing the list of parts.
    if (way == "archives" || way == "archive folder")
    {
        sources << write_parts(work.path() + "/downloads", "20240401T100000Z", alex_export())
                << write_parts(work.path() + "/downloads", "20240402T120000Z", bea_export());
        if (way == "archive folder")
            sources = QStringList{work.path() + "/downloads"};
    }
    else
    {
        QVERIFY(write_folder(work.path() + "/alex", alex_export()));
        sources << work.path() + "/alex";
        // "mixed" passes Alex as a folder and Bea as archive parts. The other case passes both as
        // folders.
        if (way == "mixed")
            sources << write_parts(work.path() + "/downloads", "20240402T120000Z", bea_export());
        else
        {
            QVERIFY(write_folder(work.path() + "/bea", bea_export()));
            sources << work.path() + "/bea";
        }
    }
    const QString result = work.path() + "/case";
    // The result folder is the last argument, after all sources.
    const test_support::program_run run = extract(sources + QStringList{result});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QString db = extraction_fixture::database_of(result);

    // Every row names its source and the account its export names; nothing of one hides the other's.
    const QList<QVariantMap> per_source = query_rows(
        db, "SELECT source_count_name AS source, takeout_email_id AS account, count(*) AS events, "
            "group_concat(DISTINCT ics_file_path) AS files FROM calendar_events GROUP BY 1, 2 ORDER BY 1");
    QCOMPARE(column(per_source, "source"), (QStringList{"Source1", "Source2"}));
    QCOMPARE(column(per_source, "account"), (QStringList{"alex@example.com", "bea@example.com"}));
    QCOMPARE(column(per_source, "events"), (QStringList{"5", "4"}));
    QVERIFY(run.err.contains("gcal-extract: Source1: ") && run.err.contains("gcal-extract: Source2: "));
    // 4 files read: the two primary calendars and the two holiday files. 1 file left out: the
    // invitation. 9 events: 5 + 4.
    QCOMPARE(run.out,
             QString("4 files read, 1 files left out, 9 events stored in calendar_events of %1\n").arg(db));

    // One run row per export, each with the account its own calendar file names.
    const QList<QVariantMap> runs = test_support::table_rows(db, "calendar_extraction_runs");
    QCOMPARE(column(runs, "account"), (QStringList{"alex@example.com", "bea@example.com"}));
    for (const QVariantMap& row : runs)
        QVERIFY2(row.value("account_source").toString().startsWith("named by the export: "),
                 qPrintable(row.value("account_source").toString()));

    // The calendar file both accounts hold under one name is read once for each.
    const QList<QVariantMap> holiday_files = query_rows(
        db, "SELECT account, outcome, events_stored FROM calendar_source_files WHERE ics_file_path LIKE "
            "'%/Feiertage in Deutschland.ics' ORDER BY INT");
    QCOMPARE(column(holiday_files, "account"), (QStringList{"alex@example.com", "bea@example.com"}));
    QCOMPARE(column(holiday_files, "outcome"), (QStringList{"read", "read"}));
    QCOMPARE(column(holiday_files, "events_stored"), (QStringList{"1", "1"}));

    // The invitation Bea saved into Drive: hashed, said what it is, never a row.
    const QList<QVariantMap> invitation = query_rows(
        db, "SELECT outcome, reason, sha256, account FROM calendar_source_files WHERE ics_file_path LIKE "
            "'%/Drive/Einladung.ics'");
    QCOMPARE(invitation.size(), 1);
    QCOMPARE(invitation.first().value("outcome").toString(), QString("left out"));
    QCOMPARE(invitation.first().value("reason").toString(),
             QString("a message saved from mail (METHOD:REQUEST), not a calendar export: not read"));
    // bea_export() builds the same bytes on each call, so at(2) here is exactly the invitation
    // that was written.
    QCOMPARE(invitation.first().value("sha256").toString(), sha256_of(bea_export().at(2).bytes));
    QCOMPARE(invitation.first().value("account").toString(), QString("bea@example.com"));
    // The invitation must give no event row, even though its UID matches a real meeting.
    QCOMPARE(query_rows(db, "SELECT 1 FROM calendar_events WHERE ics_file_path LIKE '%Drive%'").size(), 0);

    // The same meeting seen from both sides, as the view tells it and as the rows do.
    const QStringList view = shared_meetings_of_view(db);
    QCOMPARE(view, shared_meetings_by_hand(db));
    // Eight lines: answer, moved, same and the holiday, each in both accounts. alex-only has no
    // partner.
    QCOMPARE(view.size(), 8); // answer, moved, same and the holiday, each in both accounts
    const QList<QVariantMap> answer =
        query_rows(db, "SELECT account, own_answer, own_answer_in_other_copies, differs, organizer FROM "
                       "calendar_shared_meetings WHERE event_uid = 'answer@google.com' ORDER BY account");
    // Rows are ordered by account, alex then bea. Each accepted in their own copy. Alex's answer
    // in Bea's copy is ACCEPTED, while Bea's answer in Alex's copy is still NEEDS-ACTION. No
    // compared field differs, since answers are not part of differs.
    QCOMPARE(column(answer, "own_answer"), (QStringList{"ACCEPTED", "ACCEPTED"}));
    QCOMPARE(column(answer, "own_answer_in_other_copies"), (QStringList{"ACCEPTED", "NEEDS-ACTION"}));
    QCOMPARE(column(answer, "differs"), (QStringList{"", ""}));
    QCOMPARE(column(answer, "organizer"), (QStringList{"alex@example.com", "alex@example.com"}));
    const QList<QVariantMap> moved =
        query_rows(db, "SELECT differs FROM calendar_shared_meetings WHERE event_uid = 'moved@google.com'");
    // The start moved from 10:00 to 11:00, so the derived end moved from 11:00 to 12:00, and the
    // sequence went from 0 to 1.
    QCOMPARE(column(moved, "differs"), (QStringList{"start, end, sequence", "start, end, sequence"}));
}

void tst_several_accounts::accounts_given_per_source()
{
    QTemporaryDir work;
    QVERIFY(write_folder(work.path() + "/alex", alex_export()));
    QList<file> unnamed = bea_export();
    // With no calendar named after the account, nothing in Bea's export names her, so the run has
    // no account to take.
    unnamed[0].name = "Takeout/Kalender/Privat.ics"; // no calendar named after the account
    QVERIFY(write_folder(work.path() + "/bea", unnamed));
    const QString result = work.path() + "/case";
    // The first run gives no --email. Alex's account comes from his export, and Bea's stays empty
    // with "not told: ".
    const test_support::program_run told =
        extract({work.path() + "/alex", work.path() + "/bea", work.path() + "/told"});
    QCOMPARE(told.exit_code, 0);
    const QList<QVariantMap> told_runs = test_support::table_rows(
        extraction_fixture::database_of(work.path() + "/told"), "calendar_extraction_runs");
    QCOMPARE(column(told_runs, "account"), (QStringList{"alex@example.com", ""}));
    QVERIFY(told_runs.last().value("account_source").toString().startsWith("not told: "));

    // Each --email goes to the source in the same position: the first to the Alex folder, the
    // second to the Bea folder. The given accounts then replace what the exports name on every
    // event row.
    const test_support::program_run given =
        extract({"--email", "alex.work@example.com", "--email", "bea@example.com", work.path() + "/alex",
                 work.path() + "/bea", result});
    QCOMPARE(given.exit_code, 0);
    const QString db = extraction_fixture::database_of(result);
    QCOMPARE(column(query_rows(db, "SELECT DISTINCT takeout_email_id FROM calendar_events ORDER BY 1"),
                    "takeout_email_id"),
             (QStringList{"alex.work@example.com", "bea@example.com"}));
    const QList<QVariantMap> runs = test_support::table_rows(db, "calendar_extraction_runs");
    // A given account that differs from the one the export names keeps both on the run row.
    QCOMPARE(runs.first().value("account_source").toString(),
             QString("given (the export names alex@example.com: /Calendar/alex@example.com.ics)"));
    QCOMPARE(runs.last().value("account_source").toString(), QString("given"));
}

void tst_several_accounts::an_export_given_twice_is_read_once()
{
    QTemporaryDir work;
    const QStringList parts = write_parts(work.path() + "/downloads", "20240401T100000Z", alex_export());
    QVERIFY(QDir().mkpath(work.path() + "/usb"));
    QStringList copies;
    // Byte-identical copies with the same file names, in another folder, like a second copy of a
    // download.
    for (const QString& part : parts)
    {
        copies << work.path() + "/usb/" + QFileInfo(part).fileName();
        QVERIFY(QFile::copy(part, copies.last()));
    }
    const QString result = work.path() + "/case";
    // Originals are listed first and copies after them, so the originals are the ones read.
    const test_support::program_run run = extract(parts + copies + QStringList{result});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QString db = extraction_fixture::database_of(result);
    // 5 events and a single source: the export was read once, not twice.
    QCOMPARE(query_rows(db, "SELECT 1 FROM calendar_events").size(), 5);
    QCOMPARE(
        column(query_rows(db, "SELECT DISTINCT source_count_name FROM calendar_events"), "source_count_name"),
        QStringList{"Source1"});
    const QList<QVariantMap> archives = query_rows(
        db, "SELECT archive_path, outcome, sha256, problems FROM calendar_source_archives ORDER BY INT");
    QCOMPARE(column(archives, "archive_path"), parts + copies);
    // Every archive has a row, in the order given. The copies are marked "copy" and are not read
    // again.
    QCOMPARE(column(archives, "outcome"), (QStringList{"read", "read", "copy", "copy"}));
    for (int i = 0; i < 2; ++i)
    {
        // Copy i+2 pairs with original i, because the copies were made in the same order. Its
        // problems text names that original's path.
        QCOMPARE(archives.at(i + 2).value("sha256"), archives.at(i).value("sha256"));
        QCOMPARE(archives.at(i + 2).value("problems").toString(),
                 "the same bytes (SHA-256) as " + parts.at(i) + ": a copy, read once");
    }
}

// Re-packed archives where Takeout sits below other folders, or where the calendar folder has no
// Takeout parent at all.
void tst_several_accounts::re_packed_exports_are_found_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("calendar_folder");
    QTest::newRow("a custodian's folder around Takeout")
        << QByteArray("custodian/") << QByteArray("Takeout/Calendar");
    QTest::newRow("three folders around Takeout")
        << QByteArray("case/2024/alex/") << QByteArray("Takeout/Calendar");
    QTest::newRow("the calendar folder under another parent")
        << QByteArray("export/") << QByteArray("Calendar");
}

void tst_several_accounts::re_packed_exports_are_found()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, calendar_folder);
    QTemporaryDir work;
    QList<file> files = alex_export().mid(0, 2);
    for (file& f : files)
        f.name = prefix + calendar_folder + f.name.mid(f.name.lastIndexOf('/'));
    const QString archive = work.path() + "/repacked.zip";
    QVERIFY(write_zip(archive, files));
    const test_support::program_run run = extract({archive, work.path() + "/case"});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    // The account is still taken from the calendar named after it, and all 5 events (4 plus the
    // holiday) are stored.
    QCOMPARE(
        column(query_rows(db, "SELECT DISTINCT takeout_email_id FROM calendar_events"), "takeout_email_id"),
        QStringList{"alex@example.com"});
    QCOMPARE(query_rows(db, "SELECT 1 FROM calendar_events").size(), 5);
}

void tst_several_accounts::a_later_run_adds_the_next_source()
{
    QTemporaryDir work;
    QVERIFY(write_folder(work.path() + "/alex", alex_export()));
    QVERIFY(write_folder(work.path() + "/bea", bea_export()));
    const QString result = work.path() + "/case";
    // The first run holds only Alex. The second adds Bea with --keep-rows and must number her
    // export Source2, not Source1 again.
    QCOMPARE(extract({work.path() + "/alex", result}).exit_code, 0);
    const test_support::program_run added = extract({"--keep-rows", work.path() + "/bea", result});
    QVERIFY2(added.exit_code == 0, qPrintable(added.err));
    QVERIFY(added.err.contains("gcal-extract: Source2: folder "));
    const QString db = extraction_fixture::database_of(result);
    QCOMPARE(
        column(query_rows(db, "SELECT source_count_name || ' ' || takeout_email_id AS s FROM calendar_events "
                              "GROUP BY 1 ORDER BY 1"),
               "s"),
        (QStringList{"Source1 alex@example.com", "Source2 bea@example.com"}));
    // The same eight shared lines as one run over both exports gives.
    QCOMPARE(shared_meetings_of_view(db).size(), 8);
}

QTEST_GUILESS_MAIN(tst_several_accounts)
#include "tst_several_accounts.moc"
