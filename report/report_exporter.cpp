/*
 * Writes a database's case report as one HTML file. write_report checks the paths and loads the
 * assets. It hashes the database on another thread, picks the clock and reads every table once. It
 * expands series through the timeline builder into report_occurrences, and gathers zones,
 * calendars, people and the span of shown times into a summary. write_page then hands a write_data
 * callback to report_page::write on a QSaveFile. The callback streams the JSON as script elements.
 * error_text, notes_list, summary_text and bytes_written carry the outcome of the latest call.
 */
#include "report/report_exporter.h"

#include "evidence/hashing_file_device.h"
#include "gcal_version.h"
#include "ics/ics_zone_aliases.h"
#include "report/report_assets.h"
#include "report/report_calendars.h"
#include "report/report_display_zones.h"
#include "report/report_json_writer.h"
#include "report/report_occurrences.h"
#include "report/report_page.h"
#include "report/report_people.h"
#include "timeline/timeline_clock.h"
#include "timeline/timeline_entry_builder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <future>
#include <new>

namespace
{
// 0001-01-01 and 9999-12-31: a stored time outside is shown as stored.
constexpr qint64 earliest_shown = -62135596800LL;
constexpr qint64 latest_shown = 253402300799LL;

// Seconds since the epoch as UTC text: 0 gives "1970-01-01T00:00:00Z".
QString iso_utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ssZ");
}

// Per event row, the zone names it uses: DTSTART's TZID and the timezone column, as stored.
std::vector<QStringList> zones_of_events(const QList<timeline_event>& events, const report_column_table& rows)
{
    // Event i is read as row i of the table, which relies on timeline_events keeping the order of
    // rows.
    const int timezone = rows.column_index("timezone");
    std::vector<QStringList> zones(size_t(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        QStringList& names = zones[size_t(i)];
        const QString tzid = events.at(i).series.dtstart_tzid.trimmed();
        if (!tzid.isEmpty())
            names << tzid;
        // The column is added only when it differs exactly from the TZID, so a row naming the same
        // zone twice counts it once.
        const QString column = rows.at(i, timezone).trimmed();
        if (!column.isEmpty() && !names.contains(column))
            names << column;
    }
    return zones;
}

// The first and last instant the page may place on a clock: every stored time it shows, and every
// occurrence.
QPair<qint64, qint64> span_of_shown_times(const report_database& db, const report_occurrences& occurrences)
{
    // Starting each bound past the other lets the first noted value set both. When nothing is
    // noted, first stays above last and the span is (0, 0).
    qint64 first = latest_shown;
    qint64 last = earliest_shown;
    const auto note = [&](QByteArrayView text)
    {
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        // Text that is not an integer, or that lies outside the years 1 to 9999, is ignored, so it
        // widens no zone table.
        if (ok && seconds >= earliest_shown && seconds <= latest_shown)
        {
            first = std::min(first, seconds);
            last = std::max(last, seconds);
        }
    };
    const auto note_columns = [&](const report_column_table& table, const QStringList& names, bool lists)
    {
        for (const QString& name : names)
        {
            const int column = table.column_index(name);
            for (qsizetype row = 0; column >= 0 && row < table.rows(); ++row)
            {
                const QByteArrayView text = table.bytes_at(row, column);
                if (!lists)
                    note(text);
                else
                    for (const QByteArrayView part :
                         QByteArray::fromRawData(text.data(), text.size()).split(','))
                        note(part);
            }
        }
    };
    note_columns(db.events,
                 {"event_start_date", "event_end_date", "event_creation_date", "event_update_date",
                  "event_last_modified", "alert_on_date", "end_repeat_on_date"},
                 false);
    note_columns(db.alarms, {"trigger_time"}, false);
    note_columns(db.series, {"recurrence_id", "rdate", "exdate"}, true);
    note_columns(db.files, {"modified_time"}, false);
    note_columns(db.archives, {"modified_time"}, false);
    // The occurrence bounds go through the same range filter as stored text, so an expansion far
    // out of range is left out.
    if (occurrences.earliest())
    {
        note(QByteArray::number(*occurrences.earliest()));
        note(QByteArray::number(*occurrences.latest()));
    }
    return first <= last ? QPair<qint64, qint64>(first, last) : QPair<qint64, qint64>(0, 0);
}

void write_json_strings(report_json_writer& json, const QStringList& texts)
{
    json.begin_array();
    for (const QString& text : texts)
        json.value(text);
    json.end_array();
}

// The latest run that names the case, else the latest run: its number, examiner, exhibit and note.
qsizetype case_run(const report_column_table& runs)
{
    // Scans from the newest run backwards and takes the first run with any case field filled. If
    // none is filled, it takes the newest run, or -1 when there are no runs.
    for (qsizetype row = runs.rows() - 1; row >= 0; --row)
    {
        for (const char* name : {"case_number", "examiner", "exhibit_reference", "case_note"})
        {
            if (!runs.bytes_at(row, runs.column_index(name)).isEmpty())
                return row;
        }
    }
    return runs.rows() - 1;
}

QString case_field(const report_column_table& runs, const char* name)
{
    const qsizetype row = case_run(runs);
    // Every field comes from the same run, so a case number and an examiner are never mixed from
    // different runs.
    return row < 0 ? QString() : runs.at(row, runs.column_index(name));
}

// The source as the latest run recorded it (its first line).
QString source_of(const report_database& db)
{
    if (db.runs.rows() == 0)
        return QString();
    // Only the first line of the newest run's source, trimmed; empty when there are no runs.
    return db.runs.at(db.runs.rows() - 1, db.runs.column_index("source")).section('\n', 0, 0).trimmed();
}
} // namespace

report_exporter::report_exporter(const timeline_settings& settings) : settings(settings) {}

bool report_exporter::fail(const QString& text)
{
    // simplified turns newlines and runs of spaces into single spaces, which keeps error() to one
    // line. Returning false lets callers write return fail(...).
    error_text = text.simplified();
    return false;
}

bool report_exporter::check_paths(const QString& db_path, const QString& out_path)
{
    const QFileInfo out(out_path);
    const QString suffix = out.suffix().toLower();
    // The suffix is compared in lower case, so "Report.HTML" passes.
    if (suffix != "html" && suffix != "htm")
        return fail("OUT must end in .html: " + out_path);
    if (!out.absoluteDir().exists())
        return fail("output folder does not exist: " + out.absolutePath());
    const QFileInfo db(db_path);
    if (!db.isFile())
        return fail("no database file at " + db_path);
    // canonicalFilePath is empty for a missing file, so the comparison is made only when OUT
    // exists.
    if (out.exists() && out.canonicalFilePath() == db.canonicalFilePath())
        return fail("OUT is the database itself: " + out_path);
    // A folder is not caught by the force check; it is refused by the next check whether or not
    // force is set.
    if (out.exists() && !out.isDir() && !settings.force)
        return fail("OUT exists, --force replaces it: " + out_path);
    if (out.isDir())
        return fail("OUT is a folder: " + out_path);
    return true;
}

report_exporter::account_zone report_exporter::account_zone_of(const report_database& db)
{
    const report_column_table& files = db.files;
    const int path = files.column_index("ics_file_path");
    const int name = files.column_index("calendar_name");
    const int zone = files.column_index("calendar_time_zone");
    const int events = files.column_index("events_stored");
    account_zone found;
    qint64 most_events = -1;
    QStringList primaries;
    for (qsizetype row = 0; row < files.rows(); ++row)
    {
        const QString file = files.at(row, path);
        const QString calendar = files.at(row, name).trimmed();
        const QString base = file.section('/', -1);
        const bool primary = base.endsWith(".ics") && calendar.contains('@') &&
                             base.chopped(4).compare(calendar, Qt::CaseInsensitive) == 0 &&
                             !report_calendars::is_generated_address(calendar);
        if (!primary)
            continue;
        primaries << file;
        const QString stated = files.at(row, zone).trimmed();
        // A count that does not parse reads as 0. Because most_events starts at -1, such a
        // calendar can still win.
        const qint64 stored = files.bytes_at(row, events).toLongLong();
        // Among primaries with a known zone, the one with the most stored events wins. The strict
        // comparison keeps the earlier row on a tie.
        if (timeline_clock::is_zone_name(stated) && stored > most_events)
        {
            most_events = stored;
            found.zone = stated;
            found.calendar = file;
        }
    }
    // The reason text covers three cases: a zone was found, there is no primary calendar, or
    // primaries exist but none states a known zone, in which case the first is named.
    if (!found.zone.isEmpty())
        found.reason = QString("the account's own zone, %1: the X-WR-TIMEZONE of its primary calendar %2")
                           .arg(found.zone, found.calendar);
    else if (primaries.isEmpty())
        found.reason = "no primary calendar (a calendar file named after an e-mail address with that "
                       "X-WR-CALNAME) is recorded, so the account's own zone is unknown";
    else
        found.reason = "the primary calendar " + primaries.first() +
                       " states no zone the tz database knows (X-WR-TIMEZONE), so the account's own zone "
                       "is unknown";
    return found;
}

bool report_exporter::export_report(const QString& db_path, const QString& out_path)
{
    // Every part of a report is bounded, but a database can be larger than the machine's memory: the
    // report then fails with its reason instead of ending the program.
    try
    {
        // When memory runs out, unwinding destroys the uncommitted save file, which QSaveFile
        // discards, so an earlier report at OUT stays as it was.
        return write_report(db_path, out_path);
    }
    catch (const std::bad_alloc&)
    {
        return fail("out of memory while writing the report of " + db_path + ": nothing was written");
    }
}

bool report_exporter::write_report(const QString& db_path, const QString& out_path)
{
    // Clears the outcome of an earlier call, so a failure leaves no stale summary or notes.
    error_text.clear();
    summary_text.clear();
    notes_list.clear();
    if (!check_paths(db_path, out_path))
        return false;
    report_assets assets;
    const QString assets_error = assets.load();
    if (!assets_error.isEmpty())
        return fail(assets_error);
    // The stamp appears in both the metadata and the page's case line.
    generated_utc = iso_utc(QDateTime::currentSecsSinceEpoch());
    // The database's own hash, on another thread while it is read: what the report was made from.
    qint64 database_bytes = -1;
    // The lambda holds db_path and database_bytes by reference. The failed-read path waits and the
    // success path calls get before database_bytes is used, and the future's destructor also
    // blocks until the hash finishes.
    std::future<QByteArray> hashing =
        std::async(std::launch::async, [&db_path, &database_bytes]
                   { return hashing_file_device::sha256_of_file(db_path, &database_bytes); });
    // Before any time is read: stored dates go back on the clock they were stored on.
    const timeline_clock::choice clock = timeline_clock::for_database(db_path, settings.zone);
    // With no zone chosen, none is set, and the system zone stands in as clock_zone for display.
    if (!clock.zone.isEmpty())
        timeline_clock::use(clock.zone);
    clock_note_text = clock.reason;
    const QString clock_zone =
        clock.zone.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : clock.zone;

    report_database db;
    const QString error = db.read(db_path);
    if (!error.isEmpty())
    {
        hashing.wait();
        return fail(error);
    }
    QList<timeline_event> events = db.timeline_events();
    report_occurrences occurrences(events);
    timeline_entry_builder builder(settings);
    // The builder hands each entry it produces to occurrences.take and is given back take's
    // result. finish must follow the whole build.
    builder.build(events, [&occurrences](const timeline_entry& entry) { return occurrences.take(entry); });
    occurrences.finish();
    note_expansion(builder);
    // A non-negative row means packing stopped at that row. The note names its INT value and how
    // many occurrences were counted but not packed.
    if (occurrences.first_row_not_packed() >= 0)
        notes_list
            << QString("the report holds at most %1 occurrences: from the event row INT %2 on, series were "
                       "expanded no further and their occurrences are not in the page (%3 counted before the "
                       "expansion stopped are in the totals only); gcal-timeline expands them")
                   .arg(report_occurrences::packed_limit)
                   .arg(db.events.at(occurrences.first_row_not_packed(), db.events.column_index("INT")))
                   .arg(occurrences.not_packed());

    const account_zone account = account_zone_of(db);
    const std::vector<QStringList> zones_by_event = zones_of_events(events, db.events);
    // The account's zone and the clock's zone are offered whatever the events use; an empty
    // account zone is dropped by the constructor.
    const report_display_zones zones({account.zone, clock_zone}, zones_by_event);
    const report_calendars calendars(db, events, occurrences, zones_by_event);
    const report_people people(db);
    const QPair<qint64, qint64> span = span_of_shown_times(db, occurrences);
    std::vector<qint32> all_day_rows;
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        // All-day as the timeline takes it: a series row whose DTSTART is a date.
        if (events.at(i).series.present && events.at(i).series.all_day())
            all_day_rows.push_back(qint32(i));
    }
    events = QList<timeline_event>(); // what follows needs the tables only
    // get blocks until the hash is done. database_bytes is written by the hashing thread, so it is
    // read only after this line.
    const QByteArray database_sha256 = hashing.get();
    // The page first shows times in the account's zone, falling back to the clock's zone, both
    // under their canonical names.
    const summary made{db,
                       occurrences,
                       calendars,
                       people,
                       zones,
                       ics_zone_aliases::canonical(account.zone.isEmpty() ? clock_zone : account.zone),
                       account,
                       ics_zone_aliases::canonical(clock_zone),
                       database_sha256,
                       database_bytes,
                       span.first,
                       span.second,
                       all_day_rows};
    if (!write_page(assets, db_path, out_path, made))
        return false;
    // The summary is set only after the page is committed. People are counted only where place is
    // not set.
    summary_text = QString("report written to %1: %2 events, %3 occurrence starts, %4 cancelled occurrences, "
                           "%5 people, %6 evidence files (%7 bytes)")
                       .arg(out_path)
                       .arg(db.events.rows())
                       .arg(occurrences.counted())
                       .arg(occurrences.cancelled())
                       .arg(std::count_if(people.people().begin(), people.people().end(),
                                          [](const report_people::person& p) { return !p.place; }))
                       .arg(db.files.rows())
                       .arg(bytes_written);
    return true;
}

namespace
{
// At most this many of a list of series, then how many more.
constexpr qsizetype series_named = 20;
constexpr qsizetype lines_named = 100;

QString some_of(const QStringList& uids)
{
    // Names the first 20 UIDs and counts the rest: 25 UIDs give 20 names then " and 5 more".
    return uids.mid(0, series_named).join(", ") +
           (uids.size() > series_named ? QString(" and %1 more").arg(uids.size() - series_named) : QString());
}
} // namespace

void report_exporter::note_expansion(const timeline_entry_builder& builder)
{
    const timeline_summary& expansion = builder.summary();
    // A hostile case gives a line for each of thousands of series: the first hundred of each kind are
    // named, the rest counted.
    for (const QStringList* lines : {&expansion.problems, &expansion.unknown_zones, &expansion.notes})
    {
        // Each of the three lists is capped separately. For example, 130 problems give 100 lines
        // and then "and 30 more such lines".
        notes_list << lines->mid(0, lines_named);
        if (lines->size() > lines_named)
            notes_list << QString("and %1 more such lines (gcal-timeline names each)")
                              .arg(lines->size() - lines_named);
    }
    if (!expansion.series_cut.isEmpty())
        notes_list << QString("%1 series cut at %2 occurrences: %3")
                          .arg(expansion.series_cut.size())
                          .arg(settings.occurrence_cap)
                          .arg(some_of(expansion.series_cut));
    if (!expansion.series_cut_at_last_year.isEmpty())
        notes_list << QString(
                          "%1 series cut at the end of 2582, where libical's recurrence iterator ends: %2")
                          .arg(expansion.series_cut_at_last_year.size())
                          .arg(some_of(expansion.series_cut_at_last_year));
}

void report_exporter::write_case(report_json_writer& json, const report_database& db) const
{
    json.key("case");
    json.begin_object();
    const QList<QPair<const char*, const char*>> fields{{"number", "case_number"},
                                                        {"examiner", "examiner"},
                                                        {"exhibit", "exhibit_reference"},
                                                        {"note", "case_note"}};
    // The page's keys map to run columns, all read from the run case_run picks.
    for (const auto& [key, column] : fields)
    {
        json.key(key);
        json.value(case_field(db.runs, column));
    }
    json.end_object();
}

void report_exporter::write_meta(report_json_writer& json, const QString& db_path, const summary& made) const
{
    json.key("meta");
    json.begin_object();
    json.key("program");
    json.value(QString("gcal-report ") + GCAL_VERSION);
    json.key("generated_utc");
    json.value(generated_utc);
    json.key("database");
    json.value(QFileInfo(db_path).absoluteFilePath());
    json.key("database_sha256");
    // The hash bytes are written as Latin-1 text as they stand.
    json.value(QString::fromLatin1(made.database_sha256));
    json.key("database_bytes");
    json.value(made.database_bytes);
    json.key("source");
    json.value(source_of(made.db));
    write_case(json, made.db);
    json.key("clock");
    json.value(made.clock_zone);
    json.key("clock_note");
    json.value(clock_note_text);
    json.key("display_zone");
    json.value(made.display_zone);
    json.key("account_zone");
    // Empty when no account zone is known, not the display zone's fallback.
    json.value(made.account.zone.isEmpty() ? QString() : ics_zone_aliases::canonical(made.account.zone));
    json.key("account_calendar");
    json.value(made.account.calendar);
    json.key("account_note");
    json.value(made.account.reason);
    json.key("from");
    json.value(settings.from);
    json.key("until");
    json.value(settings.until);
    json.key("value_cap");
    json.value(qint64(report_column_table::value_cap));
    json.key("notes");
    write_json_strings(json, notes_list);
    json.end_object();
}

void report_exporter::write_occurrences(report_json_writer& json, const summary& made) const
{
    const report_occurrences& occurrences = made.occurrences;
    json.key("occurrences");
    json.begin_object();
    json.key("counted");
    json.value(occurrences.counted());
    json.key("cancelled");
    json.value(occurrences.cancelled());
    // Entries packed for the page: all but those of the rows from first_not_packed on.
    json.key("packed");
    // Counted starts plus cancelled occurrences, minus those left unpacked. For example, 1000
    // counted, 10 cancelled and 0 not packed give 1010.
    json.value(occurrences.counted() + occurrences.cancelled() - occurrences.not_packed());
    json.key("not_packed");
    json.value(occurrences.not_packed());
    json.key("first_not_packed");
    json.value(qint64(occurrences.first_row_not_packed()));
    // Per event row: its own counted starts.
    json.key("count");
    json.begin_array();
    for (const qint64 count : occurrences.count_by_event())
        json.value(count);
    json.end_array();
    json.key("all_day");
    json.begin_array();
    for (const qint32 row : made.all_day_rows)
        json.value(qint64(row));
    json.end_array();
    // The RECURRENCE-ID rows and the series rows they belong to.
    json.key("owners");
    json.begin_array();
    for (qsizetype row = 0; row < made.db.events.rows(); ++row)
    {
        // Rows that own themselves are skipped, so only RECURRENCE-ID rows appear, each as a pair
        // [row, owner].
        if (occurrences.owner_of(row) == row)
            continue;
        json.begin_array();
        json.value(qint64(row));
        json.value(qint64(occurrences.owner_of(row)));
        json.end_array();
    }
    json.end_array();
    json.end_object();
}

void report_exporter::write_tables(report_json_writer& json, const report_database& db) const
{
    json.key("tables");
    json.begin_object();
    for (const auto& [name, table] : db.all_tables())
    {
        json.key(name);
        // Only each table's header goes into the main object; its columns follow as separate
        // elements.
        table->write_header(json);
    }
    json.end_object();
}

// The data as script elements the page parses one at a time: the case, its counts and the tables' shapes
// first, then each column of each table in an element of its own, so that no one parse of tens of
// megabytes holds the page still.
bool report_exporter::write_data(QIODevice* out, const QString& db_path, const summary& made) const
{
    // The writer and the raw tag text share this buffer, so tags and JSON land in it in the order
    // they are appended.
    QByteArray buffer;
    report_json_writer json(&buffer, out);
    buffer += "<script type=\"application/json\" id=\"report-data\">";
    json.begin_object();
    write_meta(json, db_path, made);
    json.key("zones");
    made.zones.write(json, made.first_shown, made.last_shown);
    json.key("calendars");
    made.calendars.write(json);
    json.key("people");
    made.people.write(json);
    write_occurrences(json, made);
    write_tables(json, made.db);
    json.end_object();
    buffer += "</script>\n";
    for (const auto& [name, table] : made.db.all_tables())
    {
        const QStringList columns = table->written_columns();
        for (qsizetype c = 0; c < columns.size(); ++c)
        {
            // Each column element starts after a flush of the shared buffer to out, so the buffer
            // does not grow across columns.
            json.flush();
            // data-column is the index into written_columns, not the column's name.
            buffer += QString("<script type=\"application/json\" class=\"report-column\" data-table=\"%1\" "
                              "data-column=\"%2\">")
                          .arg(QLatin1String(name))
                          .arg(c)
                          .toUtf8();
            table->write_column(json, columns.at(c));
            buffer += "</script>\n";
        }
    }
    // The result of this last flush is what the caller sees as success.
    return json.flush();
}

bool report_exporter::write_page(const report_assets& assets, const QString& db_path, const QString& out_path,
                                 const summary& made)
{
    const QString source = source_of(made.db);
    const report_column_table& runs = made.db.runs;
    const QString number = case_field(runs, "case_number");
    const QString exhibit = case_field(runs, "exhibit_reference");
    report_page::content page;
    // For example, case "42" with source "x" gives "Calendar report, case 42: x".
    page.title = "Calendar report" + (number.isEmpty() ? QString() : ", case " + number) +
                 (source.isEmpty() ? QString() : ": " + source);
    page.case_line = {
        {"Case", number.isEmpty() ? "not named" : number},
        {"Exhibit", exhibit.isEmpty() ? "not named" : exhibit},
        {"Examiner", case_field(runs, "examiner").isEmpty() ? "not named" : case_field(runs, "examiner")},
        {"Source", source.isEmpty() ? "not recorded" : source},
        {"Database", QFileInfo(db_path).absoluteFilePath()},
        {"Report written", generated_utc + ", " + QString("gcal-report ") + GCAL_VERSION}};
    QStringList header{"Google Calendar report"};
    if (!number.isEmpty())
        header << "case " + number;
    if (!exhibit.isEmpty())
        header << "exhibit " + exhibit;
    // The database file's name stands in for the source when no run recorded one.
    header << (source.isEmpty() ? QFileInfo(db_path).fileName() : source);
    page.print_header = header.join(" \u2014 ");
    page.occurrences = made.occurrences.compressed_stream();
    // The lambda holds db_path and made by reference. report_page::write calls it before
    // write_page returns, while both still live.
    page.write_data = [this, &db_path, &made](QIODevice* out) { return write_data(out, db_path, made); };
    QSaveFile file(out_path);
    // commit is reached only after open and the page write succeed. Until then the file at OUT is
    // not replaced.
    if (!file.open(QIODevice::WriteOnly) || !report_page::write(&file, assets, page) || !file.commit())
        return fail("cannot write " + out_path + ": " + file.errorString());
    // The size is read from the committed file, so it counts every byte of the page.
    bytes_written = QFileInfo(out_path).size();
    return true;
}
