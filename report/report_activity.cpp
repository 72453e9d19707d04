/*
 * Counts occurrence starts into a 7 × 24 weekday-by-hour grid, a per-month map and an all-day
 * total, and finds the busiest day, all on the wall clock of one zone table. The constructor does
 * the whole count from the entries that `counted` picks out. write only emits the stored totals as
 * one JSON object, so it changes nothing and must run after construction. Days are numbered from
 * the Unix epoch, whether they come from an all-day date or from seconds plus the zone's offset.
 */
#include "report/report_activity.h"

#include "report/report_json_writer.h"

#include <QHash>

#include <limits>

namespace
{
constexpr qint64 julian_day_of_epoch = 2440588;

// Division that rounds toward minus infinity, where C++ rounds toward zero. For example,
// floor_div(-1, 86400) gives 0 - 1 = -1, so the last second before the epoch falls on day -1, not
// day 0.
qint64 floor_div(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}
} // namespace

report_activity::report_activity(const report_zone_table& zone, const std::vector<timeline_entry>& entries,
                                 const std::vector<quint32>& counted)
    : zone_name(zone.zone())
{
    QHash<qint64, qint64> by_day;
    qint64 best_day_number = 0;
    // Entries come in time order, so a wall-clock day repeats for many entries in a row: its date, month
    // and count are worked out once per run of equal days.
    qint64 run_day = std::numeric_limits<qint64>::min();
    qint64 run_count = 0;
    qint64* month_count = nullptr;
    const auto close_run = [&] { by_day[run_day] += run_count; };
    for (const quint32 index : counted)
    {
        const timeline_entry& entry = entries[index];
        qint64 day = 0;
        int hour = 0;
        const QDate wall = entry.all_day ? entry.wall_date() : QDate();
        if (wall.isValid())
        {
            day = wall.toJulianDay() - julian_day_of_epoch;
            ++all_day_count;
        }
        else
        {
            // The zone's offset at that instant turns UTC seconds into wall-clock seconds. For
            // local = -3600 the day is -1 and the hour is (-3600 + 86400) / 3600 = 23.
            const qint64 local = entry.seconds + zone.offset_at(entry.seconds);
            day = floor_div(local, 86400);
            hour = int((local - day * 86400) / 3600);
        }
        // 1970-01-01 was a Thursday, weekday 3 counting from Monday.
        const int weekday = int(day + 3 - 7 * floor_div(day + 3, 7));
        ++cells[size_t(weekday * 24 + hour)];
        if (day != run_day)
        {
            // The run_count test skips the sentinel day on the first entry, so the sentinel never
            // enters by_day.
            if (run_count > 0)
                close_run();
            run_day = day;
            run_count = 0;
            const QDate date = QDate::fromJulianDay(day + julian_day_of_epoch);
            // A std::map node does not move when other nodes are added, so the pointer stays valid
            // for the whole run. Entries out of order only start extra runs: by_day adds with +=,
            // so its totals stay right.
            month_count = &by_month[qint64(date.year()) * 12 + date.month() - 1];
        }
        ++run_count;
        ++*month_count;
    }
    if (run_count > 0)
        close_run();
    qint64 best_count = 0;
    for (auto it = by_day.cbegin(); it != by_day.cend(); ++it)
    {
        // QHash iterates in no set order. Taking the lower day number on a tie gives the same
        // busiest day on every run.
        if (it.value() > best_count || (it.value() == best_count && it.key() < best_day_number))
        {
            best_count = it.value();
            best_day_number = it.key();
        }
    }
    if (best_count > 0)
        busiest = QDate::fromJulianDay(best_day_number + julian_day_of_epoch);
}

void report_activity::write(report_json_writer& json) const
{
    json.begin_object();
    json.key("zone");
    json.value(zone_name);
    json.key("cells");
    json.begin_array();
    for (const qint64 count : cells)
        json.value(count);
    json.end_array();
    json.key("months");
    json.begin_array();
    for (const auto& [month, count] : by_month)
    {
        json.begin_array();
        json.value(floor_div(month, 12));
        json.value(month - floor_div(month, 12) * 12 + 1);
        json.value(count);
        json.end_array();
    }
    json.end_array();
    json.key("all_day");
    json.value(all_day_count);
    json.key("busiest_day");
    json.value(busiest.isValid() ? busiest.toString(Qt::ISODate) : QString());
    json.end_object();
}
