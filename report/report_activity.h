#ifndef REPORT_ACTIVITY_H
#define REPORT_ACTIVITY_H

#include "report/report_zone_table.h"
#include "timeline/timeline_entry.h"

#include <QDate>

#include <array>
#include <map>
#include <vector>

class report_json_writer;

// Occurrence starts counted by weekday and hour, and by month, on the wall clock of one zone. An
// all-day occurrence counts on its date at 00:00 in every zone: a date has no zone, so it must not
// drift to the evening before when the display zone lies west of the case's clock.
class report_activity
{
  public:
    report_activity(const report_zone_table& zone, const std::vector<timeline_entry>& entries,
                    const std::vector<quint32>& counted);

    // Weekday 0 is Monday.
    qint64 cell(int weekday, int hour) const { return cells[size_t(weekday * 24 + hour)]; }
    qint64 all_day() const { return all_day_count; }
    // The day with the most occurrence starts (the earliest of equals); invalid when there are none.
    QDate busiest_day() const { return busiest; }

    // {"zone": NAME, "cells": [168 counts, Monday 00h first], "months": [[year, month, count], ...],
    //  "all_day": N, "busiest_day": "YYYY-MM-DD"}
    void write(report_json_writer& json) const;

  private:
    QString zone_name;
    std::array<qint64, 168> cells{};
    std::map<qint64, qint64> by_month; // year * 12 + month - 1
    qint64 all_day_count = 0;
    QDate busiest;
};

#endif
