/*
 * Writes one run's rows through result_writer. start_run must come first: it inserts the run row
 * and stores its INT, which each later row gets. Until it succeeds, the other writes return false
 * without writing. write_file adds each file to the run's counts in memory, and finish_run writes
 * them back with the outcome.
 */
#include "evidence/custody_ledger.h"

const QByteArray custody_ledger::read = "read";
const QByteArray custody_ledger::read_in_part = "read in part";
const QByteArray custody_ledger::left_out = "left out";
const QByteArray custody_ledger::not_read = "not read";
const QByteArray custody_ledger::not_a_calendar = "not a calendar file";
const QByteArray custody_ledger::run_completed = "completed";
const QByteArray custody_ledger::run_cancelled = "cancelled";
const QByteArray custody_ledger::run_disk_full = "disk full";

custody_ledger::custody_ledger(result_writer& writer) : writer(writer) {}

// The row is kept in memory, so later calls add to its counts before finish_run stores them.
bool custody_ledger::start_run(const extraction_run_row& row)
{
    run = row;
    if (!writer.insert(run))
        return false;
    run_int = writer.last_row_int();
    return true;
}

// The count changes before the run check. For example, "not read" counts as left out, and "not a
// calendar file" counts as neither.
bool custody_ledger::write_file(source_file_row row)
{
    if (row.outcome == read || row.outcome == read_in_part)
        ++run.files_read;
    else if (row.outcome != not_a_calendar)
        ++run.files_left_out;
    if (run_int < 0)
        return false;
    row.run_int = run_int;
    return writer.insert(row);
}

bool custody_ledger::write_archive(source_archive_row row)
{
    if (run_int < 0)
        return false;
    row.run_int = run_int;
    return writer.insert(row);
}

// Only the listed columns are updated.
bool custody_ledger::finish_run(qint64 events_stored, const QByteArray& outcome, const QByteArray& ended_utc,
                                const std::optional<QByteArray>& outcome_detail)
{
    if (run_int < 0)
        return false;
    run.events_stored = events_stored;
    run.outcome = outcome;
    run.ended_utc = ended_utc;
    run.outcome_detail = outcome_detail;
    return writer.update(
        run, run_int,
        {"ended_utc", "events_stored", "files_read", "files_left_out", "outcome", "outcome_detail"});
}
