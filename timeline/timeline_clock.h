#ifndef TIMELINE_CLOCK_H
#define TIMELINE_CLOCK_H

#include <QString>

// The clock of a case: the zone on which values stored without one (all-day dates, floating times) are
// placed. The reader places them on the process's local clock, so a program chooses the clock once, at
// start-up and before any time is read, by setting TZ; the extraction records it in
// calendar_extraction_runs.machine_time_zone, and every later reader of the database uses that clock.
class timeline_clock
{
  public:
    struct choice
    {
        QString zone;   // a tz database name; empty: the machine's own clock, unchanged
        QString reason; // one line for standard error
    };

    // True for any name the tz database knows, links included (Asia/Calcutta, US/Eastern).
    static bool is_zone_name(const QString& zone);
    // Makes `zone` this process's local clock.
    static void use(const QString& zone);
    // The zone of a run row's machine_time_zone text ("Europe/Berlin (UTC+01:00 at the start of the
    // run)"); empty when the text names none the tz database knows.
    static QString zone_of_run(const QString& machine_time_zone);

    // For a reader of the database at `db_path`: `requested` when given; else the clock every run
    // recorded; else, when the runs differ, the latest run's; else the machine's.
    static choice for_database(const QString& db_path, const QString& requested);
};

#endif
