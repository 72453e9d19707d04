#ifndef ARCHIVE_UNPACKER_H
#define ARCHIVE_UNPACKER_H

// Takeout archives read with libarchive, read-only: zip and tar, compressed as libarchive reads them,
// known by their content whatever their names. Only the members asked for are unpacked (the calendar
// files first, then, by name, the other files of the calendar folders), into a scratch folder made new
// for the run, laid out as in the archive with their own times, so that a walk of it meets what the same
// export unpacked by hand holds. Archives are hostile input: a member whose path leaves the archive's
// root, a link, or anything but a regular file is not unpacked; a member past the size limits
// (decompression bombs) is stopped and removed; the same name a second time keeps the first; a damaged or
// cut archive yields every member before the damage, and a member cut short is kept as far as it goes.
// A regular member left out is still hashed where its bytes can be read within the member limit.
//
// The scratch folder shares a disk with the result database: members may take at most half of the space
// free on it when the unpacker starts, the other half being kept for the database, and a disk that fills
// all the same (ENOSPC, a quota) ends the unpacking. Either is out_of_space(): nothing more is unpacked.

#include "evidence/archive_report.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

struct archive;
struct archive_entry;
class sha256_hasher;

class archive_unpacker
{
  public:
    struct limits
    {
        qint64 member_bytes = qint64(4096) << 20;    // one member
        qint64 total_bytes = qint64(4 * 4096) << 20; // all members of a run together
    };

    archive_unpacker(const QByteArray& scratch_folder, const limits& limits,
                     const std::atomic<bool>* cancel_flag = nullptr);

    // `sha256` and `size`, when known (hashed before), are not computed again.
    archive_report unpack_file(const QString& archive_path, const QByteArray& sha256 = QByteArray(),
                               qint64 size = -1);
    archive_report unpack_memory(const QByteArray& bytes, const QString& label);
    // Reads the archive of `report` again and hashes, in passing, the other members marked hash_wanted.
    void hash_wanted_others(archive_report* report);

    qint64 total_unpacked() const { return total_bytes; }
    // True once the disk of the scratch folder is full, or would be past the share members may take.
    bool out_of_space() const { return !space_problem.isEmpty(); }
    QString out_of_space_reason() const { return space_problem; }

    // True for a file libarchive reads as a zip or tar archive, whatever its name.
    static bool is_archive(const QString& path);
    // The member's path below the archive root with "." and empty components dropped; false when it
    // is absolute or climbs out with "..".
    static bool safe_member_path(const QByteArray& name, QByteArray* relative);

  private:
    archive_report unpack(const std::function<int(::archive*)>& open, const QString& label);
    void read_archive(::archive* reader, archive_report* report);
    void unpack_member(::archive* reader, ::archive_entry* entry, const QByteArray& name,
                       archive_report* report, QList<archive_member>* into);
    void hash_left_out(::archive* reader, archive_member* member);
    void hash_member(::archive* reader, archive_member* member);
    QString copy_data(::archive* reader, int fd, archive_member* member, bool* cut_short);
    QString within_limits(qint64 member_so_far, qint64 more);
    void run_out_of_space(const QString& reason);
    bool cancelled() const { return cancel_flag && cancel_flag->load(std::memory_order_relaxed); }

    QByteArray scratch;
    limits limit;
    const std::atomic<bool>* cancel_flag;
    qint64 total_bytes = 0;
    qint64 space_share = -1; // bytes the members may take on the scratch folder's disk; -1 unknown
    QString space_problem;
};

#endif
