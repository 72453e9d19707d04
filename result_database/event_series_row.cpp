/*
 * Pairs each member of event_series_row with its calendar_event_series column, in declared order.
 */
#include "result_database/event_series_row.h"

const QList<result_field<event_series_row>>& event_series_row::fields()
{
    using row = event_series_row;
    // The column named "class" is held in class_, because class is a C++ keyword.
    static const QList<result_field<row>> list{
        {"event_int", &row::event_int},
        {"rrule", &row::rrule},
        {"rdate", &row::rdate},
        {"exdate", &row::exdate},
        {"recurrence_id", &row::recurrence_id},
        {"recurrence_id_as_written", &row::recurrence_id_as_written},
        {"dtstart_as_written", &row::dtstart_as_written},
        {"dtstart_tzid", &row::dtstart_tzid},
        {"zone_definition", &row::zone_definition},
        {"sequence", &row::sequence},
        {"transp", &row::transp},
        {"class", &row::class_},
        {"exrule", &row::exrule},
    };
    return list;
}
