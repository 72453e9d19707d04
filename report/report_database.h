#ifndef REPORT_DATABASE_H
#define REPORT_DATABASE_H

#include "report/report_column_table.h"
#include "timeline/timeline_event.h"

#include <QList>
#include <QString>

#include <vector>

// Every table of a result database the report shows, read once, column by column as stored (each value
// kept up to report_column_table::value_cap). The events the timeline's builder expands are made from
// these same tables, so the database is read once and the report counts what it shows.
class report_database
{
  public:
    report_column_table events{{}};
    report_column_table people{{}};
    report_column_table series{{}};
    report_column_table alarms{{}};
    report_column_table files{{}};
    report_column_table archives{{}};
    report_column_table runs{{}};

    // Every table by the name the page knows it by.
    QList<QPair<const char*, const report_column_table*>> all_tables() const
    {
        return {{"events", &events}, {"people", &people},     {"series", &series}, {"alarms", &alarms},
                {"files", &files},   {"archives", &archives}, {"runs", &runs}};
    }

    // Opens the database read-only and reads every table; empty on success, else the reason in one line.
    QString read(const QString& db_path);

    // The events as the timeline reads them (times, series, status, UID and file; no texts and no people,
    // which the builder does not use), in the order of their rows.
    QList<timeline_event> timeline_events() const;

    // Per event row, the rows of `people` that belong to it, in the order stored.
    const std::vector<std::vector<qint32>>& people_of_events() const { return people_by_event; }

  private:
    void index_people();

    std::vector<std::vector<qint32>> people_by_event;
};

#endif
