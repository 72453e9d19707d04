#ifndef TIMELINE_COMMAND_LINE_H
#define TIMELINE_COMMAND_LINE_H

#include "timeline/timeline_settings.h"

#include <QString>
#include <QStringList>

// The command line gcal-timeline and gcal-report share: [--from DATE] [--until DATE] [--zone ZONE]
// [--force] DB OUT, and --help and --version.
struct timeline_command_line
{
    enum class request
    {
        run,
        help,
        version,
        bad_usage // `reason` says why, or is empty where the usage alone says it
    };

    request what = request::run;
    timeline_settings settings;
    QString db_path;
    QString out_path;
    QString reason;

    void parse(const QStringList& arguments);
    // For any request but run: prints what it asks for (the help or version on standard output, or the
    // reason and the usage on standard error) and gives the exit status, 0 or 2.
    int answer(const char* program, const char* version, const char* usage) const;
};

#endif
