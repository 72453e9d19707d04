/*
 * Holds one organizer or attendee line as a typed row: event_int as an integer, every other value
 * as text.
 */
#ifndef EVENT_PERSON_ROW_H
#define EVENT_PERSON_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One ORGANIZER or ATTENDEE line of an event, as the calendar_event_people table keeps it.
struct event_person_row
{
    // Matched against calendar_events.INT by the calendar_shared_meetings view to find an event's
    // organizer and answers.
    qint64 event_int = 0;
    QByteArray role;
    QByteArray display_name;
    QByteArray email;
    QByteArray participation_status;
    QByteArray attendee_role;
    QByteArray kind;
    QByteArray extra_guests;
    QByteArray comment;
    QByteArray address_as_written;
    QByteArray delegated_to;
    QByteArray delegated_from;

    static const result_table& table() { return result_schema::calendar_event_people(); }
    static const QList<result_field<event_person_row>>& fields();
};

#endif
