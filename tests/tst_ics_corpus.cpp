// Every real-world file of the shared corpus is read without a crash and gives one row per event; the
// character sets of two of them are read line by line.

#include "tests/extraction_fixture.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

// Runs the extraction over every .ics file under the shared corpus directory, one data row per
// file, and checks that each gives exactly as many calendar_events rows as it has events. Two
// chosen corpus files are also checked for the characters of their first title. Each case copies
// its file into a fresh source tree under Calendar/, runs extraction_fixture::run into a fresh
// result directory and reads the table back. Both tests skip when the corpus directory is absent.
class tst_ics_corpus : public QObject
{
    Q_OBJECT

  private slots:
    void every_file_gives_one_row_per_event_data();
    void every_file_gives_one_row_per_event();
    void text_of_each_line_data();
    void text_of_each_line();
};

void tst_ics_corpus::every_file_gives_one_row_per_event_data()
{
    QTest::addColumn<QString>("path");
    const QString corpus = QStringLiteral(GCAL_CORPUS_DIR);
    // Skipping in the data function skips every row of the test, so a checkout without the corpus
    // passes instead of failing on missing files.
    if (!QFileInfo(corpus).isDir())
        QSKIP("the shared .ics corpus is not beside this checkout");
    QStringList files;
    QDirIterator it(corpus, {"*.ics"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorting gives the data rows a stable order from run to run, whatever order the directory
    // walk returns.
    files.sort();
    // Guards against a corpus path that exists but holds few or no files, which would otherwise
    // pass with almost no rows.
    QVERIFY(files.size() > 10);
    for (const QString& file : files)
        QTest::newRow(qPrintable(QDir(corpus).relativeFilePath(file))) << file;
}

void tst_ics_corpus::every_file_gives_one_row_per_event()
{
    QFETCH(QString, path);
    QTemporaryDir source;
    QTemporaryDir result;
    const QByteArray bytes = test_support::read_file(path);
    // The copy keeps only the file name and goes under Calendar/, so nested corpus folders become
    // one flat folder in the source tree.
    QVERIFY(test_support::write_file(source.path() + "/Calendar/" + QFileInfo(path).fileName(), bytes));

    const QString db = extraction_fixture::run(source.path(), result.path());
    const QList<QVariantMap> rows = test_support::table_rows(db, "calendar_events");
    // The expected count comes from extraction_fixture::event_count over the same bytes, not from
    // a fixed number per file.
    QCOMPARE(rows.size(), extraction_fixture::event_count(bytes));
    for (const QVariantMap& row : rows)
        QCOMPARE(row.value("ics_file_path").toString(), "/Calendar/" + QFileInfo(path).fileName());
}

void tst_ics_corpus::text_of_each_line_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // Japanese UTF-8 that lost some bytes: the rest stays readable, the broken bytes are U+FFFD.
    QTest::newRow("damaged UTF-8") << "ical4j/1106817412.ics" << QString::fromUtf8(u8"2005年日本国際");
    // Latin-1 without a single UTF-8 sequence: Windows-1252.
    QTest::newRow("Latin-1") << "icalevents/basic_latin1.ics" << QString::fromUtf8(u8"graue Restmülltonne");
}

void tst_ics_corpus::text_of_each_line()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    const QString path = QStringLiteral(GCAL_CORPUS_DIR) + "/" + file;
    if (!QFileInfo(path).isFile())
        QSKIP("the shared .ics corpus is not beside this checkout");
    QTemporaryDir source;
    QTemporaryDir result;
    QVERIFY(test_support::write_file(source.path() + "/Calendar/" + QFileInfo(path).fileName(),
                                     test_support::read_file(path)));
    const QList<QVariantMap> rows =
        test_support::table_rows(extraction_fixture::run(source.path(), result.path()), "calendar_events");
    QVERIFY(!rows.isEmpty());
    // Only the start of the title is compared, so the rest of a longer title does not matter; on
    // failure the title that was read is printed.
    QVERIFY2(rows.first().value("title").toString().startsWith(title),
             qPrintable(rows.first().value("title").toString()));
}

QTEST_MAIN(tst_ics_corpus)
#include "tst_ics_corpus.moc"
