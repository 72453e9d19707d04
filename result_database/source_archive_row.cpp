/*
 * Builds, on the first call only, one shared list that pairs each calendar_source_archives column
 * name with its source_archive_row member pointer, in the order the members are declared. Every
 * later call returns that same list.
 */
#include "result_database/source_archive_row.h"

const QList<result_field<source_archive_row>>& source_archive_row::fields()
{
    using row = source_archive_row;
    static const QList<result_field<row>> list{
        {"run_int", &row::run_int},
        {"archive_path", &row::archive_path},
        {"size_bytes", &row::size_bytes},
        {"modified_time", &row::modified_time},
        {"sha256", &row::sha256},
        {"members_unpacked", &row::members_unpacked},
        {"members_left_out", &row::members_left_out},
        {"outcome", &row::outcome},
        {"problems", &row::problems},
        {"account", &row::account},
    };
    return list;
}
