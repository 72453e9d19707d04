// Runs a hostile party would arrange: links out of the evidence, outputs inside it, a result folder left
// by a killed run or shared with another, a damaged database, signals, a full disk, every kind of archive
// member, input that is slow or large. Each asserts what an examiner relies on: nothing but the evidence
// stored, no other case's rows kept, no success reported that did not happen, every program ending in
// bounded time and memory, and the evidence as it was, its access times too. The inputs come from
// tests/hostile/make_hostile.py.

#include "tests/extraction_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true; // the sanitizers reserve more address space than any data limit
#else
constexpr bool sanitized_build = false;
#endif

namespace
{
const QByteArray google_prodid = "PRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n";

QByteArray calendar_of(const QByteArray& uid, const QByteArray& summary)
{
    return "BEGIN:VCALENDAR\r\n" + google_prodid + "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
           "\r\nDTSTART:20240301T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

struct run_limits
{
    int timeout_s = 600;
    rlim_t data_bytes = RLIM_INFINITY;
};

// A program to its end: exit code (-1 crashed, -2 not ended in time), and what it printed.
test_support::program_run run_limited(const QString& program, const QStringList& arguments,
                                      const run_limits& limits = run_limits())
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    if (limits.data_bytes != RLIM_INFINITY)
    {
        const rlim_t limit = limits.data_bytes;
        process.setChildProcessModifier(
            [limit]
            {
                const rlimit data{limit, limit};
                ::setrlimit(RLIMIT_DATA, &data);
            });
    }
    process.start(program, arguments);
    test_support::program_run run;
    if (!process.waitForFinished(limits.timeout_s * 1000))
    {
        process.kill();
        process.waitForFinished();
        run.exit_code = -2;
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

test_support::program_run extract(const QStringList& arguments, const run_limits& limits = run_limits())
{
    return run_limited(test_support::host_program(), QStringList{"-q"} + arguments, limits);
}

QString program(const char* name)
{
    return QStringLiteral(GCAL_BINARY_DIR "/") + name;
}

// Writes a case of tests/hostile/make_hostile.py into `out`.
bool make_case(const QString& name, const QString& out)
{
    return QProcess::execute(
               "python3", {QStringLiteral(GCAL_SOURCE_DIR "/tests/hostile/make_hostile.py"), name, out}) == 0;
}

QVariant scalar(const QString& db_path, const QString& sql)
{
    QVariant value;
    {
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

QStringList column(const QString& db_path, const QString& sql)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "column");
        db.setDatabaseName(db_path);
        if (db.open())
        {
            QSqlQuery query(sql, db);
            while (query.next())
                values << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("column");
    return values;
}

QByteArray sha256_of(const QString& path)
{
    return QCryptographicHash::hash(test_support::read_file(path), QCryptographicHash::Sha256).toHex();
}

// The hash of a file read without moving its access time (the test reads the evidence too).
QByteArray sha256_untouched(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOATIME | O_NOFOLLOW);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray("unreadable");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Every entry below `root`, links not followed: path, kind, size, modification time, content hash, and the
// access time of a file (a folder's moves as this listing reads it).
QStringList evidence_state(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        QString entry = QString("%1|%2|%3|m%4.%5")
                            .arg(path)
                            .arg(status.st_mode, 0, 8)
                            .arg(qint64(status.st_size))
                            .arg(qint64(status.st_mtim.tv_sec))
                            .arg(qint64(status.st_mtim.tv_nsec));
        if (S_ISREG(status.st_mode))
            entry +=
                QString("|a%1.%2|").arg(qint64(status.st_atim.tv_sec)).arg(qint64(status.st_atim.tv_nsec)) +
                sha256_untouched(path);
        entries << entry;
    }
    entries.sort();
    return entries;
}

// Access times a year before the modification: a read through a plain open then moves them (relatime).
void age_access_times(const QString& root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
    {
        const struct timespec times[2] = {{978307200, 0}, {UTIME_OMIT, 0}}; // 2001-01-01
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// Whether this file system moves access times on a read at all (not mounted noatime).
bool access_times_move(const QString& folder)
{
    const QString probe = folder + "/atime-probe";
    if (!test_support::write_file(probe, "x"))
        return false;
    age_access_times(folder);
    struct stat before = {};
    ::stat(QFile::encodeName(probe).constData(), &before);
    test_support::read_file(probe);
    struct stat after = {};
    ::stat(QFile::encodeName(probe).constData(), &after);
    QFile::remove(probe);
    return after.st_atim.tv_sec != before.st_atim.tv_sec;
}

// The evidence before a run, to be compared with it after: content, times, access times (where the file
// system keeps them).
class evidence_watch
{
  public:
    explicit evidence_watch(const QString& root) : root(root), atimes(access_times_move(root))
    {
        age_access_times(root);
        before = state();
    }
    QStringList state() const
    {
        QStringList entries = evidence_state(root);
        if (!atimes)
            entries.replaceInStrings(QRegularExpression("\\|a\\d+\\.\\d+"), "");
        return entries;
    }
    bool unchanged() const { return state() == before; }
    QStringList before;

  private:
    QString root;
    bool atimes;
};

QString runs_outcome(const QString& db)
{
    return scalar(db, "SELECT outcome FROM calendar_extraction_runs ORDER BY INT DESC LIMIT 1").toString();
}
} // namespace

class tst_hostile_runs : public QObject
{
    Q_OBJECT

  private slots:
    void links_are_recorded_and_never_followed_data();
    void links_are_recorded_and_never_followed();
    void a_link_among_archives_is_not_read();
    void a_file_named_calendar_decides_nothing();
    void folders_not_entered_are_recorded();
    void outputs_inside_the_source_are_refused_data();
    void outputs_inside_the_source_are_refused();
    void leftovers_of_a_killed_run_are_never_read();
    void a_killed_unpack_then_another_archive();
    void a_damaged_database_is_refused();
    void two_runs_at_once();
    void a_signal_before_the_extraction_keeps_the_old_rows_data();
    void a_signal_before_the_extraction_keeps_the_old_rows();
    void a_full_disk_while_unpacking();
    void every_member_kind_has_its_row();
    void slow_input_ends_in_time_data();
    void slow_input_ends_in_time();
    void memory_stays_bounded_data();
    void memory_stays_bounded();
};

void tst_hostile_runs::links_are_recorded_and_never_followed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("Calendar is a link to a folder outside") << "calendar link" << 7 << QStringList();
    QTest::newRow("Calendar is a link to /proc/self") << "proc" << 7 << QStringList();
    QTest::newRow("a link to a folder outside, inside the calendar folder")
        << "inner link" << 0 << QStringList{"inside"};
    QTest::newRow("the source itself given as a link") << "source link" << 0 << QStringList{"inside"};
}

void tst_hostile_runs::links_are_recorded_and_never_followed()
{
    QFETCH(QString, kind);
    QFETCH(int, exit_code);
    QFETCH(QStringList, titles);
    QTemporaryDir work;
    const QString source = work.path() + "/source";
    const QString outside = work.path() + "/outside";
    QVERIFY(test_support::write_file(outside + "/Calendar/secret.ics", calendar_of("secret", "outside")));
    QVERIFY(test_support::write_file(outside + "/secret.ics", calendar_of("secret2", "outside")));
    QVERIFY(QDir().mkpath(source));
    QString given = source;
    if (kind == "calendar link")
        QVERIFY(QFile::link(outside + "/Calendar", source + "/Calendar"));
    else if (kind == "proc")
        QVERIFY(QFile::link("/proc/self", source + "/Calendar"));
    else
    {
        QVERIFY(test_support::write_file(source + "/Calendar/own.ics", calendar_of("own", "inside")));
        QVERIFY(QFile::link(outside, source + "/Calendar/elsewhere"));
        if (kind == "source link")
        {
            given = work.path() + "/named-by-a-link";
            QVERIFY(QFile::link(source, given));
        }
    }
    const evidence_watch outside_watch(outside);
    QElapsedTimer timer;
    timer.start();
    const test_support::program_run run = extract({given, work.path() + "/case"}, {120});
    QCOMPARE(run.exit_code, exit_code);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    QCOMPARE(column(db, "SELECT title FROM calendar_events ORDER BY INT"), titles);
    QVERIFY2(outside_watch.unchanged(), "a file outside the source was read");
    if (kind == "inner link" || kind == "source link")
    {
        QCOMPARE(
            column(db,
                   "SELECT ics_file_path || ' ' || reason || ' ' || link_target FROM calendar_source_files "
                   "WHERE link_target IS NOT NULL"),
            QStringList{"/Calendar/elsewhere link, not followed " + outside});
    }
}

void tst_hostile_runs::a_link_among_archives_is_not_read()
{
    QTemporaryDir work;
    QVERIFY(make_case("one-event-zip", work.path() + "/elsewhere/takeout"));
    QVERIFY(QDir().mkpath(work.path() + "/source"));
    QVERIFY(QFile::link(work.path() + "/elsewhere/takeout.zip", work.path() + "/source/takeout.zip"));
    const evidence_watch elsewhere(work.path() + "/elsewhere");
    const test_support::program_run run = extract({work.path() + "/source", work.path() + "/case"});
    QCOMPARE(run.exit_code, 7);
    QVERIFY(elsewhere.unchanged());
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    QCOMPARE(scalar(db, "SELECT count(*) FROM calendar_events").toInt(), 0);
    QCOMPARE(column(db, "SELECT outcome || ': ' || problems FROM calendar_source_archives"),
             QStringList{"not read: link, not followed: it names " + work.path() + "/elsewhere/takeout.zip"});
}

void tst_hostile_runs::a_file_named_calendar_decides_nothing()
{
    // Beside the real calendar folder of a Spanish account, a file named Calendar.
    QTemporaryDir work;
    const QString source = work.path() + "/Takeout";
    QVERIFY(test_support::write_file(source + "/Calendar", "not a folder"));
    QVERIFY(test_support::write_file(source + "/Calendario/trabajo.ics", calendar_of("t1", "reunión")));
    const test_support::program_run run = extract({source, work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    QCOMPARE(column(db, "SELECT title FROM calendar_events"), QStringList{QString::fromUtf8("reunión")});
    QCOMPARE(scalar(db, "SELECT calendar_folders FROM calendar_extraction_runs").toString(),
             QString("/Calendario"));
}

void tst_hostile_runs::folders_not_entered_are_recorded()
{
    QTemporaryDir work;
    const QString calendar = work.path() + "/source/Calendar";
    QVERIFY(test_support::write_file(calendar + "/a.ics", calendar_of("a", "read")));
    QVERIFY(test_support::write_file(calendar + "/.old/b.ics", calendar_of("b", "hidden")));
    // A folder deeper than PATH_MAX: made component by component from its parent.
    const QByteArray component(200, 'd');
    int fd = ::open(QFile::encodeName(calendar).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    for (int depth = 0; depth < 24; ++depth)
    {
        QVERIFY(::mkdirat(fd, component.constData(), 0755) == 0);
        const int next = ::openat(fd, component.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        QVERIFY(fd >= 0);
    }
    const int file = ::openat(fd, "deep.ics", O_WRONLY | O_CREAT, 0644);
    QVERIFY(file >= 0);
    ::close(file);
    ::close(fd);

    const test_support::program_run run = extract({work.path() + "/source", work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    QCOMPARE(column(db, "SELECT title FROM calendar_events"), QStringList{"read"});
    const QStringList reasons =
        column(db, "SELECT ics_file_path || ': ' || reason FROM calendar_source_files WHERE "
                   "outcome = 'left out' ORDER BY INT");
    QCOMPARE(reasons.size(), 2);
    QCOMPARE(reasons.first(), QString("/Calendar/.old: hidden folder, not entered"));
    QVERIFY2(reasons.last().endsWith(": folder cannot be listed: File name too long"),
             qPrintable(reasons.last()));
    QProcess::execute("rm", {"-rf", calendar});
}

void tst_hostile_runs::outputs_inside_the_source_are_refused_data()
{
    QTest::addColumn<QStringList>("arguments"); // SOURCE stands for the source folder
    QTest::newRow("the result folder") << QStringList{"SOURCE", "SOURCE/case"};
    QTest::newRow("the result folder is the source") << QStringList{"SOURCE", "SOURCE"};
    QTest::newRow("the log") << QStringList{"--log", "SOURCE/Calendar/debug.log", "SOURCE", "OUT"};
    QTest::newRow("the timeline") << QStringList{"--timeline", "SOURCE/t.jsonl", "SOURCE", "OUT"};
    QTest::newRow("the report") << QStringList{"--report", "SOURCE/deeper/r.html", "SOURCE", "OUT"};
    QTest::newRow("the result folder through a link")
        << QStringList{"SOURCE", "LINK/case"}; // LINK names the source folder
}

void tst_hostile_runs::outputs_inside_the_source_are_refused()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    const QString source = work.path() + "/source";
    QVERIFY(test_support::write_file(source + "/Calendar/a.ics", calendar_of("a", "event")));
    QVERIFY(QFile::link(source, work.path() + "/link"));
    arguments.replaceInStrings("SOURCE", source);
    arguments.replaceInStrings("LINK", work.path() + "/link");
    arguments.replaceInStrings("OUT", work.path() + "/case");
    const evidence_watch watch(source);
    const test_support::program_run run = extract(arguments);
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains("lies inside the SOURCE " + source + ": nothing is written into the evidence"),
             qPrintable(run.err));
    QVERIFY(watch.unchanged());
    QVERIFY(!QFileInfo::exists(work.path() + "/case"));
}

void tst_hostile_runs::leftovers_of_a_killed_run_are_never_read()
{
    // What killed runs left in the scratch folder, as an older version named it and as this one does.
    QTemporaryDir work;
    const QString scratch = work.path() + "/case/Artifacts_Result/Google_Calendar/tmp";
    QVERIFY(test_support::write_file(scratch + "/unpacked/Takeout/Calendar/stale.ics",
                                     calendar_of("stale", "x")));
    QVERIFY(test_support::write_file(scratch + "/unpacked-Ab12Cd/Takeout/Calendar/stale.ics",
                                     calendar_of("stale2", "y")));
    QVERIFY(make_case("one-event-zip", work.path() + "/evidence/takeout"));
    const test_support::program_run run =
        extract({work.path() + "/evidence/takeout.zip", work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    QCOMPARE(column(db, "SELECT event_uid FROM calendar_events"), QStringList{"one"});
    QCOMPARE(scalar(db, "SELECT count(*) FROM calendar_source_files").toInt(), 1);
    QVERIFY(!QFileInfo::exists(scratch));
}

void tst_hostile_runs::a_killed_unpack_then_another_archive()
{
    QTemporaryDir work;
    QVERIFY(make_case("big-zip", work.path() + "/evidence/big"));
    QVERIFY(make_case("other-event-zip", work.path() + "/evidence/other"));
    const QString result = work.path() + "/case";
    const QString scratch = result + "/Artifacts_Result/Google_Calendar/tmp";
    QProcess killed;
    killed.start(test_support::host_program(), {"-q", work.path() + "/evidence/big.zip", result});
    QVERIFY(killed.waitForStarted());
    // Killed while it unpacks: its member is half written in its scratch folder.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && killed.state() == QProcess::Running &&
           test_support::entries_below(scratch).filter("big.ics").isEmpty())
        QTest::qWait(5);
    QVERIFY2(killed.state() == QProcess::Running, "the run ended before it was unpacking");
    ::kill(pid_t(killed.processId()), SIGKILL);
    killed.waitForFinished();
    QVERIFY(!test_support::entries_below(scratch).filter("big.ics").isEmpty());

    const test_support::program_run run = extract({work.path() + "/evidence/other.zip", result});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(result);
    QCOMPARE(column(db, "SELECT event_uid FROM calendar_events"), QStringList{"other"});
    QCOMPARE(column(db, "SELECT archive_member FROM calendar_source_files"),
             QStringList{"Takeout/Calendar/one.ics"});
    QVERIFY(!QFileInfo::exists(scratch));
}

void tst_hostile_runs::a_damaged_database_is_refused()
{
    QTemporaryDir work;
    QVERIFY(test_support::write_file(work.path() + "/source/Calendar/a.ics", calendar_of("a", "first")));
    QCOMPARE(extract({work.path() + "/source", work.path() + "/case"}).exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    // Pages past the first overwritten: the schema still opens, the rows do not add up.
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 8192);
        file.seek(4096);
        file.write(QByteArray(int(file.size() - 4096), '\x5a'));
    }
    const QByteArray damaged = sha256_of(db);
    const test_support::program_run run = extract({work.path() + "/source", work.path() + "/case"});
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains("the result database " + db + " is refused, nothing is written to it"),
             qPrintable(run.err));
    QCOMPARE(sha256_of(db), damaged);
}

void tst_hostile_runs::two_runs_at_once()
{
    QTemporaryDir work;
    QVERIFY(make_case("big-zip", work.path() + "/evidence/big"));
    QVERIFY(test_support::write_file(work.path() + "/small/Calendar/a.ics", calendar_of("small", "small")));
    const QString result = work.path() + "/case";
    QProcess first;
    first.start(test_support::host_program(), {"-q", work.path() + "/evidence/big.zip", result});
    QVERIFY(first.waitForStarted());
    const QString lock = result + "/Artifacts_Result/Google_Calendar/Google_Calendar.lock";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && test_support::read_file(lock).isEmpty())
        QTest::qWait(5);
    QVERIFY2(first.state() == QProcess::Running, "the first run ended before the second could start");

    const test_support::program_run second = extract({work.path() + "/small", result}, {60});
    QCOMPARE(second.exit_code, 1);
    QVERIFY2(second.err.contains(QString("is in use by process %1 (gcal-extract)").arg(first.processId())),
             qPrintable(second.err));
    QVERIFY(first.waitForFinished(600000));
    QCOMPARE(first.exitCode(), 0);
    const QString db = extraction_fixture::database_of(result);
    QCOMPARE(scalar(db, "SELECT count(*) FROM calendar_events").toInt(), 400000);
    QCOMPARE(scalar(db, "SELECT count(*) FROM calendar_events WHERE event_uid = 'small'").toInt(), 0);
    QCOMPARE(scalar(db, "SELECT count(*) FROM calendar_extraction_runs").toInt(), 1);
}

void tst_hostile_runs::a_signal_before_the_extraction_keeps_the_old_rows_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_hostile_runs::a_signal_before_the_extraction_keeps_the_old_rows()
{
    QFETCH(int, signal_number);
    QTemporaryDir work;
    const QString result = work.path() + "/case";
    QVERIFY(
        test_support::write_file(work.path() + "/old/Calendar/a.ics", calendar_of("old", "the old case")));
    QCOMPARE(extract({work.path() + "/old", result}).exit_code, 0);
    QVERIFY(make_case("big-zip", work.path() + "/evidence/big"));
    const QString scratch = result + "/Artifacts_Result/Google_Calendar/tmp";

    QProcess run;
    run.start(test_support::host_program(), {"-q", work.path() + "/evidence/big.zip", result});
    QVERIFY(run.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && run.state() == QProcess::Running &&
           test_support::entries_below(scratch).filter("big.ics").isEmpty())
        QTest::qWait(5);
    QVERIFY2(run.state() == QProcess::Running, "the run ended before it was unpacking");
    ::kill(pid_t(run.processId()), signal_number);
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 5);
    const QString db = extraction_fixture::database_of(result);
    // The old case's rows as they were, and a run row that says it was cancelled.
    QCOMPARE(column(db, "SELECT event_uid FROM calendar_events"), QStringList{"old"});
    QCOMPARE(runs_outcome(db), QString("cancelled"));
    QVERIFY(scalar(db, "SELECT settings FROM calendar_extraction_runs ORDER BY INT DESC LIMIT 1")
                .toString()
                .endsWith("tables emptied before the run no (the run was cancelled before it began)"));
    QVERIFY(!QFileInfo::exists(scratch));
}

void tst_hostile_runs::a_full_disk_while_unpacking()
{
    QTemporaryDir mount_point;
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64m", "tmpfs", mount_point.path()}) != 0)
        QSKIP("cannot mount a small tmpfs here (needs root and a kernel that allows it)");
    QTemporaryDir work;
    QVERIFY(make_case("expanding-zip", work.path() + "/expands"));
    const QString result = mount_point.path() + "/case";
    const test_support::program_run run = extract({work.path() + "/expands.zip", result});
    const QString db = extraction_fixture::database_of(result);
    const QString outcome = runs_outcome(db);
    const QStringList left =
        column(db, "SELECT reason FROM calendar_source_files WHERE outcome = 'left out'");
    const bool scratch_gone = !QFileInfo::exists(result + "/Artifacts_Result/Google_Calendar/tmp");
    QProcess::execute("umount", {mount_point.path()});
    QCOMPARE(run.exit_code, 10);
    QVERIFY2(run.err.contains("disk of the result folder"), qPrintable(run.err));
    QCOMPARE(outcome, QString("disk full"));
    QVERIFY(!left.isEmpty());
    QVERIFY2(left.last().contains("disk of the result folder"), qPrintable(left.last()));
    QVERIFY(scratch_gone);
}

void tst_hostile_runs::every_member_kind_has_its_row()
{
    QTemporaryDir work;
    QVERIFY(make_case("member-kinds", work.path() + "/kinds"));
    const test_support::program_run run = extract({work.path() + "/kinds.tar", work.path() + "/case"});
    QCOMPARE(run.exit_code, 0);
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    const QStringList rows =
        column(db, "SELECT archive_member || ': ' || outcome || ': ' || coalesce(reason, '') || ': ' || "
                   "coalesce(link_target, '') FROM calendar_source_files ORDER BY archive_member");
    QCOMPARE(rows,
             (QStringList{
                 "Takeout/Calendar/.hidden/b.ics: left out: inside a hidden folder, not read: ",
                 "Takeout/Calendar/.hidden/c.txt: left out: inside a hidden folder, not read: ",
                 "Takeout/Calendar/a.ics: read: : ",
                 "Takeout/Calendar/disk: left out: not a regular file: ",
                 "Takeout/Calendar/fifo: left out: not a regular file: ",
                 "Takeout/Calendar/folder-link: left out: link in the archive, not followed: /proc/self",
                 "Takeout/Calendar/hard.ics: left out: hard link in the archive, not followed: "
                 "Takeout/Calendar/a.ics",
                 "Takeout/Calendar/link.ics: left out: link in the archive, not followed: /etc/passwd",
                 "Takeout/Calendar/notes.txt: not a calendar file: : ",
                 "Takeout/Calendar/null: left out: not a regular file: ",
             }));
    QCOMPARE(scalar(db, "SELECT sha256 FROM calendar_source_files WHERE archive_member LIKE '%notes.txt'")
                 .toString(),
             QString(QCryptographicHash::hash("beside the calendars", QCryptographicHash::Sha256).toHex()));
}

void tst_hostile_runs::slow_input_ends_in_time_data()
{
    // What a hang would take minutes or hours for; a generous bound, not a measure of speed.
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QStringList>("timeline_options");
    QTest::newRow("160,000 nested components") << "nested-begins" << QStringList();
    QTest::newRow("rules that never match, in a window")
        << "slow-rules" << QStringList{"--until", "2024-01-02"};
    QTest::newRow("rules that never match, up to the export") << "slow-rules" << QStringList();
}

void tst_hostile_runs::slow_input_ends_in_time()
{
    QFETCH(QString, hostile);
    QFETCH(QStringList, timeline_options);
    QTemporaryDir work;
    QVERIFY(make_case(hostile, work.path() + "/source"));
    const evidence_watch watch(work.path() + "/source");
    const test_support::program_run run = extract({work.path() + "/source", work.path() + "/case"}, {120});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(watch.unchanged());
    const QString db = extraction_fixture::database_of(work.path() + "/case");
    const test_support::program_run timeline = run_limited(
        program("gcal-timeline"), timeline_options + QStringList{db, work.path() + "/t.jsonl"}, {120});
    QCOMPARE(timeline.exit_code, 0);
    if (hostile == "slow-rules")
        QCOMPARE(timeline.err.count("yields no occurrence"), 6);
    else
        QCOMPARE(column(db, "SELECT title FROM calendar_events"), QStringList{"after the nesting"});
}

void tst_hostile_runs::memory_stays_bounded_data()
{
    // A program, the case it is given, and a note its output must hold: each within 256 MiB of data.
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1,000,000 alarms in one event") << "many-alarms"
                                                   << "extract"
                                                   << "VALARM lines of the event";
    QTest::newRow("1,000,000 guests in one event") << "many-attendees"
                                                   << "extract"
                                                   << "ATTENDEE lines of the event";
    QTest::newRow("a 250 MiB description") << "long-line"
                                           << "extract"
                                           << "cut at 16777216 of its";
    QTest::newRow("a zip of 400,000 members") << "zip-many-members"
                                              << "extract"
                                              << "not a calendar file";
    QTest::newRow("4,000 series of every second") << "secondly-series"
                                                  << "timeline"
                                                  << "cut at 1000000 entries";
    QTest::newRow("two titles of 50 MB") << "titles-database"
                                         << "timeline"
                                         << "6 timeline entries written";
    QTest::newRow("a 300 MB encrypted log") << ""
                                            << "log"
                                            << "";
    QTest::newRow("an endless input") << "/dev/zero"
                                      << "log"
                                      << "no separator in 16777216 bytes";
}

void tst_hostile_runs::memory_stays_bounded()
{
    QFETCH(QString, hostile);
    QFETCH(QString, tool);
    QFETCH(QString, expected);
    if (sanitized_build)
        QSKIP("a data limit cannot be set under the sanitizers");
    QTemporaryDir work;
    const QString input = work.path() + "/input";
    if (tool != "log")
        QVERIFY(make_case(hostile, input));
    const run_limits limits{600, rlim_t(256) << 20};
    test_support::program_run run;
    QString seen;
    if (tool == "extract")
    {
        const QString source = QFileInfo::exists(input + ".zip") ? input + ".zip" : input;
        run = extract({source, work.path() + "/case"}, limits);
        const QString db = extraction_fixture::database_of(work.path() + "/case");
        seen =
            column(db, "SELECT outcome || ' ' || coalesce(reason, '') FROM calendar_source_files").join("\n");
        QCOMPARE(run.exit_code, 0);
    }
    else if (tool == "timeline")
    {
        QString db = input + "/titles.sqlite";
        if (!QFileInfo::exists(db))
        {
            QCOMPARE(extract({input, work.path() + "/case"}).exit_code, 0);
            db = extraction_fixture::database_of(work.path() + "/case");
        }
        run = run_limited(program("gcal-timeline"), {db, work.path() + "/t.jsonl"}, limits);
        seen = run.out;
        QCOMPARE(run.exit_code, 0);
    }
    else if (!hostile.isEmpty())
    {
        run = run_limited(program("gcal-log-decrypt"), {hostile}, {600, rlim_t(64) << 20});
        seen = run.err;
        QCOMPARE(run.exit_code, 2);
    }
    else
    {
        // A real encrypted log, written again and again: every record read, in a memory a tenth its size.
        const QString small = work.path() + "/small.log";
        QVERIFY(test_support::write_file(work.path() + "/source/Calendar/a.ics", calendar_of("a", "logged")));
        QCOMPARE(extract({"--log", small, "--encrypt-log", work.path() + "/source", work.path() + "/case"})
                     .exit_code,
                 0);
        const QByteArray records = test_support::read_file(small);
        QVERIFY(!records.isEmpty());
        {
            QFile big(input);
            QVERIFY(big.open(QIODevice::WriteOnly));
            const QByteArray block = records.repeated(qMax(1, int((1 << 20) / records.size())));
            for (qint64 written = 0; written < (qint64(300) << 20); written += block.size())
                QVERIFY(big.write(block) == block.size());
        }
        QProcess decrypt;
        decrypt.setStandardOutputFile(QProcess::nullDevice());
        decrypt.setChildProcessModifier(
            []
            {
                const rlimit data{rlim_t(64) << 20, rlim_t(64) << 20};
                ::setrlimit(RLIMIT_DATA, &data);
            });
        decrypt.start(program("gcal-log-decrypt"), {input});
        QVERIFY(decrypt.waitForFinished(600000));
        QCOMPARE(decrypt.exitStatus(), QProcess::NormalExit);
        QCOMPARE(decrypt.exitCode(), 0);
    }
    QVERIFY2(seen.contains(expected), qPrintable(seen.left(500)));
}

QTEST_MAIN(tst_hostile_runs)
#include "tst_hostile_runs.moc"
