#ifndef TIMELINE_EXPORTER_H
#define TIMELINE_EXPORTER_H

#include "timeline/timeline_settings.h"
#include "timeline/timeline_summary.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Turns the events of a result database into a timeline an examiner can import: one entry per time
// stamp of an event and per occurrence of a series, sorted by time, as CSV or JSON lines (chosen by the
// output's suffix). The database is opened read-only and the output is written through a save file, so
// a failed export leaves neither the database nor an earlier output changed.
class timeline_exporter
{
  public:
    explicit timeline_exporter(const timeline_settings& settings = timeline_settings());

    // False when nothing was written; error() then says why in one line.
    bool export_timeline(const QString& db_path, const QString& out_path);

    QString error() const { return error_text; }
    // "N timeline entries written to OUT; E events read, M times missing; S series expanded into O
    // occurrences, C cancelled occurrences" and, where it applies, what the window left out and which
    // series the occurrence cap or libical's last year cut.
    QString summary_line() const;
    // Which clock all-day dates and floating times were placed on, and why.
    QString clock_note() const { return clock_note_text; }
    // The lines for standard error: series not expanded in full ("not expanded in full: ..."), zones
    // no one knows and what a rule left out ("note: ...").
    QStringList diagnostics() const;
    const timeline_summary& summary() const { return summary_data; }

  private:
    bool fail(const QString& text);
    bool check_output(const QString& out_path);
    bool check_database(const QString& db_path, const QString& out_path);

    timeline_settings settings;
    QString error_text;
    QString out_path_text;
    QString clock_note_text;
    timeline_summary summary_data;
};

#endif
