#include "timeline/timeline_rule_check.h"

namespace
{
bool none(const short* values)
{
    return values[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// True when `values` (a libical list) is empty or holds `value`, or, for a negative entry, the same
// position counted back from `last` (-1 is `last` itself).
bool listed(const short* values, int size, int value, int last)
{
    if (none(values))
        return true;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
    {
        if (values[i] == value || (values[i] < 0 && last + 1 + values[i] == value))
            return true;
    }
    return false;
}

// libical's weekdays count from Sunday (1) to Saturday (7); Qt's from Monday (1) to Sunday (7).
int qt_weekday(icalrecurrencetype_weekday day)
{
    return (int(day) + 5) % 7 + 1;
}

// The week of `date` when weeks start on `week_start` (a Qt weekday): week 1 is the first with at least
// four days in the year, so a week belongs to the year of its fourth day.
struct week
{
    int year;
    int number;
};

week week_of(QDate date, int week_start)
{
    const QDate fourth = date.addDays(-((date.dayOfWeek() - week_start + 7) % 7) + 3);
    return {fourth.year(), (fourth.dayOfYear() - 1) / 7 + 1};
}

int weeks_in(int year, int week_start)
{
    // 28 December lies in a year's last week whatever day weeks start on.
    return week_of(QDate(year, 12, 28), week_start).number;
}
} // namespace

timeline_rule_check::timeline_rule_check(const icalrecurrencetype& rule, bool all_day)
    : rule(rule), all_day(all_day), checked(!(rule.rscale && *rule.rscale))
{
}

icalrecurrencetype timeline_rule_check::iterable(const icalrecurrencetype& rule)
{
    icalrecurrencetype iterable = rule;
    iterable.count = 0;
    if (rule.freq != ICAL_YEARLY_RECURRENCE || none(rule.by_week_no) || !none(rule.by_set_pos) ||
        (rule.rscale && *rule.rscale))
        return iterable;
    iterable.by_week_no[0] = ICAL_RECURRENCE_ARRAY_MAX;
    // Without BYDAY (or a month or year day) a YEARLY rule gives DTSTART's day once a year; the weeks
    // named give every day of those weeks.
    if (none(rule.by_day) && none(rule.by_month_day) && none(rule.by_year_day))
    {
        const icalrecurrencetype_weekday days[] = {
            ICAL_SUNDAY_WEEKDAY,   ICAL_MONDAY_WEEKDAY, ICAL_TUESDAY_WEEKDAY, ICAL_WEDNESDAY_WEEKDAY,
            ICAL_THURSDAY_WEEKDAY, ICAL_FRIDAY_WEEKDAY, ICAL_SATURDAY_WEEKDAY};
        int at = 0;
        for (const icalrecurrencetype_weekday day : days)
            iterable.by_day[at++] = short(day);
        iterable.by_day[at] = ICAL_RECURRENCE_ARRAY_MAX;
    }
    return iterable;
}

bool timeline_rule_check::accepts(QDate date, QTime time) const
{
    if (!checked)
        return true;
    return month_accepts(date) && week_accepts(date) && year_day_accepts(date) && month_day_accepts(date) &&
           weekday_accepts(date) && time_accepts(time);
}

bool timeline_rule_check::month_accepts(QDate date) const
{
    if (none(rule.by_month))
        return true;
    for (int i = 0; i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
    {
        if (icalrecurrencetype_month_month(rule.by_month[i]) == date.month())
            return true;
    }
    return false;
}

// Each part of a date costs a conversion from the Julian day: none is asked for a list the rule lacks.
bool timeline_rule_check::month_day_accepts(QDate date) const
{
    if (none(rule.by_month_day))
        return true;
    return listed(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, date.day(), date.daysInMonth());
}

bool timeline_rule_check::year_day_accepts(QDate date) const
{
    if (none(rule.by_year_day))
        return true;
    return listed(rule.by_year_day, ICAL_BY_YEARDAY_SIZE, date.dayOfYear(), date.daysInYear());
}

bool timeline_rule_check::week_accepts(QDate date) const
{
    if (none(rule.by_week_no))
        return true;
    const int week_start =
        qt_weekday(rule.week_start == ICAL_NO_WEEKDAY ? ICAL_MONDAY_WEEKDAY : rule.week_start);
    const week found = week_of(date, week_start);
    return listed(rule.by_week_no, ICAL_BY_WEEKNO_SIZE, found.number, weeks_in(found.year, week_start));
}

// A weekday with a position (2TU, -1FR) counts within the month for MONTHLY rules and YEARLY ones with
// BYMONTH, within the year for other YEARLY rules; elsewhere a position means nothing.
bool timeline_rule_check::weekday_accepts(QDate date) const
{
    if (none(rule.by_day))
        return true;
    const bool in_month =
        rule.freq == ICAL_MONTHLY_RECURRENCE || (rule.freq == ICAL_YEARLY_RECURRENCE && !none(rule.by_month));
    const bool in_year = rule.freq == ICAL_YEARLY_RECURRENCE && !in_month && none(rule.by_week_no);
    const int weekday = date.dayOfWeek();
    int day = 0;
    int last = 0;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
    {
        if (qt_weekday(icalrecurrencetype_day_day_of_week(rule.by_day[i])) != weekday)
            continue;
        const int position = icalrecurrencetype_day_position(rule.by_day[i]);
        if (position == 0 || (!in_month && !in_year))
            return true;
        if (last == 0)
        {
            day = in_month ? date.day() : date.dayOfYear();
            last = in_month ? date.daysInMonth() : date.daysInYear();
        }
        const int counted = position > 0 ? (day - 1) / 7 + 1 : -((last - day) / 7 + 1);
        if (counted == position)
            return true;
    }
    return false;
}

bool timeline_rule_check::time_accepts(QTime time) const
{
    // A date has no time for BYHOUR and the like to name.
    if (all_day)
        return true;
    return listed(rule.by_hour, ICAL_BY_HOUR_SIZE, time.hour(), 23) &&
           listed(rule.by_minute, ICAL_BY_MINUTE_SIZE, time.minute(), 59) &&
           listed(rule.by_second, ICAL_BY_SECOND_SIZE, time.second(), 60);
}

namespace
{
// True when the libical list `values` names some value in [first, last], counting a negative entry back
// from `last` (+1 for -1).
bool names_one_within(const short* values, int size, int first, int last)
{
    if (none(values))
        return true;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
    {
        const int value = values[i] < 0 ? last + 1 + values[i] : values[i];
        if (value >= first && value <= last)
            return true;
    }
    return false;
}
} // namespace

bool timeline_rule_check::some_month_has_a_listed_day() const
{
    if (none(rule.by_month_day))
        return true;
    for (int month = 1; month <= 12; ++month)
    {
        bool month_listed = none(rule.by_month);
        for (int i = 0;
             !month_listed && i < ICAL_BY_MONTH_SIZE && rule.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            month_listed = icalrecurrencetype_month_month(rule.by_month[i]) == month;
        // A leap year gives February its 29th.
        const int days = QDate(2024, month, 1).daysInMonth();
        if (month_listed && names_one_within(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, 1, days))
            return true;
    }
    return false;
}

QString timeline_rule_check::never_matches() const
{
    if (!checked)
        return QString();
    if (!all_day && !names_one_within(rule.by_second, ICAL_BY_SECOND_SIZE, 0, 59))
        return "no second of a minute it names exists on a clock";
    if (!all_day && !names_one_within(rule.by_minute, ICAL_BY_MINUTE_SIZE, 0, 59))
        return "no minute it names exists";
    if (!all_day && !names_one_within(rule.by_hour, ICAL_BY_HOUR_SIZE, 0, 23))
        return "no hour it names exists";
    if (!some_month_has_a_listed_day())
        return "no month it names has a day it names";
    if (!names_one_within(rule.by_year_day, ICAL_BY_YEARDAY_SIZE, 1, 366))
        return "no day of the year it names exists";
    if (!names_one_within(rule.by_week_no, ICAL_BY_WEEKNO_SIZE, 1, 53))
        return "no week it names exists";
    return QString();
}
