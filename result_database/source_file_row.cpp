/*
 * Builds, on the first call only, one shared list that pairs each calendar_source_files column
 * name with its source_file_row member, in declaration order. The file path has two columns,
 * ics_file_path and ics_file_path_bytes, and each maps to its own member.
 */
#include "result_database/source_file_row.h"

const QList<result_field<source_file_row>>& source_file_row::fields()
{
    using row = source_file_row;
    static const QList<result_field<row>> list{
        {"run_int", &row::run_int},
        {"ics_file_path", &row::ics_file_path},
        {"ics_file_path_bytes", &row::ics_file_path_bytes},
        {"archive_path", &row::archive_path},
        {"archive_member", &row::archive_member},
        {"size_bytes", &row::size_bytes},
        {"modified_time", &row::modified_time},
        {"sha256", &row::sha256},
        {"events_stored", &row::events_stored},
        {"outcome", &row::outcome},
        {"reason", &row::reason},
        {"link_target", &row::link_target},
        {"account", &row::account},
        {"calendar_name", &row::calendar_name},
        {"calendar_time_zone", &row::calendar_time_zone},
    };
    return list;
}
