// Replays the fuzzer's seeds (the shared corpus) and every crash input kept in the tree
// through the same entry the fuzzer uses, with the same checks.

#include "tests/fuzz/ics_fuzz_entry.h"
#include "tests/test_support.h"

#include <QDirIterator>
#include <QtTest>

class tst_fuzz_regressions : public QObject
{
    Q_OBJECT

  private slots:
    void replay_data();
    void replay();
    void checks_catch_wrong_results();
};

// Builds one row per file found under the kept crash inputs and under the shared corpus, searching
// subfolders and skipping .md notes. Each row is named by its root folder's own name plus the path
// relative to that root, so the same file name under both roots still gives two distinct rows.
void tst_fuzz_regressions::replay_data()
{
    QTest::addColumn<QString>("path");
    const QStringList roots = {test_support::test_data("fuzz-regressions"), QStringLiteral(GCAL_CORPUS_DIR)};
    int count = 0;
    for (const QString& root : roots)
    {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString path = it.next();
            if (path.endsWith(".md"))
                continue;
            QTest::newRow(qPrintable(QDir(root).dirName() + "/" + QDir(root).relativeFilePath(path))) << path;
            ++count;
        }
    }
    // When neither root holds a replayable file, the test is skipped rather than passing with no
    // rows at all.
    if (count == 0)
        QSKIP("neither kept crash inputs nor the shared corpus are here");
}

// Reads each input once whole and then in pieces of 1, 2, 7 and 64 bytes. Every piece size must
// report no fault and store exactly the rows of the whole read, so where the input is split can
// never change the result. Last, the same bytes go through the storing path, whose fault is a
// non-empty string.
void tst_fuzz_regressions::replay()
{
    QFETCH(QString, path);
    const QByteArray bytes = test_support::read_file(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const ics_fuzz::outcome whole = ics_fuzz::read_one_file(data, size_t(bytes.size()));
    QVERIFY2(whole.fault.isEmpty(), qPrintable(whole.fault));
    for (const qint64 chunk : {1, 2, 7, 64})
    {
        const ics_fuzz::outcome chunked = ics_fuzz::read_one_file(data, size_t(bytes.size()), chunk);
        QVERIFY2(chunked.fault.isEmpty(), qPrintable(chunked.fault));
        QCOMPARE(chunked.stored, whole.stored);
    }
    const QString stored = ics_fuzz::store_one_file(data, size_t(bytes.size()));
    QVERIFY2(stored.isEmpty(), qPrintable(stored));
}

// The oracle itself must see faults, or the fuzzer finds nothing but crashes.
void tst_fuzz_regressions::checks_catch_wrong_results()
{
    // A line that starts with a space or tab joins the line before it. Per these cases, a trailing
    // piece with no line feed is not kept, and an input ending in a fold that nothing completes
    // yields no lines at all.
    QCOMPARE(ics_fuzz::reference_lines("A\r\n B\r\nC"), (QByteArrayList{"AB\r", "C"}));
    QCOMPARE(ics_fuzz::reference_lines("A\n\tB\n"), (QByteArrayList{"AB", ""}));
    QCOMPARE(ics_fuzz::reference_lines("no line feed\r"), QByteArrayList());
    QCOMPARE(ics_fuzz::reference_lines("A\n "), QByteArrayList());

    // row_fault must pass a default row and a negative second count, but flag a start written as
    // an ICS date-time, a title whose bytes are not valid UTF-8, and an alarm trigger that is not
    // a time.
    takeout_rows rows;
    calendar_event_row& row = rows.event;
    QVERIFY(ics_fuzz::row_fault(rows).isEmpty());
    row.event_start_date = "-86400";
    QVERIFY(ics_fuzz::row_fault(rows).isEmpty());
    row.event_start_date = "20200101T000000";
    QVERIFY(!ics_fuzz::row_fault(rows).isEmpty());
    row.event_start_date.clear();
    row.title = "caf\xc3";
    QVERIFY(!ics_fuzz::row_fault(rows).isEmpty());
    row.title.clear();
    rows.alarms << event_alarm_row();
    rows.alarms.first().trigger_time = "yesterday";
    QVERIFY(!ics_fuzz::row_fault(rows).isEmpty());

    const QByteArray event =
        "BEGIN:VEVENT\r\nSUMMARY:caf\xc3\x28\r\nDTSTART:20200101T100000Z\r\nEND:VEVENT\r\n";
    // The event must still read without fault and store one row whose fields are joined by 0x1f.
    // DTSTART 20200101T100000Z is stored as 1577872800, which is 1577836800 at midnight UTC plus
    // 10 × 3600.
    const ics_fuzz::outcome read =
        ics_fuzz::read_one_file(reinterpret_cast<const uint8_t*>(event.constData()), size_t(event.size()));
    QVERIFY2(read.fault.isEmpty(), qPrintable(read.fault));
    QCOMPARE(read.rows, 1);
    QVERIFY(read.stored.at(0).startsWith(QString::fromUtf8(u8"caf\u00C3(").toUtf8())); // read as Windows-1252
    QVERIFY(read.stored.at(0).contains("\x1f"
                                       "1577872800\x1f"));
}

QTEST_MAIN(tst_fuzz_regressions)
#include "tst_fuzz_regressions.moc"
