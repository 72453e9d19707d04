#ifndef REPORT_EXPORTER_H
#define REPORT_EXPORTER_H

#include "report/report_column_table.h"
#include "timeline/timeline_entry.h"
#include "timeline/timeline_event.h"
#include "timeline/timeline_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class report_assets;
class report_json_writer;
class report_occurrences;
class timeline_entry_builder;

// Writes the case report of a result database as one HTML file: the runs and the custody of the
// evidence, the calendars, when things happened, every event with its details, the people and who met
// whom, and any day's schedule. Events, series and the clock are read as the timeline reads them, and
// occurrences are the timeline's entries in the same window, so the report counts what the timeline
// counts. The database is opened read-only; the file is written through a save file, so a failed report
// leaves an earlier one as it was.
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

  private:
    struct tables
    {
        report_column_table events{{}};
        report_column_table people{{}};
        report_column_table series{{}};
        report_column_table alarms{{}};
        report_column_table files{{}};
        report_column_table archives{{}};
        report_column_table runs{{}};
    };

    bool fail(const QString& text);
    bool check_paths(const QString& db_path, const QString& out_path);
    QString read_tables(const QString& db_path, tables* into) const;
    QStringList display_zones(const QString& clock_zone,
                              const std::vector<QStringList>& zones_by_event) const;
    void write_meta(report_json_writer& json, const QString& db_path, const QString& clock_zone,
                    const tables& read) const;
    void write_tables(report_json_writer& json, const tables& read) const;
    void write_occurrence_counts(report_json_writer& json, const report_occurrences& occurrences,
                                 qsizetype events) const;
    QString source_of(const tables& read) const;
    QByteArray data_of(const QString& db_path, const QString& clock_zone, const tables& read,
                       const QList<timeline_event>& events, const std::vector<timeline_entry>& entries,
                       const report_occurrences& occurrences);
    void note_expansion(const timeline_entry_builder& builder);
    bool write_page(const report_assets& assets, const QString& db_path, const QString& out_path,
                    const tables& read, const QByteArray& data, const QByteArray& occurrences,
                    const QString& clock_zone);
    bool summarize(const QString& out_path, qsizetype events, const report_occurrences& occurrences,
                   const tables& read);

    timeline_settings settings;
    QString error_text;
    QString summary_text;
    QString clock_note_text;
    QStringList notes_list;
    qint64 people_count = 0;
    qint64 bytes_written = 0;
};

#endif
