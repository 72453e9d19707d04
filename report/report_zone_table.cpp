#include "report/report_zone_table.h"

#include "report/report_json_writer.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace
{
// 1800-01-01 and 2300-01-01: zone data says nothing new outside, and a hostile year 9999 must not make
// the table thousands of transitions long.
constexpr qint64 table_start = -5364662400LL;
constexpr qint64 table_end = 10413792000LL;
} // namespace

report_zone_table::report_zone_table(const QString& zone, qint64 first, qint64 last) : zone_name(zone)
{
    const QTimeZone tz(zone.toUtf8());
    const qint64 from = std::clamp(first - 86400, table_start, table_end);
    const qint64 to = std::clamp(last + 86400, from, table_end);
    const QDateTime from_time = QDateTime::fromSecsSinceEpoch(from, Qt::UTC);
    // offsetData() is empty for zones without transitions (UTC); the plain getters are not.
    spans_list.push_back({std::numeric_limits<qint64>::min(), tz.isValid() ? tz.offsetFromUtc(from_time) : 0,
                          tz.isValid() ? tz.abbreviation(from_time) : QString()});
    if (!tz.isValid())
        return;
    for (const QTimeZone::OffsetData& change :
         tz.transitions(from_time, QDateTime::fromSecsSinceEpoch(to, Qt::UTC)))
    {
        const span& previous = spans_list.back();
        if (change.offsetFromUtc == previous.offset && change.abbreviation == previous.abbreviation)
            continue;
        spans_list.push_back({change.atUtc.toSecsSinceEpoch(), change.offsetFromUtc, change.abbreviation});
    }
}

int report_zone_table::offset_at(qint64 seconds) const
{
    const auto after = std::upper_bound(spans_list.begin() + 1, spans_list.end(), seconds,
                                        [](qint64 s, const span& change) { return s < change.from; });
    return (after - 1)->offset;
}

void report_zone_table::write(report_json_writer& json) const
{
    json.begin_object();
    json.key("zone");
    json.value(zone_name);
    json.key("from");
    json.begin_array();
    for (size_t i = 0; i < spans_list.size(); ++i)
    {
        // The first span has no start; the page reads null as "since always".
        if (i == 0)
            json.null_value();
        else
            json.value(spans_list[i].from);
    }
    json.end_array();
    json.key("offset");
    json.begin_array();
    for (const span& s : spans_list)
        json.value(qint64(s.offset));
    json.end_array();
    json.key("abbr");
    json.begin_array();
    for (const span& s : spans_list)
        json.value(s.abbreviation);
    json.end_array();
    json.end_object();
}
