#ifndef TIMELINE_RULE_CHECK_H
#define TIMELINE_RULE_CHECK_H

#include <QDate>
#include <QString>
#include <QTime>

#include <libical/ical.h>

// Whether an occurrence satisfies the BY parts of its RRULE (RFC 5545, 3.3.10): month, week number,
// day of the year, day of the month, weekday (with its position in the month or the year), hour,
// minute and second. BYSETPOS picks among a period's occurrences and cannot be checked one at a time.
// libical 3.0 gives days outside the rule where BYWEEKNO meets the year's edges
// (FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO from 2019-12-30 gives Tuesday 2019-12-31) and leaves out days
// inside it (BYWEEKNO=-1); its iterator is therefore given the rule without BYWEEKNO, which yields
// every day the other parts allow, and the week numbers are checked here. Rules in another calendar
// scale (RSCALE) are not checked.
class timeline_rule_check
{
  public:
    timeline_rule_check(const icalrecurrencetype& rule, bool all_day);

    bool accepts(QDate date, QTime time) const;

    // Empty when some date and time could satisfy the rule's BY parts; else why none can (a second 60,
    // which no clock the iterator knows shows; the 30th of February): such a rule is never iterated, since
    // libical would step through every period up to its last year looking for one.
    QString never_matches() const;

    // The rule libical's iterator is to expand: without COUNT, which counts only the occurrences
    // this check accepts, and for a YEARLY rule without BYSETPOS, without BYWEEKNO.
    static icalrecurrencetype iterable(const icalrecurrencetype& rule);

  private:
    bool month_accepts(QDate date) const;
    bool month_day_accepts(QDate date) const;
    bool year_day_accepts(QDate date) const;
    bool week_accepts(QDate date) const;
    bool weekday_accepts(QDate date) const;
    bool time_accepts(QTime time) const;
    bool some_month_has_a_listed_day() const;

    icalrecurrencetype rule;
    bool all_day;
    bool checked;
};

#endif
