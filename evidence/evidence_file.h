#ifndef EVIDENCE_FILE_H
#define EVIDENCE_FILE_H

#include <QByteArray>
#include <QString>

struct archive_report;
struct archive_member;

// One entry the walk of the calendar folders met: an .ics file, read unless it carries the reason it is
// left out; another file of those folders, hashed but never parsed (from an archive, as it streamed past);
// or a folder the walk did not enter (hidden, or one that cannot be listed), recorded with its reason.
struct evidence_file
{
    QByteArray path; // the file system's bytes; for a streamed member, its path below the scratch folder
    QString left_out_reason;
    bool calendar = true;
    bool folder = false;
    QByteArray link_target; // for a link: its target as written in it, never followed
    // A file of an archive's calendar folder hashed as it streamed past, with no file on disk: what its
    // row needs is in its member.
    const archive_report* archive = nullptr;
    const archive_member* member = nullptr;
};

#endif
