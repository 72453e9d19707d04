#ifndef EVIDENCE_FILE_H
#define EVIDENCE_FILE_H

#include <QByteArray>
#include <QString>

// One entry the walk of the calendar folders met: an .ics file, read unless it carries the reason it is
// left out; another file of those folders, hashed but never parsed; or a folder the walk did not enter
// (hidden, or one that cannot be listed), recorded with its reason.
struct evidence_file
{
    QByteArray path; // the file system's bytes
    QString left_out_reason;
    bool calendar = true;
    bool folder = false;
    QByteArray link_target; // for a link: its target as written in it, never followed
};

#endif
