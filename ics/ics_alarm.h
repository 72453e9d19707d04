#ifndef ICS_ALARM_H
#define ICS_ALARM_H

#include "ics/ics_time.h"

#include <QByteArray>
#include <QList>

// A VALARM of an event. Some producers write alarm properties (TRIGGER, ACTION, X-WR-ALARMUID)
// straight into the VEVENT: each such line is an entry of its own, outside any component, so that a
// reader can tell the lines' order, which decides for a reader that keeps the last of them.
struct ics_alarm
{
    bool in_component = true; // false: a property written outside a VALARM
    qint64 first_line = 0;    // BEGIN:VALARM, or the property's own line

    QByteArray action;
    // The last TRIGGER line: its parameters and value as written; a relative one also as its duration
    // and whether it counts from the end; an absolute one (VALUE=DATE-TIME) as a time. A relative and
    // an absolute trigger each keep their last value.
    QByteArray trigger_as_written;
    QByteArray trigger_offset; // the duration of the last relative trigger
    bool trigger_from_end = false;
    bool has_relative_trigger = false;
    ics_time trigger_time;
    QByteArray repeat;
    QByteArray duration;
    QByteArray description; // the last DESCRIPTION
    QByteArray summary;
    QList<QByteArray> attendees;   // addresses without mailto:
    QList<QByteArray> attachments; // ATTACH values, in file order
    QByteArray alarm_uid;          // X-WR-ALARMUID
};

#endif
