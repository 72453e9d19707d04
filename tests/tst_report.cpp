// The case report as a person sees it: each report is opened in headless Chromium, its scripts run, and
// the page's DOM is compared with SQL over the same database and with the timeline of it. Hostile
// evidence must stay text and the page must load nothing; the printed exhibit starts with the case; and
// the suite leaves a screenshot of every section of the sample's report in the build folder.
//
// A search is typed through the page's hash (#search=...): the page reads it once at load and hands it
// to the events table's own search box, as typing would. Requests are read from Chromium's net log: the
// browser's own background requests carry no origin, anything the page asked for carries the page's.

#include "tests/extraction_fixture.h"
#include "tests/test_support.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimeZone>

#include <array>

namespace
{
using outcome = test_support::program_run;

outcome run(const QString& program, const QStringList& arguments, const QString& tz = "UTC")
{
    return test_support::run_program(program, arguments, tz);
}

QString program(const char* name)
{
    return QString(GCAL_BINARY_DIR) + "/" + name;
}

// Chromium as the machine notes of this project run it: headless, no sandbox (root), no background
// services, a new empty profile each time.
QStringList browser_flags(const QString& profile)
{
    return {"--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--hide-scrollbars",
            "--user-data-dir=" + profile,
            "--virtual-time-budget=30000"};
}

// Runs Chromium on `page` with `hash`; its standard output.
outcome browse(const QString& page, const QString& hash, const QStringList& extra)
{
    QTemporaryDir profile;
    QProcess process;
    process.start(QStandardPaths::findExecutable("chromium"),
                  browser_flags(profile.path()) + extra +
                      QStringList{QUrl::fromLocalFile(page).toString() + (hash.isEmpty() ? "" : "#" + hash)});
    if (!process.waitForFinished(180000))
    {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The DOM after the page's scripts ran, or empty (with a warning) when they did not finish.
QString dom_of(const QString& page, const QString& hash, const QStringList& extra = {})
{
    const outcome browsed = browse(page, hash, extra + QStringList{"--dump-dom"});
    if (!browsed.out.contains("data-ready=\"true\""))
    {
        qWarning().noquote() << "the page did not finish:" << browsed.err.right(2000);
        return QString();
    }
    return browsed.out;
}

// The DOM without the text of its script elements: the page's own code is no evidence.
QString without_scripts(QString dom)
{
    static const QRegularExpression script("<script[^>]*>.*?</script>",
                                           QRegularExpression::DotMatchesEverythingOption);
    return dom.remove(script);
}

QString text_of(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
}

// The cells of every body row of the table with `id`, as text.
QList<QStringList> rows_of(const QString& dom, const QString& id)
{
    const qsizetype at = dom.indexOf("<table id=\"" + id + "\"");
    const qsizetype body = dom.indexOf("<tbody", at);
    const qsizetype end = dom.indexOf("</tbody>", body);
    QList<QStringList> rows;
    if (at < 0 || body < 0 || end < 0)
        return rows;
    static const QRegularExpression row("<tr[^>]*>(.*?)</tr>",
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<td[^>]*>(.*?)</td>",
                                         QRegularExpression::DotMatchesEverythingOption);
    for (auto r = row.globalMatch(dom.mid(body, end - body)); r.hasNext();)
    {
        const QRegularExpressionMatch match = r.next();
        // DataTables' own row for an empty table or search is no row of data.
        if (match.captured(0).contains("dataTables_empty"))
            continue;
        QStringList cells;
        for (auto c = cell.globalMatch(match.captured(1)); c.hasNext();)
            cells << text_of(c.next().captured(1));
        rows << cells;
    }
    return rows;
}

// The heat map's 168 counts, Monday 00h first; empty when the page has none.
QList<qint64> heat_cells(const QString& dom)
{
    static const QRegularExpression cell(
        "<g class=\"cell\" data-weekday=\"(\\d)\" data-hour=\"(\\d+)\" data-count=\"(\\d+)\">");
    QList<qint64> cells(168, -1);
    int seen = 0;
    for (auto m = cell.globalMatch(dom); m.hasNext(); ++seen)
    {
        const QRegularExpressionMatch match = m.next();
        cells[match.captured(1).toInt() * 24 + match.captured(2).toInt()] = match.captured(3).toLongLong();
    }
    return seen == 168 ? cells : QList<qint64>();
}

QList<QVariantList> query(const QString& db_path, const QString& sql, const QVariantList& values = {})
{
    QList<QVariantList> rows;
    const QString name = "tst_report query";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(db_path);
        if (db.open())
        {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& value : values)
                q.addBindValue(value);
            if (!q.exec())
                qWarning() << q.lastError().text();
            while (q.next())
            {
                QVariantList row;
                for (int c = 0; c < q.record().count(); ++c)
                    row << q.value(c);
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

struct timeline_start
{
    qint64 seconds = 0;
    bool all_day = false;
};

// The occurrence starts of a timeline: events' and occurrences' starts, moved and changed ones, not the
// start of a cancelled event (the report shows it as cancelled).
QList<timeline_start> timeline_starts(const QString& jsonl)
{
    static const QStringList starts = {"Event Start", "Occurrence Start", "Moved Occurrence Start",
                                       "Changed Occurrence Start"};
    QList<timeline_start> found;
    for (const QByteArray& line : test_support::read_file(jsonl).split('\n'))
    {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString kind = entry.value("timestamp_desc").toString();
        if (!starts.contains(kind) ||
            (kind == "Event Start" && entry.value("status").toString().trimmed().toUpper() == "CANCELLED"))
            continue;
        found.append({entry.value("timestamp").toInteger() / 1000000, entry.value("all_day").toBool()});
    }
    return found;
}

// What the heat map must show in `zone`: all-day starts on their date on the case's clock, at 00h.
QList<qint64> expected_cells(const QList<timeline_start>& starts, const QString& zone, const QString& clock)
{
    QList<qint64> cells(168, 0);
    for (const timeline_start& start : starts)
    {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(start.seconds, Qt::UTC);
        const QDateTime local = utc.toTimeZone(QTimeZone((start.all_day ? clock : zone).toUtf8()));
        ++cells[(local.date().dayOfWeek() - 1) * 24 + (start.all_day ? 0 : local.time().hour())];
    }
    return cells;
}

// A Takeout folder whose every text tries to run script or leave its element.
QByteArray hostile_calendar()
{
    return "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n"
           "X-WR-CALNAME:</style></title><script>document.title='pwned'</script>\r\n"
           "BEGIN:VEVENT\r\nUID:h1@google.com\r\nDTSTART:20240301T100000Z\r\nDTEND:20240301T110000Z\r\n"
           "SUMMARY:<script>document.title='pwned'</script>\r\n"
           "LOCATION:\"><svg onload=\"document.body.setAttribute('data-pwned'\\,'svg')\">\r\n"
           "DESCRIPTION:</script><script>document.body.setAttribute('data-pwned'\\,'script')</script><!--\r\n"
           "URL;VALUE=URI:javascript:document.body.setAttribute('data-pwned'\\,'url')\r\n"
           "X-GOOGLE-CONFERENCE:http://conference.hostile.invalid/join\r\n"
           "ATTACH;FILENAME=x.png:http://attachment.hostile.invalid/x.png\r\n"
           "ORGANIZER;CN=\"<img src=x onerror=document.body.setAttribute('data-pwned','img')>\":mailto:"
           "eve@example.com\r\n"
           "ATTENDEE;PARTSTAT=ACCEPTED;CN=\"<b "
           "onmouseover=alert(1)>Mallory</b>\":mailto:mallory@example.com\r\n"
           "END:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:h2@google.com\r\nDTSTART:20240302T100000Z\r\n"
           "SUMMARY:\xE2\x80\xA8<img src=http://image.hostile.invalid/p.png>\xE2\x80\xA9 & &amp; \\u003c\r\n"
           "RRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The cases: a database and its report, the clock its extraction used.
struct report_case
{
    QString db;
    QString html;
    QString clock;
};
} // namespace

class tst_report : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();

    void events_table_holds_every_event_data();
    void events_table_holds_every_event();
    void search_narrows_to_matching_rows_data();
    void search_narrows_to_matching_rows();
    void event_starts_in_display_zone_data();
    void event_starts_in_display_zone();
    void heat_map_equals_timeline_starts_data();
    void heat_map_equals_timeline_starts();
    void known_occurrence_lands_in_its_cell_data();
    void known_occurrence_lands_in_its_cell();
    void people_counts_equal_sql_data();
    void people_counts_equal_sql();
    void pairs_equal_sql_data();
    void pairs_equal_sql();

    void custody_equals_sql_data();
    void custody_equals_sql();
    void cancelled_run_comes_first();
    void hostile_evidence_stays_text();
    void page_makes_no_request();
    void printed_first_page_holds_the_case();
    void command_line_data();
    void command_line();
    void extract_writes_its_report_data();
    void extract_writes_its_report();
    void screenshots_of_each_section();

  private:
    // Extracts `source` on `clock` and writes its report with `options`; the case, or an empty one.
    report_case make_case(const QString& name, const QString& source, const QString& clock,
                          const QStringList& options = {});
    const report_case& the_case(const QString& name);

    QTemporaryDir work;
    QMap<QString, report_case> cases;
};

report_case tst_report::make_case(const QString& name, const QString& source, const QString& clock,
                                  const QStringList& options)
{
    const QString result = work.path() + "/" + name;
    const outcome extracted = run(test_support::host_program(), {"-q", "--zone", clock, source, result});
    if (extracted.exit_code != 0)
        return {};
    report_case made{extraction_fixture::database_of(result), work.path() + "/" + name + ".html", clock};
    const outcome reported = run(program("gcal-report"), options + QStringList{made.db, made.html});
    if (reported.exit_code != 0)
    {
        qWarning().noquote() << reported.err;
        return {};
    }
    return made;
}

const report_case& tst_report::the_case(const QString& name)
{
    return cases[name];
}

void tst_report::initTestCase()
{
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        QSKIP("chromium is not installed (./dev installs it): the report is checked through the page a "
              "browser draws");
    cases.insert("sample", make_case("sample", test_support::test_data("sample_takeout"), "Europe/Berlin"));
    cases.insert("sample, April",
                 make_case("sample-april", test_support::test_data("sample_takeout"), "Europe/Berlin",
                           {"--from", "2024-04-01", "--until", "2024-05-01"}));
    cases.insert("timeline", make_case("timeline", test_support::test_data("timeline"), "America/New_York"));

    const QString generated = work.path() + "/generated-source";
    QCOMPARE(
        run(QString(GCAL_BINARY_DIR) + "/bench/generate_takeout", {generated, "3000", "4", "7"}).exit_code,
        0);
    cases.insert("generated", make_case("generated", generated, "Europe/Berlin"));

    QVERIFY(test_support::write_file(work.path() +
                                         "/hostile-source/Calendar/<img src=x onerror=alert(1)> & \"q\".ics",
                                     hostile_calendar()));
    cases.insert("hostile", make_case("hostile", work.path() + "/hostile-source", "UTC"));

    // One event at 2024-03-04T23:30:00Z: Monday 23h in UTC, Tuesday 08h in Tokyo.
    QVERIFY(test_support::write_file(
        work.path() + "/one-source/Calendar/one.ics",
        "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nUID:one@google.com\r\nDTSTART;TZID=Asia/Tokyo:20240305T083000\r\n"
        "DTEND;TZID=Asia/Tokyo:20240305T093000\r\nSUMMARY:Known\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    cases.insert("one", make_case("one", work.path() + "/one-source", "UTC"));
    for (auto it = cases.cbegin(); it != cases.cend(); ++it)
        QVERIFY2(!it.value().html.isEmpty(), qPrintable("no report for " + it.key()));
}

void tst_report::events_table_holds_every_event_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"sample", "timeline", "generated", "hostile"})
        QTest::newRow(name) << QString(name);
}

void tst_report::events_table_holds_every_event()
{
    QFETCH(QString, name);
    const report_case& c = the_case(name);
    const QString dom = dom_of(c.html, "section=events&rows=all");
    QVERIFY(!dom.isEmpty());
    const qint64 events = query(c.db, "SELECT count(*) FROM calendar_events").first().first().toLongLong();
    QVERIFY(events > 0);
    QCOMPARE(qint64(rows_of(dom, "events-table").size()), events);
    QVERIFY(dom.contains(QString("data-total=\"%1\" data-shown=\"%1\"").arg(events)));
}

void tst_report::search_narrows_to_matching_rows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("term");
    QTest::newRow("sample, a title and its notes") << "sample"
                                                   << "Harbor";
    QTest::newRow("sample, a guest") << "sample"
                                     << "priya";
    QTest::newRow("sample, a location") << "sample"
                                        << "Studio";
    QTest::newRow("sample, a calendar") << "sample"
                                        << "Projects";
    QTest::newRow("timeline, a guest's name") << "timeline"
                                              << "Ortiz";
    QTest::newRow("generated, a title") << "generated"
                                        << "Dentist";
    QTest::newRow("generated, notes beyond ASCII") << "generated"
                                                   << QString::fromUtf8("\xC3\x9C"
                                                                        "berpr\xC3\xBC"
                                                                        "fung");
    QTest::newRow("generated, nothing") << "generated"
                                        << "zzqx";
}

void tst_report::search_narrows_to_matching_rows()
{
    QFETCH(QString, name);
    QFETCH(QString, term);
    const report_case& c = the_case(name);
    const QString dom = dom_of(c.html, "section=events&rows=all&search=" + QUrl::toPercentEncoding(term));
    QVERIFY(!dom.isEmpty());
    const QString like = "%" + term + "%";
    const QList<QVariantList> expected = query(
        c.db,
        "SELECT title FROM calendar_events e WHERE title LIKE ? OR location LIKE ? OR event_notes LIKE ? OR "
        "calendar_name LIKE ? OR EXISTS (SELECT 1 FROM calendar_event_people p WHERE p.event_int = e.\"INT\" "
        "AND "
        "(p.display_name LIKE ? OR p.email LIKE ?)) ORDER BY title",
        QVariantList(6, like));
    QStringList expected_titles;
    for (const QVariantList& row : expected)
        expected_titles << row.first().toString().replace("\\,", ",").replace("\\;", ";");
    QStringList shown;
    for (const QStringList& row : rows_of(dom, "events-table"))
        shown << (row.size() > 1 ? row.at(1) : QString());
    shown.sort();
    expected_titles.sort();
    QCOMPARE(shown, expected_titles);
    const qint64 events = query(c.db, "SELECT count(*) FROM calendar_events").first().first().toLongLong();
    QVERIFY(dom.contains(QString("data-total=\"%1\" data-shown=\"%2\"").arg(events).arg(expected.size())));
}

void tst_report::event_starts_in_display_zone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::newRow("the case's clock") << "Europe/Berlin";
    QTest::newRow("New York") << "America/New_York";
    QTest::newRow("UTC") << "UTC";
}

// Every start that is not all-day shows on the chosen zone's wall clock with the zone's abbreviation.
void tst_report::event_starts_in_display_zone()
{
    QFETCH(QString, zone);
    const report_case& c = the_case("sample");
    const QTimeZone tz(zone.toUtf8());
    QStringList expected;
    for (const QVariantList& row :
         query(c.db,
               "SELECT e.title, e.event_start_date FROM calendar_events e LEFT JOIN calendar_event_series s "
               "ON s.event_int = e.\"INT\" WHERE length(coalesce(s.dtstart_as_written, '')) <> 8"))
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(row.at(1).toLongLong(), Qt::UTC).toTimeZone(tz);
        expected << row.at(0).toString() + " | " + start.toString("yyyy-MM-dd HH:mm ") +
                        tz.abbreviation(start);
    }
    QVERIFY(expected.size() > 5);
    const QString dom = dom_of(c.html, "section=events&rows=all&zone=" + zone);
    QVERIFY(dom.contains("Start (" + zone + ")"));
    QStringList shown;
    for (const QStringList& row : rows_of(dom, "events-table"))
    {
        if (!row.first().contains("(all day)"))
            shown << row.at(1) + " | " + row.at(0);
    }
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
}

void tst_report::heat_map_equals_timeline_starts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("window");
    QTest::newRow("sample, case clock") << "sample"
                                        << "Europe/Berlin" << QStringList();
    QTest::newRow("sample, New York") << "sample"
                                      << "America/New_York" << QStringList();
    QTest::newRow("sample, April, UTC")
        << "sample, April"
        << "UTC" << QStringList{"--from", "2024-04-01", "--until", "2024-05-01"};
    QTest::newRow("timeline, case clock") << "timeline"
                                          << "America/New_York" << QStringList();
    QTest::newRow("timeline, Berlin") << "timeline"
                                      << "Europe/Berlin" << QStringList();
    QTest::newRow("generated, Tokyo") << "generated"
                                      << "Asia/Tokyo" << QStringList();
}

void tst_report::heat_map_equals_timeline_starts()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QStringList, window);
    const report_case& c = the_case(name);
    const QString jsonl = work.path() + "/" +
                          QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-") +
                          ".jsonl";
    QCOMPARE(run(program("gcal-timeline"), window + QStringList{"--force", c.db, jsonl}).exit_code, 0);
    const QList<timeline_start> starts = timeline_starts(jsonl);
    QVERIFY(!starts.isEmpty());

    const QString dom = dom_of(c.html, "section=activity&zone=" + zone);
    QVERIFY(!dom.isEmpty());
    QVERIFY2(dom.contains("data-zone=\"" + zone + "\""), "the zone is not offered");
    const QList<qint64> cells = heat_cells(dom);
    QCOMPARE(cells.size(), 168);
    qint64 sum = 0;
    for (const qint64 count : cells)
        sum += count;
    QCOMPARE(sum, qint64(starts.size()));
    QCOMPARE(cells, expected_cells(starts, zone, c.clock));
}

void tst_report::known_occurrence_lands_in_its_cell_data()
{
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC, the case's clock") << "UTC";
    QTest::newRow("Tokyo, the event's zone") << "Asia/Tokyo";
}

void tst_report::known_occurrence_lands_in_its_cell()
{
    QFETCH(QString, zone);
    const QString dom = dom_of(the_case("one").html, "section=activity&zone=" + zone);
    const QList<qint64> cells = heat_cells(dom);
    QCOMPARE(cells.size(), 168);
    const QDateTime local =
        QDateTime(QDate(2024, 3, 4), QTime(23, 30), Qt::UTC).toTimeZone(QTimeZone(zone.toUtf8()));
    const int expected = (local.date().dayOfWeek() - 1) * 24 + local.time().hour();
    QCOMPARE(cells.indexOf(1), expected);
    QCOMPARE(cells.count(0), 167);
}

void tst_report::people_counts_equal_sql_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("sample") << "sample";
    QTest::newRow("timeline") << "timeline";
}

void tst_report::people_counts_equal_sql()
{
    QFETCH(QString, name);
    const report_case& c = the_case(name);
    const auto distinct = [](const QString& condition)
    { return "count(DISTINCT CASE WHEN " + condition + " THEN event_int END)"; };
    const QString guest = "lower(role) <> 'organizer'";
    const QString answer = "upper(trim(participation_status))";
    const QList<QVariantList> expected =
        query(c.db, "SELECT lower(trim(email)), " + distinct("lower(role) = 'organizer'") + ", " +
                        distinct(guest) + ", " + distinct(guest + " AND " + answer + " = 'ACCEPTED'") + ", " +
                        distinct(guest + " AND " + answer + " = 'DECLINED'") + ", " +
                        distinct(guest + " AND " + answer + " = 'TENTATIVE'") + ", " +
                        distinct(guest + " AND " + answer + " IN ('', 'NEEDS-ACTION')") +
                        " FROM calendar_event_people WHERE trim(email) <> '' GROUP BY 1 ORDER BY 1");
    QVERIFY(expected.size() > 1);
    const QString dom = dom_of(c.html, "section=people&rows=all");
    QMap<QString, QStringList> shown;
    for (const QStringList& row : rows_of(dom, "people-table"))
        shown.insert(row.first().toLower(), row.mid(2, 6));
    QCOMPARE(shown.size(), expected.size());
    for (const QVariantList& row : expected)
    {
        QStringList counts;
        for (int k = 1; k <= 6; ++k)
            counts << row.at(k).toString();
        QCOMPARE(shown.value(row.first().toString()), counts);
    }
}

void tst_report::pairs_equal_sql_data()
{
    people_counts_equal_sql_data();
}

void tst_report::pairs_equal_sql()
{
    QFETCH(QString, name);
    const report_case& c = the_case(name);
    const QString people = "(SELECT DISTINCT event_int, lower(trim(email)) AS who FROM calendar_event_people "
                           "WHERE trim(email) <> '')";
    const QList<QVariantList> expected = query(
        c.db, "SELECT a.who, b.who, count(*) FROM " + people + " a JOIN " + people +
                  " b ON a.event_int = b.event_int AND a.who < b.who GROUP BY 1, 2 ORDER BY 3 DESC, 1, 2");
    QVERIFY(!expected.isEmpty());
    const QString dom = dom_of(c.html, "section=people&rows=all");
    static const QRegularExpression address("<?([^<>\\s]+@[^<>\\s]+?)>?$");
    QMap<QString, int> shown;
    int strongest = 0;
    for (const QStringList& row : rows_of(dom, "pairs-table"))
    {
        QStringList pair{address.match(row.at(0)).captured(1).toLower(),
                         address.match(row.at(1)).captured(1).toLower()};
        pair.sort();
        shown.insert(pair.join(' '), row.at(2).toInt());
        strongest = strongest ? strongest : row.at(2).toInt();
    }
    QMap<QString, int> counted;
    for (const QVariantList& row : expected)
        counted.insert(row.at(0).toString() + " " + row.at(1).toString(), row.at(2).toInt());
    QCOMPARE(shown, counted);
    QCOMPARE(strongest, expected.first().at(2).toInt()); // strongest first
}

void tst_report::custody_equals_sql_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a folder") << "sample";
    QTest::newRow("an archive") << "archive";
}

// Every evidence file and archive with its SHA-256, as the custody tables hold them.
void tst_report::custody_equals_sql()
{
    QFETCH(QString, name);
    if (name == "archive" && !cases.contains(name))
    {
        const QString result = work.path() + "/archive";
        QCOMPARE(run(test_support::host_program(),
                     {"-q", test_support::test_data("archive-fuzz-seeds/good.zip"), result})
                     .exit_code,
                 0);
        cases.insert(name, {extraction_fixture::database_of(result), work.path() + "/archive.html", "UTC"});
        QCOMPARE(run(program("gcal-report"), {cases[name].db, cases[name].html}).exit_code, 0);
    }
    const report_case& c = the_case(name);
    const QString dom = dom_of(c.html, "section=case&rows=all");
    QStringList expected;
    for (const QVariantList& row : query(c.db, "SELECT coalesce(nullif(ics_file_path, ''), archive_member), "
                                               "coalesce(sha256, ''), outcome FROM calendar_source_files"))
        expected << row.at(0).toString() + " " + row.at(1).toString() + " " + row.at(2).toString();
    QVERIFY(!expected.isEmpty());
    QStringList shown;
    for (const QStringList& row : rows_of(dom, "files-table"))
        shown << row.at(0) + " " + row.at(4) + " " + row.at(6);
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
    for (const QVariantList& row : query(c.db, "SELECT sha256 FROM calendar_source_archives"))
        QVERIFY(dom.contains("<code class=\"hash\">" + row.first().toString() + "</code>"));
    QCOMPARE(name == "archive", dom.contains("<code class=\"hash\">"));
}

void tst_report::cancelled_run_comes_first()
{
    // Two runs into one database, the first then marked as a cancelled run marks itself (a real cancel
    // may come before the run's row is written): the cancelled one leads the case.
    const QString result = work.path() + "/cancelled";
    const QString source = test_support::test_data("sample_takeout");
    QCOMPARE(run(test_support::host_program(), {"-q", source, result}).exit_code, 0);
    QCOMPARE(run(test_support::host_program(), {"-q", "--keep-rows", source, result}).exit_code, 0);
    query(extraction_fixture::database_of(result),
          "UPDATE calendar_extraction_runs SET outcome = 'cancelled' WHERE \"INT\" = 1");
    const QString html = work.path() + "/cancelled.html";
    QCOMPARE(run(program("gcal-report"), {extraction_fixture::database_of(result), html}).exit_code, 0);
    const QString dom = dom_of(html, "section=case");
    QVERIFY(
        dom.contains("<p class=\"alert\" data-run-outcome=\"cancelled\">Run 1 did not complete (cancelled)"));
    const qsizetype first_run = dom.indexOf("<div class=\"run ");
    QVERIFY(dom.mid(first_run).startsWith("<div class=\"run incomplete\"><h4>Run 1: cancelled</h4>"));
    QVERIFY(dom.indexOf("<h4>Run 2: completed</h4>") > first_run);
}

void tst_report::hostile_evidence_stays_text()
{
    const report_case& c = the_case("hostile");
    const QByteArray html = test_support::read_file(c.html);
    // The embedded data cannot end its element, whatever the evidence holds.
    const qsizetype data_at = html.indexOf("<script type=\"application/json\"");
    const qsizetype data_end = html.indexOf("</script>", data_at);
    QVERIFY(html.mid(data_at, data_end - data_at).contains("\\u003cscript\\u003e"));
    QVERIFY(!html.mid(data_at + 10, data_end - data_at - 10).contains("<"));

    for (const char* section : {"case", "calendars", "events", "people", "day"})
    {
        const QString dom =
            without_scripts(dom_of(c.html, "section=" + QString(section) + "&rows=all&day=2024-03-01"));
        QVERIFY2(dom.contains("data-ready=\"true\""), qPrintable(section));
        // The payloads' own words are on the page, as text; what they would do is not.
        static const QRegularExpression changed(
            "<[a-zA-Z][\\w-]*(?:\\s+[\\w:-]+(?:=\"[^\"]*\")?)*\\s+data-pwned=");
        const QRegularExpressionMatch change = changed.match(dom);
        QVERIFY2(!change.hasMatch(),
                 qPrintable(QString(section) + ": " + dom.mid(change.capturedStart() - 200, 400)));
        const QString title = dom.section("<title>", 1, 1).section("</title>", 0, 0);
        QVERIFY2(title.startsWith("Calendar report") && !title.contains("pwned"), qPrintable(title));
        // A real attribute, not text inside another attribute's quoted value.
        static const QRegularExpression handler(
            "<[a-zA-Z][\\w-]*(?:\\s+[\\w:-]+(?:=\"[^\"]*\")?)*\\s+on(?:error|load|mouseover)=",
            QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!handler.match(dom).hasMatch(),
                 qPrintable(QString(section) + ": " + handler.match(dom).captured(0)));
        QVERIFY(!dom.contains("<img") && !dom.contains("<b "));
    }
    const QString events = dom_of(c.html, "section=events&rows=all");
    QVERIFY(events.contains("&lt;script&gt;document.title='pwned'&lt;/script&gt;"));
}

void tst_report::page_makes_no_request()
{
    const QString log = work.path() + "/net-log.json";
    // The control: a page that does ask for something shows in the same log, with its origin.
    const QString control = work.path() + "/control.html";
    QVERIFY(test_support::write_file(
        control, "<!DOCTYPE html><title>c</title><img src=\"http://control.invalid/p.png\">"
                 "<script>document.body.setAttribute('data-ready','true')</script>"));
    const auto requests_of = [&](const QString& page)
    {
        QFile::remove(log);
        const outcome browsed =
            browse(page, "section=events&rows=all",
                   {"--dump-dom", "--host-resolver-rules=MAP * ~NOTFOUND", "--log-net-log=" + log});
        QStringList urls;
        const QJsonObject net = QJsonDocument::fromJson(test_support::read_file(log)).object();
        const int start_job = net.value("constants")
                                  .toObject()
                                  .value("logEventTypes")
                                  .toObject()
                                  .value("URL_REQUEST_START_JOB")
                                  .toInt(-1);
        for (const QJsonValue& event : net.value("events").toArray())
        {
            const QJsonObject params = event.toObject().value("params").toObject();
            if (event.toObject().value("type").toInt() == start_job && params.contains("url") &&
                params.value("initiator").toString() != "not an origin")
                urls << params.value("initiator").toString() + " " + params.value("url").toString();
        }
        return QPair<bool, QStringList>(browsed.out.contains("data-ready=\"true\"") && net.contains("events"),
                                        urls);
    };
    const auto [control_ran, control_requests] = requests_of(control);
    QVERIFY(control_ran);
    QCOMPARE(control_requests.size(), 1);
    QVERIFY(control_requests.first().contains("control.invalid"));

    for (const char* name : {"hostile", "sample"})
    {
        const auto [ran, requests] = requests_of(the_case(name).html);
        QVERIFY(ran);
        QVERIFY2(requests.isEmpty(), qPrintable(requests.join('\n')));
    }
}

void tst_report::printed_first_page_holds_the_case()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed; ./dev installs it");
    const QString pdf = work.path() + "/sample.pdf";
    browse(the_case("sample").html, QString(), {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
    const outcome first =
        run(QStandardPaths::findExecutable("pdftotext"), {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    QCOMPARE(first.exit_code, 0);
    for (const char* expected :
         {"Google Calendar report, ", "Case and custody", "Extraction runs", "completed", "Page 1 of "})
        QVERIFY2(first.out.contains(QString(expected)),
                 qPrintable(QString(expected) + " not on page 1:\n" + first.out));
    QVERIFY2(!first.out.contains("Who met whom"), qPrintable(first.out));
    const outcome all = run(QStandardPaths::findExecutable("pdftotext"), {"-layout", pdf, "-"});
    QVERIFY(all.out.contains("Who met whom") && all.out.contains("Occurrence starts by weekday and hour"));
}

void tst_report::command_line_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Exit status: 0 done" << false;
    QTest::newRow("no arguments") << QStringList{} << 2 << "usage: gcal-report" << false;
    QTest::newRow("bad date") << QStringList{"--from", "2024-13-01", "DB", "OUT"} << 2
                              << "--from takes a date" << false;
    QTest::newRow("unknown zone") << QStringList{"--zone", "Mars/Olympus", "DB", "OUT"} << 2
                                  << "--zone takes a zone of the tz database" << false;
    QTest::newRow("OUT exists") << QStringList{"DB", "OUT"} << 1 << "OUT exists, --force replaces it"
                                << false;
    QTest::newRow("--force replaces OUT")
        << QStringList{"--force", "DB", "OUT"} << 0 << "report written to" << true;
    QTest::newRow("not .html") << QStringList{"DB", "OUT.txt"} << 1 << "OUT must end in .html" << false;
    QTest::newRow("no database") << QStringList{"missing.sqlite", "new.html"} << 1 << "no database file at"
                                 << false;
}

void tst_report::command_line()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QString, said);
    QFETCH(bool, replaced);
    const QString out = work.path() + "/existing.html";
    QVERIFY(test_support::write_file(out, "earlier"));
    arguments.replaceInStrings(QRegularExpression("^DB$"), the_case("sample").db);
    arguments.replaceInStrings(QRegularExpression("^OUT"), work.path() + "/existing.html");
    const outcome result = run(program("gcal-report"), arguments);
    QCOMPARE(result.exit_code, exit_code);
    QVERIFY2((result.out + result.err).contains(said), qPrintable(result.out + result.err));
    QCOMPARE(test_support::read_file(out) != "earlier", replaced);
    QVERIFY(!QFileInfo::exists(work.path() + "/existing.html.txt"));
    QVERIFY(!QFileInfo::exists(work.path() + "/new.html"));
}

void tst_report::extract_writes_its_report_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("earlier_report");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("said");
    QTest::newRow("written") << QStringList() << false << 0 << "report written to";
    QTest::newRow("an earlier report refused before the run")
        << QStringList() << true << 9 << "OUT exists, --report-force replaces it";
    QTest::newRow("an earlier report replaced")
        << QStringList{"--report-force"} << true << 0 << "report written to";
    QTest::newRow("not .html") << QStringList{"--report", work.path() + "/extract.txt"} << false << 9
                               << "OUT must end in .html";
}

void tst_report::extract_writes_its_report()
{
    QFETCH(QStringList, options);
    QFETCH(bool, earlier_report);
    QFETCH(int, exit_code);
    QFETCH(QString, said);
    QTemporaryDir here;
    const QString out = here.path() + "/report.html";
    if (earlier_report)
        QVERIFY(test_support::write_file(out, "earlier"));
    const QString result = here.path() + "/case";
    const outcome extracted =
        run(test_support::host_program(), QStringList{"-q", "--report", out} + options +
                                              QStringList{test_support::test_data("sample_takeout"), result});
    QCOMPARE(extracted.exit_code, exit_code);
    QVERIFY2((extracted.out + extracted.err).contains(said), qPrintable(extracted.err));
    // Refused before the run: no case folder; otherwise the report is the database's.
    QCOMPARE(QFileInfo::exists(result), !(earlier_report && exit_code != 0));
    const QByteArray written = test_support::read_file(out);
    QCOMPARE(written.startsWith("<!DOCTYPE html>"),
             exit_code == 0 && !options.contains(work.path() + "/extract.txt"));
    QCOMPARE(written == "earlier", earlier_report && exit_code != 0);
}

void tst_report::screenshots_of_each_section()
{
    const QString folder = QString(GCAL_BINARY_DIR) + "/report-screenshots";
    QVERIFY(QDir().mkpath(folder));
    for (const char* section : {"case", "calendars", "activity", "events", "people", "day"})
    {
        const QString png = folder + "/" + QString(section) + ".png";
        QFile::remove(png);
        browse(the_case("sample").html, "section=" + QString(section) + "&zone=Europe/Berlin",
               {"--window-size=1400,1000", "--screenshot=" + png});
        QCOMPARE(QImage(png).size(), QSize(1400, 1000));
    }
}

QTEST_MAIN(tst_report)
#include "tst_report.moc"
