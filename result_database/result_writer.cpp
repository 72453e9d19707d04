#include "result_database/result_writer.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace
{
sqlite3* native_handle(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}
} // namespace

result_writer::result_writer(QSqlDatabase& db) : handle(native_handle(db))
{
    if (!handle)
        error_text = "the connection has no SQLite handle";
}

result_writer::~result_writer()
{
    for (auto& [key, statement] : statements)
        sqlite3_finalize(statement.statement);
}

result_writer::prepared* result_writer::statement_for(const QString& key, const QString& text,
                                                      const QStringList& parameters,
                                                      const QStringList& field_names)
{
    last_prepared = nullptr;
    statement_text = text;
    const auto found = statements.find(key);
    if (found != statements.end())
    {
        last_prepared = &found->second;
        return &found->second;
    }
    if (!handle)
        return nullptr;
    prepared statement;
    statement.text = text;
    for (const QString& column : parameters)
    {
        const qsizetype field = field_names.indexOf(column);
        if (field < 0)
        {
            error_text = "no value for column " + column + " of the statement " + text;
            return nullptr;
        }
        statement.fields << int(field);
    }
    statement.bound.resize(statement.fields.size() + 1); // and the INT of an update
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement.statement, nullptr) != SQLITE_OK)
    {
        error_text = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement.statement);
        return nullptr;
    }
    prepared* made = &statements.emplace(key, statement).first->second;
    last_prepared = made;
    return made;
}

bool result_writer::bind(sqlite3_stmt* statement, int position, const result_value& value, bound_value* bound)
{
    using kind = bound_value::kind;
    int status = SQLITE_OK;
    bound_value now;
    // Text is bound where it lies, without a copy and without taking a reference: the row outlives the
    // step, and every text with bytes is bound again before the next. A reference taken here would be an
    // atomic write to bytes the reading thread built, a cache line crossing cores for every value.
    if (const QByteArray* const* text = std::get_if<const QByteArray*>(&value))
    {
        if ((*text)->isEmpty())
        {
            now.what = kind::empty_text;
            if (bound->what != kind::empty_text)
                status = sqlite3_bind_text64(statement, position, "", 0, SQLITE_STATIC, SQLITE_UTF8);
        }
        else
            status = sqlite3_bind_text64(statement, position, (*text)->constData(),
                                         sqlite3_uint64((*text)->size()), SQLITE_STATIC, SQLITE_UTF8);
    }
    else if (const qint64* number = std::get_if<qint64>(&value))
    {
        now = {kind::integer, *number};
        if (bound->what != kind::integer || bound->number != *number)
            status = sqlite3_bind_int64(statement, position, *number);
    }
    else
    {
        now.what = kind::null;
        if (bound->what != kind::null)
            status = sqlite3_bind_null(statement, position);
    }
    *bound = status == SQLITE_OK ? now : bound_value();
    // A value SQLite cannot take fails the row; it is never stored as NULL instead.
    if (status != SQLITE_OK)
        error_text = QString("value %1 of the row not bound: %2").arg(position).arg(sqlite3_errmsg(handle));
    return status == SQLITE_OK;
}

bool result_writer::execute(prepared* statement, bool bound)
{
    const bool done = bound && sqlite3_step(statement->statement) == SQLITE_DONE;
    if (bound)
        error_text = done ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
    // Every parameter is bound again for the next row: the bindings need no clearing.
    sqlite3_reset(statement->statement);
    return done;
}

qint64 result_writer::last_row_int() const
{
    return handle ? sqlite3_last_insert_rowid(handle) : -1;
}

bool result_writer::remove_rows(const QString& table, const QString& column, qint64 value)
{
    if (!handle)
        return false;
    const QByteArray sql =
        ("delete from " + table + " where " + column + " = " + QString::number(value)).toUtf8();
    return sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool result_writer::clear_table(const QString& table)
{
    if (!handle)
        return false;
    error_text.clear();
    const QByteArray name = table.toUtf8();
    sqlite3_stmt* exists = nullptr;
    bool present = false;
    if (sqlite3_prepare_v2(handle, "select 1 from sqlite_master where type = 'table' and name = ?", -1,
                           &exists, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(exists, 1, name.constData(), int(name.size()), SQLITE_STATIC) == SQLITE_OK)
    {
        const int step = sqlite3_step(exists);
        present = step == SQLITE_ROW;
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            error_text = QString::fromUtf8(sqlite3_errmsg(handle));
    }
    else
        error_text = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(exists);
    if (!present)
        return error_text.isEmpty();
    QByteArray quoted = name;
    const QByteArray sql = "delete from \"" + quoted.replace('"', "\"\"") + "\"";
    last_prepared = nullptr;
    statement_text = QString::fromUtf8(sql);
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error_text = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    return false;
}

bool result_writer::transaction_lost() const
{
    return handle && sqlite3_get_autocommit(handle) != 0;
}
