/*
 * Declares the record of one source archive written to calendar_source_archives. Counts default to
 * zero, and size, time and digest stay empty optionals when unknown. table() names the target
 * table and fields() gives the column-to-member map that goes with it.
 */
#ifndef SOURCE_ARCHIVE_ROW_H
#define SOURCE_ARCHIVE_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One archive the calendar was unpacked from (calendar_source_archives).
struct source_archive_row
{
    qint64 run_int = 0;
    QByteArray archive_path;
    std::optional<qint64> size_bytes;
    std::optional<qint64> modified_time;
    std::optional<QByteArray> sha256;
    qint64 members_unpacked = 0;
    qint64 members_left_out = 0;
    QByteArray outcome;
    QByteArray problems;
    QByteArray account;

    static const result_table& table() { return result_schema::calendar_source_archives(); }
    static const QList<result_field<source_archive_row>>& fields();
};

#endif
