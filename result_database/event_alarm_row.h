/*
 * Holds one alarm as a typed row: the event's key and the alarm's number as integers, every other
 * value as text, tied to calendar_event_alarms by table() and fields().
 */
#ifndef EVENT_ALARM_ROW_H
#define EVENT_ALARM_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One VALARM of an event (calendar_event_alarms).
struct event_alarm_row
{
    // Integer members default to 0 rather than being absent.
    qint64 event_int = 0;
    // Position of the alarm within its event, counted in the order of the file.
    qint64 alarm_number = 0;
    QByteArray action;
    QByteArray trigger_as_written;
    QByteArray offset_text;
    QByteArray trigger_time;
    QByteArray related;
    QByteArray repeat;
    QByteArray duration;
    QByteArray description;
    QByteArray summary;
    QByteArray attendees;
    QByteArray sound;
    QByteArray alarm_uid;

    static const result_table& table() { return result_schema::calendar_event_alarms(); }
    static const QList<result_field<event_alarm_row>>& fields();
};

#endif
