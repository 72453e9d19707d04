#ifndef ICS_EVENT_H
#define ICS_EVENT_H

// One VEVENT as written, from its own lines and its alarms' only. Texts keep their iCalendar escapes;
// times stay text until the file's zones are known (ics_time); nothing is worded for display.

#include "ics/ics_alarm.h"
#include "ics/ics_attachment.h"
#include "ics/ics_description.h"
#include "ics/ics_person.h"
#include "ics/ics_time.h"

#include <QByteArray>
#include <QList>

struct ics_event
{
    qint64 first_line = 0;          // where BEGIN:VEVENT stands
    bool ended_without_end = false; // the next BEGIN:VEVENT or the end of the file ended it

    QByteArray uid;
    QByteArray summary;
    QByteArray location;
    QByteArray status;
    QByteArray url;
    QByteArray conference; // X-GOOGLE-CONFERENCE or X-GOOGLE-HANGOUT
    QByteArray sequence;
    QByteArray transparency;   // TRANSP
    QByteArray classification; // CLASS
    QByteArray duration;       // DURATION as written

    ics_time start;
    ics_time end;
    ics_time created;
    ics_time stamp; // DTSTAMP
    ics_time last_modified;
    ics_time recurrence_id;
    // The TZID of the last DTSTART or DTEND line that carries parameters (empty for VALUE=DATE).
    QByteArray start_or_end_tzid;

    QList<QByteArray> rules;           // RRULE values, in file order
    QList<QByteArray> exclusion_rules; // EXRULE (RFC 2445)
    QList<ics_time> rdates;            // each value of every RDATE line; a period gives its start
    QList<ics_time> exdates;

    QList<ics_person> people;
    QList<ics_alarm> alarms;
    QList<ics_description> descriptions;
    QList<ics_attachment> attachments;

    // Lets every value go, as a fresh event would, but keeps the room of the lists most events fill, for
    // the next event read into this one.
    void clear();
};

#endif
