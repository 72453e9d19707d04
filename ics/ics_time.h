#ifndef ICS_TIME_H
#define ICS_TIME_H

#include <QByteArray>
#include <QtGlobal>

// A date or date-time property (DTSTART, EXDATE, RECURRENCE-ID...) as written: one value of it, its
// TZID and whether it said VALUE=DATE. Times stay text until the file's zones are all known: a
// VTIMEZONE may stand after the events that name it. ics_zone_resolver::instant_of reads them.
struct ics_time
{
    QByteArray value;            // as written
    QByteArray tzid;             // the TZID parameter, unquoted; empty without one
    bool date_value = false;     // VALUE=DATE
    bool has_parameters = false; // the line carried parameters at all

    bool is_present() const { return !value.isEmpty(); }
};

#endif
