#ifndef ICS_DESCRIPTION_H
#define ICS_DESCRIPTION_H

#include <QByteArray>

// One DESCRIPTION line of an event or of one of its alarms, as written.
struct ics_description
{
    QByteArray text;
    int alarm = -1; // index into the event's alarms; -1 for the event's own
};

#endif
