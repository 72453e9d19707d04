#ifndef REPORT_COLUMN_TABLE_H
#define REPORT_COLUMN_TABLE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class report_json_writer;

// A table of texts kept column by column, each column as a dictionary of its distinct values and one
// index per row: a case repeats its file paths, calendar names, statuses and PRODIDs on every event, so
// the report carries each once. Values are kept as the database's UTF-8 bytes and become text only once
// per distinct value; each column is written on its own, as a dictionary where that is shorter.
// A value longer than value_cap bytes is kept up to there (at a character's edge) and named as cut, so that
// one hostile value cannot make the report hold, and the page draw, megabytes of it; the database keeps
// the whole value.
class report_column_table
{
  public:
    static constexpr qsizetype value_cap = 1 << 20;

    explicit report_column_table(const QStringList& columns);

    // The value of `column` in the row being added; a column not given stays empty.
    void set(int column, QByteArrayView utf8);
    // Ends the row being added.
    void end_row();

    qsizetype rows() const { return row_count; }
    const QStringList& columns() const { return names; }
    // The value of `column` (its position among the columns given) in `row`.
    QString at(qsizetype row, int column) const;
    QByteArrayView bytes_at(qsizetype row, int column) const;
    // Where `column` is a dictionary, the index of `row`'s value among its distinct values (the same
    // index, the same value); -1 where the column keeps plain values.
    int distinct_index(qsizetype row, int column) const;
    // The position of `name` among the columns given; -1 when the table has no such column.
    int column_index(const QString& name) const { return int(names.indexOf(name)); }

    // The columns that hold a value on any row: the ones written. A column empty on every row is left out:
    // nothing was stored there.
    QStringList written_columns() const;
    // {"rows": N, "columns": [written columns], "cut": [[row, column, bytes stored], ...]}
    void write_header(report_json_writer& json) const;
    // One written column: {"d": [distinct values], "i": [index per row]}, {"d": [...], "all": index} or
    // {"v": [value per row]}.
    void write_column(report_json_writer& json, const QString& name) const;

  private:
    // A column starts as a dictionary; one whose values turn out to differ on most rows (UIDs, times,
    // notes) goes on as plain bytes, one after another, without the hashing.
    struct column
    {
        QHash<QByteArray, int> index_of{{QByteArray(), 0}};
        std::vector<QByteArray> distinct{QByteArray()};
        std::vector<int> indices;
        int current = 0;
        bool plain = false;
        bool any_value = false;
        QByteArray bytes;            // plain: every row's value, one after another
        std::vector<qsizetype> ends; // plain: where each row's value ends in `bytes`
    };

    void make_plain(column& col);
    static QByteArrayView value_of(const column& col, qsizetype row);
    static bool is_dictionary(const column& col, qsizetype rows);
    static void write_dictionary(report_json_writer& json, const column& col);

    struct cut_value
    {
        qsizetype row;
        int column;
        qint64 bytes; // the whole value's
    };

    QStringList names;
    std::vector<column> data;
    qsizetype row_count = 0;
    std::vector<cut_value> cut;
};

#endif
