#ifndef SOURCE_FILE_ROW_H
#define SOURCE_FILE_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The chain-of-custody row of one file the walk met (calendar_source_files); what is unknown is NULL.
struct source_file_row
{
    qint64 run_int = 0;
    std::optional<QByteArray> ics_file_path;
    std::optional<QByteArray> ics_file_path_bytes;
    std::optional<QByteArray> archive_path;
    std::optional<QByteArray> archive_member;
    std::optional<qint64> size_bytes;
    std::optional<qint64> modified_time;
    std::optional<QByteArray> sha256;
    qint64 events_stored = 0;
    QByteArray outcome;
    std::optional<QByteArray> reason;
    std::optional<QByteArray> link_target;
    QByteArray account;
    std::optional<QByteArray> calendar_name;      // X-WR-CALNAME of a calendar file read
    std::optional<QByteArray> calendar_time_zone; // its X-WR-TIMEZONE

    static const result_table& table() { return result_schema::calendar_source_files(); }
    static const QList<result_field<source_file_row>>& fields();
};

#endif
