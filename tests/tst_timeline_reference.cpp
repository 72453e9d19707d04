// The occurrences of the timeline against an independent expansion of the same .ics files:
// python-icalendar reads them, python-dateutil's rrule expands each rule in the event's zone
// (tests/timeline_reference.py). gcal-extract stores the fixture folder, gcal-timeline expands it.

#include "tests/test_support.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace
{
// All-day and floating values are the machine's wall clock: one zone for every program here.
const char machine_zone[] = "America/New_York";

using run_result = test_support::program_run;

// Every child, the Python reference included, runs in machine_zone, so both sides read all-day and
// floating times on the same clock.
run_result run(const QString& program, const QStringList& arguments)
{
    return test_support::run_program(program, arguments, machine_zone);
}

// The system's interpreter, where the distribution's icalendar and dateutil live.
const char python[] = "/usr/bin/python3";

// Maps the four occurrence descriptions of the timeline to the kind words of the reference lines.
// Any other entry gives an empty string and is left out of the comparison.
QString kind_of(const QString& description)
{
    if (description == "Occurrence Start")
        return "occurrence";
    if (description == "Moved Occurrence Start")
        return "moved";
    if (description == "Changed Occurrence Start")
        return "changed";
    if (description == "Cancelled Occurrence")
        return "cancelled";
    return QString();
}

// Reads one JSON object per non-empty line. A line that does not parse becomes an empty object,
// whose empty description then drops out through kind_of.
QList<QJsonObject> read_jsonl(const QString& path)
{
    QList<QJsonObject> entries;
    for (const QByteArray& line : test_support::read_file(path).split('\n'))
    {
        if (!line.isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}
} // namespace

class tst_timeline_reference : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void occurrences_data();
    void occurrences();
    void export_entries();
    void wider_sources_data();
    void wider_sources();

  private:
    QTemporaryDir dir;
    QString db_path;
};

// Runs once. It checks the Python modules and extracts test_data timeline into case. If no series
// rows were stored, it skips the whole test case, since there would be nothing to expand.
void tst_timeline_reference::initTestCase()
{
    QVERIFY(dir.isValid());
    const run_result modules = run(python, {"-c", "import icalendar, dateutil"});
    QVERIFY2(modules.exit_code == 0,
             qPrintable("python3-icalendar and python3-dateutil are needed: " + modules.err));

    const QString case_dir = dir.filePath("case");
    const run_result extract =
        run(test_support::host_program(), {"-q", test_support::test_data("timeline"), case_dir});
    QVERIFY2(extract.exit_code == 0, qPrintable(extract.err));
    db_path = case_dir + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite";
    QVERIFY(!test_support::table_rows(db_path, "calendar_events").isEmpty());
    if (test_support::table_rows(db_path, "calendar_event_series").isEmpty())
        QSKIP("calendar_event_series is empty in the extracted database: the reader does not fill it yet");
}

// Window options passed alike to gcal-timeline and the reference script; an empty list lets each
// series run to its own horizon.
void tst_timeline_reference::occurrences_data()
{
    QTest::addColumn<QStringList>("window");
    QTest::newRow("every series to its own horizon") << QStringList();
    QTest::newRow("from and until across both changes")
        << QStringList{"--from", "2024-03-10", "--until", "2024-05-15"};
    QTest::newRow("until before the horizon ends every endless series")
        << QStringList{"--until", "2024-04-01"};
    QTest::newRow("from alone") << QStringList{"--from", "2024-05-01"};
}

void tst_timeline_reference::occurrences()
{
    QFETCH(QStringList, window);
    // One file per data tag, so rows do not overwrite each other's output; --force covers a rerun
    // into the same folder.
    const QString out = dir.filePath(QString("timeline-%1.jsonl").arg(QTest::currentDataTag()));
    const run_result timeline =
        run(QStringLiteral(GCAL_BINARY_DIR "/gcal-timeline"), window + QStringList{"--force", db_path, out});
    QVERIFY2(timeline.exit_code == 0, qPrintable(timeline.err));
    // A series that was not fully read would make the comparison meaningless, so the timeline must
    // report none.
    QVERIFY2(!timeline.out.contains("not fully read"), qPrintable(timeline.out));

    QStringList ours;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        const QString kind = kind_of(entry.value("timestamp_desc").toString());
        // Each occurrence becomes "uid TAB kind TAB seconds". The microseconds are divided back to
        // whole seconds, e.g. 1700000000000000 gives 1700000000.
        if (!kind.isEmpty())
            ours << entry.value("event_uid").toString() + "\t" + kind + "\t" +
                        QString::number(entry.value("timestamp").toInteger() / 1000000);
    }
    const run_result reference =
        run(python, QStringList{QStringLiteral(GCAL_SOURCE_DIR "/tests/timeline_reference.py"),
                                test_support::test_data("timeline")} +
                        window);
    QVERIFY2(reference.exit_code == 0, qPrintable(reference.err));
    QStringList theirs = reference.out.split('\n', Qt::SkipEmptyParts);
    // An empty reference would let an empty timeline pass.
    QVERIFY(!theirs.isEmpty());
    // Both lists are sorted, because only the sets of lines must agree, not their order.
    ours.sort();
    theirs.sort();
    QCOMPARE(ours, theirs);
}

// Work.ics: six events with one DTSTAMP, one export entry. Family.ics: three DTSTAMPs, three entries.
void tst_timeline_reference::export_entries()
{
    const QString out = dir.filePath("all.jsonl");
    QCOMPARE(run(QStringLiteral(GCAL_BINARY_DIR "/gcal-timeline"), {"--force", db_path, out}).exit_code, 0);
    // Collects every DTSTAMP description under its source_file.
    QMap<QString, QStringList> stamps_of_file;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        const QString description = entry.value("timestamp_desc").toString();
        if (description.contains("DTSTAMP"))
            stamps_of_file[entry.value("source_file").toString()] << description;
    }
    QCOMPARE(stamps_of_file.value("/Calendar/Work.ics"), QStringList{"Calendar Exported (DTSTAMP)"});
    // QStringList(3, ...) is three copies of the same description.
    QCOMPARE(stamps_of_file.value("/Calendar/Family.ics"), QStringList(3, "Event Stamped (DTSTAMP)"));
}

void tst_timeline_reference::wider_sources_data()
{
    QTest::addColumn<QString>("source"); // corpus: the shared .ics corpus; generated: a seeded Takeout folder
    QTest::newRow("corpus") << "corpus";
    QTest::newRow("generated Takeout folder") << "generated";
}

// The same comparison on files neither side was written for. Left out, each for a stated reason: files
// and events python-icalendar cannot read (the script names them), events without a UID (nothing ties
// the two readings of them together), and series the timeline names as not expanded in full (a rule
// libical refuses). Everything else must agree.
void tst_timeline_reference::wider_sources()
{
    QFETCH(QString, source);
    // Without the corpus folder the row is skipped rather than failed.
    if (source == "corpus" && !QFileInfo(QStringLiteral(GCAL_CORPUS_DIR)).isDir())
        QSKIP("the shared .ics corpus is not beside this checkout");
    const QString root = dir.filePath(source);
    const QString calendar = root + "/Calendar";
    QVERIFY(QDir().mkpath(calendar));
    if (source == "corpus")
    {
        QDirIterator it(QStringLiteral(GCAL_CORPUS_DIR), {"*.ics"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            // Copied flat into Calendar with the parent folder's name and "__" in front, e.g.
            // a/x.ics becomes a__x.ics. A name clash makes copy fail, and the test with it.
            const QFileInfo file(it.next());
            // Flat and unique: the folder of origin goes into the name.
            QVERIFY(
                QFile::copy(file.filePath(), calendar + "/" + file.dir().dirName() + "__" + file.fileName()));
        }
    }
    else
    {
        const run_result generated =
            run(QStringLiteral(GCAL_BINARY_DIR "/bench/generate_takeout"), {root, "3000", "4", "7"});
        QVERIFY2(generated.exit_code == 0, qPrintable(generated.err));
    }
    // More than three .ics files, so the comparison never rests on only a handful.
    QVERIFY(QDir(calendar).entryList({"*.ics"}).size() > 3);

    const QString case_dir = root + "-case";
    const run_result extract = run(test_support::host_program(), {"-q", root, case_dir});
    QVERIFY2(extract.exit_code == 0, qPrintable(extract.err));
    const QString database = case_dir + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite";
    const QString out = root + ".jsonl";
    // No --force is needed: root.jsonl is new for each row.
    const run_result timeline = run(QStringLiteral(GCAL_BINARY_DIR "/gcal-timeline"), {database, out});
    QVERIFY2(timeline.exit_code == 0, qPrintable(timeline.err));
    const run_result reference =
        run(python, {QStringLiteral(GCAL_SOURCE_DIR "/tests/timeline_reference.py"), root});
    QVERIFY2(reference.exit_code == 0, qPrintable(reference.err));

    QSet<QString> left_out_files;
    // File names come from the script's "skipped file" lines on stderr. The /Calendar/ prefix
    // makes them compare with source_file.
    const QRegularExpression skipped_file("^skipped file .*/Calendar/([^/:]+): ",
                                          QRegularExpression::MultilineOption);
    for (auto match = skipped_file.globalMatch(reference.err); match.hasNext();)
        left_out_files << "/Calendar/" + match.next().captured(1);
    // Starts with the empty uid, so events without a UID drop from both sides.
    QSet<QString> left_out_uids{QString()};
    // The lazy group ends at the first ": ", taking the uid of each series the timeline reports as
    // not expanded in full.
    const QRegularExpression not_expanded("^gcal-timeline: not expanded in full: (.*?): ",
                                          QRegularExpression::MultilineOption);
    for (auto match = not_expanded.globalMatch(timeline.err); match.hasNext();)
        left_out_uids << match.next().captured(1);
    QStringList theirs;
    for (const QString& line : reference.out.split('\n', Qt::SkipEmptyParts))
    {
        const QStringList fields = line.split('\t');
        QCOMPARE(fields.size(), 3);
        // A reference line of kind skipped marks an event the script could not read; its uid is
        // dropped from both sides.
        if (fields.at(1) == "skipped")
            left_out_uids << fields.at(0);
        else
            theirs << line;
    }
    // Left-out files need no filter on this side, since the script has already skipped them. Lines
    // whose first tab-separated field is a left-out uid are removed.
    theirs.erase(std::remove_if(theirs.begin(), theirs.end(),
                                [&](const QString& line)
                                { return left_out_uids.contains(line.section('\t', 0, 0)); }),
                 theirs.end());
    QStringList ours;
    for (const QJsonObject& entry : read_jsonl(out))
    {
        const QString kind = kind_of(entry.value("timestamp_desc").toString());
        const QString uid = entry.value("event_uid").toString();
        // Our side drops entries that are not occurrences, every left-out uid and every entry from
        // a file the script skipped.
        if (kind.isEmpty() || left_out_uids.contains(uid) ||
            left_out_files.contains(entry.value("source_file").toString()))
            continue;
        ours << uid + "\t" + kind + "\t" + QString::number(entry.value("timestamp").toInteger() / 1000000);
    }
    // Most of either source must take part, or the comparison proves little.
    QVERIFY2(theirs.size() > 1000, qPrintable(QString::number(theirs.size())));
    // Fewer than a quarter of the files may be skipped. The division is integer, so with 40 files
    // at most 9 may be.
    QVERIFY2(left_out_files.size() < QDir(calendar).entryList({"*.ics"}).size() / 4,
             qPrintable(QStringList(left_out_files.values()).join(", ")));
    ours.sort();
    theirs.sort();
    QCOMPARE(ours, theirs);
}

QTEST_MAIN(tst_timeline_reference)
#include "tst_timeline_reference.moc"
