/*
 * Pairs each member of extraction_run_row with its calendar_extraction_runs column, in declared
 * order; unlike the event tables there is no event_int, as each row describes a run.
 */
#include "result_database/extraction_run_row.h"

const QList<result_field<extraction_run_row>>& extraction_run_row::fields()
{
    using row = extraction_run_row;
    // ended_utc and outcome_detail are the only optional texts here; every other member always
    // carries a value, the counts and process id defaulting to 0.
    static const QList<result_field<row>> list{
        {"program", &row::program},
        {"program_version", &row::program_version},
        {"plugin_version", &row::plugin_version},
        {"started_utc", &row::started_utc},
        {"ended_utc", &row::ended_utc},
        {"source", &row::source},
        {"machine_time_zone", &row::machine_time_zone},
        {"settings", &row::settings},
        {"events_stored", &row::events_stored},
        {"files_read", &row::files_read},
        {"files_left_out", &row::files_left_out},
        {"outcome", &row::outcome},
        {"process_id", &row::process_id},
        {"calendar_folders", &row::calendar_folders},
        {"outcome_detail", &row::outcome_detail},
        {"account", &row::account},
        {"account_source", &row::account_source},
        {"case_number", &row::case_number},
        {"examiner", &row::examiner},
        {"exhibit_reference", &row::exhibit_reference},
        {"case_note", &row::case_note},
    };
    return list;
}
