/*
 * Pairs each member of event_alarm_row with its calendar_event_alarms column, in the table's
 * declared order.
 */
#include "result_database/event_alarm_row.h"

const QList<result_field<event_alarm_row>>& event_alarm_row::fields()
{
    using row = event_alarm_row;
    // Each name must be spelled as the schema declares it, since a companion table's insert lists
    // exactly its declared column names.
    static const QList<result_field<row>> list{
        {"event_int", &row::event_int},
        {"alarm_number", &row::alarm_number},
        {"action", &row::action},
        {"trigger_as_written", &row::trigger_as_written},
        {"offset_text", &row::offset_text},
        {"trigger_time", &row::trigger_time},
        {"related", &row::related},
        {"repeat", &row::repeat},
        {"duration", &row::duration},
        {"description", &row::description},
        {"summary", &row::summary},
        {"attendees", &row::attendees},
        {"sound", &row::sound},
        {"alarm_uid", &row::alarm_uid},
    };
    return list;
}
