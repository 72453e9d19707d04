#ifndef TIMELINE_SERIES_ROW_H
#define TIMELINE_SERIES_ROW_H

#include "ics/ics_date_time.h"

#include <QString>

// The calendar_event_series row of an event, as stored: instants are epoch seconds in decimal text,
// lists of them joined by ",".
struct timeline_series_row
{
    bool present = false; // false: the event has no series row
    QString rrule;        // one rule per line
    QString rdate;
    QString exdate;
    QString exrule; // one rule per line
    QString recurrence_id;
    QString dtstart_as_written;
    QString dtstart_tzid;
    QString zone_definition;

    // DTSTART as written, read as the reader read it.
    ics_date_time start() const { return ics_date_time::parse(dtstart_as_written.toUtf8()); }
    bool all_day() const { return start().value_type() == ics_date_time::kind::date; }
};

#endif
