#ifndef TIMELINE_SUMMARY_H
#define TIMELINE_SUMMARY_H

#include <QStringList>
#include <QtGlobal>

// What a timeline read, wrote and could not do: the summary line and the lines for standard error.
struct timeline_summary
{
    qint64 entries_written = 0;
    qint64 events_read = 0;
    qint64 times_missing = 0; // empty, not whole seconds, or outside the years 1 to 9999
    qint64 series_expanded = 0;
    qint64 occurrences = 0; // occurrences, moved and changed ones included
    qint64 cancelled = 0;
    qint64 outside_window = 0;
    qint64 entries_cut = 0;              // past the limit of entries: left out, the latest ones
    qint64 first_cut_seconds = 0;        // the earliest instant of an entry left out, when entries_cut > 0
    QStringList series_cut;              // UIDs of the series the occurrence cap cut short
    QStringList series_cut_at_last_year; // UIDs of the series that went on past libical's last year
    QStringList problems;                // series rows not expanded in full, one line each
    QStringList unknown_zones;           // one line per file and zone name no one knows
    QStringList notes;                   // what a rule left out, one line per series and rule

    // Adds the entry counts of a part counted apart.
    void add_counts(const timeline_summary& part)
    {
        times_missing += part.times_missing;
        occurrences += part.occurrences;
        cancelled += part.cancelled;
        outside_window += part.outside_window;
    }
};

#endif
