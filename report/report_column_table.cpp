/*
 * Stores text columns row by row and emits them as JSON, choosing for each column between a
 * dictionary of distinct values with per-row indices and plain concatenated bytes. Callers give
 * values with set and close each row with end_row. A column not set in a row keeps index 0, the
 * empty value that every dictionary starts with. At row rows_judged, a column with too many
 * distinct values is converted once to plain storage. write_column judges again over all rows, so
 * a column that stayed a dictionary may still be written as plain values.
 */
#include "report/report_column_table.h"

#include "report/report_json_writer.h"

#include <algorithm>
#include <functional>

report_column_table::report_column_table(const QStringList& columns)
    : names(columns), data(size_t(columns.size()))
{
}

namespace
{
// Rows after which a column's dictionary is judged.
constexpr qsizetype rows_judged = 1024;
} // namespace

void report_column_table::set(int column, QByteArrayView utf8)
{
    if (utf8.size() > value_cap)
    {
        // The cut is recorded against row_count, which is the row still being built, together with
        // the whole value's size.
        cut.push_back({row_count, column, qint64(utf8.size())});
        qsizetype end = value_cap;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the kept prefix ends on a
        // character's edge. For example, if a 3-byte character starts at value_cap - 1, the byte
        // at value_cap is a continuation. The loop stops at value_cap - 1 and keeps that many
        // bytes.
        while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80) // not inside a character
            --end;
        utf8 = utf8.first(end);
    }
    report_column_table::column& col = data[size_t(column)];
    col.any_value = col.any_value || !utf8.isEmpty();
    if (col.plain)
    {
        col.bytes.append(utf8);
        col.current = 1;
        return;
    }
    // A case repeats a value over many rows in a row (a file's path, its calendar's name): the value of
    // the row before is compared before anything is hashed.
    if (!col.indices.empty() && col.distinct[size_t(col.indices.back())] == utf8)
    {
        col.current = col.indices.back();
        return;
    }
    // Looked up without a copy; copied only when new.
    const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
    // The raw-data key points into the caller's bytes, so it is used only for this lookup. The key
    // stored below is a copy owned by distinct.
    const auto found = col.index_of.constFind(key);
    if (found != col.index_of.constEnd())
    {
        col.current = found.value();
        return;
    }
    col.current = int(col.distinct.size());
    col.distinct.push_back(utf8.toByteArray());
    col.index_of.insert(col.distinct.back(), col.current);
}

void report_column_table::end_row()
{
    ++row_count;
    for (column& col : data)
    {
        if (col.plain)
            col.ends.push_back(col.bytes.size());
        else
            col.indices.push_back(col.current);
        col.current = 0;
        // A column is judged only when row_count reaches rows_judged exactly. With 1024 rows, a
        // column turns plain once it holds more than 512 distinct values, counting the initial
        // empty one. A column that passes stays a dictionary for good.
        if (!col.plain && row_count == rows_judged && !is_dictionary(col, row_count))
            make_plain(col);
    }
}

void report_column_table::make_plain(column& col)
{
    for (const int index : col.indices)
    {
        col.bytes.append(col.distinct[size_t(index)]);
        col.ends.push_back(col.bytes.size());
    }
    col.plain = true;
    col.index_of.clear();
    // Swapping with empty vectors releases their capacity, which clear would keep.
    std::vector<QByteArray>().swap(col.distinct);
    std::vector<int>().swap(col.indices);
}

bool report_column_table::is_dictionary(const column& col, qsizetype rows)
{
    // A dictionary pays where values repeat: half as many distinct values as rows.
    return qsizetype(col.distinct.size()) * 2 <= rows;
}

QByteArrayView report_column_table::value_of(const column& col, qsizetype row)
{
    if (!col.plain)
        return col.distinct[size_t(col.indices[size_t(row)])];
    // ends holds each row's end offset, so a row starts where the one before ended. With ends [3,
    // 3, 8], row 1 is empty and row 2 is bytes 3 to 8.
    const qsizetype from = row == 0 ? 0 : col.ends[size_t(row - 1)];
    return QByteArrayView(col.bytes.constData() + from, col.ends[size_t(row)] - from);
}

QString report_column_table::at(qsizetype row, int column) const
{
    return column < 0 ? QString() : QString::fromUtf8(value_of(data[size_t(column)], row));
}

int report_column_table::distinct_index(qsizetype row, int column) const
{
    if (column < 0 || data[size_t(column)].plain)
        return -1;
    return data[size_t(column)].indices[size_t(row)];
}

QByteArrayView report_column_table::bytes_at(qsizetype row, int column) const
{
    return column < 0 ? QByteArrayView() : value_of(data[size_t(column)], row);
}

QStringList report_column_table::written_columns() const
{
    QStringList written;
    for (size_t c = 0; c < data.size(); ++c)
    {
        if (data[c].any_value)
            written << names.at(qsizetype(c));
    }
    return written;
}

void report_column_table::write_header(report_json_writer& json) const
{
    json.begin_object();
    json.key("rows");
    json.value(qint64(row_count));
    json.key("columns");
    json.begin_array();
    for (const QString& name : written_columns())
        json.value(name);
    json.end_array();
    json.key("cut");
    json.begin_array();
    for (const cut_value& value : cut)
    {
        json.begin_array();
        json.value(qint64(value.row));
        json.value(names.at(value.column));
        json.value(value.bytes);
        json.end_array();
    }
    json.end_array();
    json.end_object();
}

void report_column_table::write_column(report_json_writer& json, const QString& name) const
{
    // `name` must be one of the columns given, otherwise indexOf gives -1.
    const column& col = data[size_t(names.indexOf(name))];
    json.begin_object();
    if (!col.plain && is_dictionary(col, row_count))
        write_dictionary(json, col);
    else
    {
        json.key("v");
        json.begin_array();
        for (qsizetype row = 0; row < row_count; ++row)
            json.value(QString::fromUtf8(value_of(col, row)));
        json.end_array();
    }
    json.end_object();
}

void report_column_table::write_dictionary(report_json_writer& json, const column& col)
{
    json.key("d");
    json.begin_array();
    for (const QByteArray& value : col.distinct)
        json.value(QString::fromUtf8(value));
    json.end_array();
    // One value on every row (a PRODID, a source name) is given once.
    if (std::adjacent_find(col.indices.begin(), col.indices.end(), std::not_equal_to<int>()) ==
        col.indices.end())
    {
        json.key("all");
        json.value(col.indices.empty() ? 0 : col.indices.front());
        return;
    }
    json.key("i");
    json.begin_array();
    for (const int index : col.indices)
        json.value(index);
    json.end_array();
}
