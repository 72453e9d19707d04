#include "report/report_exporter.h"

#include "gcal_version.h"
#include "report/report_activity.h"
#include "report/report_assets.h"
#include "report/report_calendars.h"
#include "report/report_json_writer.h"
#include "report/report_occurrences.h"
#include "report/report_page.h"
#include "report/report_people.h"
#include "report/report_table_reader.h"
#include "report/report_zone_table.h"
#include "result_database/result_schema.h"
#include "timeline/timeline_clock.h"
#include "timeline/timeline_database_reader.h"
#include "timeline/timeline_entry_builder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimeZone>

#include <algorithm>
#include <future>

namespace
{
// Display zones beyond the case's clock and UTC: the zones events use most, at most this many.
constexpr int event_zones_offered = 24;

QString iso_utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ssZ");
}

// Per event row, the zone names it uses: DTSTART's TZID and the timezone column, as stored.
std::vector<QStringList> zones_of_events(const QList<timeline_event>& events, const report_column_table& rows)
{
    const int timezone = int(rows.columns().indexOf("timezone"));
    std::vector<QStringList> zones(size_t(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        QStringList& names = zones[size_t(i)];
        const QString tzid = events.at(i).series.dtstart_tzid.trimmed();
        if (!tzid.isEmpty())
            names << tzid;
        const QString column = timezone < 0 ? QString() : rows.at(i, timezone).trimmed();
        if (!column.isEmpty() && !names.contains(column))
            names << column;
    }
    return zones;
}

void write_json_strings(report_json_writer& json, const QStringList& texts)
{
    json.begin_array();
    for (const QString& text : texts)
        json.value(text);
    json.end_array();
}
} // namespace

report_exporter::report_exporter(const timeline_settings& settings) : settings(settings) {}

bool report_exporter::fail(const QString& text)
{
    error_text = text.simplified();
    return false;
}

bool report_exporter::check_paths(const QString& db_path, const QString& out_path)
{
    const QFileInfo out(out_path);
    const QString suffix = out.suffix().toLower();
    if (suffix != "html" && suffix != "htm")
        return fail("OUT must end in .html: " + out_path);
    if (!out.absoluteDir().exists())
        return fail("output folder does not exist: " + out.absolutePath());
    const QFileInfo db(db_path);
    if (!db.isFile())
        return fail("no database file at " + db_path);
    if (out.exists() && out.canonicalFilePath() == db.canonicalFilePath())
        return fail("OUT is the database itself: " + out_path);
    if (out.exists() && !out.isDir() && !settings.force)
        return fail("OUT exists, --force replaces it: " + out_path);
    if (out.isDir())
        return fail("OUT is a folder: " + out_path);
    return true;
}

QString report_exporter::read_tables(const QString& db_path, tables* into) const
{
    const QString connection = QString("report_exporter %1").arg(quintptr(into), 0, 16);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open())
            error = "cannot open database " + db_path + ": " + db.lastError().text();
        const QList<QPair<const result_table*, report_column_table*>> wanted{
            {&result_schema::calendar_events(), &into->events},
            {&result_schema::calendar_event_people(), &into->people},
            {&result_schema::calendar_event_series(), &into->series},
            {&result_schema::calendar_event_alarms(), &into->alarms},
            {&result_schema::calendar_source_files(), &into->files},
            {&result_schema::calendar_source_archives(), &into->archives},
            {&result_schema::calendar_extraction_runs(), &into->runs}};
        for (const auto& [table, target] : wanted)
        {
            if (error.isEmpty())
                error = report_table_reader::read(db, *table, target);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

QStringList report_exporter::display_zones(const QString& clock_zone,
                                           const std::vector<QStringList>& zones_by_event) const
{
    QHash<QString, qint64> uses;
    for (const QStringList& names : zones_by_event)
    {
        for (const QString& name : names)
            ++uses[name];
    }
    QList<QPair<qint64, QString>> ranked;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
    {
        if (it.key() != clock_zone && it.key() != "UTC" && timeline_clock::is_zone_name(it.key()))
            ranked.append({-it.value(), it.key()});
    }
    std::sort(ranked.begin(), ranked.end());
    QStringList zones{clock_zone};
    if (clock_zone != "UTC")
        zones << "UTC";
    for (qsizetype i = 0; i < ranked.size() && i < event_zones_offered; ++i)
        zones << ranked.at(i).second;
    return zones;
}

// The source as the latest run recorded it (its first line), else the database's file name.
QString report_exporter::source_of(const tables& read) const
{
    const int source = int(read.runs.columns().indexOf("source"));
    if (source >= 0 && read.runs.rows() > 0)
    {
        const QString text = read.runs.at(read.runs.rows() - 1, source).section('\n', 0, 0).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

void report_exporter::write_meta(report_json_writer& json, const QString& db_path, const QString& clock_zone,
                                 const tables& read) const
{
    json.key("meta");
    json.begin_object();
    json.key("program");
    json.value(QString("gcal-report ") + GCAL_VERSION);
    json.key("generated_utc");
    json.value(iso_utc(QDateTime::currentSecsSinceEpoch()));
    json.key("database");
    json.value(QFileInfo(db_path).absoluteFilePath());
    json.key("source");
    json.value(source_of(read));
    json.key("clock");
    json.value(clock_zone);
    json.key("clock_note");
    json.value(clock_note_text);
    json.key("from");
    json.value(settings.from);
    json.key("until");
    json.value(settings.until);
    json.key("notes");
    write_json_strings(json, notes_list);
    json.end_object();
}

void report_exporter::write_tables(report_json_writer& json, const tables& read) const
{
    json.key("tables");
    json.begin_object();
    const QList<QPair<const char*, const report_column_table*>> all{
        {"events", &read.events}, {"people", &read.people}, {"series", &read.series},
        {"alarms", &read.alarms}, {"files", &read.files},   {"archives", &read.archives},
        {"runs", &read.runs}};
    for (const auto& [name, table] : all)
    {
        json.key(name);
        table->write(json);
    }
    json.end_object();
}

void report_exporter::write_occurrence_counts(report_json_writer& json, const report_occurrences& occurrences,
                                              qsizetype events) const
{
    json.key("occurrences");
    json.begin_object();
    json.key("counted");
    json.value(qint64(occurrences.counted().size()));
    json.key("cancelled");
    json.value(occurrences.cancelled());
    // Per event row: its own counted starts, and the first and last of them.
    json.key("count");
    json.begin_array();
    for (qsizetype i = 0; i < events; ++i)
        json.value(occurrences.count_by_event()[size_t(i)]);
    json.end_array();
    for (const char* which : {"first", "last"})
    {
        json.key(which);
        json.begin_array();
        for (qsizetype i = 0; i < events; ++i)
        {
            const std::optional<qint64> time =
                qstrcmp(which, "first") == 0 ? occurrences.first_of(i) : occurrences.last_of(i);
            time ? json.value(*time) : json.null_value();
        }
        json.end_array();
    }
    json.end_object();
}

QByteArray report_exporter::data_of(const QString& db_path, const QString& clock_zone, const tables& read,
                                    const QList<timeline_event>& events,
                                    const std::vector<timeline_entry>& entries,
                                    const report_occurrences& occurrences)
{
    const std::vector<QStringList> zones_by_event = zones_of_events(events, read.events);
    const QStringList zones = display_zones(clock_zone, zones_by_event);
    const qint64 first = entries.empty() ? 0 : entries.front().seconds;
    const qint64 last = entries.empty() ? 0 : entries.back().seconds;
    QByteArray data;
    report_json_writer json(&data);
    json.begin_object();
    write_meta(json, db_path, clock_zone, read);
    json.key("zones");
    json.begin_array();
    for (const QString& zone : zones)
        report_zone_table(zone, first, last).write(json);
    json.end_array();
    json.key("activity");
    json.begin_array();
    for (const QString& zone : zones)
        report_activity(report_zone_table(zone, first, last), entries, occurrences.counted()).write(json);
    json.end_array();
    json.key("calendars");
    report_calendars(events, occurrences, zones_by_event).write(json);
    json.key("people");
    const report_people people(events);
    people_count = qint64(people.people().size());
    people.write(json);
    write_occurrence_counts(json, occurrences, events.size());
    write_tables(json, read);
    json.end_object();
    return data;
}

bool report_exporter::export_report(const QString& db_path, const QString& out_path)
{
    error_text.clear();
    summary_text.clear();
    notes_list.clear();
    if (!check_paths(db_path, out_path))
        return false;
    report_assets assets;
    const QString assets_error = assets.load();
    if (!assets_error.isEmpty())
        return fail(assets_error);
    // Before any time is read: stored dates go back on the clock they were stored on.
    const timeline_clock::choice clock = timeline_clock::for_database(db_path, settings.zone);
    if (!clock.zone.isEmpty())
        timeline_clock::use(clock.zone);
    clock_note_text = clock.reason;
    const QString clock_zone =
        clock.zone.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : clock.zone;

    // The tables as stored are read on another thread while the timeline reads and expands the events.
    tables read;
    std::future<QString> reading =
        std::async(std::launch::async, [&] { return read_tables(db_path, &read); });
    QList<timeline_event> events;
    QString error = timeline_database_reader().read(db_path, &events);
    timeline_entry_builder builder(settings);
    if (error.isEmpty())
        builder.build(events);
    const QString table_error = reading.get();
    if (error.isEmpty())
        error = table_error;
    if (error.isEmpty() && read.events.rows() != events.size())
        error = "the events of " + db_path + " changed while they were read";
    if (!error.isEmpty())
        return fail(error);
    note_expansion(builder);

    const report_occurrences occurrences(events, builder.entries());
    std::future<QByteArray> packing =
        std::async(std::launch::async, [&] { return occurrences.compressed_stream(); });
    const QByteArray data = data_of(db_path, clock_zone, read, events, builder.entries(), occurrences);
    return write_page(assets, db_path, out_path, read, data, packing.get(), clock_zone) &&
           summarize(out_path, events.size(), occurrences, read);
}

void report_exporter::note_expansion(const timeline_entry_builder& builder)
{
    const timeline_summary& expansion = builder.summary();
    notes_list << expansion.problems << expansion.unknown_zones << expansion.notes;
    if (!expansion.series_cut.isEmpty())
        notes_list << QString("%1 series cut at %2 occurrences: %3")
                          .arg(expansion.series_cut.size())
                          .arg(settings.occurrence_cap)
                          .arg(expansion.series_cut.join(", "));
    if (!expansion.series_cut_at_last_year.isEmpty())
        notes_list << QString(
                          "%1 series cut at the end of 2582, where libical's recurrence iterator ends: %2")
                          .arg(expansion.series_cut_at_last_year.size())
                          .arg(expansion.series_cut_at_last_year.join(", "));
}

bool report_exporter::write_page(const report_assets& assets, const QString& db_path, const QString& out_path,
                                 const tables& read, const QByteArray& data, const QByteArray& occurrences,
                                 const QString& clock_zone)
{
    const QString source = source_of(read);
    report_page::content page;
    page.title = "Calendar report" + (source.isEmpty() ? QString() : ": " + source);
    page.case_line = {{"Source", source.isEmpty() ? "not recorded" : source},
                      {"Database", QFileInfo(db_path).absoluteFilePath()},
                      {"Clock", clock_zone},
                      {"Report written", iso_utc(QDateTime::currentSecsSinceEpoch())},
                      {"By", QString("gcal-report ") + GCAL_VERSION}};
    page.print_header =
        "Google Calendar report, " + (source.isEmpty() ? QFileInfo(db_path).fileName() : source);
    page.data_json = data;
    page.occurrences = occurrences;
    const QByteArray html = report_page::compose(assets, page);
    QSaveFile file(out_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit())
        return fail("cannot write " + out_path + ": " + file.errorString());
    bytes_written = html.size();
    return true;
}

bool report_exporter::summarize(const QString& out_path, qsizetype events,
                                const report_occurrences& occurrences, const tables& read)
{
    summary_text = QString("report written to %1: %2 events, %3 occurrence starts, %4 cancelled occurrences, "
                           "%5 people, %6 evidence files (%7 bytes)")
                       .arg(out_path)
                       .arg(events)
                       .arg(occurrences.counted().size())
                       .arg(occurrences.cancelled())
                       .arg(people_count)
                       .arg(read.files.rows())
                       .arg(bytes_written);
    return true;
}
