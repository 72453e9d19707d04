#ifndef TIMELINE_SETTINGS_H
#define TIMELINE_SETTINGS_H

#include <QString>
#include <QtGlobal>

#include <optional>

// What the command line decides about an export.
struct timeline_settings
{
    // Entries at or after `from` and before `until` (epoch seconds); unset: no bound. `until` is also
    // the horizon of every series without an end.
    std::optional<qint64> from;
    std::optional<qint64> until;
    // The clock for all-day dates and floating times; empty: the one the database's runs recorded.
    QString zone;
    // Replace an existing output file.
    bool force = false;
    // Occurrences one series may yield; a hostile rule (FREQ=SECONDLY) stops here.
    int occurrence_cap = 10000;
    // Entries a timeline keeps at most, the earliest; the later ones are counted and named, never held.
    // An entry takes about 50 bytes while the timeline is built, and as much again while they are put in
    // order: 1,000,000 of them about 110 MiB at the peak. 0: no limit.
    qint64 max_entries = 1000000;

    // DATE as 2024-03-14, midnight UTC. Empty on success, else the reason naming `option`.
    QString set_from(const QString& date, const QString& option);
    QString set_until(const QString& date, const QString& option);
};

#endif
