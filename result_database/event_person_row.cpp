/*
 * Pairs each member of event_person_row with its calendar_event_people column, in declared order,
 * ending with the two delegation columns the schema adds last.
 */
#include "result_database/event_person_row.h"

const QList<result_field<event_person_row>>& event_person_row::fields()
{
    using row = event_person_row;
    static const QList<result_field<row>> list{
        {"event_int", &row::event_int},
        {"role", &row::role},
        {"display_name", &row::display_name},
        {"email", &row::email},
        {"participation_status", &row::participation_status},
        {"attendee_role", &row::attendee_role},
        {"kind", &row::kind},
        {"extra_guests", &row::extra_guests},
        {"comment", &row::comment},
        {"address_as_written", &row::address_as_written},
        {"delegated_to", &row::delegated_to},
        {"delegated_from", &row::delegated_from},
    };
    return list;
}
