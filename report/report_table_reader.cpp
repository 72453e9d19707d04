#include "report/report_table_reader.h"

#include "plugin/result_schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

    QStringList quoted;
    for (const QString& name : columns)
        quoted << '"' + name + '"';
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec("SELECT " + quoted.join(", ") + " FROM " + table.name + " ORDER BY \"INT\""))
        return "cannot read " + table.name + ": " + query.lastError().text();
    QStringList values;
    while (query.next())
    {
        values.clear();
        for (int c = 0; c < columns.size(); ++c)
            values << query.value(c).toString();
        into->add_row(values);
    }
    if (query.lastError().isValid())
        return "cannot read " + table.name + ": " + query.lastError().text();
    return QString();
}
