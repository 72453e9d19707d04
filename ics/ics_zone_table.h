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

    // One table per zone name and thread, built at the first use.
    static ics_zone_table& of(const QByteArray& name, const QTimeZone& zone);

  private:
    offset_reading reading_at(qint64 utc) const;
    void extend_to(qint64 utc);

    QTimeZone zone;
    qint64 begin = 0;
    qint64 end = 0;
    qint64 listed_until = 0; // every change before this instant is in the table
    offset_reading initial{0, false};
    std::vector<qint64> changes;
    std::vector<offset_reading> readings;
};

#endif
