/*
 * Holds a sorted table of a zone's offset changes between 1900 and 2100, first from Qt's listed
 * transitions, and answers offset lookups by binary search. Past the last listed change,
 * extend_to() probes month by month and bisects to the second. It appends changes so that changes
 * and readings stay sorted and index for index. changes_between() joins Qt's list before 1900, the
 * table within, and probing after 2100. Tables are cached per name and thread.
 */
#include "ics/ics_zone_table.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace
{
// A month: shorter than the months between the two changes of a rule's year.
constexpr qint64 probe_step = 30 * 86400;

ics_zone_table::offset_reading reading(const QTimeZone::OffsetData& data)
{
    // The offset is the total from UTC; daylight is set whenever Qt reports a nonzero daylight
    // part.
    return {data.offsetFromUtc, data.daylightTimeOffset != 0};
}

bool same(const ics_zone_table::offset_reading& a, const ics_zone_table::offset_reading& b)
{
    return a.offset == b.offset && a.daylight == b.daylight;
}
} // namespace

ics_zone_table::ics_zone_table(const QTimeZone& zone) : zone(zone)
{
    const QDateTime first(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
    begin = first.toSecsSinceEpoch();
    end = last.toSecsSinceEpoch();
    // The reading before the first listed change, returned when no change precedes the instant.
    initial = reading_at(begin);
    for (const QTimeZone::OffsetData& change : zone.transitions(first, last))
    {
        changes.push_back(change.atUtc.toSecsSinceEpoch());
        readings.push_back(reading(change));
    }
    // With no listed change, probing starts at 1900. rule_start stays here while listed_until
    // later advances.
    listed_until = changes.empty() ? begin : changes.back();
    rule_start = listed_until;
}

ics_zone_table& ics_zone_table::of(const QByteArray& name, const QTimeZone& zone)
{
    // shared_ptr keeps each table at a fixed address, so returned references survive rehashing.
    // The key is the name alone: a later call with the same name gets the first table.
    static thread_local QHash<QByteArray, std::shared_ptr<ics_zone_table>> tables;
    auto found = tables.constFind(name);
    if (found == tables.constEnd())
        found = tables.insert(name, std::make_shared<ics_zone_table>(zone));
    return **found;
}

ics_zone_table::offset_reading ics_zone_table::at(qint64 utc)
{
    if (utc < begin || utc >= end)
        return reading_at(utc);
    if (utc >= listed_until)
        extend_to(utc);
    // upper_bound finds the first change after utc, so a change at exactly utc already applies.
    // With changes {100, 200} and utc 200, index 1 gives the reading from 200.
    const auto after = std::upper_bound(changes.begin(), changes.end(), utc);
    return after == changes.begin() ? initial : readings[size_t(after - changes.begin() - 1)];
}

// Zones without a table of changes (UTC, fixed offsets) give no offset data: ask them directly.
ics_zone_table::offset_reading ics_zone_table::reading_at(qint64 utc) const
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
    const QTimeZone::OffsetData data = zone.offsetData(moment);
    if (data.atUtc.isValid())
        return reading(data);
    return {zone.offsetFromUtc(moment), zone.isDaylightTime(moment)};
}

qint64 ics_zone_table::next_change(qint64 low, qint64 high, const offset_reading& known) const
{
    while (low < high)
    {
        // Each step compares only its end with known, so a step must be shorter than the gap
        // between two changes.
        qint64 probe = std::min(low + probe_step, high);
        if (!same(reading_at(probe), known))
        {
            // Bisection keeps low at the old reading and probe at the new one until they are one
            // second apart.
            while (probe - low > 1)
            {
                const qint64 middle = low + (probe - low) / 2;
                (same(reading_at(middle), known) ? low : probe) = middle;
            }
            return probe;
        }
        low = probe;
    }
    return high + 1;
}

void ics_zone_table::extend_to(qint64 utc)
{
    while (listed_until <= utc && listed_until < end)
    {
        const offset_reading known = changes.empty() ? initial : readings.back();
        // listed_until advances to the change found, or to high when none is (found is high + 1),
        // so the loop stops at end.
        const qint64 high = std::min(listed_until + probe_step, end);
        const qint64 found = next_change(listed_until, high, known);
        if (found <= high)
        {
            changes.push_back(found);
            readings.push_back(reading_at(found));
        }
        listed_until = std::min(found, high);
    }
}

std::vector<ics_zone_table::change> ics_zone_table::changes_between(qint64 from, qint64 to)
{
    // The first entry is stamped with from, even when its reading took effect earlier.
    std::vector<change> list{{from, at(from)}};
    const auto add = [&list](qint64 utc, const offset_reading& reading)
    {
        // This drops instants not after the last entry and readings equal to it, so overlaps
        // between the three ranges add nothing twice.
        if (utc > list.back().utc && !same(reading, list.back().reading))
            list.push_back({utc, reading});
    };
    if (from < begin)
    {
        const auto qt_time = [](qint64 utc) { return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC); };
        for (const QTimeZone::OffsetData& listed :
             zone.transitions(qt_time(from), qt_time(std::min(to, begin))))
            add(listed.atUtc.toSecsSinceEpoch(), reading(listed));
    }
    if (to >= begin && from < end)
    {
        // end - 1 because at() leaves end itself to Qt. Searching from begin - 1 also takes a
        // change at begin when from is earlier.
        extend_to(std::min(to, end - 1));
        const auto first = std::upper_bound(changes.begin(), changes.end(), std::max(from, begin - 1));
        for (auto it = first; it != changes.end() && *it <= to; ++it)
            add(*it, readings[size_t(it - changes.begin())]);
    }
    for (qint64 low = std::max(from, end); low < to;)
    {
        // Beyond 2100 there is no table: next_change() returns to + 1 once no change remains.
        const qint64 found = next_change(low, to, list.back().reading);
        if (found > to)
            break;
        add(found, reading_at(found));
        low = found;
    }
    return list;
}
