#ifndef TIMELINE_SERIES_EXPANDER_H
#define TIMELINE_SERIES_EXPANDER_H

#include "timeline/timeline_occurrence.h"
#include "timeline/timeline_series_row.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// Expands one series row into its occurrences: every RRULE through libical's recurrence iterator, from
// DTSTART as written taken as a floating wall clock, each wall-clock occurrence then turned into an
// instant in the event's zone (so 09:15 Berlin stays 09:15 across daylight-saving changes); plus DTSTART
// itself and every RDATE, minus every EXDATE and every occurrence of an EXRULE. Occurrences come out
// sorted by instant, each once.
class timeline_series_expander
{
  public:
    // Epoch seconds of a wall clock in the event's zone (all-day: the machine's zone).
    using zone_clock = std::function<qint64(QDate, QTime)>;

    explicit timeline_series_expander(int occurrence_cap);

    // Steps of libical's iterator in a row without an occurrence that fits the rule, after which the rule
    // is left as one that yields nothing. libical gives a fitting occurrence at almost every step of a rule
    // it expands; only its known errors (BYWEEKNO near a year's edges, a few days a year) and rules that
    // can never fit step without one, and 100,000 such steps take a tenth of a second.
    static constexpr int max_steps_without_occurrence = 100000;

    // `horizon` (inclusive) ends the rules that have neither COUNT nor UNTIL; `until` (exclusive) ends
    // everything. False when DTSTART as written cannot be read: nothing to expand from.
    bool expand(const timeline_series_row& series, const zone_clock& clock, std::optional<qint64> horizon,
                std::optional<qint64> until);

    const QList<timeline_occurrence>& occurrences() const { return occurrences_list; }
    // Every EXDATE instant, in the order written; each is a cancelled occurrence.
    const QList<qint64>& exdates() const { return exdates_list; }
    bool all_day() const { return all_day_bool; }
    // True when the cap stopped a rule before its end.
    bool cut_at_cap() const { return cut_at_cap_bool; }
    // True when a rule went on past 2582, where libical's iterator ends.
    bool cut_at_last_year() const { return cut_at_last_year_bool; }
    // What could not be read (a rule libical refuses, an instant that is not a number), one per line.
    const QStringList& problems() const { return problems_list; }
    // What was left out for the rule's sake: occurrences libical gave that break their rule.
    const QStringList& notes() const { return notes_list; }

  private:
    enum class rule_end
    {
        unread,           // libical refuses the rule
        finished,         // the rule's own end, or the window's
        stopped,          // the taker wanted no more
        iterator_ended,   // libical gave no more
        cut_at_last_year, // libical gave no more where the rule and the window went on
        never_fits,       // the rule can never yield an occurrence, or did not within the bound
    };

    // Hands each occurrence of one rule in the window to `take` (false: no more), each checked
    // against the rule's BY parts.
    rule_end expand_rule(const QString& rule_text, const char* what, const zone_clock& clock,
                         std::optional<qint64> horizon, std::optional<qint64> until,
                         const std::function<bool(const timeline_occurrence&)>& take);
    void exclude_by_rules(const QString& rules, const zone_clock& clock, std::optional<qint64> horizon,
                          std::optional<qint64> until, QSet<qint64>* excluded);
    qint64 instant_of(QDate date, QTime time, const zone_clock& clock) const;
    static std::optional<QDate> last_wall_day(std::optional<qint64> rule_until, std::optional<qint64> horizon,
                                              std::optional<qint64> until);
    bool add(const timeline_occurrence& occurrence);
    qsizetype index_of(qint64 seconds) const;
    QList<qint64> instants(const QString& list, const char* what);

    int cap_int;
    QList<timeline_occurrence> occurrences_list;
    QList<qint64> exdates_list;
    // While occurrences come in ascending order (as a rule gives them) the list is sorted and searched;
    // the first that comes out of order starts this index of every instant.
    QHash<qint64, qsizetype> index_of_instant;
    bool indexed_bool = false;
    QStringList problems_list;
    QStringList notes_list;
    QDate start_date;
    QTime start_time;
    bool utc_bool = false;
    bool all_day_bool = false;
    bool cut_at_cap_bool = false;
    bool cut_at_last_year_bool = false;
};

#endif
