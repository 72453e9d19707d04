// Hostile evidence and faults around a run: each run must end, store the complete events it
// finds, go on with the next file, say in the log what went wrong, and leave the evidence
// exactly as it was.

#include "ics/ics_unfolding_reader.h"
#include "tests/extraction_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true; // the sanitizers reserve more address space than any data limit
#else
constexpr bool sanitized_build = false;
#endif

namespace
{
// Ends after its one event with no END:VCALENDAR line. Each hostile case writes it as
// Calendar/z_next.ics, and the checks then expect exactly one row with event_uid 'next', titled
// "next file", with nothing carried over from the entry read before it.
const QByteArray next_file =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:next\r\nSUMMARY:next file\r\nEND:VEVENT\r\n";

// The event has no UID, so rows built from it are told apart only by their title.
QByteArray one_event(const QByteArray& summary)
{
    return "BEGIN:VEVENT\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// Gives events with UIDs 0 to count-1; for count 3 that is UIDs 0, 1 and 2. Size grows linearly
// with count, which lets a caller make one file that takes a run a long time to read.
QByteArray many_events(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    return bytes;
}

// Defaults are a 300000 ms (five minute) wait and RLIM_INFINITY, meaning no data limit is put on
// the child.
struct host_options
{
    QStringList arguments;
    int timeout_ms = 300000;
    rlim_t data_limit = RLIM_INFINITY;
};

// The host's exit code; -1 when it crashed, -2 when it did not end in time.
int run_host(const QString& source, const QString& result, const host_options& options = host_options())
{
    QProcess host;
    // The modifier runs in the child after fork and before exec, so the limit binds the host and
    // not this test process.
    if (options.data_limit != RLIM_INFINITY)
    {
        // Copied into the lambda by value because the lambda runs later, in the child process.
        const rlim_t limit = options.data_limit;
        host.setChildProcessModifier(
            [limit]
            {
                // Soft and hard limit are equal, so the host cannot raise its own limit again.
                const rlimit data{limit, limit};
                ::setrlimit(RLIMIT_DATA, &data);
            });
    }
    // Source and result are always the last two arguments, after "-q" and any extra options.
    host.start(test_support::host_program(),
               QStringList{"-q"} + options.arguments + QStringList{source, result});
    // On timeout the host is killed and then waited for again, so it is reaped before -2 is
    // returned.
    if (!host.waitForFinished(options.timeout_ms))
    {
        host.kill();
        host.waitForFinished();
        return -2;
    }
    // An exit code is only meaningful after a normal exit; a crash reports -1 instead.
    return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
}

// Returns the first column of the first row, or an invalid QVariant when the database does not
// open or the query gives no row.
QVariant scalar(const QString& db_path, const QString& sql)
{
    QVariant value;
    {
        // The connection and query sit in an inner block so both are destroyed before
        // removeDatabase; Qt expects no live handle on a connection it removes, and the next call
        // adds the same name again.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "scalar");
        db.setDatabaseName(db_path);
        if (db.open())
        {
            QSqlQuery query(sql, db);
            if (query.next())
                value = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase("scalar");
    return value;
}

// `where` is pasted into the SQL as it stands; the default "1" counts every row. -1 means the
// count could not be read, for example because the file or table is missing.
int count_of(const QString& db_path, const QString& where = "1")
{
    // The query is built here and handed to scalar, which owns the connection.
    const QVariant count = scalar(db_path, "SELECT count(*) FROM calendar_events WHERE " + where);
    return count.isValid() ? count.toInt() : -1;
}

// integrity_check answers with a single "ok" row when the file is sound; error rows or a file that
// cannot be opened give anything else, hence false.
bool integrity_ok(const QString& db_path)
{
    return scalar(db_path, "PRAGMA integrity_check").toString() == "ok";
}

// Path, type, size, mode, change and modification times (to the nanosecond) and content hash of
// everything below `root`, links included and not followed.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    // Hidden and System bring in dot files, sockets, FIFOs and broken links. Without
    // FollowSymlinks the walk does not descend through linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status = {};
        // lstat describes a link itself rather than its target. An entry that disappears between
        // listing and lstat is recorded as "gone", so the comparison still fails.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        {
            entries << path + "|gone";
            continue;
        }
        // Example entry: path|100444|1234|mtime|ctime, with the mode in octal. The change time
        // moves on chmod, rename or link changes, so metadata-only writes show. Access time is
        // left out because reading alone changes it.
        QString entry = QString("%1|%2|%3|%4.%5|%6.%7")
                            .arg(path)
                            .arg(status.st_mode, 0, 8)
                            .arg(qint64(status.st_size))
                            .arg(qint64(status.st_mtim.tv_sec))
                            .arg(qint64(status.st_mtim.tv_nsec))
                            .arg(qint64(status.st_ctim.tv_sec))
                            .arg(qint64(status.st_ctim.tv_nsec));
        // Only regular files are hashed; folders, links, sockets and FIFOs are compared by their
        // stat fields alone.
        if (S_ISREG(status.st_mode))
            entry +=
                "|" +
                QCryptographicHash::hash(test_support::read_file(path), QCryptographicHash::Sha256).toHex();
        entries << entry;
    }
    // Sorting makes the comparison independent of the order the directory walk returns entries in.
    entries.sort();
    return entries;
}

bool make_socket(const QString& path)
{
    // If socket fails, fd is -1, bind fails too and the function returns false.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is cut to the size of sun_path, so the temporary path must fit into it for the node
    // to appear at the expected name.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // Binding creates the socket node in the file system. Closing the descriptor afterwards leaves
    // that node behind, which is all the test needs.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// cp -a keeps modes, times and links. chmod -R a-w then clears every write bit; a non-zero exit
// from either step gives false.
bool copy_read_only(const QString& from, const QString& to)
{
    if (QProcess::execute("cp", {"-a", from, to}) != 0)
        return false;
    return QProcess::execute("chmod", {"-R", "a-w", to}) == 0;
}

// Holds a database locked from another process until destroyed: the sqlite3 shell inside
// BEGIN EXCLUSIVE, waiting on its input.
class database_lock
{
  public:
    // When the shell does not start, held_bool stays false and the test checking held() fails.
    explicit database_lock(const QString& db_path)
    {
        shell.start("sqlite3", {db_path});
        if (!shell.waitForStarted())
            return;
        // 'held' is printed only after the shell has worked through the BEGIN line, so reading it
        // marks the point where the lock has been requested.
        shell.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        // Waits up to 10 s for each chunk until a whole line is buffered; the loop also ends when
        // nothing arrives within that time.
        while (!shell.canReadLine() && shell.waitForReadyRead(10000))
        {
        }
        // trimmed() drops the line feed, so the compare is against the bare word.
        held_bool = shell.readLine().trimmed() == "held";
    }
    ~database_lock()
    {
        shell.closeWriteChannel(); // the shell ends, and its transaction with it
        // If the shell does not end within 10 s of losing its input, it is killed.
        if (!shell.waitForFinished(10000))
            shell.kill();
        // Waits again so a killed shell is reaped before the QProcess member is destroyed.
        shell.waitForFinished();
    }
    bool held() const { return held_bool; }

  private:
    QProcess shell;
    bool held_bool = false;
};
} // namespace

// Qt Test runs these private slots in the order declared; the _data slot feeds one row at a time
// to the test of the same name.
class tst_hostile_evidence : public QObject
{
    Q_OBJECT

  private slots:
    void hostile_files_end_cleanly_data();
    void hostile_files_end_cleanly();
    void evidence_is_never_written();
    void evidence_is_opened_read_only();
    void vanishing_file_is_logged_and_skipped();
    void locked_database_is_refused_and_keeps_rows();
    void killed_run_leaves_a_sound_database();
    void full_file_system_keeps_earlier_rows();
};

void tst_hostile_evidence::hostile_files_end_cleanly_data()
{
    // The hostile entry is Calendar/a.ics (or lies below it); Calendar/z_next.ics follows it in
    // sorted order. `titles` are those of the rows the hostile entry gives, checked up to 20 rows.
    QTest::addColumn<QString>("kind");
    // rows counts only the rows from the hostile entry; the next file's row is added by the
    // checks.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("titles");
    // timeout_s is the limit handed to run_host, in seconds.
    QTest::addColumn<int>("timeout_s");

    // A line past the limit keeps its first bytes: the title is what follows "SUMMARY:" in them.
    const QString long_title(ics_unfolding_reader::max_line_size - 8, 'x');
    // A zero row count means the entry gives no row and only the next file's row is stored.
    QTest::newRow("empty file") << "empty" << 0 << QStringList() << 300;
    QTest::newRow("no line feed") << "no line feed" << 0 << QStringList() << 300;
    QTest::newRow("only carriage returns") << "only CR" << 0 << QStringList() << 300;
    // fromUtf8 is given the length 3 so the NUL inside the title is kept and not read as the end
    // of the string.
    QTest::newRow("NUL bytes") << "NUL" << 1 << QStringList{QString::fromUtf8("a\0b", 3)} << 300;
    // A file that is no UTF-8 is read as Windows-1252, as old programs wrote it.
    QTest::newRow("invalid UTF-8") << "invalid UTF-8" << 2
                                   << QStringList{QString::fromUtf8(
                                                      u8"caf\u00C3( \u00FF\u00FE \u00ED\u00A0\u20AC"),
                                                  QString::fromUtf8(u8"\u00E2\u201A")}
                                   << 300;
    // Expects one row whose title is long_title, all 'x'.
    QTest::newRow("a single 64 MB line, cut at the limit")
        << "64 MB line" << 1 << QStringList{long_title} << 300;
    // With 200,000 rows the titles are not compared; only the count is.
    QTest::newRow("200,000 empty events") << "many events" << 200000 << QStringList() << 300;
    QTest::newRow("a million END:VEVENT lines without events") << "million ends" << 0 << QStringList() << 300;
    // The END:VEVENT closes the first event even though its VALARM is still open, so both events
    // are stored.
    QTest::newRow("an alarm that never ends") << "open alarm" << 2 << QStringList{"one", "two"} << 300;
    // The event cut inside its alarm is still stored, with the title "cut".
    QTest::newRow("an alarm open at the end of the file") << "alarm at end" << 1 << QStringList{"cut"} << 300;
    // The time zone block is never closed, yet the event after it is read. Its RRULE must not show
    // in the next file's repeat_detail or timezone.
    QTest::newRow("a time zone block that never ends")
        << "open zone" << 1 << QStringList{"after zone"} << 300;
    // A folder named like an .ics file is walked into, and the file inside it is read.
    QTest::newRow("a folder named x.ics") << "folder" << 1 << QStringList{"inside"} << 300;
    // The FIFO and socket entries give no rows; the run must still end within the timeout.
    QTest::newRow("a FIFO named x.ics") << "fifo" << 0 << QStringList() << 300;
    QTest::newRow("a socket named x.ics") << "socket" << 0 << QStringList() << 300;
    // A link to a file outside the source gives no row, so the "outside" title is never stored.
    QTest::newRow("a link named x.ics") << "link" << 0 << QStringList() << 300;
    // The link is named a_outside, so it sorts before z_next. No row from the outside folder is
    // expected.
    QTest::newRow("a link to a folder outside") << "folder link" << 0 << QStringList() << 300;
    // loop/back points at Calendar and loop/self points at itself. in.ics must give exactly one
    // row, so neither link may be walked.
    QTest::newRow("a link loop") << "link loop" << 1 << QStringList{"in the loop"} << 300;
    // Expects one row, "bottom", from the file 500 folders down.
    QTest::newRow("folders 500 deep") << "deep" << 1 << QStringList{"bottom"} << 300;
    // Expects 20,000 rows, one for each small file.
    QTest::newRow("20,000 small files") << "many files" << 20000 << QStringList() << 300;
    // Read in about a second when each rule line costs the same; a minute means it does not.
    QTest::newRow("200,000 repeat rules in one event") << "many rules" << 1 << QStringList{"rules"} << 60;
    // With no line break the whole 3 GB file is a single line, and a run under the 1 GiB data
    // limit gives no row from it.
    QTest::newRow("a sparse 3 GB file without line breaks") << "sparse" << 0 << QStringList() << 300;
    // The line is cut at the limit, but the event around it is kept with its title.
    QTest::newRow("a 1 GiB line inside an event") << "sparse line" << 1 << QStringList{"kept"} << 300;
}

void tst_hostile_evidence::hostile_files_end_cleanly()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QStringList, titles);
    QFETCH(int, timeout_s);
    // outside holds link targets beyond the source folder; result receives the database.
    QTemporaryDir source;
    QTemporaryDir outside;
    QTemporaryDir result;
    const QString calendar = source.path() + "/Calendar";
    const QString hostile = calendar + "/a.ics";
    QVERIFY(QDir().mkpath(calendar));
    // Written first, before any case-specific entry, so every row of the table has a next file.
    QVERIFY(test_support::write_file(calendar + "/z_next.ics", next_file));
    host_options options;
    options.timeout_ms = timeout_s * 1000;

    // Each branch builds only the hostile entry for its kind.
    if (kind == "empty")
        QVERIFY(test_support::write_file(hostile, ""));
    else if (kind == "no line feed")
        QVERIFY(test_support::write_file(hostile, "BEGIN:VEVENT SUMMARY:x END:VEVENT"));
    else if (kind == "only CR")
        QVERIFY(test_support::write_file(hostile, "BEGIN:VEVENT\rSUMMARY:x\rEND:VEVENT\r"));
    else if (kind == "NUL")
        QVERIFY(test_support::write_file(
            hostile, QByteArray("BEGIN:VEVENT\r\nSUMMARY:a\0b\r\n\0\0\r\nEND:VEVENT\r\n", 43)));
    else if (kind == "invalid UTF-8") // a broken sequence, stray bytes, an encoded surrogate, a cut end
        QVERIFY(test_support::write_file(hostile, one_event("caf\xc3\x28 \xff\xfe \xed\xa0\x80") +
                                                      "BEGIN:VEVENT\r\nSUMMARY:\xe2\x82\r\nEND:VEVENT"));
    else if (kind == "64 MB line")
        QVERIFY(test_support::write_file(hostile, one_event(QByteArray(64 << 20, 'x'))));
    else if (kind == "many events")
        QVERIFY(
            test_support::write_file(hostile, QByteArray("BEGIN:VEVENT\r\nEND:VEVENT\r\n").repeated(200000)));
    else if (kind == "million ends")
        QVERIFY(test_support::write_file(hostile, QByteArray("END:VEVENT\r\n").repeated(1000000)));
    else if (kind == "open alarm")
        QVERIFY(test_support::write_file(hostile,
                                         "BEGIN:VEVENT\r\nSUMMARY:one\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\n"
                                         "END:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:two\r\nEND:VEVENT\r\n"));
    else if (kind == "alarm at end") // a cut file: nothing of it may reach the next file's row
        QVERIFY(test_support::write_file(hostile, "BEGIN:VEVENT\r\nSUMMARY:cut\r\nDESCRIPTION:cut\r\n"
                                                  "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nACTION:AUDIO\r\n"));
    else if (kind == "open zone")
        QVERIFY(
            test_support::write_file(hostile, "BEGIN:VTIMEZONE\r\nTZID:X\r\nRRULE:FREQ=YEARLY;BYMONTH=3\r\n" +
                                                  one_event("after zone")));
    else if (kind == "folder")
        QVERIFY(test_support::write_file(hostile + "/inside.ics", one_event("inside")));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(hostile).constData(), 0644), 0);
    else if (kind == "socket")
        QVERIFY(make_socket(hostile));
    else if (kind == "link")
    {
        // The target lies in another temporary directory, outside the source tree.
        QVERIFY(test_support::write_file(outside.path() + "/target.ics", one_event("outside")));
        QVERIFY(QFile::link(outside.path() + "/target.ics", hostile));
    }
    else if (kind == "folder link")
    {
        QVERIFY(test_support::write_file(outside.path() + "/inner.ics", one_event("outside")));
        // Here the hostile entry is the link a_outside, not a.ics.
        QVERIFY(QFile::link(outside.path(), calendar + "/a_outside"));
    }
    else if (kind == "link loop")
    {
        QVERIFY(QDir().mkpath(calendar + "/loop"));
        QVERIFY(QFile::link(calendar, calendar + "/loop/back"));
        // A link whose target is its own path, so resolving it never ends.
        QVERIFY(QFile::link(calendar + "/loop/self", calendar + "/loop/self"));
        QVERIFY(test_support::write_file(calendar + "/loop/in.ics", one_event("in the loop")));
    }
    else if (kind == "deep")
    {
        QString deep = calendar;
        // Each level adds two characters, so the path grows by 1000 characters.
        for (int i = 0; i < 500; ++i)
            deep += "/d";
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(test_support::write_file(deep + "/bottom.ics", one_event("bottom")));
    }
    else if (kind == "many files")
    {
        // Names padded to five digits, m00000 to m19999, sort in numeric order and all before
        // z_next. QVERIFY inside the loop returns at the first file that fails to write.
        for (int i = 0; i < 20000; ++i)
            QVERIFY(test_support::write_file(calendar + QString("/m%1.ics").arg(i, 5, 10, QChar('0')),
                                             one_event(QByteArray::number(i))));
    }
    else if (kind == "many rules")
        QVERIFY(test_support::write_file(
            hostile, "BEGIN:VEVENT\r\nSUMMARY:rules\r\n" +
                         QByteArray("RRULE:FREQ=DAILY;COUNT=1\r\n").repeated(200000) + "END:VEVENT\r\n"));
    else if (kind == "sparse")
    {
        // Costs nothing on disk; a run that holds it whole needs more memory than it is allowed.
        if (sanitized_build)
            QSKIP("a data limit cannot be set under the sanitizers");
        QFile file(hostile);
        // Resizing a new empty file to 3 << 30 (3,221,225,472) bytes leaves it all hole, read back
        // as NUL bytes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30));
        // 1 << 30 is 1,073,741,824 bytes, a third of the file size.
        options.data_limit = rlim_t(1) << 30;
    }
    else if (kind == "sparse line")
    {
        // A description of 1 GiB of NUL bytes inside an otherwise sound event: the line is cut at
        // the limit and named, the event is kept.
        if (sanitized_build)
            QSKIP("a data limit cannot be set under the sanitizers");
        QFile file(hostile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These 40 bytes put the DESCRIPTION line at byte 28, after 14 bytes of BEGIN and 14 of
        // SUMMARY.
        file.write("BEGIN:VEVENT\r\nSUMMARY:kept\r\nDESCRIPTION:");
        // Seeking past the end leaves a hole; everything from byte 40 up to 1 GiB reads as NUL
        // bytes.
        QVERIFY(file.seek(qint64(1) << 30));
        file.write("\r\nLOCATION:here\r\nEND:VEVENT\r\n");
        options.data_limit = rlim_t(1) << 30;
        // The log goes into the result folder so the message about the cut line can be checked.
        options.arguments = QStringList{"--log", result.path() + "/debug.log"};
    }

    // 0 means the run finished normally; -1 would be a crash and -2 a timeout.
    QCOMPARE(run_host(source.path(), result.path(), options), 0);

    const QString db = extraction_fixture::database_of(result.path());
    // rows from the hostile entry plus the next file's single row.
    QCOMPARE(count_of(db), rows + 1);
    QCOMPARE(count_of(db, "event_uid = 'next'"), 1);
    // Nothing of the hostile entry flows into the next file's row.
    const QList<QVariantMap> all = test_support::table_rows(db, "calendar_events");
    // The last row is taken as the next file's row; the title check that follows confirms it.
    const QVariantMap next = all.last();
    QCOMPARE(next.value("title").toString(), QString("next file"));
    // Empty columns show that no alarm, note, rule or zone leaked from the hostile entry into the
    // following event.
    for (const char* column : {"event_notes", "alert", "alarm_action", "repeat_detail", "timezone"})
        QVERIFY2(next.value(column).toString().isEmpty(), column);
    // Titles are compared only when few rows are expected; stored leaves out the last row, the
    // next file's.
    if (rows <= 20)
    {
        QStringList stored;
        for (int i = 0; i + 1 < all.size(); ++i)
            stored << all.at(i).value("title").toString();
        // The failure message is cut to 200 characters so the very long title does not flood the
        // output.
        QVERIFY2(stored == titles, qPrintable(stored.join(" | ").left(200)));
    }
    if (kind == "sparse line")
    {
        QCOMPARE(all.first().value("location").toString(), QString("here"));
        // The kept line, minus the 12 characters of "DESCRIPTION:", is all NUL bytes, followed
        // here by ";;".
        QCOMPARE(all.first().value("event_notes").toString(),
                 QString(ics_unfolding_reader::max_line_size - 12, QChar(0)) + ";;");
        // The line runs from byte 28 to its carriage return at 1 GiB, which it counts.
        const QString cut = QString("line at byte 28 cut at %1 of its %2 bytes")
                                .arg(ics_unfolding_reader::max_line_size)
                                .arg((qint64(1) << 30) - 28 + 1);
        QVERIFY(test_support::log_texts(result.path() + "/debug.log")
                    .contains("[extract_ics_calendar_events] " + hostile + ": " + cut));
        // The first source file row is a.ics; it is marked "read in part" and carries the same
        // text as the log.
        const QList<QVariantMap> files = test_support::table_rows(db, "calendar_source_files");
        QCOMPARE(files.first().value("outcome").toString(), QString("read in part"));
        QCOMPARE(files.first().value("reason").toString(), cut);
    }
}

void tst_hostile_evidence::evidence_is_never_written()
{
    // GCAL_CORPUS_DIR is set at build time; without the folder the test is skipped.
    const QString corpus = QStringLiteral(GCAL_CORPUS_DIR);
    if (!QFileInfo(corpus).isDir())
        QSKIP("the shared .ics corpus is not beside this checkout");
    QTemporaryDir source;
    QTemporaryDir result;
    // Read-only as evidence is mounted; root writes anyway, so the snapshots decide.
    QVERIFY(copy_read_only(corpus, source.path() + "/Calendar"));
    const QStringList before = snapshot(source.path());
    // More than 100 entries shows that a real corpus was copied.
    QVERIFY(before.size() > 100);

    // The braces fill only `arguments`; the timeout and data limit keep their defaults.
    QCOMPARE(run_host(source.path(), result.path(), {{"--log", result.path() + "/debug.log"}}), 0);
    // Any change of content, size, mode or time below the source fails here.
    QCOMPARE(snapshot(source.path()), before);
    QVERIFY(count_of(extraction_fixture::database_of(result.path())) > 0);
    // Write bits are restored so QTemporaryDir can delete the copy.
    QProcess::execute("chmod", {"-R", "u+w", source.path()});
}

// Every system call that names a path below SOURCE, traced: opens are read-only, and nothing
// is created, renamed, removed, linked or re-stamped there.
void tst_hostile_evidence::evidence_is_opened_read_only()
{
    const QString corpus = QStringLiteral(GCAL_CORPUS_DIR);
    if (!QFileInfo(corpus).isDir())
        QSKIP("the shared .ics corpus is not beside this checkout");
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir source;
    QTemporaryDir result;
    QVERIFY(copy_read_only(corpus, source.path() + "/Calendar"));
    const QString trace = result.path() + "/trace.txt";
    QProcess traced;
    // -f follows child processes and threads, and -o writes the trace to a file inside the result
    // folder. Only calls that open or change paths are traced.
    traced.start(strace, {"-f", "-qq", "-o", trace, "-e",
                          "trace=open,openat,openat2,creat,truncate,mkdir,mkdirat,rename,renameat,renameat2,"
                          "unlink,unlinkat,rmdir,link,linkat,symlink,symlinkat,chmod,fchmodat,chown,lchown,"
                          "fchownat,utime,utimes,utimensat,futimesat,setxattr,lsetxattr,removexattr,"
                          "lremovexattr,mknod,mknodat",
                          test_support::host_program(), "-q", source.path(), result.path() + "/case"});
    QVERIFY(traced.waitForFinished(300000));
    // When ptrace is denied, strace fails with a message about it, and the test is skipped rather
    // than failed.
    if (traced.exitCode() != 0 && traced.readAllStandardError().contains("ptrace"))
        QSKIP("strace cannot trace here (no ptrace permission)");
    QCOMPARE(traced.exitCode(), 0);

    // strace prints paths in double quotes, so this prefix matches only arguments that lie below
    // the source folder.
    const QString below = "\"" + source.path() + "/";
    int opens = 0;
    QStringList offending;
    for (const QString& call : QString::fromLocal8Bit(test_support::read_file(trace)).split('\n'))
    {
        if (!call.contains(below))
            continue;
        // Matches open(, openat( and openat2(.
        const bool is_open = call.contains(QRegularExpression("\\bopen(at2?)?\\("));
        // Only read-only opens without create, truncate or append count as harmless; any other
        // call touching the source, such as an unlink or a write-mode open, is collected.
        if (is_open && call.contains("O_RDONLY") &&
            !call.contains(QRegularExpression("O_CREAT|O_TRUNC|O_APPEND")))
            ++opens;
        else
            offending << call;
    }
    // The first five offending calls make up the failure message.
    QVERIFY2(offending.isEmpty(), qPrintable(offending.mid(0, 5).join('\n')));
    QVERIFY(opens > 100); // every .ics file, and the folders as they are listed
}

void tst_hostile_evidence::vanishing_file_is_logged_and_skipped()
{
    // The first file keeps the run busy past the first progress signal; the second is gone by then.
    QTemporaryDir source;
    QTemporaryDir result;
    const QString calendar = source.path() + "/Calendar";
    // 1,500,000 events in the first file keep the run busy long enough for a progress signal to
    // arrive while it is still inside that file.
    const int big_events = 1500000;
    QVERIFY(test_support::write_file(calendar + "/a_big.ics", many_events(big_events)));
    QVERIFY(test_support::write_file(calendar + "/b_vanishing.ics", one_event("gone")));
    QVERIFY(test_support::write_file(calendar + "/c_next.ics", next_file));

    // This test runs the plugin inside this process through the fixture, not as a separate host
    // program.
    extraction_fixture::settings s;
    s.log_file = result.path() + "/debug.log";
    google_calendar plugin;
    extraction_fixture::prepare(plugin, source.path(), result.path(), s);
    bool removed = false;
    // Runs on each progress signal. The file is removed only once, and only while the record count
    // shows the first file is still being read.
    connect(&plugin, &google_calendar::signal_extracted_records_of_plugin_overall, this,
            [&](qint64 records)
            {
                if (records > 0 && records < big_events && !removed) // still inside the first file
                    removed = QFile::remove(calendar + "/b_vanishing.ics");
            });
    plugin.pub_extract_artifacts();
    plugin.pub_remove_temporary_asthetics();
    // If no signal came in the middle, nothing vanished mid-run and the checks below would prove
    // nothing.
    if (!removed)
        QSKIP("the first file was read in under a second: nothing vanished in the middle");
    const QString db = extraction_fixture::database_of(result.path());
    // All of the big file's rows plus the next file's; the vanished file gives none.
    QCOMPARE(count_of(db), big_events + 1);
    QCOMPARE(count_of(db, "event_uid = 'next'"), 1);
    const QStringList texts = test_support::log_texts(s.log_file);
    // The log line is the message followed directly by the path.
    const int failed = int(
        texts.indexOf("[extract_ics_calendar_events] ics file not exist" + calendar + "/b_vanishing.ics"));
    QVERIFY(failed >= 0);
    QVERIFY(texts.value(failed + 1).contains("No such file")); // the file's own error text follows
    // The run still reaches its end marker after the missing file.
    QVERIFY(texts.contains("[extract_ics_calendar_events] -END"));
}

void tst_hostile_evidence::locked_database_is_refused_and_keeps_rows()
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        QSKIP("the sqlite3 shell is not installed");
    QTemporaryDir source;
    QTemporaryDir result;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/a.ics", next_file));
    // The first run creates the database with one row, so changes made later can be seen.
    QCOMPARE(run_host(source.path(), result.path()), 0);
    const QString db = extraction_fixture::database_of(result.path());
    QCOMPARE(count_of(db), 1);

    // A second file with 100 events means any write by the locked-out run would change the count.
    QVERIFY(test_support::write_file(source.path() + "/Calendar/b.ics", many_events(100)));
    const QString log = result.path() + "/debug.log";
    test_support::program_run run;
    {
        // The run takes place while the lock is held; the lock is released at the end of the
        // block, before the checks.
        database_lock lock(db);
        QVERIFY(lock.held());
        run = test_support::run_program(test_support::host_program(),
                                        {"-q", "--log", log, source.path(), result.path()});
    }
    // Refused before anything is written: the database cannot even be checked while another holds it.
    QCOMPARE(run.exit_code, 1);
    // stderr must name the database, say that nothing is written to it, and carry SQLite's
    // "database is locked".
    QVERIFY2(run.err.contains("the result database " + db +
                              " is refused, nothing is written to it: it cannot "
                              "be checked") &&
                 run.err.contains("database is locked"),
             qPrintable(run.err));
    QVERIFY(integrity_ok(db));
    QCOMPARE(count_of(db), 1); // neither cleared nor half written
    // No extraction messages in the log show that extraction never started.
    QVERIFY(test_support::log_texts(log).filter("extract_ics_calendar_events").isEmpty());
}

void tst_hostile_evidence::killed_run_leaves_a_sound_database()
{
    QTemporaryDir source;
    QTemporaryDir result;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/a.ics", next_file));
    QCOMPARE(run_host(source.path(), result.path()), 0);
    const QString db = extraction_fixture::database_of(result.path());
    QCOMPARE(count_of(db), 1);

    // Killed once the run is writing: its rollback journal exists only inside the transaction.
    QVERIFY(test_support::write_file(source.path() + "/Calendar/b.ics", many_events(3000000)));
    QProcess host;
    // With --keep-rows the earlier row is expected to survive the run.
    host.start(test_support::host_program(), {"-q", "--keep-rows", source.path(), result.path()});
    QVERIFY(host.waitForStarted());
    const QString journal = db + "-journal";
    // Polls every 5 ms until the journal appears or the host ends.
    while (!QFileInfo::exists(journal) && !host.waitForFinished(5))
    {
    }
    // A finished host here means the loop ended without a journal, so there was never a write to
    // interrupt.
    QVERIFY2(host.state() == QProcess::Running, "the run ended before it was writing");
    QTest::qWait(200);
    ::kill(pid_t(host.processId()), SIGKILL);
    host.waitForFinished();
    QCOMPARE(host.exitStatus(), QProcess::CrashExit);

    // The database must pass integrity_check after the kill, with only the committed row left.
    QVERIFY(integrity_ok(db));
    QCOMPARE(count_of(db), 1); // the earlier run's row; the killed run's rows are rolled back
    QCOMPARE(count_of(db, "event_uid = 'next'"), 1);
}

void tst_hostile_evidence::full_file_system_keeps_earlier_rows()
{
    QTemporaryDir mount_point;
    // A 2 MiB tmpfs gives a result folder that fills up quickly.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", mount_point.path()}) != 0)
        QSKIP("cannot mount a small tmpfs here (needs root and a kernel that allows it)");
    const QString result = mount_point.path() + "/case";
    QTemporaryDir source;
    QTemporaryDir big_source;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/a.ics", next_file));
    QByteArray big;
    // Each event is about 350 bytes, so 20,000 of them are roughly 7,000,000 bytes, more than
    // three times the tmpfs.
    for (int i = 0; i < 20000; ++i)
        big += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nDESCRIPTION:" + QByteArray(300, 'x') +
               "\r\nEND:VEVENT\r\n";
    QVERIFY(test_support::write_file(big_source.path() + "/Calendar/big.ics", big));

    const int first = run_host(source.path(), result);
    QProcess host;
    // The log lives on the source disk, not on the full tmpfs, so it can still be written.
    const QString log = source.path() + "/debug.log";
    host.start(test_support::host_program(), {"-q", "--keep-rows", "--log", log, big_source.path(), result});
    // Every result is read before the unmount, since the database lives on the tmpfs. The checks
    // come after it, so a failing check cannot leave the tmpfs mounted.
    const bool finished = host.waitForFinished(300000);
    const QString db = extraction_fixture::database_of(result);
    const bool sound = integrity_ok(db);
    const int kept = count_of(db);
    const QStringList texts = test_support::log_texts(log);
    QProcess::execute("umount", {mount_point.path()});

    QCOMPARE(first, 0);
    QVERIFY(finished);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 1); // nothing of the run could be stored: not a success
    QVERIFY(sound);
    QCOMPARE(kept, 1); // the earlier run's row; none of the run that could not be written
    // The log names the rollback together with SQLite's "database or disk is full".
    QVERIFY(texts.contains(
        "[extract_ics_calendar_events] transaction rolled back --------FAILED-------- database or "
        "disk is full"));
    // No end marker: the run stopped at the failure.
    QVERIFY(!texts.contains("[extract_ics_calendar_events] -END"));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_hostile_evidence)
#include "tst_hostile_evidence.moc"
