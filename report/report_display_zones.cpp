/*
 * Chooses the zones a report offers, and writes for each one the offsets and abbreviations the
 * page uses to place instants. The constructor builds the list once: the given zones and UTC, then
 * the zones the events use most. write walks that list and reads each zone's changes from
 * ics_zone_table over the report's span, with a day's margin on each side.
 */
#include "report/report_display_zones.h"

#include "ics/ics_zone_aliases.h"
#include "ics/ics_zone_table.h"
#include "report/report_json_writer.h"
#include "timeline/timeline_clock.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace
{
// 0001-01-01 and 9999-12-31: outside, a stored time is shown as stored, not placed on a clock.
constexpr qint64 earliest_shown = -62135596800LL;
constexpr qint64 latest_shown = 253402300799LL;
} // namespace

report_display_zones::report_display_zones(const QStringList& given,
                                           const std::vector<QStringList>& zones_by_event)
{
    // Counts uses by the name as stored. Aliases are folded only afterwards, so US/Eastern used 3
    // times and America/New_York used 2 times rank as one zone used 5 times.
    QHash<QString, qint64> uses;
    for (const QStringList& names : zones_by_event)
    {
        for (const QString& name : names)
            ++uses[name];
    }
    QHash<QString, qint64> by_canonical;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it)
    {
        if (timeline_clock::is_zone_name(it.key()))
            by_canonical[ics_zone_aliases::canonical(it.key())] += it.value();
    }
    // Given zones and UTC come first and stay whenever the tz database knows them. An empty
    // account zone is dropped here.
    for (const QString& name : given + QStringList{"UTC"})
    {
        const QString canonical = ics_zone_aliases::canonical(name);
        if (!name.isEmpty() && timeline_clock::is_zone_name(name) && !zones.contains(canonical))
            zones << canonical;
    }
    QList<QPair<qint64, QString>> ranked;
    for (auto it = by_canonical.cbegin(); it != by_canonical.cend(); ++it)
    {
        // Counts are negated so the ascending sort puts the most used zone first, with ties
        // ordered by name. Zones already given do not count against event_zones_offered.
        if (!zones.contains(it.key()))
            ranked.append({-it.value(), it.key()});
    }
    std::sort(ranked.begin(), ranked.end());
    for (qsizetype i = 0; i < ranked.size() && i < event_zones_offered; ++i)
        zones << ranked.at(i).second;
    // The final order is by name, not by use.
    zones.sort();
}

void report_display_zones::write(report_json_writer& json, qint64 first, qint64 last) const
{
    // Adds a day's margin on each side. Clamping last to from keeps to at or after from even when
    // last precedes first; for example, first 0 gives from -86400.
    const qint64 from = std::clamp(first, earliest_shown, latest_shown) - 86400;
    const qint64 to = std::clamp(last, from, latest_shown) + 86400;
    json.begin_array();
    for (const QString& name : zones)
    {
        const QTimeZone zone(name.toUtf8());
        ics_zone_table table(zone);
        const qint64 cycle_from = table.rule_from();
        // The list stops one rule period past the later of from and cycle_from, because later
        // offsets repeat.
        const std::vector<ics_zone_table::change> changes = table.changes_between(
            from, std::min(to, std::max(from, cycle_from) + ics_zone_table::rule_period));
        json.begin_object();
        json.key("zone");
        json.value(name);
        json.key("from");
        json.begin_array();
        json.null_value(); // the first reading holds since always
        // Each offset holds from its own change's instant, and the first holds from always, so
        // "from" stays as long as "offset".
        for (size_t i = 1; i < changes.size(); ++i)
            json.value(changes[i].utc);
        json.end_array();
        json.key("offset");
        json.begin_array();
        for (const ics_zone_table::change& change : changes)
            json.value(qint64(change.reading.offset));
        json.end_array();
        json.key("abbr");
        json.begin_array();
        for (const ics_zone_table::change& change : changes)
            json.value(zone.abbreviation(QDateTime::fromSecsSinceEpoch(change.utc, Qt::UTC)));
        json.end_array();
        json.key("cycle_from");
        json.value(cycle_from);
        json.end_object();
    }
    json.end_array();
}
