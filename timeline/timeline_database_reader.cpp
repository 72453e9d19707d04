/*
 * Loads the events of a result database into timeline_event values through one read-only SQLite
 * connection. Events are read first, then series rows and people, which are attached to their
 * events by id. Each table is read by a generated SELECT whose columns come from one list of name
 * and member-pointer pairs, so the query, the column positions and the filling all follow that one
 * list. read_events must run first, because the other two find their events through an
 * id-to-position hash built from its result. A missing events table is an error; a missing series
 * or people table is not.
 */
#include "timeline/timeline_database_reader.h"

#include "result_database/result_schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace
{
// Pairs a column name with the QString member of row that fill writes through the member pointer.
template <typename row> struct column_field
{
    const char* name;
    QString row::*field;
};

// The longest text read of one value: a stored value may be anything a hostile database holds, and every
// entry of its event repeats it. A longer value is read as its start and a mark saying how long it is;
// the database keeps it whole. Series fields may hold long lists of dates, and get more room.
constexpr int max_text_characters = 64 * 1024;
// Series fields get 4 MiB characters, sixty-four times the 64 Ki allowed for other values.
constexpr int max_series_characters = 4 * 1024 * 1024;

const column_field<timeline_event> event_fields[] = {
    {"title", &timeline_event::title},
    {"location", &timeline_event::location},
    {"calendar_name", &timeline_event::calendar_name},
    {"event_uid", &timeline_event::event_uid},
    {"status", &timeline_event::status},
    {"takeout_email_id", &timeline_event::takeout_email_id},
    {"source_count_name", &timeline_event::source_count_name},
    {"source_file", &timeline_event::source_file},
    {"ics_file_path", &timeline_event::ics_file_path},
    {"event_start_date", &timeline_event::start},
    {"event_end_date", &timeline_event::end},
    {"event_creation_date", &timeline_event::created},
    {"event_update_date", &timeline_event::stamped},
    {"event_last_modified", &timeline_event::last_modified},
    {"alert_on_date", &timeline_event::alarm},
    {"end_repeat_on_date", &timeline_event::repeat_end},
};

// present is not among these fields; read_series sets it for each row it matches to an event.
const column_field<timeline_series_row> series_fields[] = {
    {"rrule", &timeline_series_row::rrule},
    {"rdate", &timeline_series_row::rdate},
    {"exdate", &timeline_series_row::exdate},
    {"exrule", &timeline_series_row::exrule},
    {"recurrence_id", &timeline_series_row::recurrence_id},
    {"dtstart_as_written", &timeline_series_row::dtstart_as_written},
    {"dtstart_tzid", &timeline_series_row::dtstart_tzid},
    {"zone_definition", &timeline_series_row::zone_definition},
};

const column_field<timeline_person> person_fields[] = {
    {"role", &timeline_person::role},
    {"display_name", &timeline_person::display_name},
    {"email", &timeline_person::email},
    {"participation_status", &timeline_person::participation_status},
};

QString database_error(const QString& what, const QSqlError& error)
{
    return what + ": " + error.text();
}

// "SELECT INT-or-event_int, c1, ... FROM table ORDER BY INT", the columns named by `fields`, each checked
// against the schema so a renamed column fails here rather than reading the wrong one. A column a
// database from an older version lacks is left out and reads as empty.
template <typename row, size_t count>
QString select_statement(const QSqlDatabase& db, const result_table& table, const QString& key,
                         const column_field<row> (&fields)[count], int max_characters = max_text_characters)
{
    // The key comes first, so query.value(0) is the id in every reader: INT for events, event_int
    // for series and people.
    QStringList columns{key};
    const QStringList known = table.column_names();
    const QSqlRecord stored = db.record(table.name);
    for (const column_field<row>& field : fields)
    {
        const QString name = QLatin1String(field.name);
        // This check against the schema runs in debug builds only.
        Q_ASSERT(known.contains(name));
        // A column missing from the stored table is not selected; positions then gives -1 for it,
        // and fill leaves that field empty.
        if (stored.contains(name))
            columns << QString(
                           "CASE WHEN length(%1) > %2 THEN substr(%1, 1, %2) || ' [cut: ' || length(%1) || "
                           "' characters in all]' ELSE %1 END AS %1")
                           .arg(name)
                           .arg(max_characters);
    }
    // INT is quoted as an identifier. The order makes series and people rows arrive in row order,
    // so each event's people are appended in that order.
    return "SELECT " + columns.join(", ") + " FROM " + table.name + " ORDER BY \"INT\"";
}

// Each field's position in the query's record, by name.
template <typename row, size_t count>
QList<int> positions(const QSqlRecord& record, const column_field<row> (&fields)[count])
{
    QList<int> list;
    for (const column_field<row>& field : fields)
        list << record.indexOf(QLatin1String(field.name));
    return list;
}

template <typename row, size_t count>
void fill(const QSqlQuery& query, const QList<int>& at, const column_field<row> (&fields)[count], row* target)
{
    for (size_t i = 0; i < count; ++i)
        target->*fields[i].field = at.at(int(i)) < 0 ? QString() : query.value(at.at(int(i))).toString();
}

bool has_table(QSqlDatabase& db, const QString& name, QString* error)
{
    QSqlQuery query(db);
    // NOCASE matches the table name in any letter case.
    query.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    query.addBindValue(name);
    if (!query.exec())
    {
        *error = database_error("cannot read database " + db.databaseName(), query.lastError());
        return false;
    }
    // Without a row and with the error untouched, the table is absent; callers tell this apart
    // from a failure by whether error is empty.
    return query.next();
}

QHash<qint64, qsizetype> index_of_ids(const QList<timeline_event>& events)
{
    QHash<qint64, qsizetype> index;
    index.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i)
        index.insert(events.at(i).id, i);
    return index;
}
} // namespace

QString timeline_database_reader::read(const QString& db_path, QList<timeline_event>* events)
{
    const QString connection = QString("timeline_database_reader %1").arg(quintptr(events), 0, 16);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        // Each step runs only while no error has been set, so the first failure stops the rest;
        // close runs either way.
        if (!db.open())
            error = database_error("cannot open database " + db_path, db.lastError());
        if (error.isEmpty())
            error = read_events(db, db_path, events);
        if (error.isEmpty())
            error = read_series(db, db_path, events);
        if (error.isEmpty())
            error = read_people(db, db_path, events);
        db.close();
    }
    // removeDatabase runs after the braces, once db has been destroyed.
    QSqlDatabase::removeDatabase(connection);
    return error;
}

QString timeline_database_reader::read_events(QSqlDatabase& db, const QString& db_path,
                                              QList<timeline_event>* events)
{
    const result_table& table = result_schema::calendar_events();
    QString error;
    if (!has_table(db, table.name, &error))
        return error.isEmpty() ? "no " + table.name + " table in " + db_path : error;

    QSqlQuery query(db);
    // Forward-only reading lets the driver drop rows already read instead of caching them all.
    query.setForwardOnly(true);
    if (!query.exec(select_statement(db, table, "\"INT\"", event_fields)))
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    const QList<int> at = positions(query.record(), event_fields);
    while (query.next())
    {
        timeline_event event;
        event.id = query.value(0).toLongLong();
        fill(query, at, event_fields, &event);
        events->append(event);
    }
    // next() returns false both at the end and on a failure; only lastError tells the two apart.
    if (query.lastError().isValid())
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    return QString();
}

QString timeline_database_reader::read_series(QSqlDatabase& db, const QString& db_path,
                                              QList<timeline_event>* events)
{
    const result_table& table = result_schema::calendar_event_series();
    QString error;
    // An absent series table returns an empty error, so every event stays without a series.
    if (!has_table(db, table.name, &error))
        return error;
    // The hash is built from the events read_events appended; read_series adds no events, so the
    // positions stay valid.
    const QHash<qint64, qsizetype> index = index_of_ids(*events);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(select_statement(db, table, "event_int", series_fields, max_series_characters)))
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    const QList<int> at = positions(query.record(), series_fields);
    while (query.next())
    {
        const auto found = index.constFind(query.value(0).toLongLong());
        if (found == index.constEnd())
            continue; // a row without its event is nothing the timeline can place
        // A second series row for the same event overwrites every field the first one filled;
        // present stays true.
        timeline_series_row& series = (*events)[found.value()].series;
        series.present = true;
        fill(query, at, series_fields, &series);
    }
    if (query.lastError().isValid())
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    return QString();
}

QString timeline_database_reader::read_people(QSqlDatabase& db, const QString& db_path,
                                              QList<timeline_event>* events)
{
    const result_table& table = result_schema::calendar_event_people();
    QString error;
    // An absent people table is no error: the events simply keep an empty people list.
    if (!has_table(db, table.name, &error))
        return error;
    const QHash<qint64, qsizetype> index = index_of_ids(*events);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(select_statement(db, table, "event_int", person_fields)))
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    const QList<int> at = positions(query.record(), person_fields);
    while (query.next())
    {
        const auto found = index.constFind(query.value(0).toLongLong());
        if (found == index.constEnd())
            continue;
        timeline_person person;
        // One event may collect any number of people, in the order of the people table's INT
        // column.
        fill(query, at, person_fields, &person);
        (*events)[found.value()].people << person;
    }
    if (query.lastError().isValid())
        return database_error("cannot read " + table.name + " of " + db_path, query.lastError());
    return QString();
}
