#ifndef REPORT_COLUMN_TABLE_H
#define REPORT_COLUMN_TABLE_H

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class report_json_writer;

// A table of texts kept column by column, each column as a dictionary of its distinct values and one
// index per row: a case repeats its file paths, calendar names, statuses and PRODIDs on every event, so
// the report carries each once. Written as {"columns": [...], "rows": N, "data": [column, ...]}, a column
// as {"d": [distinct values], "i": [index per row]} where that is shorter, else {"v": [value per row]}.
// Columns that are empty on every row are left out: nothing was stored there.
class report_column_table
{
  public:
    explicit report_column_table(const QStringList& columns);

    void add_row(const QStringList& values);
    qsizetype rows() const { return row_count; }
    const QStringList& columns() const { return names; }
    // The value of `column` (its position among the columns given) in `row`.
    const QString& at(qsizetype row, int column) const;

    void write(report_json_writer& json) const;

  private:
    struct column
    {
        QHash<QString, int> index_of;
        QStringList distinct;
        std::vector<int> indices;
        bool any_value = false;
    };

    QStringList names;
    std::vector<column> data;
    qsizetype row_count = 0;
};

#endif
