#ifndef REPORT_PEOPLE_H
#define REPORT_PEOPLE_H

#include "report/report_database.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class report_json_writer;

// Every address seen as organizer or guest (compared without regard to case), with the event rows it
// organized, was invited to and answered; and who met whom: pairs of people by the event rows they
// share, strongest first. Each count is of distinct event rows, as COUNT(DISTINCT event_int) over
// calendar_event_people gives it.
//
// Rooms and resources (CUTYPE ROOM or RESOURCE, or a ...@resource.calendar.google.com address) are
// places, listed apart and in no pair; the address of a calendar Google generates (a birthday's or a
// holiday's organizer) is a calendar, no one's. An event with more than pair_group_limit people adds no
// pairs (each would tie every guest to every other: 100,000 guests, 5 billion pairs); it is listed as a
// group instead, with its size. And no more than pairs_kept distinct pairs are counted: a pair first
// met after that many is counted as not counted.
class report_people
{
  public:
    static constexpr int pairs_shown = 2000;
    static constexpr int pair_group_limit = 50;
    static constexpr qsizetype pairs_kept = 1000000;

    explicit report_people(const report_database& db);

    struct person
    {
        QString email; // as first seen
        QString name;  // the display name seen most often
        // Event rows organized, invited to, accepted, declined, tentative, unanswered (NEEDS-ACTION or
        // no answer recorded), in that order; for a place only the second (booked) counts.
        std::array<qint64, 6> counts{};
        std::optional<qint64> first;
        std::optional<qint64> last;
        bool place = false;
    };
    struct pair
    {
        int a = 0; // indices into people(), a < b
        int b = 0;
        qint64 events = 0;
    };
    struct group
    {
        qint32 event = 0; // event row
        qint32 people = 0;
    };

    const std::vector<person>& people() const { return people_list; }
    // Strongest first, then by the people's order.
    const std::vector<pair>& pairs() const { return pairs_list; }
    const std::vector<group>& groups() const { return groups_list; }
    // Shared event rows of pairs first met after pairs_kept were counted.
    qint64 pairs_not_counted() const { return not_counted; }

    // {"people": [[email, name, organized, invited, accepted, declined, tentative, unanswered, first, last,
    //  place], ...], "pairs": [[a, b, events], ...], "pairs_total": N, "groups": [[event, people], ...],
    //  "group_limit": 50, "pairs_not_counted": N}
    void write(report_json_writer& json) const;

  private:
    int index_of(const QString& email);
    void count_row(qint32 row, const std::vector<qint32>& lines);
    void count_once(int p, int which, qint32 row);
    void count_pairs(qint32 row, const std::vector<int>& present);

    const report_database& db;
    std::vector<person> people_list;
    QHash<QString, int> index_by_key;
    QSet<QString> place_keys;
    // Per person, the display names seen and how often: a short list (one name, mostly), not a hash,
    // which costs more than a kilobyte each for 100,000 guests of one event.
    std::vector<std::vector<QPair<QString, int>>> names_seen;
    std::vector<qint32> last_row_counted; // per person and count: the last event row counted
    std::vector<pair> pairs_list;
    std::vector<group> groups_list;
    QHash<quint64, qint64> pair_counts;
    qint64 not_counted = 0;
};

#endif
