/*
 * Writes rows through the raw sqlite3 handle that the Qt driver exposes. statement_for prepares
 * each statement once, caches it by key and maps each parameter to a row field index. The header's
 * bind_fields turns those indexes into byte places at the first row, and bind_row reads each value
 * at its place and binds it by kind, skipping a rebind when a NULL, empty text or integer is
 * unchanged. execute steps the statement and resets it for reuse, clear_table and remove_rows run
 * one-off SQL, and the destructor finalizes every cached statement.
 */
#include "result_database/result_writer.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace
{
// Yields null unless a driver exists and its handle is typed "sqlite3*"; the variant holds that
// pointer, so constData points at a sqlite3*.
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
    // With no handle, statement_for returns null for every key, so each insert or update fails and
    // this text stays the error.
    if (!handle)
        error_text = "the connection has no SQLite handle";
}

result_writer::~result_writer()
{
    // The map owns each prepared statement; finalizing a null one does nothing.
    for (auto& [key, statement] : statements)
        sqlite3_finalize(statement.statement);
}

result_writer::prepared* result_writer::statement_for(const QString& key, const QString& text,
                                                      const QStringList& parameters,
                                                      const QStringList& field_names)
{
    // Cleared first so that, on failure, last_statement falls back to statement_text, which holds
    // this text.
    last_prepared = nullptr;
    statement_text = text;
    // Inserts are keyed by table name and updates by their full SQL, so each distinct column list
    // of an update gets its own statement.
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
    // Example: parameters {a,c} over fields {a,b,c} give fields {0,2}; a parameter the row lacks
    // fails here, before any prepare.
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
    // Example: an update of two columns gets three slots, and its INT goes in slot 2, SQL position
    // 3; for an insert the extra slot stays unused.
    statement.bound.resize(statement.fields.size() + 1); // and the INT of an update
    const QByteArray sql = text.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement.statement, nullptr) != SQLITE_OK)
    {
        error_text = QString::fromUtf8(sqlite3_errmsg(handle));
        // Finalizes whatever the failed prepare left in the handle.
        sqlite3_finalize(statement.statement);
        return nullptr;
    }
    // Nodes in a std::map never move, so this pointer stays valid for the inserts list and for
    // last_prepared.
    prepared* made = &statements.emplace(key, statement).first->second;
    last_prepared = made;
    return made;
}

// Text is bound where it lies, without a copy and without taking a reference: the row outlives the step,
// and every text with bytes is bound again before the next. A reference taken here would be an atomic
// write to bytes the reading thread built, a cache line crossing cores for every value.
bool result_writer::bind_value(prepared& statement, qsizetype parameter, const QByteArray& text)
{
    bound_value& bound = statement.bound[parameter];
    const int position = int(parameter + 1);
    if (!text.isEmpty())
    {
        // Marked unknown so that a later empty text or NULL in this slot is bound again, not
        // skipped.
        bound.what = bound_value::kind::unknown;
        return bound_or_failed(sqlite3_bind_text64(statement.statement, position, text.constData(),
                                                   sqlite3_uint64(text.size()), SQLITE_STATIC, SQLITE_UTF8),
                               bound, parameter);
    }
    if (bound.what == bound_value::kind::empty_text)
        return true;
    bound.what = bound_value::kind::empty_text;
    return bound_or_failed(
        sqlite3_bind_text64(statement.statement, position, "", 0, SQLITE_STATIC, SQLITE_UTF8), bound,
        parameter);
}

bool result_writer::bind_value(prepared& statement, qsizetype parameter, qint64 number)
{
    bound_value& bound = statement.bound[parameter];
    // Bindings survive sqlite3_reset, so an unchanged integer from the previous row is already in
    // place.
    if (bound.what == bound_value::kind::integer && bound.number == number)
        return true;
    bound = {bound_value::kind::integer, number};
    return bound_or_failed(sqlite3_bind_int64(statement.statement, int(parameter + 1), number), bound,
                           parameter);
}

bool result_writer::bind_null(prepared& statement, qsizetype parameter)
{
    bound_value& bound = statement.bound[parameter];
    if (bound.what == bound_value::kind::null)
        return true;
    bound.what = bound_value::kind::null;
    return bound_or_failed(sqlite3_bind_null(statement.statement, int(parameter + 1)), bound, parameter);
}

// A value SQLite cannot take fails the row; it is never stored as NULL instead.
bool result_writer::bound_or_failed(int status, bound_value& bound, qsizetype parameter)
{
    if (status == SQLITE_OK)
        return true;
    // Back to unknown, so the next row binds this slot again.
    bound = bound_value();
    error_text = QString("value %1 of the row not bound: %2").arg(parameter + 1).arg(sqlite3_errmsg(handle));
    return false;
}

namespace
{
template <typename type> const type& value_at(const char* place)
{
    // Reads the row's bytes at the offset as `type`; the kind in the switch below picks the type.
    return *reinterpret_cast<const type*>(place);
}
} // namespace

template <typename type>
bool result_writer::bind_optional(prepared& statement, qsizetype parameter, const std::optional<type>& value)
{
    return value ? bind_value(statement, parameter, *value) : bind_null(statement, parameter);
}

bool result_writer::bind_row(prepared& statement, const char* row_start)
{
    // Place i belongs to parameter i, so the loop binds in parameter order.
    const result_field_place* places = statement.places.constData();
    for (qsizetype i = 0; i < statement.places.size(); ++i)
    {
        const char* const value = row_start + places[i].offset;
        bool bound = false;
        switch (places[i].kind)
        {
        case result_field_kind::text:
            bound = bind_value(statement, i, value_at<QByteArray>(value));
            break;
        case result_field_kind::optional_text:
            bound = bind_optional(statement, i, value_at<std::optional<QByteArray>>(value));
            break;
        case result_field_kind::integer:
            bound = bind_value(statement, i, value_at<qint64>(value));
            break;
        case result_field_kind::optional_integer:
            bound = bind_optional(statement, i, value_at<std::optional<qint64>>(value));
            break;
        }
        if (!bound)
            return false;
    }
    return true;
}

bool result_writer::execute(prepared* statement, bool bound)
{
    // When binding failed, the statement is not stepped and error_text keeps the bind error.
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
    // The table and column names are spliced in unquoted, and the value as a decimal number.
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
    // The table is looked up first, so a missing table returns true with no error; a failed lookup
    // leaves present false and returns false with the error.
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
    // Each quote is doubled, so a"b becomes "a""b".
    const QByteArray sql = "delete from \"" + quoted.replace('"', "\"\"") + "\"";
    // Nulled so last_statement reports this delete.
    last_prepared = nullptr;
    statement_text = QString::fromUtf8(sql);
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The message from exec is preferred and is freed with sqlite3_free.
    error_text = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    return false;
}

bool result_writer::transaction_lost() const
{
    // Nonzero autocommit means no transaction is open, which also holds when none was begun;
    // without a handle this returns false.
    return handle && sqlite3_get_autocommit(handle) != 0;
}
