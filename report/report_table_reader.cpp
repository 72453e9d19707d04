#include "report/report_table_reader.h"

#include "result_database/result_schema.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

QString report_table_reader::read(QSqlDatabase& db, const result_table& table, report_column_table* into)
{
    const QSqlRecord present = db.record(table.name);
    QStringList columns{"INT"};
    for (const QString& name : table.column_names())
    {
        if (present.indexOf(name) >= 0)
            columns << name;
    }
    *into = report_column_table(columns);
    if (present.isEmpty())
        return QString();

    // Millions of cells in a large case: read as SQLite's own bytes, through the handle Qt's driver holds,
    // rather than as a QVariant each.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3* native = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3* const*>(handle.constData())
                          : nullptr;
    if (!native)
        return "cannot read " + table.name + ": the database driver is not SQLite's";
    QStringList quoted;
    for (const QString& name : columns)
        quoted << '"' + name + '"';
    const QByteArray sql =
        ("SELECT " + quoted.join(", ") + " FROM " + table.name + " ORDER BY \"INT\"").toUtf8();
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(native, sql.constData(), int(sql.size()), &statement, nullptr);
    while (status == SQLITE_OK && (status = sqlite3_step(statement)) == SQLITE_ROW)
    {
        for (int c = 0; c < int(columns.size()); ++c)
        {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            into->set(c, QByteArrayView(text, text ? sqlite3_column_bytes(statement, c) : 0));
        }
        into->end_row();
        status = SQLITE_OK;
    }
    const QString error = status == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(native));
    sqlite3_finalize(statement);
    return error.isEmpty() ? QString() : "cannot read " + table.name + ": " + error;
}
