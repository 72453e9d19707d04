// Takeout archives as downloaded: gcal-extract reads zip and tar parts of one export, compressed as
// libarchive reads them and known by their content whatever their names (through libarchive) and stores the
// rows of the same export unpacked, path columns included, with each file's archive and member and each
// archive's SHA-256; hostile and damaged archives yield what they can and list the rest. The archive fuzz
// target's seeds are replayed here.

#include "evidence/archive_unpacker.h"
#include "takeout/takeout_archive_parts.h"
#include "tests/extraction_fixture.h"
#include "tests/fuzz/archive_fuzz_entry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

#include <clocale>

namespace
{
// Also the time unpack_by_hand gives the unpacked files, so folder and archive runs see the same
// modified_time (checked as files.at(1)).
const qint64 fixed_time = 1700000000; // even: a zip keeps times to two seconds

// Names are bytes and are handed to libarchive as they are, so a name that is not UTF-8 reaches
// the archive unchanged.
struct member
{
    QByteArray name;
    QByteArray bytes;
};

// Writes an archive with libarchive: "zip", "tgz", "tbz", "txz" (gzip, bzip2 or xz over pax) or "tar"
// (GNU tar, names as bytes).
bool write_archive(const QString& path, const QString& format, const QList<member>& members)
{
    // Names as bytes, without a UTF-8 flag, as older archive tools wrote them: the "C" character type.
    const QByteArray character_type = std::setlocale(LC_CTYPE, nullptr);
    // setlocale may overwrite the string it returns on a later call, so the old value was copied
    // into a QByteArray first. It is restored after the writer is freed, because the locale is
    // shared by the whole process.
    std::setlocale(LC_CTYPE, "C");
    struct archive* writer = archive_write_new();
    // Any format other than zip, tgz, tbz or txz is written as GNU tar without compression.
    if (format == "zip")
        archive_write_set_format_zip(writer);
    else if (format == "tgz" || format == "tbz" || format == "txz")
    {
        archive_write_set_format_pax_restricted(writer);
        if (format == "tgz")
            archive_write_add_filter_gzip(writer);
        else if (format == "tbz")
            archive_write_add_filter_bzip2(writer);
        else
            archive_write_add_filter_xz(writer);
    }
    else
        archive_write_set_format_gnutar(writer);
    // Entries are written as in write_zip: regular files, mode 0644 and the fixed time. After the
    // first failure nothing more is written, but each entry is still freed.
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const member& m : members)
    {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, m.name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, m.bytes.size());
        archive_entry_set_mtime(entry, fixed_time, 0);
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, m.bytes.constData(), size_t(m.bytes.size())) == m.bytes.size();
        archive_entry_free(entry);
    }
    // Close comes before `&& ok`, so the writer is closed on every path. With no early return, the
    // locale is always restored.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    std::setlocale(LC_CTYPE, character_type.constData());
    return ok;
}

// exit_code stays -1 unless the host exits normally.
struct outcome
{
    int exit_code = -1;
    QString out;
    QString err;
};

outcome run_host(const QStringList& arguments)
{
    // One runtime folder serves every run in this process. The offscreen platform and the runtime
    // folder let Qt start in the child without a display.
    static QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(test_support::host_program(), arguments);
    // Waits up to 300000 ms, that is five minutes. A crash reports -1 instead of an exit code.
    host.waitForFinished(300000);
    return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
            QString::fromLocal8Bit(host.readAllStandardOutput()),
            QString::fromLocal8Bit(host.readAllStandardError())};
}

// Copies a table's rows without the given columns, so custody rows from an archive run can be
// compared with those of a folder run apart from the archive-only columns.
QList<QVariantMap> rows_without(const QString& db, const QString& table, const QStringList& columns)
{
    QList<QVariantMap> rows = test_support::table_rows(db, table);
    for (QVariantMap& row : rows)
    {
        for (const QString& column : columns)
            row.remove(column);
    }
    return rows;
}

QString sha256sum_of(const QString& path)
{
    QProcess tool;
    tool.start("sha256sum", {path});
    tool.waitForFinished();
    // sha256sum prints the digest first and then the path, so the first space-separated field is
    // the hex digest.
    return QString::fromLatin1(tool.readAllStandardOutput()).section(' ', 0, 0);
}

// An unpacked export: Takeout/Calendar with three calendars and the settings file Takeout writes beside
// them, and Takeout/Drive.
QList<member> export_members()
{
    // Index order matters to the tests: 4, 0 and 3 (settings, Birthdays, Drive notes) go into part
    // 1, and 1 and 2 (Work, sub/Team) into part 2. Their 2 + 3 + 1 events make the 6 expected.
    return {{"Takeout/Calendar/Birthdays.ics", test_support::google_export("b", 2)},
            {"Takeout/Calendar/Work.ics", test_support::google_export("w", 3)},
            {"Takeout/Calendar/sub/Team.ics", test_support::google_export("t", 1)},
            {"Takeout/Drive/notes.txt", "not a calendar"},
            {"Takeout/Calendar/meet_settings.json", "{\"meet\": true}\n"}};
}

// Writes each member below root by its raw byte path, making parent folders as needed and giving
// each file fixed_time. It stops at the first write that fails.
bool unpack_by_hand(const QString& root, const QList<member>& members)
{
    for (const member& m : members)
    {
        // The root is encoded and the member name appended as bytes, so a name that is not UTF-8
        // is never decoded on the way.
        const QByteArray path = QFile::encodeName(root) + "/" + m.name;
        QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
        if (!test_support::write_raw(path, m.bytes, fixed_time))
            return false;
    }
    return true;
}
} // namespace

class tst_takeout_archives : public QObject
{
    Q_OBJECT

  private slots:
    void parts_give_the_rows_of_the_unpacked_export_data();
    void parts_give_the_rows_of_the_unpacked_export();
    void latin1_member_name_data();
    void latin1_member_name();
    void hostile_members_are_listed_and_never_escape();
    void truncated_archive_yields_what_it_can();
    void plugin_reads_an_archive_with_its_parts();
    void parts_of_one_export_data();
    void parts_of_one_export();
    void no_archive_at_all_data();
    void no_archive_at_all();
    void archive_without_a_calendar();
    void member_paths_data();
    void member_paths();
    void seeds_replay_data();
    void seeds_replay();
};

// The last two rows give a name without a suffix and a tgz named .zip. The content, not the
// suffix, must decide the format.
void tst_takeout_archives::parts_give_the_rows_of_the_unpacked_export_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("zip, two parts") << "zip"
                                    << ".zip";
    QTest::newRow("tgz, two parts") << "tgz"
                                    << ".tgz";
    QTest::newRow("tar.gz, two parts") << "tgz"
                                       << ".tar.gz";
    QTest::newRow("tbz, two parts") << "tbz"
                                    << ".tbz";
    QTest::newRow("tar.bz2, two parts") << "tbz"
                                        << ".tar.bz2";
    QTest::newRow("txz, two parts") << "txz"
                                    << ".txz";
    QTest::newRow("tar.xz, two parts") << "txz"
                                       << ".tar.xz";
    QTest::newRow("zip without a suffix") << "zip"
                                          << "";
    QTest::newRow("tgz named as a zip") << "tgz"
                                        << ".zip";
}

void tst_takeout_archives::parts_give_the_rows_of_the_unpacked_export()
{
    QFETCH(QString, format);
    QFETCH(QString, suffix);
    QTemporaryDir work;
    const QList<member> members = export_members();
    QVERIFY(unpack_by_hand(work.path() + "/unpacked", members));
    const QString evidence = work.path() + "/evidence";
    QVERIFY(QDir().mkpath(evidence));
    const QString part1 = evidence + "/takeout-20240301T000000Z-001" + suffix;
    const QString part2 = evidence + "/takeout-20240301T000000Z-002" + suffix;
    // The parts split the export unevenly, and the settings file and Drive notes go into part 1,
    // so each file's row must name its own part.
    QVERIFY(write_archive(part1, format, {members.at(4), members.at(0), members.at(3)}));
    QVERIFY(write_archive(part2, format, {members.at(1), members.at(2)}));
    // Snapshot of the evidence folder, so the test can show afterwards that nothing was written
    // beside the archives.
    const QStringList evidence_before = test_support::entries_below(evidence);

    // The same export, unpacked by hand, gives the rows the archive run must match.
    const outcome plain = run_host({"-q", work.path() + "/unpacked", work.path() + "/plain"});
    QCOMPARE(plain.exit_code, 0);
    const outcome run = run_host({"-q", part1, part2, work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    const QString plain_db = extraction_fixture::database_of(work.path() + "/plain");
    // Only the three .ics files count as read, giving 2 + 3 + 1 = 6 events. Neither the settings
    // file nor the Drive notes is counted as left out.
    QCOMPARE(run.out, "3 files read, 0 files left out, 6 events stored in calendar_events of " + db + "\n");

    // The rows of the unpacked export, path columns included.
    const QList<QVariantMap> events = test_support::table_rows(db, "calendar_events");
    QCOMPARE(events.size(), 6);
    // Row for row, including ics_file_path, which starts at /Calendar in both runs.
    QCOMPARE(events, test_support::table_rows(plain_db, "calendar_events"));
    QCOMPARE(events.first().value("ics_file_path").toString(), QString("/Calendar/Birthdays.ics"));
    // The custody rows too, and each names its archive and member.
    const QStringList archive_columns{"archive_path", "archive_member"};
    QCOMPARE(rows_without(db, "calendar_source_files", archive_columns),
             rows_without(plain_db, "calendar_source_files", archive_columns));
    // The expected row order is the byte order of the paths (Birthdays, Work, meet_settings,
    // sub/Team, upper case before lower case), not the order in the archives. Rows 0 and 2 come
    // from part 1, rows 1 and 3 from part 2.
    const QList<QVariantMap> files = test_support::table_rows(db, "calendar_source_files");
    QCOMPARE(files.at(0).value("archive_path").toString(), part1);
    QCOMPARE(files.at(0).value("archive_member").toString(), QString("Takeout/Calendar/Birthdays.ics"));
    QCOMPARE(files.at(1).value("archive_path").toString(), part2);
    QCOMPARE(files.at(3).value("archive_member").toString(), QString("Takeout/Calendar/sub/Team.ics"));
    QCOMPARE(files.at(1).value("modified_time").toLongLong(), fixed_time);
    // The file beside the calendars: hashed, never parsed, from its own archive.
    QCOMPARE(files.at(2).value("ics_file_path").toString(), QString("/Calendar/meet_settings.json"));
    QCOMPARE(files.at(2).value("outcome").toString(), QString("not a calendar file"));
    QCOMPARE(files.at(2).value("archive_path").toString(), part1);
    QCOMPARE(files.at(2).value("archive_member").toString(), QString("Takeout/Calendar/meet_settings.json"));

    // members_unpacked counts only the calendar files here: 1 for part 1, though it holds three
    // members, and 2 for part 2.
    const QList<QVariantMap> archives = test_support::table_rows(db, "calendar_source_archives");
    QCOMPARE(archives.size(), 2);
    QCOMPARE(archives.at(0).value("archive_path").toString(), part1);
    QCOMPARE(archives.at(0).value("members_unpacked").toInt(), 1);
    QCOMPARE(archives.at(1).value("members_unpacked").toInt(), 2);
    QCOMPARE(archives.at(0).value("outcome").toString(), QString("read"));
    QCOMPARE(archives.at(0).value("size_bytes").toLongLong(), QFileInfo(part1).size());
    // The hashes are checked against the system tool only where sha256sum is installed.
    if (!QStandardPaths::findExecutable("sha256sum").isEmpty())
    {
        QCOMPARE(archives.at(0).value("sha256").toString(), sha256sum_of(part1));
        QCOMPARE(archives.at(1).value("sha256").toString(), sha256sum_of(part2));
        QCOMPARE(files.at(2).value("sha256").toString(),
                 sha256sum_of(work.path() + "/unpacked/Takeout/Calendar/meet_settings.json"));
    }
    const QList<QVariantMap> runs = test_support::table_rows(db, "calendar_extraction_runs");
    QCOMPARE(runs.size(), 1);
    // One run row covers both parts, with their paths joined by a newline.
    QCOMPARE(runs.first().value("source").toString(), part1 + "\n" + part2);
    QCOMPARE(runs.first().value("outcome").toString(), QString("completed"));

    // Nothing written beside the evidence; the scratch folder is gone from the case.
    QCOMPARE(test_support::entries_below(evidence), evidence_before);
    QCOMPARE(test_support::entries_below(work.path() + "/case"),
             (QStringList{"Artifacts_Result", "Artifacts_Result/Google_Calendar",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.lock",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"}));
}

void tst_takeout_archives::latin1_member_name_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("tar") << "tar";
    QTest::newRow("zip") << "zip";
}

void tst_takeout_archives::latin1_member_name()
{
    QFETCH(QString, format);
    QTemporaryDir work;
    // The name holds the single byte 0xE9, which is not valid UTF-8.
    const QList<member> members{{"Takeout/Calendar/caf\xE9.ics", test_support::google_export("l", 2)}};
    QVERIFY(unpack_by_hand(work.path() + "/unpacked", members));
    // A zip is written directly. A tar is written plainly and then gzipped with the gzip tool,
    // because the tgz path of write_archive writes pax rather than GNU tar.
    const QString archive = work.path() + "/takeout." + (format == "zip" ? "zip" : "tar.gz");
    if (format == "zip")
        QVERIFY(write_archive(archive, "zip", members));
    else
    {
        // GNU tar keeps the name's bytes as they are; gzip over it.
        const QString tar = work.path() + "/plain.tar";
        QVERIFY(write_archive(tar, "tar", members));
        QProcess gzip;
        // gzip -c writes to standard output, which goes straight into the .tar.gz file. The plain
        // tar is removed afterwards.
        gzip.setStandardOutputFile(archive);
        gzip.start("gzip", {"-c", tar});
        QVERIFY(gzip.waitForFinished());
        QVERIFY(QFile::remove(tar));
    }
    const outcome plain = run_host({"-q", work.path() + "/unpacked", work.path() + "/plain"});
    const outcome run = run_host({"-q", archive, work.path() + "/case"});
    QCOMPARE(plain.exit_code, 0);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    const QString plain_db = extraction_fixture::database_of(work.path() + "/plain");
    const QList<QVariantMap> events = test_support::table_rows(db, "calendar_events");
    QCOMPARE(events.size(), 2);
    // In the text columns the undecodable byte is spelled as the four characters \xE9. The raw
    // bytes are kept, hex-encoded, in ics_file_path_bytes.
    QCOMPARE(events.first().value("ics_file_path").toString(), QString("/Calendar/caf\\xE9.ics"));
    QCOMPARE(events, test_support::table_rows(plain_db, "calendar_events"));
    const QList<QVariantMap> files = test_support::table_rows(db, "calendar_source_files");
    QCOMPARE(files.first().value("archive_member").toString(), QString("Takeout/Calendar/caf\\xE9.ics"));
    QCOMPARE(files.first().value("ics_file_path_bytes").toString(),
             QString::fromLatin1(QByteArray("/Calendar/caf\xE9.ics").toHex()));
    ::unlink((QFile::encodeName(work.path()) + "/unpacked/Takeout/Calendar/caf\xE9.ics").constData());
}

void tst_takeout_archives::hostile_members_are_listed_and_never_escape()
{
    QTemporaryDir work;
    const QString seeds = test_support::test_data("archive-fuzz-seeds/");
    const QString evidence = work.path() + "/deep/er/evidence";
    QVERIFY(QDir().mkpath(evidence));
    // Named as the three parts of one export (each known by its content, whatever its suffix), so that
    // a name in two parts meets its first.
    QMap<QString, QString> seed_of;
    QStringList parts;
    // The tar seed is also given a .zip name, so recognition has to go by content. seed_of maps
    // each part name back to its seed for the readable lines below.
    for (const QString seed : {"zipslip.zip", "links.tar", "bomb.zip"})
    {
        const QString part = QString("takeout-20240101T000000Z-00%1.zip").arg(parts.size() + 1);
        QVERIFY(QFile::copy(seeds + seed, evidence + "/" + part));
        seed_of.insert(part, seed);
        parts << evidence + "/" + part;
    }
    const QString result = work.path() + "/deep/er/case";
    // A limit of 1 MB is what makes the bomb reason read 1048576 bytes.
    const outcome run = run_host(QStringList{"-q", "--unpack-limit-mb", "1"} + parts + QStringList{result});
    QCOMPARE(run.exit_code, 0);
    // Nothing landed outside the case: not beside it, not above it, not at an absolute path.
    QCOMPARE(test_support::entries_below(work.path()).filter("evil"), QStringList());
    QVERIFY(!QFileInfo::exists("/abs/evil.ics"));
    QVERIFY(!QFileInfo::exists("/tmp/evil.ics"));
    QCOMPARE(test_support::entries_below(result),
             (QStringList{"Artifacts_Result", "Artifacts_Result/Google_Calendar",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.lock",
                          "Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"}));

    const QString db = extraction_fixture::database_of(result);
    QStringList left_out;
    QStringList read;
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_source_files"))
    {
        // Each custody row becomes "seed member: reason" and is sorted into the left-out or read
        // list by its outcome.
        const QString line = seed_of.value(QFileInfo(row.value("archive_path").toString()).fileName()) + " " +
                             row.value("archive_member").toString() + ": " + row.value("reason").toString();
        (row.value("outcome").toString() == "left out" ? left_out : read) << line;
    }
    const QString escapes = "its path leaves the archive's root (absolute or with ..), not unpacked";
    // Nine members left out, in row order. bomb.zip's a.ics loses to the a.ics of links.tar,
    // because that part comes earlier.
    QCOMPARE(left_out,
             (QStringList{
                 "zipslip.zip ../evil.ics: " + escapes,
                 "zipslip.zip /abs/evil.ics: " + escapes,
                 "zipslip.zip Takeout/Calendar/../../evil2.ics: " + escapes,
                 "links.tar Takeout/Calendar/link.ics: link in the archive, not followed",
                 "links.tar Takeout/Calendar/hard.ics: hard link in the archive, not followed",
                 "links.tar Takeout/Calendar/fifo.ics: not a regular file",
                 "bomb.zip Takeout/Calendar/bomb.ics: expands past the limit of 1048576 bytes for "
                 "one member (a decompression bomb?), stopped and not kept",
                 "bomb.zip Takeout/Calendar/a.ics: the same name came earlier; the first one is kept",
                 // Every member of a calendar folder has its row, whatever its kind.
                 "links.tar Takeout/Calendar/d: link in the archive, not followed",
             }));
    // A link's row says what it names; a member left out whose bytes could be read is hashed.
    QStringList targets;
    // link_target is set only on link rows. A duplicate whose bytes were read still gets a full
    // 64-character hash.
    for (const QVariantMap& row : test_support::table_rows(db, "calendar_source_files"))
    {
        if (!row.value("link_target").isNull())
            targets << row.value("archive_member").toString() + " -> " + row.value("link_target").toString();
        if (row.value("reason").toString().startsWith("the same name came earlier"))
            QCOMPARE(row.value("sha256").toString().size(), 64);
    }
    QCOMPARE(targets, (QStringList{"Takeout/Calendar/link.ics -> ../../../etc/passwd",
                                   "Takeout/Calendar/hard.ics -> Takeout/Calendar/a.ics",
                                   "Takeout/Calendar/d -> /tmp"}));
    // The safe members are read: the same name twice keeps the first (a.ics of links.tar).
    QCOMPARE(read.size(), 4);
    QVERIFY(run.err.contains(parts.at(2) +
                             ": Takeout/Calendar/a.ics: the same name came earlier; the first one is kept"));
    QVERIFY(run.err.contains(parts.at(0) + ": ../evil.ics: " + escapes));
    QCOMPARE(run.out, "4 files read, 9 files left out, 4 events stored in calendar_events of " + db + "\n");
}

// A truncated archive still exits with 0, stores the events it could reach, marks the archive
// "read in part" with its problems, and names the seed on stderr.
void tst_takeout_archives::truncated_archive_yields_what_it_can()
{
    QTemporaryDir work;
    for (const QString seed : {"truncated.tgz", "truncated.zip"})
    {
        const QString result = work.path() + "/" + seed;
        const outcome run = run_host({"-q", test_support::test_data("archive-fuzz-seeds/" + seed), result});
        QCOMPARE(run.exit_code, 0);
        const QString db = extraction_fixture::database_of(result);
        const QList<QVariantMap> events = test_support::table_rows(db, "calendar_events");
        QVERIFY2(!events.isEmpty(), qPrintable(run.err));
        QCOMPARE(events.first().value("event_uid").toString(), QString("seed@google.com"));
        const QList<QVariantMap> archives = test_support::table_rows(db, "calendar_source_archives");
        QCOMPARE(archives.size(), 1);
        QCOMPARE(archives.first().value("outcome").toString(), QString("read in part"));
        QVERIFY(!archives.first().value("problems").toString().isEmpty());
        QVERIFY2(run.err.contains(seed + ": "), qPrintable(run.err));
    }
}

// The plug-in itself, as the suite drives it, given one part of a downloaded export: every part beside
// it is read, the rows are those of the export unpacked, and each file's custody row names its archive
// and member; an archive of another export in the same folder is not read.
void tst_takeout_archives::plugin_reads_an_archive_with_its_parts()
{
    QTemporaryDir work;
    const QList<member> members = export_members();
    QVERIFY(unpack_by_hand(work.path() + "/unpacked", members));
    const QString evidence = work.path() + "/evidence";
    QVERIFY(QDir().mkpath(evidence));
    const QString part1 = evidence + "/takeout-20250912T060118Z-1-001.tbz";
    const QString part2 = evidence + "/takeout-20250912T060118Z-1-002.tbz";
    QVERIFY(write_archive(part1, "tbz", {members.at(4), members.at(0), members.at(3)}));
    QVERIFY(write_archive(part2, "tbz", {members.at(1), members.at(2)}));
    QVERIFY(write_archive(evidence + "/takeout-20250912T060118Z-2-001.tbz", "tbz",
                          {{"Takeout/Calendar/Other.ics", test_support::google_export("o", 5)}}));

    // Only part 2 is given. The test expects part 1 to be found beside it, while the -2-001
    // archive, another export in the same folder, is not read.
    const QString plain_db = extraction_fixture::run(work.path() + "/unpacked", work.path() + "/plain");
    const QString db = extraction_fixture::run(part2, work.path() + "/case");
    QCOMPARE(test_support::table_rows(db, "calendar_events"),
             test_support::table_rows(plain_db, "calendar_events"));
    const QList<QVariantMap> files = test_support::table_rows(db, "calendar_source_files");
    // Four custody rows: the three calendars and the settings file. Other.ics gives none.
    QCOMPARE(files.size(), 4);
    QCOMPARE(files.at(0).value("archive_path").toString(), part1);
    QCOMPARE(files.at(1).value("archive_member").toString(), QString("Takeout/Calendar/Work.ics"));
    QCOMPARE(files.at(1).value("archive_path").toString(), part2);
    const QList<QVariantMap> archives = test_support::table_rows(db, "calendar_source_archives");
    QCOMPARE(archives.size(), 2);
    const QVariantMap run = test_support::table_rows(db, "calendar_extraction_runs").first();
    QCOMPARE(run.value("source").toString(), part1 + "\n" + part2);
    // The calendar folder is reported relative to the export root, without Takeout.
    QCOMPARE(run.value("calendar_folders").toString(), QString("/Calendar"));
    // The scratch folder went with the plug-in's temporary folder.
    QCOMPARE(test_support::entries_below(work.path() + "/case").filter("unpacked"), QStringList());
}

void tst_takeout_archives::parts_of_one_export_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("parts");
    // In each row, the given file must lead to every part of its export in part order, whichever
    // part was given. Files of another export, with a different index or suffix, and unrelated
    // names are excluded.
    QTest::newRow("newer names") << QStringList{"takeout-20250912T060118Z-1-002.zip",
                                                "takeout-20250912T060118Z-1-001.zip",
                                                "takeout-20250912T060118Z-2-001.zip", "notes.zip"}
                                 << "takeout-20250912T060118Z-1-002.zip"
                                 << QStringList{"takeout-20250912T060118Z-1-001.zip",
                                                "takeout-20250912T060118Z-1-002.zip"};
    QTest::newRow("older names") << QStringList{"takeout-20190101T000000Z-001.tgz",
                                                "takeout-20190101T000000Z-002.tgz",
                                                "takeout-20190101T000000Z-002.zip"}
                                 << "takeout-20190101T000000Z-001.tgz"
                                 << QStringList{"takeout-20190101T000000Z-001.tgz",
                                                "takeout-20190101T000000Z-002.tgz"};
    // A name that does not follow the part pattern stands for itself only, even when a similar
    // -002 file lies beside it.
    QTest::newRow("not a part name") << QStringList{"evidence.zip", "evidence-002.zip"} << "evidence.zip"
                                     << QStringList{"evidence.zip"};
}

void tst_takeout_archives::parts_of_one_export()
{
    QFETCH(QStringList, files);
    QFETCH(QString, given);
    QFETCH(QStringList, parts);
    QTemporaryDir work;
    for (const QString& file : files)
        QVERIFY(test_support::write_file(work.path() + "/" + file, "x"));
    QStringList expected;
    for (const QString& part : parts)
        expected << work.path() + "/" + part;
    // parts_of returns full paths in part order.
    QCOMPARE(takeout_archive_parts::parts_of(work.path() + "/" + given), expected);
}

void tst_takeout_archives::no_archive_at_all_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Three inputs that no archive reader can use. The rows name what each one is.
    QTest::newRow("an empty .zip") << QByteArray();
    QTest::newRow("text named .zip") << QByteArray("BEGIN:VCALENDAR\r\n");
    QTest::newRow("gzip of no tar") << QByteArray::fromHex(
        "1f8b0800000000000003cb48cdc9c9e7020020303a3606000000");
}

// Not a readable archive at all: a bad source, before any result is written.
void tst_takeout_archives::no_archive_at_all()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir work;
    const QString archive = work.path() + "/takeout-20250912T060118Z-1-001.zip";
    QVERIFY(test_support::write_file(archive, bytes));
    const outcome run = run_host({"-q", archive, work.path() + "/case"});
    // Exit code 4, and the case folder is never made, because the source is refused before any
    // result is written.
    QCOMPARE(run.exit_code, 4);
    QVERIFY2(run.err.contains("not a readable folder or Takeout archive"), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(work.path() + "/case"));
}

void tst_takeout_archives::archive_without_a_calendar()
{
    QTemporaryDir work;
    const QString archive = work.path() + "/takeout-001.zip";
    QVERIFY(write_archive(archive, "zip", {{"Takeout/Drive/notes.txt", "x"}}));
    const outcome run = run_host({"-q", archive, work.path() + "/case"});
    // A readable archive with no calendar export gives exit code 7 and an empty summary, and its
    // scratch folder is gone.
    QCOMPARE(run.exit_code, 7);
    QCOMPARE(run.out, QString());
    QVERIFY(run.err.contains("no calendar export found in the archives"));
    QVERIFY(!QFileInfo::exists(work.path() + "/case/gcal-extract-unpacked-" + QString::number(0)));
    QCOMPARE(test_support::entries_below(work.path() + "/case").filter("unpacked"), QStringList());
}

void tst_takeout_archives::member_paths_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("relative"); // empty: refused
    QTest::newRow("plain") << QByteArray("Takeout/Calendar/a.ics") << QByteArray("Takeout/Calendar/a.ics");
    // "." parts and empty parts are dropped from the path.
    QTest::newRow("dot and empty parts")
        << QByteArray("./Takeout//Calendar/./a.ics") << QByteArray("Takeout/Calendar/a.ics");
    QTest::newRow("parent") << QByteArray("../a.ics") << QByteArray();
    QTest::newRow("parent inside") << QByteArray("Takeout/../../a.ics") << QByteArray();
    QTest::newRow("absolute") << QByteArray("/etc/a.ics") << QByteArray();
    QTest::newRow("only dots") << QByteArray("./.") << QByteArray();
    // On Linux a backslash is an ordinary byte in a name, so ".." followed by a backslash is one
    // harmless name, not a parent step.
    QTest::newRow("backslashes are a name on Linux") << QByteArray("..\\a.ics") << QByteArray("..\\a.ics");
}

void tst_takeout_archives::member_paths()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, relative);
    QByteArray got;
    // The return value tells whether the name was accepted. The normalized path is checked only
    // when it was.
    QCOMPARE(archive_unpacker::safe_member_path(name, &got), !relative.isEmpty());
    if (!relative.isEmpty())
        QCOMPARE(got, relative);
}

void tst_takeout_archives::seeds_replay_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("unpacked"); // -1: at least one
    QTest::addColumn<int>("left_out");
    const QString seeds = test_support::test_data("archive-fuzz-seeds/");
    // Expected (unpacked, left out) counts per seed; -1 means at least one and is used for the
    // truncated seeds.
    const QMap<QString, QPair<int, int>> expected{
        {"good.zip", {1, 0}},        {"good.tgz", {1, 0}},        {"good.tar", {1, 0}},
        {"truncated.zip", {-1, -1}}, {"truncated.tgz", {-1, -1}}, {"zipslip.zip", {1, 3}},
        {"zipslip.tar", {1, 3}},     {"links.tar", {3, 3}},       {"zip_symlink.zip", {1, 1}},
        {"bomb.zip", {1, 1}},        {"bomb_total.tgz", {4, 1}},  {"latin1.tar", {1, 0}},
        {"duplicate.zip", {1, 1}},   {"garbage.zip", {0, 0}}};
    const QStringList files = QDir(seeds).entryList(QDir::Files);
    // The folder holds more than the listed seeds: the .py files skipped below and the kept
    // inputs, which get -2.
    QVERIFY(files.size() > expected.size());
    for (const QString& file : files)
    {
        if (file.endsWith(".py"))
            continue;
        const QPair<int, int> counts = expected.value(file, {-2, -2}); // -2: kept crash input, no counts
        QTest::newRow(qPrintable(file)) << seeds + file << counts.first << counts.second;
    }
}

void tst_takeout_archives::seeds_replay()
{
    QFETCH(QString, path);
    QFETCH(int, unpacked);
    QFETCH(int, left_out);
    QTemporaryDir workspace;
    const QByteArray bytes = test_support::read_file(path);
    // The fuzz entry is run in process on the seed's bytes, unpacking into a scratch folder of its
    // own.
    const archive_fuzz::outcome result =
        archive_fuzz::unpack_one_archive(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         size_t(bytes.size()), QFile::encodeName(workspace.path()));
    // No fault may be reported for any seed, whether or not it has expected counts.
    QVERIFY2(result.fault.isEmpty(), qPrintable(result.fault));
    if (unpacked == -1)
        QVERIFY(result.unpacked >= 1);
    else if (unpacked >= 0)
        QCOMPARE(result.unpacked, unpacked);
    // -1 and -2 skip the left-out check; only the listed counts are compared.
    if (left_out >= 0)
        QCOMPARE(result.left_out, left_out);
}

QTEST_MAIN(tst_takeout_archives)
#include "tst_takeout_archives.moc"
