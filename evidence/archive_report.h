#ifndef ARCHIVE_REPORT_H
#define ARCHIVE_REPORT_H

#include "evidence/archive_member.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What reading one archive gave: its hash and time, its calendar members and the other files of its
// calendar folders, and every problem met.
struct archive_report
{
    QString path; // absolute
    qint64 size_bytes = -1;
    qint64 modified_time = -1;
    QByteArray sha256;                   // lower-case hex of the whole archive file
    bool opened = false;                 // libarchive recognised a zip or tar archive in it
    bool damaged = false;                // it could not be read to its end
    QString copy_of;                     // the archive read before it with the same bytes: not read again
    QList<archive_member> members;       // the .ics members, whatever their kind
    QList<archive_member> other_members; // every other member but folders, in archive order, never unpacked
    QStringList problems;                // one text per problem, the member's name first where there is one

    int unpacked() const
    {
        int count = 0;
        for (const archive_member& member : members)
            count += member.unpacked_to.isEmpty() ? 0 : 1;
        return count;
    }
    int left_out() const { return int(members.size()) - unpacked(); }
};

#endif
