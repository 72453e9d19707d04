#ifndef TAKEOUT_PROVENANCE_H
#define TAKEOUT_PROVENANCE_H

#include <QByteArray>

// Where a row came from, the same for every row of one file.
struct takeout_provenance
{
    QByteArray takeout_email_id;
    QByteArray relative_path; // below the source root, beginning with "/"
    QByteArray source_file;
    QByteArray source_count_name;
    QByteArray os_scheme_display;
};

#endif
