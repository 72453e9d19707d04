/*
 * Reads a case's result database through Qt's SQLite driver into one column table per result
 * table, plus the shared-meetings rows, then links people rows to event rows. read must finish
 * without error before the other members hold meaningful data. timeline_events converts the event
 * and series tables into timeline_event records. People and series rows are tied to event rows by
 * matching their event_int bytes against the events' INT bytes.
 */
#include "report/report_database.h"

#include "report/report_table_reader.h"
#include "result_database/result_schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace
{
// Event rows by their INT.
QHash<QByteArray, qint32> rows_by_int(const report_column_table& events)
{
    // Keys are the INT column's raw bytes, not numbers. If two event rows share an INT, the later
    // row wins, since insert replaces.
    QHash<QByteArray, qint32> rows;
    rows.reserve(events.rows());
    const int key = events.column_index("INT");
    for (qsizetype row = 0; row < events.rows(); ++row)
        rows.insert(events.bytes_at(row, key).toByteArray(), qint32(row));
    return rows;
}

// The same text for every row that holds it: a dictionary column's values become text once each and are
// shared, not copied.
class shared_texts
{
  public:
    shared_texts(const report_column_table& table, const QString& name)
        : table(table), at(table.column_index(name))
    {
    }

    // A missing column gives empty text. A plain column converts each row anew. A dictionary
    // column converts each distinct value on first use and hands out that QString afterwards, so
    // equal values share one implicitly shared string.
    QString of(qsizetype row)
    {
        if (at < 0)
            return QString();
        const int index = table.distinct_index(row, at);
        if (index < 0)
            return QString::fromUtf8(table.bytes_at(row, at));
        // The cache grows only up to the largest index met so far, since the table does not expose
        // a column's distinct count.
        if (size_t(index) >= texts.size())
            texts.resize(size_t(index) + 1);
        std::optional<QString>& text = texts[size_t(index)];
        if (!text)
            text = QString::fromUtf8(table.bytes_at(row, at));
        return *text;
    }

  private:
    const report_column_table& table;
    int at;
    std::vector<std::optional<QString>> texts;
};
} // namespace

QString report_database::read(const QString& db_path)
{
    // The connection name carries the object's address in hex, so two report_database objects can
    // hold connections at once without their names clashing.
    const QString connection = QString("report_database %1").arg(quintptr(this), 0, 16);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        // A failed open only sets the error. Every later step checks the error first, so nothing
        // else is read and the cleanup still runs.
        if (!db.open())
            error = "cannot open database " + db_path + ": " + db.lastError().text();
        const QString events_table = result_schema::calendar_events().name;
        QSqlQuery query(db);
        query.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
        query.addBindValue(events_table);
        if (error.isEmpty() && !query.exec())
            error = "cannot read database " + db_path + ": " + query.lastError().text();
        else if (error.isEmpty() && !query.next())
            error = "no " + events_table + " table in " + db_path;
        const QList<QPair<const result_table*, report_column_table*>> wanted{
            {&result_schema::calendar_events(), &events},
            {&result_schema::calendar_event_people(), &people},
            {&result_schema::calendar_event_series(), &series},
            {&result_schema::calendar_event_alarms(), &alarms},
            {&result_schema::calendar_source_files(), &files},
            {&result_schema::calendar_source_archives(), &archives},
            {&result_schema::calendar_extraction_runs(), &runs}};
        // Tables are read in this order, and reading stops at the first error, leaving the later
        // tables as they were.
        for (const auto& [table, target] : wanted)
        {
            if (error.isEmpty())
                error = report_table_reader::read(db, *table, target);
        }
        // A failure here is not returned; it is recorded in shared_from instead.
        if (error.isEmpty())
            read_shared_meetings(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (error.isEmpty())
        index_people();
    return error;
}

void report_database::read_shared_meetings(QSqlDatabase& db)
{
    const QString view = "calendar_shared_meetings";
    const bool has_view = db.tables(QSql::Views).contains(view, Qt::CaseInsensitive);
    // Without the view, the schema's query runs as a subquery, so the same rows come back either
    // way and in one fixed order.
    const QString from = has_view ? view : "(" + result_schema::shared_meetings_query() + ")";
    const QString error = report_table_reader::read_query(
        db,
        "SELECT * FROM " + from +
            " ORDER BY event_uid, coalesce(recurrence_id, ''), lower(account), account, event_int",
        &shared);
    // A failed read resets shared to a table with no columns, so no partial rows remain.
    if (!error.isEmpty())
        shared = report_column_table({});
    shared_from = !error.isEmpty() ? "not computed: " + error.simplified() : has_view ? "view" : "computed";
}

void report_database::index_people()
{
    const QHash<QByteArray, qint32> rows = rows_by_int(events);
    // Makes one list per event row. People rows whose event_int names no event are dropped, and
    // each list keeps the people table's row order.
    people_by_event.assign(size_t(events.rows()), {});
    const int event_int = people.column_index("event_int");
    for (qsizetype row = 0; row < people.rows(); ++row)
    {
        const auto found = rows.constFind(people.bytes_at(row, event_int).toByteArray());
        if (found != rows.constEnd())
            people_by_event[size_t(found.value())].push_back(qint32(row));
    }
}

QList<timeline_event> report_database::timeline_events() const
{
    QList<timeline_event> list(events.rows());
    const struct
    {
        const char* column;
        // Member pointers let one loop fill every field from its column. A column absent from the
        // table leaves the field empty.
        QString timeline_event::*field;
    } event_fields[] = {
        {"event_uid", &timeline_event::event_uid},
        {"status", &timeline_event::status},
        {"ics_file_path", &timeline_event::ics_file_path},
        {"event_start_date", &timeline_event::start},
        {"event_end_date", &timeline_event::end},
        {"event_creation_date", &timeline_event::created},
        {"event_update_date", &timeline_event::stamped},
        {"event_last_modified", &timeline_event::last_modified},
        {"alert_on_date", &timeline_event::alarm},
        {"end_repeat_on_date", &timeline_event::repeat_end},
    };
    const int key = events.column_index("INT");
    for (const auto& field : event_fields)
    {
        shared_texts texts(events, field.column);
        for (qsizetype row = 0; row < events.rows(); ++row)
            list[row].*field.field = texts.of(row);
    }
    for (qsizetype row = 0; row < events.rows(); ++row)
        list[row].id = events.bytes_at(row, key).toLongLong();

    const struct
    {
        const char* column;
        QString timeline_series_row::*field;
    } series_fields[] = {
        {"rrule", &timeline_series_row::rrule},
        {"rdate", &timeline_series_row::rdate},
        {"exdate", &timeline_series_row::exdate},
        {"exrule", &timeline_series_row::exrule},
        {"recurrence_id", &timeline_series_row::recurrence_id},
        {"dtstart_as_written", &timeline_series_row::dtstart_as_written},
        {"dtstart_tzid", &timeline_series_row::dtstart_tzid},
        {"zone_definition", &timeline_series_row::zone_definition},
    };
    const QHash<QByteArray, qint32> rows = rows_by_int(events);
    // event_of maps each series row to its event row, or to -1 when its event_int matches no
    // event; those rows are skipped below.
    std::vector<qint32> event_of(size_t(series.rows()), -1);
    const int event_int = series.column_index("event_int");
    for (qsizetype row = 0; row < series.rows(); ++row)
    {
        const auto found = rows.constFind(series.bytes_at(row, event_int).toByteArray());
        if (found != rows.constEnd())
        {
            event_of[size_t(row)] = found.value();
            list[found.value()].series.present = true;
        }
    }
    for (const auto& field : series_fields)
    {
        shared_texts texts(series, field.column);
        // A second series row of one event replaces the first, as the timeline reads them.
        for (qsizetype row = 0; row < series.rows(); ++row)
        {
            if (event_of[size_t(row)] >= 0)
                list[event_of[size_t(row)]].series.*field.field = texts.of(row);
        }
    }
    return list;
}
