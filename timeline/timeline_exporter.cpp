/*
 * Runs one export from checks to written file, and keeps what the report methods read afterwards.
 * export_timeline checks the output path, then the database, sets the clock the stored dates
 * belong to, reads the events, builds their entries and passes events and entries to the writer.
 * Any failing step ends the run through fail, which keeps a one-line error. summary_line and
 * diagnostics only format summary_data, which is filled in after a write has succeeded.
 */
#include "timeline/timeline_exporter.h"

#include "timeline/timeline_clock.h"
#include "timeline/timeline_database_reader.h"
#include "timeline/timeline_entry_builder.h"
#include "timeline/timeline_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

timeline_exporter::timeline_exporter(const timeline_settings& settings) : settings(settings) {}

bool timeline_exporter::export_timeline(const QString& db_path, const QString& out_path)
{
    // Every field the report methods read is reset first, so an exporter used twice shows nothing
    // of an earlier run, and a failed run leaves an empty summary.
    error_text.clear();
    out_path_text = out_path;
    clock_note_text.clear();
    summary_data = timeline_summary();
    // The output checks come first, so a wrong suffix or a missing folder is refused without
    // touching the database; || stops at the first failure.
    if (!check_output(out_path) || !check_database(db_path, out_path))
        return false;
    // Before any time is read: stored dates go back on the clock they were stored on.
    const timeline_clock::choice clock = timeline_clock::for_database(db_path, settings.zone);
    // An empty zone leaves the process clock as it is; the reason is kept either way for
    // clock_note.
    if (!clock.zone.isEmpty())
        timeline_clock::use(clock.zone);
    clock_note_text = clock.reason;

    QList<timeline_event> events;
    const QString read_error = timeline_database_reader().read(db_path, &events);
    if (!read_error.isEmpty())
        return fail(read_error);
    timeline_entry_builder builder(settings);
    builder.build(events);
    const QString write_error = timeline_writer().write(out_path, events, builder.entries());
    if (!write_error.isEmpty())
        return fail(write_error);

    // Taken from the builder only once the write has succeeded; the two counts below come from
    // what was handed to the writer.
    summary_data = builder.summary();
    summary_data.entries_written = qint64(builder.entries().size());
    summary_data.events_read = events.size();
    // Each series stopped at the iterator's last year becomes a note, which diagnostics prints
    // under "note: ".
    for (const QString& uid : std::as_const(summary_data.series_cut_at_last_year))
        summary_data.notes
            << uid + ": expanded up to the end of 2582, where libical's recurrence iterator ends";
    return true;
}

QString timeline_exporter::summary_line() const
{
    const timeline_summary& s = summary_data;
    QString line = QString("%1 timeline entries written to %2; %3 events read, %4 times missing; %5 series "
                           "expanded into %6 occurrences, %7 cancelled occurrences")
                       .arg(s.entries_written)
                       .arg(out_path_text)
                       .arg(s.events_read)
                       .arg(s.times_missing)
                       .arg(s.series_expanded)
                       .arg(s.occurrences)
                       .arg(s.cancelled);
    // The window count is shown only when a from or until bound is set, since without one nothing
    // lies outside.
    if (settings.from || settings.until)
        line += QString("; %1 entries outside the window").arg(s.outside_window);
    if (!s.series_cut.isEmpty())
        line += QString("; %1 series cut at %2 occurrences: %3")
                    .arg(s.series_cut.size())
                    .arg(settings.occurrence_cap)
                    .arg(s.series_cut.join(", "));
    if (!s.series_cut_at_last_year.isEmpty())
        line += QString("; %1 series cut at the end of 2582: %2")
                    .arg(s.series_cut_at_last_year.size())
                    .arg(s.series_cut_at_last_year.join(", "));
    if (!s.problems.isEmpty())
        line += QString("; %1 series rows not fully read").arg(s.problems.size());
    // first_cut_seconds is shown as an ISO time in UTC, e.g. 0 prints 1970-01-01T00:00:00Z.
    if (s.entries_cut > 0)
        line += QString("; cut at %1 entries: the entries from %2 on are left out (%3 of them met before the "
                        "series were expanded no further; --max-entries, or --from and --until, to choose)")
                    .arg(settings.max_entries)
                    .arg(QDateTime::fromSecsSinceEpoch(s.first_cut_seconds, Qt::UTC).toString(Qt::ISODate))
                    .arg(s.entries_cut);
    return line;
}

QStringList timeline_exporter::diagnostics() const
{
    QStringList lines;
    for (const QString& problem : summary_data.problems)
        lines << "not expanded in full: " + problem;
    for (const QStringList* list : {&summary_data.unknown_zones, &summary_data.notes})
        for (const QString& note : *list)
            lines << "note: " + note;
    return lines;
}

bool timeline_exporter::fail(const QString& text)
{
    // One line, whatever the driver put into its message.
    error_text = text.simplified();
    return false;
}

bool timeline_exporter::check_output(const QString& out_path)
{
    // Only the suffix is looked at here; the file itself is not opened.
    if (timeline_writer::format_of(out_path) == timeline_writer::format::unknown)
        return fail("OUT must end in .csv or .jsonl: " + out_path);
    // A relative OUT is resolved against the current directory, and only its folder has to exist.
    const QDir folder = QFileInfo(out_path).absoluteDir();
    if (!folder.exists())
        return fail("output folder does not exist: " + folder.path());
    return true;
}

bool timeline_exporter::check_database(const QString& db_path, const QString& out_path)
{
    const QFileInfo db(db_path);
    if (!db.isFile())
        return fail("no database file at " + db_path);
    const QFileInfo out(out_path);
    // canonicalFilePath is empty for a path that does not exist yet, so a new OUT skips the
    // comparison; for an existing one, links and relative parts are resolved on both sides before
    // comparing.
    const QString out_canonical = out.canonicalFilePath();
    if (!out_canonical.isEmpty() && out_canonical == db.canonicalFilePath())
        return fail("OUT is the database itself: " + out_path);
    // Only an existing non-directory is refused without --force; a directory at OUT is not stopped
    // here.
    if (out.exists() && !out.isDir() && !settings.force)
        return fail("OUT exists, --force replaces it: " + out_path);
    return true;
}
