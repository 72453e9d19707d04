#include "timeline/timeline_series_expander.h"

#include "timeline/timeline_rule_check.h"
#include "timeline/timeline_rule_iterator.h"

#include <QHash>
#include <QSet>

#include <libical/ical.h>

#include <algorithm>

namespace
{
// Instants near a limit may come out of order by as much as a clock change (an hour where clocks go
// forward, a day where a zone crossed the date line); iteration goes on this far past a limit before it
// stops, so none of them is lost. A rule of seconds, minutes or hours would take that many steps past
// it: there the slack is a few hours, more than any change of summer time.
constexpr qint64 order_slack_seconds = 2 * 86400;
constexpr qint64 short_order_slack_seconds = 4 * 3600;

qint64 slack_for(const icalrecurrencetype& rule)
{
    const bool below_a_day = rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
                             rule.freq == ICAL_HOURLY_RECURRENCE;
    return below_a_day ? short_order_slack_seconds : order_slack_seconds;
}

bool beyond(qint64 seconds, std::optional<qint64> limit, bool inclusive)
{
    return limit && (inclusive ? seconds > *limit : seconds >= *limit);
}

bool far_beyond(qint64 seconds, std::optional<qint64> limit, qint64 slack)
{
    return limit && seconds > *limit + slack;
}

// libical's recurrence iterator gives nothing after the end of 2582.
const qint64 libical_end = ics_date_time::seconds_as_utc(QDate(2583, 1, 1), QTime(0, 0));

struct libical_setup
{
    // A malformed rule must come back as an error value, never stop the process.
    libical_setup() { icalerror_set_errors_are_fatal(0); }
};
} // namespace

timeline_series_expander::timeline_series_expander(int occurrence_cap) : cap_int(occurrence_cap)
{
    static const libical_setup setup;
}

bool timeline_series_expander::expand(const timeline_series_row& series, const zone_clock& clock,
                                      std::optional<qint64> horizon, std::optional<qint64> until)
{
    occurrences_list.clear();
    exdates_list.clear();
    problems_list.clear();
    notes_list.clear();
    cut_at_cap_bool = false;
    cut_at_last_year_bool = false;
    index_of_instant.clear();
    indexed_bool = false;
    const ics_date_time written = series.start();
    start_date = written.date();
    start_time = written.time();
    // With a TZID a final "Z" changes nothing: the wall clock is the zone's, as the reader reads it.
    utc_bool = written.value_type() == ics_date_time::kind::utc && series.dtstart_tzid.trimmed().isEmpty();
    all_day_bool = written.value_type() == ics_date_time::kind::date;
    if (!written.is_valid())
    {
        problems_list << "DTSTART as written is not a date or date-time: " + series.dtstart_as_written;
        return false;
    }

    // DTSTART is the first occurrence whether or not the rule yields it; RDATEs are explicit too.
    // Neither is cut by the horizon, only by the window.
    const qint64 start = instant_of(start_date, start_time, clock);
    if (!beyond(start, until, false))
        add({start, start_date, start_time});
    for (const qint64 rdate : instants(series.rdate, "RDATE"))
    {
        if (!beyond(rdate, until, false))
            add({rdate, QDate(), QTime()});
    }
    for (const QString& rule : series.rrule.split('\n', Qt::SkipEmptyParts))
    {
        const rule_end end =
            expand_rule(rule.trimmed(), "RRULE", clock, horizon, until,
                        [this](const timeline_occurrence& occurrence) { return add(occurrence); });
        cut_at_last_year_bool = cut_at_last_year_bool || end == rule_end::cut_at_last_year;
    }

    exdates_list = instants(series.exdate, "EXDATE");
    QSet<qint64> excluded(exdates_list.begin(), exdates_list.end());
    // Each EXDATE is a cancelled occurrence of its own: as many as a series may have occurrences.
    if (exdates_list.size() > cap_int)
    {
        problems_list
            << QString("EXDATE values past the first %1 not listed as cancelled occurrences").arg(cap_int);
        exdates_list.resize(cap_int);
    }
    exclude_by_rules(series.exrule, clock, horizon, until, &excluded);
    occurrences_list.removeIf([&excluded](const timeline_occurrence& occurrence)
                              { return excluded.contains(occurrence.seconds); });
    std::sort(occurrences_list.begin(), occurrences_list.end(),
              [](const timeline_occurrence& a, const timeline_occurrence& b)
              { return a.seconds < b.seconds; });
    index_of_instant.clear();
    indexed_bool = false;
    return true;
}

// EXRULE (RFC 2445, still written by older producers): its occurrences are no occurrences of the series.
// Only those up to the series' last occurrence can remove one.
void timeline_series_expander::exclude_by_rules(const QString& rules, const zone_clock& clock,
                                                std::optional<qint64> horizon, std::optional<qint64> until,
                                                QSet<qint64>* excluded)
{
    if (rules.trimmed().isEmpty() || occurrences_list.isEmpty())
        return;
    qint64 last = occurrences_list.first().seconds;
    for (const timeline_occurrence& occurrence : std::as_const(occurrences_list))
        last = std::max(last, occurrence.seconds);
    const std::optional<qint64> bound = until ? std::min(*until, last + 1) : last + 1;
    for (const QString& rule : rules.split('\n', Qt::SkipEmptyParts))
    {
        int count = 0;
        const rule_end end = expand_rule(rule.trimmed(), "EXRULE", clock, horizon, bound,
                                         [&](const timeline_occurrence& occurrence)
                                         {
                                             excluded->insert(occurrence.seconds);
                                             return ++count < cap_int;
                                         });
        if (end == rule_end::stopped)
            problems_list << QString("EXRULE stopped after %1 occurrences: %2").arg(cap_int).arg(rule);
    }
}

timeline_series_expander::rule_end
timeline_series_expander::expand_rule(const QString& rule_text, const char* what, const zone_clock& clock,
                                      std::optional<qint64> horizon, std::optional<qint64> until,
                                      const std::function<bool(const timeline_occurrence&)>& take)
{
    icalrecurrencetype rule = icalrecurrencetype_from_string(rule_text.toUtf8().constData());
    if (rule.freq == ICAL_NO_RECURRENCE)
    {
        problems_list << QString("%1 not understood: %2").arg(what, rule_text);
        return rule_end::unread;
    }
    // UNTIL is compared here as an instant: libical would compare a UTC UNTIL with the floating wall
    // clock as though both were UTC. A date or floating UNTIL is a wall clock in the event's zone.
    std::optional<qint64> rule_until;
    if (!icaltime_is_null_time(rule.until))
    {
        const icaltimetype u = rule.until;
        const QDate date(u.year, u.month, u.day);
        const QTime time = u.is_date ? QTime(0, 0) : QTime(u.hour, u.minute, u.second);
        if (!date.isValid() || !time.isValid())
        {
            problems_list << QString("%1 UNTIL not understood: %2").arg(what, rule_text);
            return rule_end::unread;
        }
        rule_until =
            icaltime_is_utc(u) ? ics_date_time::seconds_as_utc(date, time) : instant_of(date, time, clock);
        rule.until = icaltime_null_time();
    }
    const int count = rule.count;
    const std::optional<qint64> horizon_here = count == 0 && !rule_until ? horizon : std::nullopt;

    icaltimetype first = icaltime_null_time();
    first.year = start_date.year();
    first.month = start_date.month();
    first.day = start_date.day();
    if (all_day_bool)
        first.is_date = 1;
    else
    {
        first.hour = start_time.hour();
        first.minute = start_time.minute();
        first.second = start_time.second();
    }
    const timeline_rule_check check(rule, all_day_bool);
    const QString never = check.never_matches();
    if (!never.isEmpty())
    {
        problems_list << QString("%1 yields no occurrence, %2: %3").arg(what, never, rule_text);
        return rule_end::never_fits;
    }
    const icalrecurrencetype iterable = timeline_rule_check::iterable(rule);
    // What libical is given may lack parts the check then applies: only an occurrence outside the rule
    // libical was given is libical's error.
    const timeline_rule_check given(iterable, all_day_bool);
    timeline_rule_iterator iterator(iterable, first);
    if (!iterator.is_valid())
    {
        problems_list << QString("%1 not understood: %2").arg(what, rule_text);
        return rule_end::unread;
    }
    // In UTC an instant is its wall clock: nothing comes out of order.
    const qint64 slack = utc_bool ? 0 : slack_for(rule);
    // The window is looked at before the rule's own check: a rule that fits nothing in it ends with it.
    const std::optional<QDate> last_day = last_wall_day(rule_until, horizon_here, until);
    QDate date;
    QTime time;
    int accepted = 0;
    int broken = 0;
    int steps_without_occurrence = 0;
    rule_end end = rule_end::iterator_ended;
    while (iterator.next(&date, &time))
    {
        if (!date.isValid() || !time.isValid() || (last_day && date > *last_day))
        {
            end = rule_end::finished;
            break;
        }
        if (!check.accepts(date, time))
        {
            // DTSTART stands whether or not it fits the rule.
            broken += !given.accepts(date, time) && (date != start_date || time != start_time);
            if (++steps_without_occurrence < max_steps_without_occurrence)
                continue;
            problems_list << QString(
                                 "%1 left after %2 steps of libical's iterator without an occurrence that "
                                 "fits it: %3")
                                 .arg(what)
                                 .arg(max_steps_without_occurrence)
                                 .arg(rule_text);
            end = rule_end::never_fits;
            break;
        }
        steps_without_occurrence = 0;
        if (count > 0 && accepted == count)
        {
            end = rule_end::finished;
            break;
        }
        ++accepted;
        const qint64 seconds = instant_of(date, time, clock);
        if (far_beyond(seconds, rule_until, slack) || far_beyond(seconds, horizon_here, slack) ||
            far_beyond(seconds, until, slack))
        {
            end = rule_end::finished;
            break;
        }
        if (beyond(seconds, rule_until, true) || beyond(seconds, horizon_here, true) ||
            beyond(seconds, until, false))
            continue;
        if (!take({seconds, date, time}))
        {
            end = rule_end::stopped;
            break;
        }
    }
    if (broken > 0)
        notes_list << QString("%1 occurrence(s) libical gave that break the %2 left out: %3")
                          .arg(broken)
                          .arg(what, rule_text);
    // libical's iterator ends after 2582 whatever the rule says; did the rule and the window go on?
    const bool rule_goes_on = count > 0 ? accepted < count : !rule_until || *rule_until >= libical_end;
    const bool window_goes_on =
        (!horizon_here || *horizon_here >= libical_end) && (!until || *until >= libical_end);
    if (end == rule_end::iterator_ended && rule_goes_on && window_goes_on)
        return rule_end::cut_at_last_year;
    return end;
}

// The last wall-clock day on which an occurrence could still lie inside every limit: any zone is within
// a day of UTC, and instants may come out of order by the slack.
std::optional<QDate> timeline_series_expander::last_wall_day(std::optional<qint64> rule_until,
                                                             std::optional<qint64> horizon,
                                                             std::optional<qint64> until)
{
    std::optional<qint64> limit;
    for (const std::optional<qint64>& bound : {rule_until, horizon, until})
    {
        if (bound && (!limit || *bound < *limit))
            limit = bound;
    }
    if (!limit)
        return std::nullopt;
    const qint64 seconds = *limit + order_slack_seconds + 86400;
    return QDate(1970, 1, 1).addDays(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
}

qint64 timeline_series_expander::instant_of(QDate date, QTime time, const zone_clock& clock) const
{
    if (utc_bool)
        return ics_date_time::seconds_as_utc(date, time);
    return clock(date, time);
}

bool timeline_series_expander::add(const timeline_occurrence& occurrence)
{
    // Each instant once; where a rule and an RDATE give the same one, keep the rule's wall clock.
    const qsizetype known = index_of(occurrence.seconds);
    if (known >= 0)
    {
        if (!occurrences_list.at(known).wall_date.isValid())
            occurrences_list[known] = occurrence;
        return true;
    }
    if (occurrences_list.size() >= cap_int)
    {
        cut_at_cap_bool = true;
        return false;
    }
    if (!indexed_bool && !occurrences_list.isEmpty() && occurrence.seconds < occurrences_list.last().seconds)
    {
        for (qsizetype i = 0; i < occurrences_list.size(); ++i)
            index_of_instant.insert(occurrences_list.at(i).seconds, i);
        indexed_bool = true;
    }
    if (indexed_bool)
        index_of_instant.insert(occurrence.seconds, occurrences_list.size());
    occurrences_list << occurrence;
    return true;
}

qsizetype timeline_series_expander::index_of(qint64 seconds) const
{
    if (indexed_bool)
        return index_of_instant.value(seconds, -1);
    if (occurrences_list.isEmpty() || seconds > occurrences_list.last().seconds)
        return -1;
    const auto found = std::lower_bound(occurrences_list.cbegin(), occurrences_list.cend(), seconds,
                                        [](const timeline_occurrence& occurrence, qint64 value)
                                        { return occurrence.seconds < value; });
    return found != occurrences_list.cend() && found->seconds == seconds ? found - occurrences_list.cbegin()
                                                                         : -1;
}

QList<qint64> timeline_series_expander::instants(const QString& list, const char* what)
{
    QList<qint64> values;
    for (const QString& item : list.split(',', Qt::SkipEmptyParts))
    {
        bool ok = false;
        const qint64 value = item.trimmed().toLongLong(&ok);
        if (ok)
            values << value;
        else
            problems_list << QString("%1 instant is not a number: %2").arg(what, item);
    }
    return values;
}
