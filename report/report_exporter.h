#ifndef REPORT_EXPORTER_H
#define REPORT_EXPORTER_H

#include "report/report_database.h"
#include "timeline/timeline_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class report_assets;
class report_calendars;
class report_display_zones;
class report_json_writer;
class report_occurrences;
class report_people;
class timeline_entry_builder;

// Writes the case report of a result database as one HTML file: the case, the runs and the custody of the
// evidence, the calendars, when things happened, every event with its details, the people and who met
// whom, and any day's schedule. The database is read once, read-only; its series are expanded by the
// timeline's builder on the timeline's clock, and the occurrences are taken from it one by one and
// packed, so the report counts what the timeline counts without holding millions of entries. The file
// is written part by part through a save file, so a failed report leaves an earlier one as it was.
class report_exporter
{
  public:
    explicit report_exporter(const timeline_settings& settings = timeline_settings());

    // False when nothing was written; error() then says why in one line.
    bool export_report(const QString& db_path, const QString& out_path);

    QString error() const { return error_text; }
    // "report written to OUT: E events, O occurrence starts, C cancelled occurrences, P people, F
    // evidence files (N bytes)"
    QString summary_line() const { return summary_text; }
    QString clock_note() const { return clock_note_text; }
    // Series rows not fully expanded and zones not known, as the timeline names them.
    const QStringList& notes() const { return notes_list; }

    // The account's own zone: the X-WR-TIMEZONE of its primary calendar (the calendar file named after
    // an e-mail address whose X-WR-CALNAME is that address), as the custody rows recorded it.
    struct account_zone
    {
        QString zone;     // empty when no primary calendar states one the tz database knows
        QString calendar; // the primary calendar's file
        QString reason;   // one line: where the zone comes from, or why there is none
    };
    static account_zone account_zone_of(const report_database& db);

  private:
    // What the page's data is made of, once the occurrences are counted.
    struct summary
    {
        const report_database& db;
        const report_occurrences& occurrences;
        const report_calendars& calendars;
        const report_people& people;
        const report_display_zones& zones;
        QString display_zone;
        account_zone account;
        QString clock_zone;
        QByteArray database_sha256;
        qint64 database_bytes = -1;
        qint64 first_shown = 0;
        qint64 last_shown = 0;
        std::vector<qint32> all_day_rows; // the rows whose occurrences are dates
    };

    bool write_report(const QString& db_path, const QString& out_path);
    bool fail(const QString& text);
    bool check_paths(const QString& db_path, const QString& out_path);
    void write_meta(report_json_writer& json, const QString& db_path, const summary& made) const;
    void write_case(report_json_writer& json, const report_database& db) const;
    void write_occurrences(report_json_writer& json, const summary& made) const;
    void write_tables(report_json_writer& json, const report_database& db) const;
    bool write_data(QIODevice* out, const QString& db_path, const summary& made) const;
    void note_expansion(const timeline_entry_builder& builder);
    bool write_page(const report_assets& assets, const QString& db_path, const QString& out_path,
                    const summary& made);

    timeline_settings settings;
    QString error_text;
    QString summary_text;
    QString clock_note_text;
    QStringList notes_list;
    QString generated_utc;
    qint64 bytes_written = 0;
};

#endif
