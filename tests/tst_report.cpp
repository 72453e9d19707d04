// The case report as a person sees it: each report is opened in headless Chromium, its scripts run, and
// the page's DOM is compared with SQL over the same database, with the timeline of it and with the tz
// database. Hostile evidence must stay text (and invisible characters visible), the page must load
// nothing, the printed exhibit must hold what the page holds (or say what it leaves out), and the suite
// leaves a screenshot of every section of the sample's report in the build folder.
//
// The view is set through the page's hash (#section=events&search=...&person=...), as a link to the
// report would set it: the page reads it at load. Requests are read from Chromium's net log: the
// browser's own background requests carry no origin, anything the page asked for carries the page's.

#include "tests/extraction_fixture.h"
#include "tests/test_support.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimeZone>

#include <algorithm>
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
    QString source_file;
    QString title;
    QString uid;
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
        found.append({entry.value("timestamp").toInteger() / 1000000, entry.value("all_day").toBool(),
                      entry.value("source_file").toString(), entry.value("title").toString(),
                      entry.value("event_uid").toString()});
    }
    return found;
}

// What the heat map must show in `zone`: timed starts by weekday and hour (168 cells, Monday 00h first),
// then all-day ones by weekday (7), on their date on the case's clock.
QList<qint64> expected_cells(const QList<timeline_start>& starts, const QString& zone, const QString& clock)
{
    QList<qint64> cells(168 + 7, 0);
    for (const timeline_start& start : starts)
    {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(start.seconds, Qt::UTC);
        const QDateTime local = utc.toTimeZone(QTimeZone((start.all_day ? clock : zone).toUtf8()));
        const int weekday = local.date().dayOfWeek() - 1;
        ++cells[start.all_day ? 168 + weekday : weekday * 24 + local.time().hour()];
    }
    return cells;
}

// The heat map's 168 hour cells (Monday 00h first) and 7 all-day cells; empty when the page has none.
QList<qint64> heat_cells(const QString& dom)
{
    static const QRegularExpression cell(
        "<g class=\"cell\" data-weekday=\"(\\d)\" data-hour=\"(\\d+)\" data-count=\"(\\d+)\">");
    static const QRegularExpression all_day(
        "<g class=\"allday-cell\" data-weekday=\"(\\d)\" data-count=\"(\\d+)\">");
    QList<qint64> cells(168 + 7, -1);
    int seen = 0;
    for (auto m = cell.globalMatch(dom); m.hasNext(); ++seen)
    {
        const QRegularExpressionMatch match = m.next();
        cells[match.captured(1).toInt() * 24 + match.captured(2).toInt()] = match.captured(3).toLongLong();
    }
    for (auto m = all_day.globalMatch(dom); m.hasNext(); ++seen)
    {
        const QRegularExpressionMatch match = m.next();
        cells[168 + match.captured(1).toInt()] = match.captured(2).toLongLong();
    }
    return seen == 168 + 7 ? cells : QList<qint64>();
}

qint64 sum_of(const QList<qint64>& counts)
{
    qint64 sum = 0;
    for (const qint64 count : counts)
        sum += count;
    return sum;
}

// The text of the CSV the page gave for its hash's csv=NAME, as rows of cells.
QList<QStringList> csv_of(const QString& dom)
{
    const qsizetype at = dom.indexOf("<pre id=\"csv-output\"");
    const qsizetype begin = dom.indexOf('>', at) + 1;
    const qsizetype end = dom.indexOf("</pre>", begin);
    QList<QStringList> rows;
    if (at < 0 || end < 0)
        return rows;
    // As the DOM escapes element text.
    const QString text = dom.mid(begin, end - begin)
                             .replace("&lt;", "<")
                             .replace("&gt;", ">")
                             .replace("&quot;", "\"")
                             .replace("&nbsp;", QString(QChar(0xA0)))
                             .replace("&amp;", "&");
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text.at(i);
        if (quoted && c == '"' && i + 1 < text.size() && text.at(i + 1) == '"')
            cell += c, ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            row << cell, cell.clear();
        else if (!quoted && (c == '\n' || c == '\r'))
        {
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            rows << (row << cell);
            row.clear();
            cell.clear();
        }
        else
            cell += c;
    }
    return rows;
}

// The attribute `name` of the first element that has it, after `from` in `dom`.
QString attribute(const QString& dom, const QString& name, qsizetype from = 0)
{
    const qsizetype at = dom.indexOf(name + "=\"", from);
    if (at < 0)
        return QString();
    const qsizetype begin = at + name.size() + 2;
    return dom.mid(begin, dom.indexOf('"', begin) - begin);
}

// The text of a PDF, page by page (pdftotext separates them with a form feed).
QStringList pdf_pages(const QString& pdf)
{
    const test_support::program_run text =
        test_support::run_program(QStandardPaths::findExecutable("pdftotext"), {"-layout", pdf, "-"});
    QStringList pages = text.out.split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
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
    void search_ignores_case_and_accents_data();
    void search_ignores_case_and_accents();
    void event_starts_in_display_zone_data();
    void event_starts_in_display_zone();
    void heat_map_equals_timeline_starts_data();
    void heat_map_equals_timeline_starts();
    void known_occurrence_lands_in_its_cell_data();
    void known_occurrence_lands_in_its_cell();
    void display_zone_is_the_accounts_data();
    void display_zone_is_the_accounts();
    void zones_offered_once_and_sorted();
    void generated_calendars_out_of_activity_by_default();
    void same_name_calendars_named_with_their_file();
    void date_filter_takes_occurrences_data();
    void date_filter_takes_occurrences();
    void people_counts_equal_sql_data();
    void people_counts_equal_sql();
    void pairs_equal_sql_data();
    void pairs_equal_sql();
    void rooms_are_places_not_people();
    void events_of_people_and_pairs_data();
    void events_of_people_and_pairs();
    void day_links_to_each_event();
    void details_in_words();
    void csv_of_filtered_tables_data();
    void csv_of_filtered_tables();

    void custody_equals_sql_data();
    void custody_equals_sql();
    void cancelled_run_comes_first();
    void case_named_on_cover_and_every_printed_page();
    void printed_exhibit_holds_every_event();
    void hostile_evidence_stays_text();
    void invisible_characters_made_visible();
    void long_and_out_of_range_values_shown_as_stored();
    void page_makes_no_request();
    void command_line_data();
    void command_line();
    void extract_writes_its_report_data();
    void extract_writes_its_report();
    void screenshots_of_each_section();

  private:
    // Extracts `source` on `clock` and writes its report with `options`; the case, or an empty one.
    report_case make_case(const QString& name, const QString& source, const QString& clock,
                          const QStringList& options = {}, const QStringList& extract_options = {});
    const report_case& the_case(const QString& name);
    // The timeline of a case (JSON lines), written once.
    QString timeline_of(const QString& name, const QStringList& window = {});

    QTemporaryDir work;
    QMap<QString, report_case> cases;
};

report_case tst_report::make_case(const QString& name, const QString& source, const QString& clock,
                                  const QStringList& options, const QStringList& extract_options)
{
    const QString result = work.path() + "/" + name;
    const outcome extracted =
        run(test_support::host_program(),
            QStringList{"-q", "--zone", clock} + extract_options + QStringList{source, result});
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

QString tst_report::timeline_of(const QString& name, const QStringList& window)
{
    const QString jsonl = work.path() + "/" +
                          QString(name + " " + window.join(' ')).replace(QRegularExpression("\\W+"), "-") +
                          ".jsonl";
    if (!QFileInfo::exists(jsonl) &&
        run(program("gcal-timeline"), window + QStringList{the_case(name).db, jsonl}).exit_code != 0)
        return QString();
    return jsonl;
}

// Texts a person would not see: a bidi override in a file name and a title, a zero-width space, a NUL,
// a formula for a spreadsheet, a 2 MB note, the same word with and without its accents, and zones under
// their aliases.
QByteArray deceptive_calendar()
{
    const QByteArray note(2 * 1024 * 1024, 'n');
    return "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n"
           "X-WR-CALNAME:Deceptive\r\n"
           "BEGIN:VEVENT\r\nUID:d1@google.com\r\nDTSTART:20240301T100000Z\r\nDTEND:20240301T110000Z\r\n"
           "SUMMARY:Invoice\xE2\x80\xAEgpj.exe\r\nLOCATION:Room\xE2\x80\x8B"
           "42\r\nDESCRIPTION:" +
           note +
           "\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:d2@google.com\r\nDTSTART;TZID=US/Eastern:20240302T100000\r\n"
           "SUMMARY:=HYPERLINK(\"http://formula.invalid\")\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:d3@google.com\r\nDTSTART;TZID=America/New_York:20240303T100000\r\n"
           "SUMMARY:\xC3\x89quipe meeting\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:d4@google.com\r\nDTSTART;TZID=Zulu:20240304T100000\r\nSUMMARY:equipe "
           "lunch\r\n"
           "END:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:d5@google.com\r\nDTSTART;TZID=Etc/UTC:20240305T100000\r\n"
           "SUMMARY:\xC3\x89QUIPE offsite\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:d6@google.com\r\nDTSTART;TZID=Asia/"
           "Calcutta:20240306T100000\r\nSUMMARY:Equip\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// One event with more guests than any pair is counted for, and a small one.
QByteArray crowded_calendar()
{
    QByteArray bytes =
        "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nUID:all-hands@google.com\r\nDTSTART:20240301T100000Z\r\nSUMMARY:All hands\r\n"
        "ORGANIZER:mailto:host@example.com\r\n";
    for (int i = 0; i < 60; ++i)
        bytes += "ATTENDEE;PARTSTAT=ACCEPTED:mailto:guest" + QByteArray::number(i) + "@example.com\r\n";
    return bytes +
           "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:small@google.com\r\nDTSTART:20240302T100000Z\r\n"
           "SUMMARY:Small\r\nORGANIZER:mailto:host@example.com\r\nATTENDEE:mailto:guest1@example.com\r\n"
           "ATTENDEE:mailto:guest2@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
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
    cases.insert("people", make_case("people", test_support::test_data("people"), "Europe/Berlin"));
    cases.insert("future", make_case("future", test_support::test_data("report_future"), "UTC"));
    cases.insert("account", make_case("account", test_support::test_data("report_account"), "UTC"));
    cases.insert("case", make_case("case", test_support::test_data("sample_takeout"), "Europe/Berlin", {},
                                   {"--case-number", "2025-0412", "--examiner", "Zo\u00eb Weber", "--exhibit",
                                    "EX-7", "--case-note", "Second copy, from the phone"}));

    const QString generated = work.path() + "/generated-source";
    QCOMPARE(
        run(QString(GCAL_BINARY_DIR) + "/bench/generate_takeout", {generated, "3000", "4", "7"}).exit_code,
        0);
    cases.insert("generated", make_case("generated", generated, "Europe/Berlin"));

    QVERIFY(test_support::write_file(work.path() +
                                         "/hostile-source/Calendar/<img src=x onerror=alert(1)> & \"q\".ics",
                                     hostile_calendar()));
    cases.insert("hostile", make_case("hostile", work.path() + "/hostile-source", "UTC"));
    QVERIFY(test_support::write_file(
        work.path() + QString::fromUtf8("/deceptive-source/Calendar/Invoice\u202egpj.exe.ics"),
        deceptive_calendar()));
    cases.insert("deceptive", make_case("deceptive", work.path() + "/deceptive-source", "UTC"));
    QVERIFY(
        test_support::write_file(work.path() + "/crowded-source/Calendar/crowded.ics", crowded_calendar()));
    cases.insert("crowded", make_case("crowded", work.path() + "/crowded-source", "UTC"));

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

void tst_report::search_ignores_case_and_accents_data()
{
    QTest::addColumn<QString>("term");
    QTest::newRow("plain") << "equipe";
    QTest::newRow("accented") << QString::fromUtf8("\xC3\x89quipe");
    QTest::newRow("upper case") << "EQUIPE";
}

// The same rows whatever the case and the accents typed: Équipe, equipe and ÉQUIPE, never Equip.
void tst_report::search_ignores_case_and_accents()
{
    QFETCH(QString, term);
    const QString dom =
        dom_of(the_case("deceptive").html, "section=events&rows=all&search=" + QUrl::toPercentEncoding(term));
    QStringList shown;
    for (const QStringList& row : rows_of(dom, "events-table"))
        shown << row.at(1);
    shown.sort();
    QCOMPARE(shown, (QStringList{"equipe lunch", QString::fromUtf8("\xC3\x89QUIPE offsite"),
                                 QString::fromUtf8("\xC3\x89quipe meeting")}));
}

void tst_report::event_starts_in_display_zone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::newRow("sample, the case's clock") << "sample"
                                              << "Europe/Berlin";
    QTest::newRow("sample, New York") << "sample"
                                      << "America/New_York";
    QTest::newRow("sample, UTC") << "sample"
                                 << "UTC";
    // Past the zone files' last listed change (2037): the rule at their end.
    QTest::newRow("2030 to 2099, Berlin") << "future"
                                          << "Europe/Berlin";
    QTest::newRow("2030 to 2099, Sydney, southern summer") << "future"
                                                           << "Australia/Sydney";
    QTest::newRow("1920, Amsterdam's local mean time") << "future"
                                                       << "Europe/Amsterdam";
}

// Every start that is not all-day shows on the chosen zone's wall clock with the zone's abbreviation, as
// the tz database gives them.
void tst_report::event_starts_in_display_zone()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    const report_case& c = the_case(name);
    const QTimeZone tz(zone.toUtf8());
    QStringList expected;
    for (const QVariantList& row :
         query(c.db,
               "SELECT e.title, e.event_start_date FROM calendar_events e LEFT JOIN calendar_event_series s "
               "ON s.event_int = e.\"INT\" WHERE length(coalesce(s.dtstart_as_written, '')) <> 8"))
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(row.at(1).toLongLong(), Qt::UTC).toTimeZone(tz);
        // Seconds where the zone's offset has them (local mean time).
        expected << row.at(0).toString() + " | " +
                        start.toString(start.time().second() ? "yyyy-MM-dd HH:mm:ss " : "yyyy-MM-dd HH:mm ") +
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
    QTest::newRow("2030 to 2099, Berlin") << "future"
                                          << "Europe/Berlin" << QStringList();
    QTest::newRow("2030 to 2099, Sydney") << "future"
                                          << "Australia/Sydney" << QStringList();
    // An offset of minutes and seconds: counted occurrence by occurrence, not by quarter hours.
    QTest::newRow("Amsterdam on local mean time") << "future"
                                                  << "Europe/Amsterdam" << QStringList();
}

// The heat map counts what the timeline counts, each start in its cell of the chosen zone's clock;
// all-day entries in a column of their own, by their date.
void tst_report::heat_map_equals_timeline_starts()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QStringList, window);
    const report_case& c = the_case(name);
    const QList<timeline_start> starts = timeline_starts(timeline_of(name, window));
    QVERIFY(!starts.isEmpty());

    const QString dom = dom_of(c.html, "section=activity&zone=" + zone);
    QVERIFY(!dom.isEmpty());
    QVERIFY2(dom.contains("data-zone=\"" + zone + "\""), "the zone is not offered");
    const QList<qint64> cells = heat_cells(dom);
    QCOMPARE(cells.size(), 168 + 7);
    QCOMPARE(sum_of(cells), qint64(starts.size()));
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
    QCOMPARE(cells.size(), 168 + 7);
    const QDateTime local =
        QDateTime(QDate(2024, 3, 4), QTime(23, 30), Qt::UTC).toTimeZone(QTimeZone(zone.toUtf8()));
    const int expected = (local.date().dayOfWeek() - 1) * 24 + local.time().hour();
    QCOMPARE(cells.indexOf(1), expected);
    QCOMPARE(cells.count(0), 168 + 7 - 1);
}

void tst_report::display_zone_is_the_accounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("said");
    QTest::newRow("the primary calendar's zone")
        << "account"
        << "America/Sao_Paulo"
        << "the X-WR-TIMEZONE of its primary calendar /Calendar/ana.lima@example.com.ics";
    QTest::newRow("no primary calendar: the case clock") << "one"
                                                         << "UTC"
                                                         << "no primary calendar";
}

// By default the page shows the account's own hours, and says where that zone comes from.
void tst_report::display_zone_is_the_accounts()
{
    QFETCH(QString, name);
    QFETCH(QString, zone);
    QFETCH(QString, said);
    const QString dom = dom_of(the_case(name).html, "section=events&rows=all");
    QVERIFY(dom.contains("Start (" + zone + ")"));
    QVERIFY2(text_of(without_scripts(dom)).contains(said), qPrintable(said));
    const QString activity = dom_of(the_case(name).html, "section=activity");
    QVERIFY(activity.contains("data-zone=\"" + zone + "\""));
}

// Each zone once under the tz database's own name (US/Eastern is America/New_York, Zulu and Etc/UTC are
// UTC, Asia/Calcutta is Asia/Kolkata), in the order of their names.
void tst_report::zones_offered_once_and_sorted()
{
    const QString dom = dom_of(the_case("deceptive").html, "section=case");
    const QString select = dom.section("<select id=\"zone\">", 1, 1).section("</select>", 0, 0);
    QStringList offered;
    static const QRegularExpression option("<option value=\"([^\"]+)\"");
    for (auto m = option.globalMatch(select); m.hasNext();)
        offered << m.next().captured(1);
    QCOMPARE(offered, (QStringList{"America/New_York", "Asia/Kolkata", "UTC"}));
}

// Birthdays of contacts (one since 1650) and holidays are out of the activity until asked for: the heat
// map counts the account's own calendars, and the time chart spans their months, not four centuries.
void tst_report::generated_calendars_out_of_activity_by_default()
{
    const report_case& c = the_case("account");
    const QList<timeline_start> starts = timeline_starts(timeline_of("account"));
    QList<timeline_start> own;
    for (const timeline_start& start : starts)
    {
        if (!start.source_file.contains("Birthdays") && !start.source_file.contains("Feriados"))
            own << start;
    }
    QVERIFY(own.size() > 10 && starts.size() > own.size() + 300);

    const QString by_default = dom_of(c.html, "section=activity");
    QCOMPARE(heat_cells(by_default), expected_cells(own, "America/Sao_Paulo", c.clock));
    QVERIFY(by_default.contains("Include the 2 calendars Google generates"));
    QVERIFY(by_default.contains("data-period=\"month\""));
    QVERIFY(by_default.contains("data-period=\"Mar 2024\"") && !by_default.contains(" 1650\""));

    const QString all = dom_of(c.html, "section=activity&generated=shown");
    QCOMPARE(heat_cells(all), expected_cells(starts, "America/Sao_Paulo", c.clock));
    QVERIFY(!all.contains("data-period=\"month\""));
    QVERIFY(all.contains("data-period=\"1650s\"") || all.contains("data-period=\"1650\""));
}

void tst_report::same_name_calendars_named_with_their_file()
{
    const QString dom = dom_of(the_case("account").html, "section=events");
    const QString select = dom.section("<select id=\"filter-calendar\">", 1, 1).section("</select>", 0, 0);
    QVERIFY2(select.contains(QString::fromUtf8(">Team \xE2\x80\x94 /Calendar/Team.ics<")),
             qPrintable(select));
    QVERIFY(select.contains(QString::fromUtf8(">Team \xE2\x80\x94 /Calendar/Team (1).ics<")));
    QVERIFY(select.contains(">ana.lima@example.com<")); // a name no other file has stands alone
}

void tst_report::date_filter_takes_occurrences_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("until");
    QTest::newRow("April") << "2024-04-01"
                           << "2024-04-30";
    QTest::newRow("one day inside a series' span") << "2024-05-20"
                                                   << "2024-05-20";
}

// An event is shown when one of its own occurrences starts on the dates chosen (in the display zone), not
// when the dates only fall inside its series' span.
void tst_report::date_filter_takes_occurrences()
{
    QFETCH(QString, from);
    QFETCH(QString, until);
    const QTimeZone berlin("Europe/Berlin");
    const qint64 begin =
        QDateTime(QDate::fromString(from, Qt::ISODate), QTime(0, 0), berlin).toSecsSinceEpoch();
    const qint64 end =
        QDateTime(QDate::fromString(until, Qt::ISODate).addDays(1), QTime(0, 0), berlin).toSecsSinceEpoch();
    QSet<QString> expected;
    for (const timeline_start& start : timeline_starts(timeline_of("sample")))
    {
        if (start.seconds >= begin && start.seconds < end)
            expected.insert(QString(start.title).replace("\\,", ","));
    }
    const QString dom = dom_of(the_case("sample").html,
                               "section=events&rows=all&zone=Europe/Berlin&from=" + from + "&until=" + until);
    QVERIFY(!dom.isEmpty());
    QSet<QString> shown;
    for (const QStringList& row : rows_of(dom, "events-table"))
        shown.insert(row.at(1));
    QCOMPARE(shown, expected);
}

// The SQL of a person: the addresses that are rooms or resources (any line says so) are places, and the
// addresses of calendars Google generates are no one's.
const char* const not_a_person =
    "lower(trim(email)) NOT IN (SELECT lower(trim(email)) FROM calendar_event_people WHERE upper(kind) IN "
    "('ROOM', 'RESOURCE') OR lower(email) LIKE '%@resource.calendar.google.com') AND lower(email) NOT LIKE "
    "'%@group.v.calendar.google.com'";

void tst_report::people_counts_equal_sql_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("sample") << "sample";
    QTest::newRow("timeline") << "timeline";
    QTest::newRow("guests, a delegation and a room") << "people";
    QTest::newRow("an event of 61 people") << "crowded";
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
                        " FROM calendar_event_people WHERE trim(email) <> '' AND " + not_a_person +
                        " GROUP BY 1 ORDER BY 1");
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

// Who met whom: pairs of people by the event rows they share, strongest first; an event of more than 50
// people counts as a group, not as pairs, and the page says so.
void tst_report::pairs_equal_sql()
{
    QFETCH(QString, name);
    const report_case& c = the_case(name);
    const QString person = "trim(email) <> '' AND " + QString(not_a_person);
    const QString people =
        "(SELECT DISTINCT event_int, lower(trim(email)) AS who FROM calendar_event_people WHERE " + person +
        " AND event_int IN (SELECT event_int FROM calendar_event_people WHERE " + person +
        " GROUP BY event_int HAVING count(DISTINCT lower(trim(email))) <= 50))";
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
    QCOMPARE(
        text_of(dom).contains("1 event has more than 50 people (the largest 61): each counts as one group"),
        name == "crowded");
}

// A room booked for a meeting is a place: listed apart, in no pair.
void tst_report::rooms_are_places_not_people()
{
    const QString dom = dom_of(the_case("people").html, "section=people&rows=all");
    const QString room = "c_188@resource.calendar.google.com";
    const QList<QStringList> places = rows_of(dom, "places-table");
    QCOMPARE(places.size(), 1);
    QCOMPARE(places.first().first(), room);
    QCOMPARE(places.first().at(2), QString("1"));
    for (const char* table : {"people-table", "pairs-table"})
    {
        for (const QStringList& row : rows_of(dom, table))
            QVERIFY2(!row.join(' ').contains(room), table);
    }
}

void tst_report::events_of_people_and_pairs_data()
{
    QTest::addColumn<QStringList>("people");
    QTest::newRow("a person") << QStringList{"priya.raman@example.com"};
    QTest::newRow("a pair") << QStringList{"jonas.weber@example.com", "mei.chen@example.com"};
}

// A person or a pair leads to the events they share: the events table narrowed to them.
void tst_report::events_of_people_and_pairs()
{
    QFETCH(QStringList, people);
    const report_case& c = the_case("sample");
    QString sql = "SELECT title FROM calendar_events e WHERE 1";
    for (const QString& who : people)
        sql += " AND EXISTS (SELECT 1 FROM calendar_event_people p WHERE p.event_int = e.\"INT\" AND "
               "lower(p.email) = '" +
               who + "')";
    QStringList expected;
    for (const QVariantList& row : query(c.db, sql))
        expected << row.first().toString().replace("\\,", ",");
    QVERIFY(!expected.isEmpty());
    // The link the people section gives leads there.
    QString hash = "section=events";
    for (const QString& who : people)
        hash += "&person=" + who;
    // The link the people section gives leads there (a pair's in either order).
    const QString people_dom = dom_of(c.html, "section=people&rows=all");
    QStringList reversed = people;
    std::reverse(reversed.begin(), reversed.end());
    bool linked = false;
    for (const QStringList& order : {people, reversed})
    {
        QString link = "section=events";
        for (const QString& who : order)
            link += "&amp;person=" + QString(who).replace("@", "%40");
        linked = linked || people_dom.contains("href=\"#" + link + "\"");
    }
    QVERIFY2(linked, qPrintable(hash));
    QStringList shown;
    for (const QStringList& row : rows_of(dom_of(c.html, hash + "&rows=all"), "events-table"))
        shown << row.at(1);
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
}

// The day shows each occurrence with a link to its event's details, and steps to the day before and after.
void tst_report::day_links_to_each_event()
{
    const report_case& c = the_case("sample");
    const QString dom = dom_of(c.html, "section=day&day=2024-04-16&zone=Europe/Berlin");
    QVERIFY(dom.contains("data-date=\"2024-04-16\""));
    QVERIFY(dom.contains("id=\"day-previous\"") && dom.contains("id=\"day-next\""));
    static const QRegularExpression link(
        "<a href=\"#section=events&amp;event=(\\d+)\" class=\"event-link\">(.*?)</a>");
    int links = 0;
    for (auto m = link.globalMatch(dom.section("id=\"day-table\"", 1, 1)); m.hasNext(); ++links)
    {
        const QRegularExpressionMatch match = m.next();
        const QString opened = dom_of(c.html, "section=events&event=" + match.captured(1));
        QVERIFY(opened.contains("<div class=\"event-details\" data-event=\"" + match.captured(1) + "\">"));
        QVERIFY(opened.contains("data-total=\"15\" data-shown=\"1\""));
        const QString heading = opened.section("<div class=\"event-details\"", 1, 1).section("</h4>", 0, 0);
        QCOMPARE(text_of(heading.section("<h4>", 1, 1)), text_of(match.captured(2)));
    }
    QVERIFY(links > 0);
    QCOMPARE(QString::number(links), attribute(dom, "data-count", dom.indexOf("<p class=\"day-summary\"")));
}

// An event's details in words: times in the display zone and in UTC (never epoch seconds), attachments as a
// list, answers and a delegation in words, the same count of occurrences as the table's.
void tst_report::details_in_words()
{
    const report_case& c = the_case("people");
    const QList<QVariantList> moved = query(
        c.db,
        "SELECT \"INT\" - 1, event_creation_date FROM calendar_events WHERE title = 'Weekly sync (moved)'");
    QCOMPARE(moved.size(), 1);
    const QString details = text_of(
        without_scripts(dom_of(c.html, "section=events&zone=UTC&event=" + moved.first().first().toString())));
    const QString created = QDateTime::fromSecsSinceEpoch(moved.first().at(1).toLongLong(), Qt::UTC)
                                .toString("yyyy-MM-ddTHH:mm:ssZ");
    QVERIFY2(details.contains(created), qPrintable(details));
    QVERIFY(details.contains("delegated to lea.fischer@example.com"));
    QVERIFY(details.contains("stands in for j.gross@example.de"));
    QVERIFY(details.contains("tentative (maybe)"));

    const QList<QVariantList> series = query(
        c.db, "SELECT \"INT\" - 1 FROM calendar_events WHERE title = 'Weekly sync' AND status = 'CONFIRMED'");
    const QString dom = dom_of(c.html, "section=events&rows=all&event=" + series.first().first().toString());
    const QString count = rows_of(dom, "events-table").first().at(7);
    QCOMPARE(attribute(dom, "data-count", dom.indexOf("class=\"occurrence-count\"")), count);
    QVERIFY2(text_of(without_scripts(dom))
                 .contains(count +
                           " occurrences of the series row in the window, and 1 moved or changed occurrence"),
             qPrintable(count));

    const report_case& sample = the_case("sample");
    const QString dinner_dom = dom_of(
        sample.html, "section=events&event=" +
                         query(sample.db, "SELECT \"INT\" - 1 FROM calendar_events WHERE title = 'Dinner'")
                             .first()
                             .first()
                             .toString());
    const QString dinner =
        text_of(dinner_dom.section("<ul class=\"attachments\">", 1, 1).section("</ul>", 0, 0));
    QVERIFY2(dinner.contains("menu.pdf") && dinner.contains("application/pdf") &&
                 dinner.contains("https://drive.google.com/file/d/1AbC"),
             qPrintable(dinner));
    QVERIFY(!dinner.contains("menu.pdf;FMTTYPE"));
}

void tst_report::csv_of_filtered_tables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("sql"); // the rows the CSV holds, as its column of the same name
    QTest::addColumn<QString>("column");
    QTest::newRow("events, a search")
        << "sample"
        << "section=events&search=Harbor&csv=events"
        << "SELECT event_uid FROM calendar_events e WHERE title LIKE '%Harbor%' OR event_notes LIKE "
           "'%Harbor%' OR "
           "location LIKE '%Harbor%' OR EXISTS (SELECT 1 FROM calendar_event_people p WHERE p.event_int = "
           "e.\"INT\" AND (p.display_name LIKE '%Harbor%' OR p.email LIKE '%Harbor%'))"
        << "UID";
    QTest::newRow("events, a calendar")
        << "sample"
        << "section=events&calendar=/Calendar/Team Projects.ics&csv=events"
        << "SELECT event_uid FROM calendar_events WHERE ics_file_path = '/Calendar/Team Projects.ics'"
        << "UID";
    QTest::newRow("evidence files") << "sample"
                                    << "section=case&csv=evidence-files"
                                    << "SELECT sha256 FROM calendar_source_files"
                                    << "SHA-256";
    QTest::newRow("a formula stays text")
        << "deceptive"
        << "section=events&search=hyperlink&csv=events"
        << "SELECT char(39) || title FROM calendar_events WHERE title LIKE '=%'"
        << "Title";
}

// Every row of a table as filtered, every column, as CSV; a cell a spreadsheet would run begins with '.
void tst_report::csv_of_filtered_tables()
{
    QFETCH(QString, name);
    QFETCH(QString, hash);
    QFETCH(QString, sql);
    QFETCH(QString, column);
    const QList<QStringList> csv = csv_of(dom_of(the_case(name).html, hash));
    QVERIFY(csv.size() > 1);
    const int at = int(csv.first().indexOf(column));
    QVERIFY2(at >= 0, qPrintable(csv.first().join(',')));
    QStringList shown;
    for (const QStringList& row : csv.mid(1))
        shown << row.at(at);
    QStringList expected;
    for (const QVariantList& row : query(the_case(name).db, sql))
        expected << row.first().toString();
    QVERIFY(!expected.isEmpty());
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
}

void tst_report::custody_equals_sql_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("archive"); // empty: a folder
    QTest::newRow("a folder") << "sample" << QString();
    QTest::newRow("an archive") << "archive"
                                << "good.zip";
    QTest::newRow("a second copy of a member, left out") << "duplicate"
                                                         << "duplicate.zip";
}

// Every evidence file and archive with its SHA-256, as the custody tables hold them, each file under its
// path in the export (a member left out too); the hash of a member left out is that of its bytes.
void tst_report::custody_equals_sql()
{
    QFETCH(QString, name);
    QFETCH(QString, archive);
    const QString seed =
        archive.isEmpty() ? QString() : test_support::test_data("archive-fuzz-seeds/" + archive);
    if (!archive.isEmpty() && !cases.contains(name))
    {
        const QString result = work.path() + "/" + name;
        QCOMPARE(run(test_support::host_program(), {"-q", seed, result}).exit_code, 0);
        cases.insert(name,
                     {extraction_fixture::database_of(result), work.path() + "/" + name + ".html", "UTC"});
        QCOMPARE(run(program("gcal-report"), {cases[name].db, cases[name].html}).exit_code, 0);
    }
    const report_case& c = the_case(name);
    const QString dom = dom_of(c.html, "section=case&rows=all");
    QStringList expected;
    for (const QVariantList& row :
         query(c.db, "SELECT coalesce(nullif(ics_file_path, ''), '/' || substr(archive_member, 9)), "
                     "coalesce(sha256, ''), outcome FROM calendar_source_files"))
        expected << row.at(0).toString() + " " + row.at(1).toString() + " " + row.at(2).toString();
    QVERIFY(!expected.isEmpty());
    QStringList shown;
    for (const QStringList& row : rows_of(dom, "files-table"))
        shown << row.at(0) + " " + row.at(4) + " " + row.at(6);
    expected.sort();
    shown.sort();
    QCOMPARE(shown, expected);
    const QString archives = dom.section("id=\"archives\"", 1, 1).section("<h3>", 0, 0);
    for (const QVariantList& row : query(c.db, "SELECT sha256 FROM calendar_source_archives"))
    {
        const QString hash = row.first().toString();
        QVERIFY(
            archives.contains("<code class=\"hash\">" + hash.left(32) + "<wbr>" + hash.mid(32) + "</code>"));
    }
    QCOMPARE(archives.contains("<code class=\"hash\">"), !archive.isEmpty());
    if (name != "duplicate")
        return;
    // The copy left out, hashed from its bytes in the archive: Python's zipfile and sha256sum.
    const QString member = work.path() + "/duplicate-member";
    QCOMPARE(run("/usr/bin/python3", {"-c",
                                      "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                      "open(sys.argv[2], 'wb').write(z.open(z.infolist()[1]).read())",
                                      seed, member})
                 .exit_code,
             0);
    const QString sum = run("sha256sum", {member}).out.section(' ', 0, 0);
    QCOMPARE(sum.size(), 64);
    QVERIFY2(shown.contains("/Calendar/a.ics " + sum + " left out"), qPrintable(shown.join('\n')));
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
    // The embedded data cannot end its elements, whatever the evidence holds.
    bool payload_seen = false;
    int elements = 0;
    for (qsizetype at = html.indexOf("<script type=\"application/json\""); at >= 0;
         at = html.indexOf("<script type=\"application/json\"", at + 1), ++elements)
    {
        const qsizetype begin = html.indexOf('>', at) + 1;
        const qsizetype end = html.indexOf("</script>", begin);
        payload_seen = payload_seen || html.mid(begin, end - begin).contains("\\u003cscript\\u003e");
        QVERIFY(!html.mid(begin, end - begin).contains("<"));
    }
    QVERIFY(elements > 10 && payload_seen);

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

// The case as gcal-extract was told it: on the cover, in the head of every printed page.
void tst_report::case_named_on_cover_and_every_printed_page()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed; ./dev installs it");
    const report_case& c = the_case("case");
    const QString cover = text_of(without_scripts(dom_of(c.html, "section=case")));
    for (const QString& said : {QString("2025-0412"), QString("EX-7"), QString::fromUtf8("Zo\xC3\xAB Weber"),
                                QString("Second copy, from the phone")})
        QVERIFY2(cover.contains(said), qPrintable(said));
    const QString pdf = work.path() + "/case.pdf";
    browse(c.html, "zone=Europe/Berlin", {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
    const QStringList pages = pdf_pages(pdf);
    QVERIFY(pages.size() > 3);
    for (qsizetype page = 0; page < pages.size(); ++page)
    {
        QVERIFY2(pages.at(page).contains("case 2025-0412") && pages.at(page).contains("exhibit EX-7"),
                 qPrintable(QString("page %1:\n%2").arg(page + 1).arg(pages.at(page))));
        QVERIFY(pages.at(page).contains(QString("Page %1 of %2").arg(page + 1).arg(pages.size())));
    }
}

// The print is the exhibit: what it holds and leaves out said first, then the case, every event of the
// filter (not the 25 of the screen's page), the chosen day alone, nothing meant for the screen, and no
// text under 8 points.
void tst_report::printed_exhibit_holds_every_event()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed; ./dev installs it");
    const report_case& c = the_case("sample");
    const QString pdf = work.path() + "/sample.pdf";
    browse(c.html, "zone=Europe/Berlin&day=2024-04-16", {"--no-pdf-header-footer", "--print-to-pdf=" + pdf});
    const QStringList pages = pdf_pages(pdf);
    QVERIFY(pages.size() > 3);
    const QString first = pages.first();
    for (const char* expected : {"What this print holds", "Events printed: every event of the current filter",
                                 "A day: 2024-04-16 only", "Case and custody"})
        QVERIFY2(first.contains(QString(expected)),
                 qPrintable(QString(expected) + " not on page 1:\n" + first));
    const QString all = pages.join('\n');
    // In the order the page has them, a cell's lines one after another, whatever their width.
    const QString raw = run(QStandardPaths::findExecutable("pdftotext"), {"-raw", pdf, "-"}).out.simplified();
    for (const QVariantList& row : query(c.db, "SELECT DISTINCT title FROM calendar_events"))
    {
        const QString title = row.first().toString().replace("\\,", ",");
        QVERIFY2(raw.contains(title), qPrintable(title));
    }
    for (const char* screen_only :
         {"Choose another zone", "CSV of these rows", "Show every event", "Search:", "day after"})
        QVERIFY2(!all.contains(QString(screen_only)), screen_only);

    // The day section: the chosen day, its occurrences as the timeline has them, no other day.
    const QString day = all.section(QRegularExpression("\\n\\s*A day\\s*\\n"), 1, 1)
                            .section(QRegularExpression("\\n\\s*Hashes\\s*\\n"), 0, 0);
    const QTimeZone berlin("Europe/Berlin");
    const qint64 begin = QDateTime(QDate(2024, 4, 16), QTime(0, 0), berlin).toSecsSinceEpoch();
    int on_the_day = 0;
    for (const timeline_start& start : timeline_starts(timeline_of("sample")))
        on_the_day += start.seconds >= begin && start.seconds < begin + 86400 && !start.all_day ? 1 : 0;
    QVERIFY2(day.contains(QString("2024-04-16 (Tue): %1 occurrence").arg(on_the_day)), qPrintable(day));
    static const QRegularExpression other_day("\\d{4}-\\d{2}-\\d{2} \\([A-Z][a-z]{2}\\):");
    QCOMPARE(day.count(other_day), 1);

    // No word set smaller than 8 points: a word's box is at least its font's size high. (Words of one or
    // two letters are left aside: text set at an angle, the matrix's heads, comes out a letter or two at a
    // time in boxes of no meaningful height.)
    const outcome boxes = run(QStandardPaths::findExecutable("pdftotext"), {"-bbox", pdf, "-"});
    static const QRegularExpression word(
        "<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    double smallest = 1000;
    QString smallest_word;
    for (auto m = word.globalMatch(boxes.out); m.hasNext();)
    {
        const QRegularExpressionMatch match = m.next();
        const double height = match.captured(2).toDouble() - match.captured(1).toDouble();
        if (match.captured(3).size() >= 3 && height < smallest)
            smallest = height, smallest_word = match.captured(3);
    }
    QVERIFY2(smallest >= 8.0, qPrintable(QString("%1 points: %2").arg(smallest).arg(smallest_word)));
}

// Invisible characters in evidence (a right-to-left override in a file name and a title, a zero-width
// space) are shown as marks, and the custody list names the files whose names hold any.
void tst_report::invisible_characters_made_visible()
{
    const report_case& c = the_case("deceptive");
    const QString events = without_scripts(dom_of(c.html, "section=events&rows=all"));
    const QString shown = text_of(events);
    QVERIFY2(shown.contains(QString::fromUtf8("Invoice\xE2\x9F\xA8U+202E\xE2\x9F\xA9gpj.exe")),
             qPrintable(shown));
    QVERIFY(shown.contains(QString::fromUtf8("Room\xE2\x9F\xA8U+200B\xE2\x9F\xA9"
                                             "42")));
    QVERIFY(!shown.contains(QChar(0x202E)) && !shown.contains(QChar(0x200B)));
    const QString custody = without_scripts(dom_of(c.html, "section=case&rows=all"));
    const QString warning = text_of(custody.section("id=\"deceptive-names\"", 1, 1).section("<table", 0, 0));
    QVERIFY2(warning.contains(
                 QString::fromUtf8("1 evidence file name holds invisible format or control characters")),
             qPrintable(warning));
    QVERIFY(
        warning.contains(QString::fromUtf8("/Calendar/Invoice\xE2\x9F\xA8U+202E\xE2\x9F\xA9gpj.exe.ics")));
}

// A value longer than the report holds is cut, shown in part with "show all" and said to be cut; a time
// outside the years 1 to 9999 is given as stored, never as a nonsense year.
void tst_report::long_and_out_of_range_values_shown_as_stored()
{
    const report_case& c = the_case("deceptive");
    const QString row =
        query(c.db, "SELECT \"INT\" - 1 FROM calendar_events WHERE event_uid = 'd1@google.com'")
            .first()
            .first()
            .toString();
    const QString details = text_of(without_scripts(dom_of(c.html, "section=events&event=" + row)));
    QVERIFY2(details.contains("show all (1,048,576 characters)"), qPrintable(details.left(3000)));
    const qint64 stored =
        query(c.db, "SELECT length(event_notes) FROM calendar_events WHERE event_uid = 'd1@google.com'")
            .first()
            .first()
            .toLongLong();
    QVERIFY(stored > 2 * 1024 * 1024);
    QVERIFY2(
        details.contains(
            QString("the report holds the first 1,048,576 bytes of %1; the database holds the whole value")
                .arg(QLocale(QLocale::English).toString(stored))),
        qPrintable(QLocale(QLocale::English).toString(stored)));

    const QString result = work.path() + "/far-out";
    QCOMPARE(run(test_support::host_program(), {"-q", test_support::test_data("sample_takeout"), result})
                 .exit_code,
             0);
    const QString db = extraction_fixture::database_of(result);
    query(db, "UPDATE calendar_events SET event_start_date = '-99999999999999' WHERE title = 'Dinner'");
    const QString html = work.path() + "/far-out.html";
    QCOMPARE(run(program("gcal-report"), {db, html}).exit_code, 0);
    const QString events = text_of(without_scripts(dom_of(html, "section=events&rows=all&search=Dinner")));
    QVERIFY2(events.contains("-99999999999999 (as stored: seconds outside the years 1 to 9999, no date)"),
             qPrintable(events));
    QVERIFY(!events.contains("-3166"));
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

// A picture of every section of the sample's report at a laptop's width and a desktop's, for a person
// to look at; and the custody list fits both.
void tst_report::screenshots_of_each_section()
{
    const QString folder = QString(GCAL_BINARY_DIR) + "/report-screenshots";
    QVERIFY(QDir().mkpath(folder));
    for (const QSize size : {QSize(1366, 1000), QSize(1920, 1080)})
    {
        for (const char* section : {"case", "calendars", "activity", "events", "people", "day", "hashes"})
        {
            const QString png = QString("%1/%2-%3.png").arg(folder, section).arg(size.width());
            QFile::remove(png);
            browse(
                the_case("case").html, "section=" + QString(section) + "&zone=Europe/Berlin",
                {QString("--window-size=%1,%2").arg(size.width()).arg(size.height()), "--screenshot=" + png});
            QCOMPARE(QImage(png).size(), size);
        }
    }
}

QTEST_MAIN(tst_report)
#include "tst_report.moc"
