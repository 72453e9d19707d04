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
};

#endif
