#include "report/report_people.h"

#include "report/report_json_writer.h"

#include <QSet>

#include <algorithm>

namespace
{
// Positions in person::counts.
enum tally
{
    organized,
    invited,
    accepted,
    declined,
    tentative,
    unanswered,
    tallies
};

std::optional<qint64> start_of(const timeline_event& event)
{
    bool ok = false;
    const qint64 seconds = event.start.toLongLong(&ok);
    return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

int answer_of(const QString& status)
{
    const QString answer = status.trimmed().toUpper();
    if (answer == "ACCEPTED")
        return accepted;
    if (answer == "DECLINED")
        return declined;
    if (answer == "TENTATIVE")
        return tentative;
    if (answer.isEmpty() || answer == "NEEDS-ACTION")
        return unanswered;
    return -1; // DELEGATED and others: invited, no answer of these kinds
}
} // namespace

report_people::report_people(const QList<timeline_event>& events)
{
    for (qsizetype row = 0; row < events.size(); ++row)
        count_row(events.at(row), row);
    for (size_t p = 0; p < people_list.size(); ++p)
    {
        int best = 0;
        for (auto it = names_seen[p].cbegin(); it != names_seen[p].cend(); ++it)
        {
            if (it.value() > best || (it.value() == best && it.key() < people_list[p].name))
            {
                best = it.value();
                people_list[p].name = it.key();
            }
        }
    }
    for (auto it = pair_counts.cbegin(); it != pair_counts.cend(); ++it)
        pairs_list.push_back({int(it.key() >> 32), int(it.key() & 0xFFFFFFFF), it.value()});
    std::sort(pairs_list.begin(), pairs_list.end(),
              [](const pair& x, const pair& y) {
                  return x.events != y.events ? x.events > y.events : x.a != y.a ? x.a < y.a : x.b < y.b;
              });
}

int report_people::index_of(const timeline_person& who)
{
    const QString key = who.email.trimmed().toLower();
    auto found = index_by_key.constFind(key);
    if (found != index_by_key.constEnd())
        return found.value();
    const int index = int(people_list.size());
    index_by_key.insert(key, index);
    person added;
    added.email = who.email.trimmed();
    people_list.push_back(added);
    names_seen.emplace_back();
    last_row_counted.insert(last_row_counted.end(), tallies, -1);
    return index;
}

void report_people::count_once(int p, int which, qsizetype row)
{
    qsizetype& last = last_row_counted[size_t(p) * tallies + size_t(which)];
    if (last == row)
        return;
    last = row;
    ++people_list[size_t(p)].counts[size_t(which)];
}

void report_people::count_row(const timeline_event& event, qsizetype row)
{
    QSet<int> present;
    for (const timeline_person& who : event.people)
    {
        if (who.email.trimmed().isEmpty())
            continue;
        const int p = index_of(who);
        present.insert(p);
        if (!who.display_name.isEmpty())
            ++names_seen[size_t(p)][who.display_name];
        const bool organizer = who.role.compare("organizer", Qt::CaseInsensitive) == 0;
        count_once(p, organizer ? organized : invited, row);
        const int answer = organizer ? -1 : answer_of(who.participation_status);
        if (answer >= 0)
            count_once(p, answer, row);
    }
    const std::optional<qint64> start = start_of(event);
    QList<int> sorted(present.begin(), present.end());
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype i = 0; i < sorted.size(); ++i)
    {
        person& who = people_list[size_t(sorted.at(i))];
        if (start && (!who.first || *start < *who.first))
            who.first = start;
        if (start && (!who.last || *start > *who.last))
            who.last = start;
        for (qsizetype j = i + 1; j < sorted.size(); ++j)
            ++pair_counts[(quint64(sorted.at(i)) << 32) | quint64(sorted.at(j))];
    }
}

void report_people::write(report_json_writer& json) const
{
    json.begin_object();
    json.key("people");
    json.begin_array();
    for (const person& who : people_list)
    {
        json.begin_array();
        json.value(who.email);
        json.value(who.name);
        for (const qint64 count : who.counts)
            json.value(count);
        json.value(who.first);
        json.value(who.last);
        json.end_array();
    }
    json.end_array();
    json.key("pairs");
    json.begin_array();
    for (size_t i = 0; i < pairs_list.size() && i < size_t(pairs_shown); ++i)
    {
        json.begin_array();
        json.value(pairs_list[i].a);
        json.value(pairs_list[i].b);
        json.value(pairs_list[i].events);
        json.end_array();
    }
    json.end_array();
    json.key("pairs_total");
    json.value(qint64(pairs_list.size()));
    json.end_object();
}
