/*
 * Builds the people, pairs and groups in one pass over the database. First every people line is
 * read to learn which addresses are places. Then each event row's lines are counted in row order,
 * and finally each person's name is chosen and the pairs are ranked. Per-person state lives in
 * parallel vectors indexed by the order in which addresses were first met: people_list,
 * names_seen, and six slots per person in last_row_counted. write() emits the result through
 * report_json_writer, with pair members given as those indices.
 */
#include "report/report_people.h"

#include "report/report_calendars.h"
#include "report/report_json_writer.h"

#include <algorithm>

namespace
{
// Different display names kept per address (a hostile file may give one address thousands): the name
// shown is the one seen most among the first 16.
constexpr size_t names_kept = 16;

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

int answer_of(const QString& status)
{
    // Compared trimmed and upper-cased, so "accepted " counts as ACCEPTED; the result is a tally
    // index or -1.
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

bool is_place(const QString& kind, const QString& key)
{
    const QString cutype = kind.trimmed().toUpper();
    // The caller has already lower-cased the key, so the suffix test ignores case.
    return cutype == "ROOM" || cutype == "RESOURCE" || key.endsWith("@resource.calendar.google.com");
}
} // namespace

report_people::report_people(const report_database& db) : db(db)
{
    const int email = db.people.column_index("email");
    const int kind = db.people.column_index("kind");
    // An address is a place wherever one of its lines says so.
    for (qsizetype row = 0; row < db.people.rows(); ++row)
    {
        const QString key = db.people.at(row, email).trimmed().toLower();
        if (!key.isEmpty() && is_place(db.people.at(row, kind), key))
            place_keys.insert(key);
    }
    for (qsizetype row = 0; row < db.events.rows(); ++row)
        count_row(qint32(row), db.people_of_events()[size_t(row)]);
    for (size_t p = 0; p < people_list.size(); ++p)
    {
        int best = 0;
        // The most frequent name wins, and ties go to the name that sorts first. Because best
        // starts at 0, the first listed name is always taken; a person with no names keeps an
        // empty one.
        for (const auto& [name, times] : names_seen[p])
        {
            if (times > best || (times == best && name < people_list[p].name))
            {
                best = times;
                people_list[p].name = name;
            }
        }
    }
    for (auto it = pair_counts.cbegin(); it != pair_counts.cend(); ++it)
        pairs_list.push_back({int(it.key() >> 32), int(it.key() & 0xFFFFFFFF), it.value()});
    std::sort(pairs_list.begin(), pairs_list.end(),
              [](const pair& x, const pair& y) {
                  // Most shared rows come first, and equal counts are ordered by a, then b, so the
                  // order does not depend on the hash.
                  return x.events != y.events ? x.events > y.events : x.a != y.a ? x.a < y.a : x.b < y.b;
              });
}

int report_people::index_of(const QString& email)
{
    // Only lower-cased here, since callers trim first; the email kept is the spelling first met.
    const QString key = email.toLower();
    auto found = index_by_key.constFind(key);
    if (found != index_by_key.constEnd())
        return found.value();
    const int index = int(people_list.size());
    index_by_key.insert(key, index);
    person added;
    added.email = email;
    added.place = place_keys.contains(key);
    people_list.push_back(added);
    names_seen.emplace_back();
    // Six slots of -1, one per tally; -1 matches no row, so the person's first row always counts.
    last_row_counted.insert(last_row_counted.end(), tallies, -1);
    return index;
}

void report_people::count_once(int p, int which, qint32 row)
{
    // Only the last row is remembered. That is enough because count_row handles one row's lines
    // together and rows one after another: a guest on two lines of row 4 adds 1 to invited, not 2.
    qint32& last = last_row_counted[size_t(p) * tallies + size_t(which)];
    if (last == row)
        return;
    last = row;
    ++people_list[size_t(p)].counts[size_t(which)];
}

void report_people::count_row(qint32 row, const std::vector<qint32>& lines)
{
    const int email = db.people.column_index("email");
    const int name = db.people.column_index("display_name");
    const int role = db.people.column_index("role");
    const int status = db.people.column_index("participation_status");
    bool ok = false;
    const qint64 seconds =
        db.events.bytes_at(row, db.events.column_index("event_start_date")).toLongLong(&ok);
    // An unparsable start leaves first and last unchanged for this row's people.
    const std::optional<qint64> start = ok ? std::optional<qint64>(seconds) : std::nullopt;
    std::vector<int> present;
    for (const qint32 line : lines)
    {
        const QString address = db.people.at(line, email).trimmed();
        // Blank and generated addresses get no person at all.
        if (address.isEmpty() || report_calendars::is_generated_address(address))
            continue;
        const int p = index_of(address);
        present.push_back(p);
        const QString display_name = db.people.at(line, name);
        if (!display_name.isEmpty())
        {
            std::vector<QPair<QString, int>>& names = names_seen[size_t(p)];
            const auto seen = std::find_if(names.begin(), names.end(),
                                           [&display_name](const QPair<QString, int>& n)
                                           { return n.first == display_name; });
            if (seen != names.end())
                ++seen->second;
            else if (names.size() < names_kept)
                names.push_back({display_name, 1});
        }
        const bool organizer = db.people.at(line, role).compare("organizer", Qt::CaseInsensitive) == 0;
        count_once(p, organizer ? organized : invited, row);
        // An organizer's participation status is not tallied as an answer.
        const int answer = organizer ? -1 : answer_of(db.people.at(line, status));
        if (answer >= 0)
            count_once(p, answer, row);
    }
    std::sort(present.begin(), present.end());
    // Duplicates are removed so that a person on several lines of the row updates first, last and
    // pairs only once.
    present.erase(std::unique(present.begin(), present.end()), present.end());
    std::vector<int> people_met;
    for (const int p : present)
    {
        person& who = people_list[size_t(p)];
        if (start && (!who.first || *start < *who.first))
            who.first = start;
        if (start && (!who.last || *start > *who.last))
            who.last = start;
        if (!who.place)
            people_met.push_back(p);
    }
    count_pairs(row, people_met);
}

// Every pair of the row's people once (its places are in none).
void report_people::count_pairs(qint32 row, const std::vector<int>& present)
{
    // Above 50 people the row is recorded as a group instead; 50 people give at most 1,225 pairs
    // per row.
    if (present.size() > size_t(pair_group_limit))
    {
        groups_list.push_back({row, qint32(std::min<size_t>(present.size(), INT32_MAX))});
        return;
    }
    for (size_t i = 0; i < present.size(); ++i)
    {
        for (size_t j = i + 1; j < present.size(); ++j)
        {
            // present is sorted, so present[i] < present[j] and each unordered pair has a single
            // key.
            const quint64 key = (quint64(present[i]) << 32) | quint64(present[j]);
            const auto found = pair_counts.find(key);
            if (found != pair_counts.end())
                ++found.value();
            else if (pair_counts.size() < pairs_kept)
                pair_counts.insert(key, 1);
            else
                ++not_counted;
        }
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
        // A person with no parsable start gets null for first and last.
        json.value(who.first);
        json.value(who.last);
        json.value(who.place);
        json.end_array();
    }
    json.end_array();
    json.key("pairs");
    json.begin_array();
    // Only the first pairs_shown (2000) ranked pairs are written; pairs_total gives how many there
    // were.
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
    json.key("groups");
    json.begin_array();
    for (const group& g : groups_list)
    {
        json.begin_array();
        json.value(g.event);
        json.value(g.people);
        json.end_array();
    }
    json.end_array();
    json.key("group_limit");
    json.value(pair_group_limit);
    json.key("pairs_not_counted");
    json.value(not_counted);
    json.end_object();
}
