#ifndef CUSTODY_LEDGER_H
#define CUSTODY_LEDGER_H

// The chain of custody of one run: its calendar_extraction_runs row, one calendar_source_files row per
// file met and one calendar_source_archives row per archive read, all in the run's own transaction. The
// run row is written first, as "started", and finished with its counts and outcome, so a database left
// by a run that never finished shows no run at all and a cancelled one never passes for complete.

#include "result_database/extraction_run_row.h"
#include "result_database/result_writer.h"
#include "result_database/source_archive_row.h"
#include "result_database/source_file_row.h"

#include <QString>

#include <optional>

class custody_ledger
{
  public:
    explicit custody_ledger(result_writer& writer);

    // False when the row cannot be written; last_error() says why.
    bool start_run(const extraction_run_row& run);
    // The row gets this run's INT; the run counts it as read, left out, or neither (a file that is no
    // calendar).
    bool write_file(source_file_row row);
    bool write_archive(source_archive_row row);
    bool finish_run(qint64 events_stored, const QByteArray& outcome, const QByteArray& ended_utc,
                    const std::optional<QByteArray>& outcome_detail = std::nullopt);

    qint64 files_read() const { return run.files_read; }
    qint64 files_left_out() const { return run.files_left_out; }
    QString last_error() const { return writer.last_error(); }

    // Outcomes of a file's row.
    static const QByteArray read;
    static const QByteArray read_in_part;
    static const QByteArray left_out;
    static const QByteArray not_read;
    static const QByteArray not_a_calendar;

    // Outcomes of a run's row.
    static const QByteArray run_completed;
    static const QByteArray run_cancelled;
    static const QByteArray run_disk_full;

  private:
    result_writer& writer;
    extraction_run_row run;
    qint64 run_int = -1;
};

#endif
