#ifndef ARCHIVE_MEMBER_H
#define ARCHIVE_MEMBER_H

#include <QByteArray>
#include <QString>

#include <array>

// One member of an archive as read: unpacked, hashed in passing, or left out with its reason. An archive
// may hold hundreds of thousands of members: the record keeps its name and what its row needs, little else.
struct archive_member
{
    enum class kind : unsigned char
    {
        regular,
        link,
        hard_link,
        other // a device, a FIFO, a socket
    };

    QByteArray name;               // the member's name bytes as stored
    QByteArray unpacked_to;        // its path in the scratch folder; empty when not unpacked
    QByteArray link_target;        // what a link or hard link names, as stored
    std::array<char, 32> sha256{}; // of its bytes, when they were read to their end (hashed)
    qint64 size_bytes = -1;        // the bytes read (and hashed); -1 when its data was not read
    qint64 modified_time = -1;
    kind member_kind = kind::regular;
    bool complete = true;     // false when the archive ended inside it (kept as far as it goes)
    bool hash_wanted = false; // a file of a calendar folder, hashed in passing, never unpacked
    bool hashed = false;
    QString reason; // why it was left out or is incomplete

    // Lower-case hex of its SHA-256; empty when it was not hashed.
    QByteArray sha256_hex() const
    {
        return hashed ? QByteArray(sha256.data(), int(sha256.size())).toHex() : QByteArray();
    }
};

#endif
