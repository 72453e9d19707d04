#ifndef REPORT_TABLE_READER_H
#define REPORT_TABLE_READER_H

#include "report/report_column_table.h"

#include <QString>

class QSqlDatabase;
struct result_table;

// Reads a table of the result database as the result schema declares it: every declared column the
// database has, by name, after "INT", in the order of INT. A table the database lacks (one written
// before the companion tables) reads as no rows.
class report_table_reader
{
  public:
    // Empty on success, else the reason in one line.
    static QString read(QSqlDatabase& db, const result_table& table, report_column_table* into);
    // Every row `sql` selects, each column under its name in the result; empty on success, else the reason.
    static QString read_query(QSqlDatabase& db, const QString& sql, report_column_table* into);
};

#endif
