/*
 * Reads result-database tables and free queries into a report_column_table by preparing and
 * stepping statements on the SQLite handle beneath Qt's driver, so each cell reaches `set` as the
 * bytes SQLite returns. Both entry points reset `into`, fix its columns, then hand the prepared
 * statement to read_rows. read_rows fills one row per step, finalizes the statement and returns
 * SQLite's message on failure.
 */
#include "report/report_table_reader.h"

#include "result_database/result_schema.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

namespace
{
// The SQLite handle Qt's driver holds: millions of cells in a large case are read as SQLite's own bytes
// rather than as a QVariant each.
sqlite3* native_handle(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Only a handle the driver reports as a sqlite3* is used; any other driver gives nullptr,
    // which both callers turn into an error text.
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3* const*>(handle.constData())
               : nullptr;
}

// Steps `statement` to its end, a row of `into` per row; SQLite's error, or empty.
QString read_rows(sqlite3* native, sqlite3_stmt* statement, int status, report_column_table* into)
{
    const int columns = int(into->columns().size());
    // A failed prepare skips the loop, so its error is the one reported; each SQLITE_ROW resets
    // status to SQLITE_OK so the condition steps again.
    while (status == SQLITE_OK && (status = sqlite3_step(statement)) == SQLITE_ROW)
    {
        for (int c = 0; c < columns; ++c)
        {
            // A NULL cell gives a null pointer and is stored as empty bytes, so NULL and empty
            // text read alike.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            into->set(c, QByteArrayView(text, text ? sqlite3_column_bytes(statement, c) : 0));
        }
        into->end_row();
        status = SQLITE_OK;
    }
    // Only SQLITE_DONE is success; the message is taken before finalize ends the statement.
    const QString error = status == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(native));
    sqlite3_finalize(statement);
    return error;
}
} // namespace

QString report_table_reader::read(QSqlDatabase& db, const result_table& table, report_column_table* into)
{
    const QSqlRecord present = db.record(table.name);
    // INT is always column 0 and the sort key, even when no declared column is present.
    QStringList columns{"INT"};
    for (const QString& name : table.column_names())
    {
        if (present.indexOf(name) >= 0)
            columns << name;
    }
    *into = report_column_table(columns);
    // A missing table gives an empty record: `into` keeps just INT, with no rows and no error.
    if (present.isEmpty())
        return QString();
    sqlite3* native = native_handle(db);
    if (!native)
        return "cannot read " + table.name + ": the database driver is not SQLite's";
    QStringList quoted;
    for (const QString& name : columns)
        quoted << '"' + name + '"';
    // Column names are quoted, the table name is not.
    const QByteArray sql =
        ("SELECT " + quoted.join(", ") + " FROM " + table.name + " ORDER BY \"INT\"").toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int status = sqlite3_prepare_v2(native, sql.constData(), int(sql.size()), &statement, nullptr);
    const QString error = read_rows(native, statement, status, into);
    return error.isEmpty() ? QString() : "cannot read " + table.name + ": " + error;
}

QString report_table_reader::read_query(QSqlDatabase& db, const QString& sql, report_column_table* into)
{
    *into = report_column_table({});
    sqlite3* native = native_handle(db);
    if (!native)
        return "the database driver is not SQLite's";
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int status = sqlite3_prepare_v2(native, text.constData(), int(text.size()), &statement, nullptr);
    // A failed prepare returns SQLite's text bare, without a table name, and leaves `into` with no
    // columns.
    if (status != SQLITE_OK)
    {
        const QString error = QString::fromUtf8(sqlite3_errmsg(native));
        sqlite3_finalize(statement);
        return error;
    }
    QStringList columns;
    // Names come from the prepared statement, so an expression column takes whatever name SQLite
    // gives it.
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        columns << QString::fromUtf8(sqlite3_column_name(statement, c));
    *into = report_column_table(columns);
    return read_rows(native, statement, status, into);
}
