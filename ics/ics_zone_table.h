#ifndef ICS_ZONE_TABLE_H
#define ICS_ZONE_TABLE_H

// A tz database zone's offsets as a table of its changes from 1900 to 2100, read once: Qt's lookup of
// one offset costs as much as reading a whole line of a calendar. Qt lists only the changes a zone
// file spells out (Debian's end in 2037); the years after follow the rule at the end of the file (the
// POSIX TZ string of TZif 2 and later), which Qt applies to single offsets but does not list. So past
// the last listed change the table grows on demand, a month at a time, each change found to the
// second: such a rule changes the clock at most twice a year, months apart. Outside the table's years
// every offset is Qt's own.

#include <QTimeZone>

#include <memory>
#include <vector>

class ics_zone_table
{
  public:
    struct offset_reading
    {
        int offset; // seconds east of UTC
        bool daylight;
    };

    explicit ics_zone_table(const QTimeZone& zone);

    offset_reading at(qint64 utc);

    struct change
    {
        qint64 utc; // the instant it takes effect
        offset_reading reading;
    };
    // The offsets in force from `from` to `to`: the reading at `from` first (with `from` as its instant),
    // then every change up to `to`. Before the table's years they are the ones Qt lists; past them the
    // rule at the end of the zone file is followed, as within.
    std::vector<change> changes_between(qint64 from, qint64 to);
    // From this instant on only the rule at the end of the zone file changes the clock: it repeats
    // every 400 years (146,097 days, a whole number of weeks), so an offset then equals the one 400
    // years earlier.
    qint64 rule_from() const { return rule_start; }
    static constexpr qint64 rule_period = 146097LL * 86400;

    // One table per zone name and thread, built at the first use.
    static ics_zone_table& of(const QByteArray& name, const QTimeZone& zone);

  private:
    offset_reading reading_at(qint64 utc) const;
    void extend_to(qint64 utc);
    // The first instant after `low` and at most `high` whose reading differs from `known`, found by
    // probing; `high` + 1 when there is none.
    qint64 next_change(qint64 low, qint64 high, const offset_reading& known) const;

    QTimeZone zone;
    qint64 begin = 0;
    qint64 end = 0;
    qint64 listed_until = 0; // every change before this instant is in the table
    qint64 rule_start = 0;
    offset_reading initial{0, false};
    std::vector<qint64> changes;
    std::vector<offset_reading> readings;
};

#endif
