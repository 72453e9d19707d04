#ifndef EVIDENCE_FILE_H
#define EVIDENCE_FILE_H

#include <QByteArray>
#include <QString>

// One file the walk of the calendar folders met: an .ics file, read unless it carries the reason it is
// left out, or another file of those folders, hashed but never parsed.
struct evidence_file
{
    QByteArray path; // the file system's bytes
    QString left_out_reason;
    bool calendar = true;
};

#endif
