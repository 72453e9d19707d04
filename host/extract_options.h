#ifndef EXTRACT_OPTIONS_H
#define EXTRACT_OPTIONS_H

#include "timeline/timeline_settings.h"

#include <QString>
#include <QStringList>

// The command line of gcal-extract, parsed.
struct extract_options
{
    QStringList sources; // as given: folders and archives, of one account or several
    QString result_dir;
    bool help = false;
    bool version = false;
    long long unpack_limit_mb = 4096;
    QStringList emails;    // the accounts of the sources, in their order; none: each export names its own
    int source_number = 1; // the first source's; each further source the next
    bool source_number_given = false;
    QString scheme_display = "Google Takeout";
    int engine = 0;
    QStringList tables{"calendar_events"};
    bool keep_rows = false;
    QString log_file;
    bool log_terminal = false;
    bool encrypt_log = false;
    long long cancel_after_ms = -1;
    QString plugin_path;
    QString timeline_path;
    QString zone; // the clock of the run for values without a zone; empty: the machine's
    timeline_settings timeline;
    QString report_path;
    timeline_settings report; // the report's clock and whether it may replace OUT
    bool quiet = false;
    // The case, recorded in the run row and shown on the report's cover; empty: not given.
    QString case_number;
    QString examiner;
    QString exhibit_reference;
    QString case_note;

    // Empty on success, else the reason the command line is unusable.
    QString parse(const QStringList& arguments);
    static QString usage();
};

#endif
