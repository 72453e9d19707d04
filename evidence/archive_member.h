#ifndef ARCHIVE_MEMBER_H
#define ARCHIVE_MEMBER_H

#include <QByteArray>
#include <QString>

// One member of an archive as read: unpacked, hashed in passing, or left out with its reason.
struct archive_member
{
    enum class kind : unsigned char
    {
        regular,
        link,
        hard_link,
        other // a device, a FIFO, a socket
    };

    QByteArray name;        // the member's name bytes as stored
    QByteArray unpacked_to; // its path in the scratch folder; empty when not unpacked
    QByteArray link_target; // what a link or hard link names, as stored
    QByteArray sha256;      // lower-case hex of its bytes when they were read to their end
    qint64 size_bytes = -1; // the bytes read (and hashed); -1 when its data was not read
    qint64 modified_time = -1;
    kind member_kind = kind::regular;
    bool complete = true; // false when the archive ended inside it (kept as far as it goes)
    QString reason;       // why it was left out or is incomplete
};

#endif
