#include "report/report_column_table.h"

#include "report/report_json_writer.h"

report_column_table::report_column_table(const QStringList& columns)
    : names(columns), data(size_t(columns.size()))
{
}

void report_column_table::add_row(const QStringList& values)
{
    for (size_t c = 0; c < data.size(); ++c)
    {
        column& col = data[c];
        const QString value = qsizetype(c) < values.size() ? values.at(qsizetype(c)) : QString();
        auto found = col.index_of.constFind(value);
        if (found == col.index_of.constEnd())
        {
            found = col.index_of.insert(value, int(col.distinct.size()));
            col.distinct << value;
        }
        col.indices.push_back(found.value());
        col.any_value = col.any_value || !value.isEmpty();
    }
    ++row_count;
}

const QString& report_column_table::at(qsizetype row, int column) const
{
    const report_column_table::column& col = data[size_t(column)];
    return col.distinct.at(col.indices[size_t(row)]);
}

void report_column_table::write(report_json_writer& json) const
{
    json.begin_object();
    json.key("rows");
    json.value(qint64(row_count));
    json.key("columns");
    json.begin_array();
    for (size_t c = 0; c < data.size(); ++c)
    {
        if (data[c].any_value)
            json.value(names.at(qsizetype(c)));
    }
    json.end_array();
    json.key("data");
    json.begin_array();
    for (const column& col : data)
    {
        if (!col.any_value)
            continue;
        json.begin_object();
        // A dictionary pays where values repeat: half as many distinct values as rows.
        if (col.distinct.size() * 2 <= row_count)
        {
            json.key("d");
            json.begin_array();
            for (const QString& value : col.distinct)
                json.value(value);
            json.end_array();
            json.key("i");
            json.begin_array();
            for (const int index : col.indices)
                json.value(index);
            json.end_array();
        }
        else
        {
            json.key("v");
            json.begin_array();
            for (const int index : col.indices)
                json.value(col.distinct.at(index));
            json.end_array();
        }
        json.end_object();
    }
    json.end_array();
    json.end_object();
}
