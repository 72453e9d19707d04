#ifndef RESULT_WRITER_H
#define RESULT_WRITER_H

// Writes typed rows into the result database through the connection's own SQLite handle: a Qt bind
// per value costs more than the whole scan of the line it came from. Each table's statement is
// prepared once; its columns are matched by name to the row type's fields, so a row type lists its
// columns once and a column the statement names but the row lacks fails at the first row, never
// fills the wrong column. Values are bound as they are: text as text (UTF-8, an empty text is not
// NULL), integers as integers, a missing optional value as NULL.

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class result_writer
{
  public:
    explicit result_writer(QSqlDatabase& db);
    ~result_writer();
    result_writer(const result_writer&) = delete;
    result_writer& operator=(const result_writer&) = delete;

    template <typename row> bool insert(const row& values);
    // Sets `columns` of the row whose INT is `row_int` to the values of `values`.
    template <typename row> bool update(const row& values, qint64 row_int, const QStringList& columns);
    // The INT of the row inserted last.
    qint64 last_row_int() const;
    // Deletes the rows of `table` whose `column` holds `value`.
    bool remove_rows(const QString& table, const QString& column, qint64 value);
    // Deletes every row of `table` (a name the host gave, quoted as one identifier); a table that does not
    // exist has none to delete.
    bool clear_table(const QString& table);

    QString last_error() const { return error_text; }
    // The statement of the last insert or update, for the log.
    QString last_statement() const { return last_prepared ? last_prepared->text : statement_text; }
    // True once SQLite has rolled the transaction back by itself (a full disk does that): later rows
    // would land outside it, one by one, with the earlier ones gone.
    bool transaction_lost() const;

  private:
    // What a parameter holds from the row before, when that is known: NULL, an empty text and an
    // integer are not bound again for the next row that has the same (most of a row's columns are
    // empty). A text with bytes is always bound again: its bytes belong to the row.
    struct bound_value
    {
        enum class kind : quint8
        {
            unknown,
            null,
            empty_text,
            integer
        };
        kind what = kind::unknown;
        qint64 number = 0;
    };

    struct prepared
    {
        sqlite3_stmt* statement = nullptr;
        QList<int> fields;                // the row type's field for each parameter
        QList<result_field_place> places; // of those fields, found at the first row
        QString text;
        QList<bound_value> bound; // for each parameter
    };

    template <typename row> static QStringList field_names();
    // Binds the row's field of each of the statement's parameters, from the first on.
    template <typename row> bool bind_fields(prepared& statement, const row& values);
    prepared* statement_for(const QString& key, const QString& text, const QStringList& parameters,
                            const QStringList& field_names);
    // The insert statement of a row type's table, found by the table's address: asked for every row.
    template <typename row> prepared* insert_statement();
    // Binds the values of a row, at `row_start`, to the statement's parameters from the first on.
    bool bind_row(prepared& statement, const char* row_start);
    bool bind_value(prepared& statement, qsizetype parameter, const QByteArray& text);
    bool bind_value(prepared& statement, qsizetype parameter, qint64 number);
    bool bind_null(prepared& statement, qsizetype parameter);
    template <typename type>
    bool bind_optional(prepared& statement, qsizetype parameter, const std::optional<type>& value);
    bool bound_or_failed(int status, bound_value& bound, qsizetype parameter);
    bool execute(prepared* statement, bool bound);

    sqlite3* handle = nullptr;
    std::map<QString, prepared> statements;
    QList<std::pair<const result_table*, prepared*>> inserts; // prepared so far, by their table's address
    const prepared* last_prepared = nullptr;                  // of the last insert or update
    QString error_text;
    QString statement_text; // of the last other statement
};

template <typename row> QStringList result_writer::field_names()
{
    QStringList names;
    for (const result_field<row>& field : row::fields())
        names << QLatin1String(field.column);
    return names;
}

template <typename row> result_writer::prepared* result_writer::insert_statement()
{
    const result_table& table = row::table();
    for (const auto& [known, statement] : std::as_const(inserts))
    {
        if (known == &table)
        {
            last_prepared = statement;
            return statement;
        }
    }
    static const QStringList names = field_names<row>();
    prepared* statement = statement_for(table.name, table.insert_statement, table.insert_columns, names);
    if (statement)
        inserts.append({&table, statement});
    return statement;
}

template <typename row> bool result_writer::insert(const row& values)
{
    prepared* statement = insert_statement<row>();
    if (!statement)
        return false;
    return execute(statement, bind_fields(*statement, values));
}

template <typename row> bool result_writer::bind_fields(prepared& statement, const row& values)
{
    if (statement.places.size() != statement.fields.size())
    {
        const QList<result_field<row>>& fields = row::fields();
        statement.places.clear();
        for (const int field : std::as_const(statement.fields))
            statement.places.append(fields.at(field).place());
    }
    return bind_row(statement, reinterpret_cast<const char*>(&values));
}

template <typename row>
bool result_writer::update(const row& values, qint64 row_int, const QStringList& columns)
{
    static const QStringList names = field_names<row>();
    const result_table& table = row::table();
    QStringList assignments;
    for (const QString& column : columns)
        assignments << column + "=?";
    const QString text = "update " + table.name + " set " + assignments.join(',') + " where INT=?";
    prepared* statement = statement_for(text, text, columns, names);
    if (!statement)
        return false;
    const bool bound = bind_fields(*statement, values) && bind_value(*statement, columns.size(), row_int);
    return execute(statement, bound);
}

#endif
