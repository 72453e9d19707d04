#ifndef TAKEOUT_EXTRACTION_H
#define TAKEOUT_EXTRACTION_H

// One run of the calendar reader over a Takeout source, inside one transaction of the result
// database: the run's custody row, then every file the walk of the calendar folders meets, read
// (calendar files: every event a calendar_events row with its guests, series and alarms) or only
// hashed (other files), each with its custody row; then the archives the calendar came from. The
// transaction is committed at the end or at a cancellation; a row SQLite could not keep in it (a full
// disk rolls the transaction back) ends the run without a commit, so no arbitrary part of it remains.

#include "evidence/custody_ledger.h"
#include "evidence/evidence_file.h"
#include "extractors/event_row_queue.h"
#include "extractors/takeout_event_rows.h"
#include "ics/ics_calendar_file.h"
#include "result_database/extraction_run_row.h"
#include "result_database/result_writer.h"
#include "result_database/source_file_row.h"
#include "takeout/takeout_source.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class takeout_extraction
{
  public:
    struct settings
    {
        QString database_path;
        QString connection_name;
        const takeout_source* source = nullptr;
        // Emptied inside the run's transaction before its first row, unless the run is cancelled before.
        QStringList tables_to_clear;
        extraction_run_row run;        // the run row as it starts
        takeout_provenance provenance; // the same for every file but its paths
        const std::atomic<bool>* cancel_flag = nullptr;
        // Names the source file as the suite does, from its path below the root.
        std::function<QByteArray(const QString& relative_path)> source_file_of;
        // Called after each stored row with the run's count so far.
        std::function<void(qint64 stored)> on_row_stored;
        std::function<void(const QString& text)> log;
    };

    enum class end
    {
        completed,
        cancelled,
        disk_full, // the archives could not be unpacked: recorded, nothing read
        failed     // the database could not be opened or written at all: nothing of the run is kept
    };

    explicit takeout_extraction(const settings& settings);

    end run();
    qint64 events_stored() const { return stored; }

    // Files from this size on are read on a second thread while their rows are stored; smaller ones are
    // over before a thread would pay.
    static constexpr qint64 min_bytes_on_two_threads = 256 * 1024;

  private:
    bool begin(QSqlDatabase& db);
    end fail(QSqlDatabase& db, const QString& what, const QString& error);
    bool clear_tables(result_writer& writer);
    end record(result_writer& writer);
    static void add_saved_messages(const takeout_source_root& root, QList<evidence_file>* files);
    end walk(result_writer& writer, custody_ledger& ledger);
    void record_archives(custody_ledger& ledger);
    bool read_calendar(const evidence_file& file, ics_calendar_file& calendar, result_writer& writer,
                       source_file_row* record);
    void hash_other(const evidence_file& file, source_file_row* record);
    void record_streamed(const archive_member& member, source_file_row* record) const;
    using item_taker = std::function<bool(event_row_queue::item&& item, qsizetype bytes)>;
    ics_calendar_file::result read_rows(QIODevice* device, ics_calendar_file& calendar,
                                        const item_taker& give);
    ics_calendar_file::result
    read_on_two_threads(QIODevice* device, ics_calendar_file& calendar,
                        const std::function<bool(event_row_queue::item&)>& take_item);
    bool store(takeout_rows& rows, result_writer& writer);
    source_file_row custody_row(const evidence_file& file) const;
    source_file_row member_row(const archive_report& archive, const archive_member& member,
                               const QString& reason) const;
    bool cancelled() const { return setup.cancel_flag && setup.cancel_flag->load(std::memory_order_relaxed); }
    void log(const QString& text) const { setup.log(text); }

    settings setup;
    takeout_event_rows rows;
    qint64 stored = 0;
    bool cancelled_at_start = false;
};

#endif
