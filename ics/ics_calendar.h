#ifndef ICS_CALENDAR_H
#define ICS_CALENDAR_H

#include <QByteArray>

// What the calendar's own properties (outside every component) say, as far as the file was read.
struct ics_calendar
{
    QByteArray producer; // PRODID
    QByteArray name;     // X-WR-CALNAME
    QByteArray zone;     // X-WR-TIMEZONE: the zone the calendar's owner set for it
};

#endif
