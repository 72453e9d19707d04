#ifndef ARCHIVE_MEMBER_H
#define ARCHIVE_MEMBER_H

#include <QByteArray>
#include <QString>

// One member of an archive that was to be unpacked: unpacked, or left out with its reason.
struct archive_member
{
    QByteArray name;        // the member's name bytes as stored
    QByteArray unpacked_to; // its path in the scratch folder; empty when left out
    bool complete = true;   // false when the archive ended inside it (kept as far as it goes)
    QString reason;         // why it was left out or is incomplete
    // A member left out whose bytes could still be read (a second copy of a name, a path that leaves the
    // archive's root): their size and SHA-256, read without unpacking them. Unknown: -1 and empty.
    qint64 size_bytes = -1;
    QByteArray sha256;
    qint64 modified_time = -1; // the member's own time, epoch seconds; -1 when the archive has none
};

#endif
