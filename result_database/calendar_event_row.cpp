/*
 * Pairs each member of calendar_event_row with the calendar_events column it fills, in the same
 * order as the suite's insert statement for that table.
 */
#include "result_database/calendar_event_row.h"

const QList<result_field<calendar_event_row>>& calendar_event_row::fields()
{
    using row = calendar_event_row;
    // Built on the first call and shared by reference afterwards; its 31 entries match the 31
    // members one to one, and the 31 columns and placeholders of calendar_events_insert, so a
    // member added to the row needs an entry here and a column in that statement.
    static const QList<result_field<row>> list{
        {"bookmark", &row::bookmark},
        {"system_user", &row::system_user},
        {"takeout_email_id", &row::takeout_email_id},
        {"previous_pro_id", &row::previous_pro_id},
        {"title", &row::title},
        {"location", &row::location},
        {"status", &row::status},
        {"conference_added", &row::conference_added},
        {"timezone", &row::timezone},
        {"url", &row::url},
        {"attachment_detail", &row::attachment_detail},
        {"event_end_date", &row::event_end_date},
        {"event_start_date", &row::event_start_date},
        {"event_creation_date", &row::event_creation_date},
        {"event_update_date", &row::event_update_date},
        {"event_uid", &row::event_uid},
        {"repeat_detail", &row::repeat_detail},
        {"alert", &row::alert},
        {"alarm_action", &row::alarm_action},
        {"event_last_modified", &row::event_last_modified},
        {"end_repeat_on_date", &row::end_repeat_on_date},
        {"sound", &row::sound},
        {"alert_on_date", &row::alert_on_date},
        {"alarm_uid", &row::alarm_uid},
        {"event_notes", &row::event_notes},
        {"ics_file_path", &row::ics_file_path},
        {"export_file_paths", &row::export_file_paths},
        {"source_file", &row::source_file},
        {"source_count_name", &row::source_count_name},
        {"os_scheme_display", &row::os_scheme_display},
        {"calendar_name", &row::calendar_name},
    };
    return list;
}
