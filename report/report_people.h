#ifndef REPORT_PEOPLE_H
#define REPORT_PEOPLE_H

#include "timeline/timeline_event.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class report_json_writer;

// Every address seen as organizer or guest (compared without regard to case), with the event rows it
// organized, was invited to and answered; and who met whom: pairs of addresses by the event rows they
// share, strongest first. Each count is of distinct event rows, as COUNT(DISTINCT event_int) over
// calendar_event_people gives it.
class report_people
{
  public:
    // At most this many pairs go into the report; the count of all pairs is given beside them.
    static constexpr int pairs_shown = 2000;

    explicit report_people(const QList<timeline_event>& events);

    struct person
    {
        QString email; // as first seen
        QString name;  // the display name seen most often
        // Event rows organized, invited to, accepted, declined, tentative, unanswered (NEEDS-ACTION or
        // no answer recorded), in that order.
        std::array<qint64, 6> counts{};
        std::optional<qint64> first;
        std::optional<qint64> last;
    };
    struct pair
    {
        int a = 0; // indices into people(), a < b
        int b = 0;
        qint64 events = 0;
    };

    const std::vector<person>& people() const { return people_list; }
    // Strongest first, then by the people's order.
    const std::vector<pair>& pairs() const { return pairs_list; }

    // {"people": [[email, name, organized, invited, accepted, declined, tentative, unanswered, first, last]
    //  ...], "pairs": [[a, b, events], ...], "pairs_total": N}
    void write(report_json_writer& json) const;

  private:
    int index_of(const timeline_person& who);
    void count_row(const timeline_event& event, qsizetype row);
    // Counts `row` once for person `p` under `which` (a position in person::counts).
    void count_once(int p, int which, qsizetype row);

    std::vector<person> people_list;
    QHash<QString, int> index_by_key;
    std::vector<QHash<QString, int>> names_seen;
    std::vector<qsizetype> last_row_counted; // per person and count: the last event row counted
    std::vector<pair> pairs_list;
    QHash<quint64, qint64> pair_counts;
};

#endif
