/*
 * Gathers per-calendar-file statistics from the event rows and emits them as a JSON array. The
 * constructor walks the events in order. It relies on the database tables, occurrences, zone lists
 * and people lists all being indexed by the same event row number i. Each file gets a calendar
 * entry and a tally at the same position in two vectors. A second pass turns each tally into the
 * calendar's name, sorted zones, top organizers and generated flag.
 */
#include "report/report_calendars.h"

#include "report/report_json_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace
{
// Matches a series master: a series row with no recurrence_id, so not an override of one instance,
// and a non-blank RRULE or RDATE.
bool is_series(const timeline_event& event)
{
    return event.series.present && event.series.recurrence_id.isEmpty() &&
           (!event.series.rrule.trimmed().isEmpty() || !event.series.rdate.trimmed().isEmpty());
}

// What one file's rows add up to while they are read.
struct tally
{
    QHash<QString, int> names;
    QSet<QString> zones;
    QHash<QString, qint64> organizers; // by address without case: rows organized
    QHash<QString, QString> spelling;
};

// The name seen on most rows wins; on equal counts the alphabetically smaller name wins, so
// QHash's unordered iteration cannot change the result. An empty hash gives an empty name.
QString most_seen(const QHash<QString, int>& names)
{
    QString best;
    int count = 0;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
    {
        if (it.value() > count || (it.value() == count && it.key() < best))
        {
            best = it.key();
            count = it.value();
        }
    }
    return best;
}
} // namespace

bool report_calendars::is_generated_address(const QString& text)
{
    return text.contains("@group.v.calendar.google.com", Qt::CaseInsensitive) ||
           text.contains("%40group.v.calendar.google.com", Qt::CaseInsensitive);
}

report_calendars::report_calendars(const report_database& db, const QList<timeline_event>& events,
                                   const report_occurrences& occurrences,
                                   const std::vector<QStringList>& zones_by_event)
{
    const int calendar_name = db.events.column_index("calendar_name");
    const int role = db.people.column_index("role");
    const int email = db.people.column_index("email");
    std::map<QString, size_t> index_of_file;
    std::vector<tally> tallies;
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        const timeline_event& event = events.at(i);
        // Files keep the order in which they first appear among the events. list and tallies grow
        // together, so one index serves both.
        const auto [found, inserted] = index_of_file.try_emplace(event.ics_file_path, list.size());
        if (inserted)
        {
            calendar added;
            added.file = event.ics_file_path;
            list.push_back(added);
            tallies.emplace_back();
        }
        calendar& c = list[found->second];
        tally& t = tallies[found->second];
        ++c.events;
        c.series += is_series(event) ? 1 : 0;
        c.cancelled += event.status.trimmed().compare("CANCELLED", Qt::CaseInsensitive) == 0 ? 1 : 0;
        c.occurrences += occurrences.count_by_event()[size_t(i)];
        const std::optional<qint64> first = occurrences.first_of(i);
        const std::optional<qint64> last = occurrences.last_of(i);
        // All-day as the timeline takes it: a series row whose DTSTART is a date.
        const bool all_day = event.series.present && event.series.all_day();
        // Strict comparisons keep the earlier row when times are equal. The all-day flag follows
        // whichever row's time was kept.
        if (first && (!c.first || *first < *c.first))
        {
            c.first = first;
            c.first_all_day = all_day;
        }
        if (last && (!c.last || *last > *c.last))
        {
            c.last = last;
            c.last_all_day = all_day;
        }
        ++t.names[db.events.at(i, calendar_name)];
        for (const QString& zone : zones_by_event[size_t(i)])
            t.zones.insert(zone);
        // Addresses are collected in a set first, so an address listed twice as organizer of one
        // event counts as one row.
        QSet<QString> organizers;
        for (const qint32 person : db.people_of_events()[size_t(i)])
        {
            const QString address = db.people.at(person, email).trimmed();
            if (db.people.at(person, role).compare("organizer", Qt::CaseInsensitive) == 0 &&
                !address.isEmpty())
            {
                organizers.insert(address.toLower());
                // Keys are lowercased so that case variants count together. QHash::insert replaces
                // an existing value, so the spelling shown is the latest one seen.
                t.spelling.insert(address.toLower(), address);
                c.generated = c.generated || is_generated_address(address);
            }
        }
        for (const QString& key : organizers)
            ++t.organizers[key];
    }
    for (size_t f = 0; f < list.size(); ++f)
    {
        calendar& c = list[f];
        tally& t = tallies[f];
        c.name = most_seen(t.names);
        // The file path or the most-seen name can also mark a calendar as generated, even when no
        // organizer address did.
        c.generated = c.generated || is_generated_address(c.file) || is_generated_address(c.name);
        c.zones = QStringList(t.zones.begin(), t.zones.end());
        c.zones.sort();
        QList<QPair<QString, qint64>> organizers;
        for (auto it = t.organizers.cbegin(); it != t.organizers.cend(); ++it)
            organizers.append({t.spelling.value(it.key()), it.value()});
        // Sorts by most rows first; equal counts fall back to the shown spelling, ascending. mid
        // keeps at most organizers_shown entries, or the whole list if it is shorter.
        std::sort(organizers.begin(), organizers.end(),
                  [](const QPair<QString, qint64>& a, const QPair<QString, qint64>& b)
                  { return a.second != b.second ? a.second > b.second : a.first < b.first; });
        c.organizers = organizers.mid(0, organizers_shown);
    }
}

void report_calendars::write(report_json_writer& json) const
{
    json.begin_array();
    for (const calendar& c : list)
    {
        json.begin_array();
        json.value(c.file);
        json.value(c.name);
        // The array carries no keys, so each field is known only by its position, which must match
        // the layout given in the header.
        for (const qint64 count : {c.events, c.series, c.cancelled, c.occurrences})
            json.value(count);
        json.value(c.first);
        json.value(c.last);
        json.begin_array();
        for (const QString& zone : c.zones)
            json.value(zone);
        json.end_array();
        json.begin_array();
        for (const auto& [email, rows] : c.organizers)
        {
            json.begin_array();
            json.value(email);
            json.value(rows);
            json.end_array();
        }
        json.end_array();
        json.value(c.first_all_day);
        json.value(c.last_all_day);
        json.value(c.generated);
        json.end_array();
    }
    json.end_array();
}
