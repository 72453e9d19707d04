/*
 * Holds one run's record as a typed row for calendar_extraction_runs: the counts and process id as
 * integers, the rest as text.
 */
#ifndef EXTRACTION_RUN_ROW_H
#define EXTRACTION_RUN_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One run of the calendar reader (calendar_extraction_runs).
struct extraction_run_row
{
    QByteArray program;
    QByteArray program_version;
    QByteArray plugin_version;
    QByteArray started_utc;
    // Optional, so a run stored while still under way can carry no end time.
    std::optional<QByteArray> ended_utc;
    QByteArray source;
    QByteArray machine_time_zone;
    QByteArray settings;
    qint64 events_stored = 0;
    qint64 files_read = 0;
    qint64 files_left_out = 0;
    QByteArray outcome;
    qint64 process_id = 0;
    QByteArray calendar_folders;
    // Optional like ended_utc; the schema gives it as the reason a run did not complete.
    std::optional<QByteArray> outcome_detail;
    QByteArray account;
    QByteArray account_source;
    QByteArray case_number;
    QByteArray examiner;
    QByteArray exhibit_reference;
    QByteArray case_note;

    static const result_table& table() { return result_schema::calendar_extraction_runs(); }
    static const QList<result_field<extraction_run_row>>& fields();
};

#endif
