/*
 * Reads zip and tar archives through libarchive, unpacks only their .ics members into a scratch
 * folder, and records every member, with its problems, in an archive_report. unpack_file and
 * unpack_memory both go through unpack, which reads the archive once with zip (by central
 * directory) and tar, and may read it again as a streamed zip. read_archive walks the headers: it
 * hands .ics members to unpack_member and only names the others. unpack_member checks each
 * member's kind, path, hidden folders and free space, then copy_data streams the bytes under
 * limits shared through total_bytes and space_problem. Once space_problem is set it stays set, and
 * no later member is unpacked. hash_wanted_others opens the archive again later and matches the
 * other members by their position.
 */
#include "evidence/archive_unpacker.h"

#include "evidence/evidence_path.h"
#include "evidence/hashing_file_device.h"
#include "evidence/sha256_hasher.h"

#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// The system's message for an errno value, in the local encoding.
QString error_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reader's last libarchive message, or a fixed text when libarchive has none.
QString entry_error(::archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QString("unknown error");
}

// A full disk (ENOSPC) and an exceeded quota (EDQUOT) end all unpacking, while any other failure
// costs only the one member.
bool is_space_error(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString disk_full_reason(int error)
{
    return "the disk of the result folder is full (" + error_text(error) + "): nothing more is unpacked";
}

// True only when evidence_path reports a folder. After mkdir this refuses an entry of another kind
// that already has the name.
bool is_real_folder(const QByteArray& path)
{
    evidence_path::entry_kind kind;
    return evidence_path::kind_of(path, &kind) && kind == evidence_path::entry_kind::folder;
}

// Bytes the process may still write on the disk of `folder`; -1 when the system cannot tell.
qint64 free_bytes(const QByteArray& folder)
{
    // f_bavail counts the blocks open to unprivileged processes. For example, 1,000,000 blocks of
    // 4096 bytes give 4,096,000,000 bytes.
    struct statvfs info;
    if (folder.isEmpty() || ::statvfs(folder.constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// mkdir -p below the scratch folder, component by component, refusing anything but folders.
bool make_folders(const QByteArray& scratch, const QByteArray& relative_folder)
{
    // Folders are made one level at a time, so each can be checked. For example, "a/b" makes
    // scratch/a, then scratch/a/b.
    QByteArray path = scratch;
    for (const QByteArray& part : relative_folder.split('/'))
    {
        // Doubled or trailing slashes give empty parts.
        if (part.isEmpty())
            continue;
        path += '/' + part;
        // EEXIST is accepted because an earlier member may have made this folder. The kind check
        // below still refuses a non-folder.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!is_real_folder(path))
        {
            // ENOTDIR lets the caller report the entry as not a folder, not as a full disk.
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// All of `size` bytes, however many writes it takes; false with errno set by the write that failed.
bool write_all(int fd, const char* data, qsizetype size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size_t(size));
        // An interrupted write is tried again, with no bytes lost.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC; // no progress and no error: the disk gives no more
            return false;
        }
        // A partial write moves on past the bytes it wrote, and the rest is written next time
        // round.
        data += written;
        size -= written;
    }
    return true;
}

// Every part but the last is checked, so only hidden folders count. For example, ".cal/x.ics" is
// true and "cal/.x.ics" is false.
bool has_hidden_component(const QByteArray& relative)
{
    const QByteArrayList parts = relative.split('/');
    return std::any_of(parts.begin(), parts.end() - 1,
                       [](const QByteArray& part) { return evidence_path::is_hidden(part); });
}

// A member's file in the scratch folder: closed when it goes, and removed unless kept.
class scratch_file
{
  public:
    // O_CREAT with O_EXCL fails with EEXIST when anything already has the name. unpack_member
    // reads that as a repeated member. On failure fd is -1 and errno is left for the caller.
    explicit scratch_file(const QByteArray& path)
        : path(path), fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
    }
    // The file is unlinked only when this object created it. A failed open therefore never removes
    // a file that an earlier member unpacked.
    ~scratch_file()
    {
        if (fd >= 0)
            ::close(fd);
        if (fd >= 0 && !kept)
            ::unlink(path.constData());
    }
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;

    bool is_open() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // Must be called before destruction to keep the file.
    void keep() { kept = true; }

  private:
    QByteArray path;
    int fd;
    bool kept = false;
};

// An archive file opened as evidence (never through a link, its access time untouched where the system
// allows it) and handed to libarchive; closed after the reader that reads it.
class archive_input
{
  public:
    explicit archive_input(const QByteArray& path) : fd(evidence_path::open_evidence(path)) {}
    ~archive_input()
    {
        if (fd >= 0)
            ::close(fd);
    }
    archive_input(const archive_input&) = delete;
    archive_input& operator=(const archive_input&) = delete;

    // A descriptor that failed to open is reported through the reader's error, so callers read it
    // with entry_error like any libarchive failure. Reads go in blocks of 256 KiB.
    int open(::archive* reader) const
    {
        if (fd < 0)
        {
            archive_set_error(reader, errno, "cannot be opened: %s", std::strerror(errno));
            return ARCHIVE_FATAL;
        }
        return archive_read_open_fd(reader, fd, 256 * 1024);
    }

  private:
    int fd;
};

// Used by the readings that need no streaming: every compression filter, zip by its central
// directory, and tar.
void read_formats(::archive* reader)
{
    archive_read_support_filter_all(reader);
    archive_read_support_format_zip(reader);
    archive_read_support_format_tar(reader);
}

// The hard link test comes before the file type, so a hard link entry is never taken as regular,
// whatever type it carries. A regular file keeps the kind that archive_member starts with.
archive_member described_member(::archive_entry* entry, const QByteArray& name)
{
    archive_member member;
    member.name = name;
    if (archive_entry_mtime_is_set(entry))
        member.modified_time = archive_entry_mtime(entry);
    if (const char* target = archive_entry_hardlink(entry))
    {
        member.member_kind = archive_member::kind::hard_link;
        member.link_target = target;
        return member;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK)
    {
        member.member_kind = archive_member::kind::link;
        if (const char* target = archive_entry_symlink(entry))
            member.link_target = target;
    }
    else if (type != AE_IFREG)
        member.member_kind = archive_member::kind::other;
    return member;
}
} // namespace

// The share is half of the free space, measured once, here. For example, 10 GB free gives 5 GB for
// members. When the free space is unknown, only the configured limits apply.
archive_unpacker::archive_unpacker(const QByteArray& scratch_folder, const limits& limits,
                                   const std::atomic<bool>* cancel_flag)
    : scratch(scratch_folder), limit(limits), cancel_flag(cancel_flag)
{
    const qint64 free = free_bytes(scratch);
    if (free >= 0)
        space_share = free / 2;
}

// A new reader is used for each call. An empty archive (EOF at once) still counts as recognised,
// and so does a first header that gives OK or a warning.
bool archive_unpacker::is_archive(const QString& path)
{
    // By content, whatever the name: libarchive's zip reader (by its central directory, or member by
    // member for a cut one) and tar reader behind any compression it knows (gzip, bzip2, xz...).
    const archive_input input(QFile::encodeName(path));
    ::archive* reader = archive_read_new();
    read_formats(reader);
    bool recognised = false;
    if (input.open(reader) == ARCHIVE_OK)
    {
        ::archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        recognised = status == ARCHIVE_EOF || status >= ARCHIVE_WARN;
    }
    archive_read_free(reader);
    return recognised;
}

// Examples: "./cal//a.ics" gives "cal/a.ics". "a/../b" is refused even though it would stay
// inside. "/x" and "./" are refused; the last has no part left.
bool archive_unpacker::safe_member_path(const QByteArray& name, QByteArray* relative)
{
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    QByteArrayList kept;
    bool as_written = true;
    for (const QByteArray& part : name.split('/'))
    {
        if (part.isEmpty() || part == ".")
        {
            as_written = false;
            continue;
        }
        if (part == "..")
            return false;
        kept << part;
    }
    if (kept.isEmpty())
        return false;
    // Most names need no change: they are shared, not copied.
    *relative = as_written ? name : kept.join('/');
    return true;
}

// The first reason wins, so the report shows the original cause and not a later one.
void archive_unpacker::run_out_of_space(const QString& reason)
{
    if (space_problem.isEmpty())
        space_problem = reason;
}

// Empty when `more` bytes of a member that has `member_so_far` may still be unpacked; else why not.
QString archive_unpacker::within_limits(qint64 member_so_far, qint64 more)
{
    // The checks run in this order: one member, all members, the disk share. Only the disk share
    // sets space_problem for good; the first two stop just this member.
    if (member_so_far + more > limit.member_bytes)
        return QString("expands past the limit of %1 bytes for one member (a decompression bomb?), stopped "
                       "and not kept")
            .arg(limit.member_bytes);
    if (total_bytes + more > limit.total_bytes)
        return QString("the members unpacked so far reach the limit of %1 bytes for all members (a "
                       "decompression bomb?), stopped and not kept")
            .arg(limit.total_bytes);
    // total_bytes counts every member this unpacker has kept, across archives.
    if (space_share >= 0 && total_bytes + more > space_share)
    {
        run_out_of_space(QString("unpacking would take more than half of the %1 bytes free on the disk of "
                                 "the result folder (the other half is kept for the database): nothing more "
                                 "is unpacked")
                             .arg(space_share * 2));
        return space_problem;
    }
    return QString();
}

// Copies the member's data up to the limits into `fd`, hashing it; the reason it stopped, or empty at
// its end.
QString archive_unpacker::copy_data(::archive* reader, int fd, archive_member* member, bool* cut_short)
{
    // cut_short is set only when reading fails. A stop for a limit or a failed write leaves it
    // false, and unpack_member then throws the file away instead of keeping part of it.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    sha256_hasher hasher;
    qint64 written = 0;
    int warnings = 0;
    // Records the bytes written so far, so the caller can take them back from total_bytes or
    // report the partial length. No hash is set on a stop.
    const auto stop = [&](const QString& reason)
    {
        member->size_bytes = written;
        return reason;
    };
    for (;;)
    {
        const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
        if (got == 0)
        {
            member->size_bytes = written;
            member->hashed = hasher.digest(member->sha256.data());
            return QString();
        }
        if (got < 0)
        {
            // Up to 99 warnings are read past; the 100th counts as damage.
            if (got == ARCHIVE_WARN && ++warnings < 100)
                continue;
            *cut_short = true;
            return stop("the archive ends or is damaged inside it: " + entry_error(reader));
        }
        // Checked before writing, so a chunk that would cross a limit is never written.
        const QString beyond = within_limits(written, got);
        if (!beyond.isEmpty())
            return stop(beyond);
        if (!write_all(fd, buffer.constData(), got))
        {
            const int error = errno;
            if (is_space_error(error))
            {
                run_out_of_space(disk_full_reason(error));
                return stop(space_problem);
            }
            return stop("cannot be unpacked: " + error_text(error));
        }
        hasher.add(QByteArrayView(buffer.constData(), got));
        written += got;
        // The total grows chunk by chunk, so within_limits sees the running sum across members.
        total_bytes += got;
    }
}

// A member that is not unpacked is still evidence: its bytes are read through SHA-256 where they can be,
// within the member limit (a bomb is not read to its end twice).
void archive_unpacker::hash_left_out(::archive* reader, archive_member* member)
{
    // Links and special files carry no data to hash. Cancellation skips the hashing too.
    if (member->member_kind != archive_member::kind::regular || cancelled())
        return;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    sha256_hasher hasher;
    qint64 read = 0;
    for (;;)
    {
        const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            break;
        // A read error or a crossed limit gives up without a hash, and size_bytes is left as it
        // was.
        if (got < 0 || read + got > limit.member_bytes)
            return;
        hasher.add(QByteArrayView(buffer.constData(), got));
        read += got;
    }
    member->size_bytes = read;
    member->hashed = hasher.digest(member->sha256.data());
}

void archive_unpacker::unpack_member(::archive* reader, ::archive_entry* entry, const QByteArray& name,
                                     archive_report* report, QList<archive_member>* into)
{
    archive_member member = described_member(entry, name);
    const QString shown_name = evidence_path::display_form(name);
    // Every exit except a successful unpack goes through here. It puts the reason on the member,
    // in the list and in the report's problems.
    const auto leave_out = [&](const QString& reason)
    {
        member.reason = reason;
        *into << member;
        report->problems << shown_name + ": " + reason;
    };

    // A member that is not read here has its data skipped by libarchive at the next header.
    switch (member.member_kind)
    {
    case archive_member::kind::hard_link:
        return leave_out("hard link in the archive, not followed");
    case archive_member::kind::link:
        return leave_out("link in the archive, not followed");
    case archive_member::kind::other:
        return leave_out("not a regular file");
    case archive_member::kind::regular:
        break;
    }
    QByteArray relative;
    if (!safe_member_path(name, &relative))
    {
        // A member with an unsafe path is still read through SHA-256 before it is left out.
        hash_left_out(reader, &member);
        return leave_out("its path leaves the archive's root (absolute or with ..), not unpacked");
    }
    if (has_hidden_component(relative))
    {
        hash_left_out(reader, &member);
        return leave_out("inside a hidden folder, not read");
    }
    // Once out of space, members are neither unpacked nor hashed.
    if (out_of_space())
        return leave_out(space_problem);
    // slash > 0 means the member lies in a folder. A member at the root needs no folders made.
    const qsizetype slash = relative.lastIndexOf('/');
    if (slash > 0 && !make_folders(scratch, relative.left(slash)))
    {
        const int error = errno;
        if (is_space_error(error))
            run_out_of_space(disk_full_reason(error));
        return leave_out(is_space_error(error) ? space_problem : "cannot be unpacked: " + error_text(error));
    }
    const QByteArray target = scratch + '/' + relative;
    // From here on, each return but the last removes the file through scratch_file.
    scratch_file file(target);
    if (!file.is_open())
    {
        const int error = errno;
        // EEXIST means an earlier member already holds this path. The first one stays, and this
        // one is only hashed.
        if (error == EEXIST)
        {
            hash_left_out(reader, &member);
            return leave_out("the same name came earlier; the first one is kept");
        }
        if (is_space_error(error))
            run_out_of_space(disk_full_reason(error));
        return leave_out(is_space_error(error) ? space_problem : "cannot be unpacked: " + error_text(error));
    }

    bool cut_short = false;
    const QString stop_reason = copy_data(reader, file.descriptor(), &member, &cut_short);
    const qint64 written = member.size_bytes;
    // Nothing could be read at all, so the empty file is removed and the whole archive is marked
    // damaged.
    if (cut_short && written == 0)
    {
        report->damaged = true;
        member.size_bytes = -1;
        return leave_out("cannot be read from the archive: " + entry_error(reader));
    }
    // A limit or a failed write with no damage: the file is removed, and its bytes are taken back
    // from total_bytes, so the discarded member no longer counts. For example, a member stopped
    // after 3 GiB lowers total_bytes by 3 GiB.
    if (!stop_reason.isEmpty() && !cut_short)
    {
        total_bytes -= written;
        member.size_bytes = -1;
        return leave_out(stop_reason);
    }
    // The member's own time, as an unpacking tool keeps it.
    if (archive_entry_mtime_is_set(entry))
    {
        // Both the access time and the modification time take the member's time.
        const struct timespec times[2] = {{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)},
                                          {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
        ::futimens(file.descriptor(), times);
    }
    // From here the file outlives scratch_file.
    file.keep();
    member.unpacked_to = target;
    // Cut short after some bytes: the part is kept, marked incomplete, and the archive is marked
    // damaged.
    if (cut_short)
    {
        member.complete = false;
        member.reason = stop_reason + "; its first " + QString::number(written) + " bytes are read";
        report->problems << shown_name + ": " + member.reason;
        report->damaged = true;
    }
    *into << member;
}

// The index counts calls to archive_read_next_header and names the position in the messages.
void archive_unpacker::read_archive(::archive* reader, archive_report* report)
{
    int retries = 0;
    for (int index = 0; !cancelled(); ++index)
    {
        ::archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status == ARCHIVE_RETRY && ++retries < 100)
            continue;
        // Only FAILED and FATAL reach here. They end the reading, and the members met before stay
        // in the report.
        if (status < ARCHIVE_WARN)
        {
            report->damaged = true;
            report->problems
                << QString("cannot be read past its member %1: %2").arg(index).arg(entry_error(reader));
            break;
        }
        // Set at the first readable header. An archive with no header at all stays not opened,
        // which lets unpack try again.
        report->opened = true;
        // The name in the local encoding comes first, and the UTF-8 form is the fallback.
        const char* raw = archive_entry_pathname(entry);
        if (!raw)
            raw = archive_entry_pathname_utf8(entry);
        if (!raw)
        {
            report->problems << QString("member %1 has no readable name, skipped").arg(index);
            continue;
        }
        const QByteArray name(raw);
        if (status == ARCHIVE_WARN)
            report->problems << evidence_path::display_form(name) + ": " + entry_error(reader);
        // Only calendar files are unpacked now; a folder named x.ics holds its own members. The other
        // members are named, for those that lie in a calendar folder.
        if (archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry))
            continue;
        // The test is case-sensitive: "X.ICS" goes to other_members.
        if (!name.endsWith(".ics"))
        {
            report->other_members << described_member(entry, name);
            continue;
        }
        unpack_member(reader, entry, name, report, &report->members);
    }
}

// Each attempt builds a new reader and calls `open` once, so the source is read again from its
// start.
archive_report archive_unpacker::unpack(const std::function<int(::archive*)>& open, const QString& label)
{
    const auto attempt = [&](bool streaming)
    {
        archive_report report;
        report.path = label;
        ::archive* reader = archive_read_new();
        archive_read_support_filter_all(reader);
        if (streaming)
            archive_read_support_format_zip_streamable(reader);
        else
        {
            archive_read_support_format_zip(reader);
            archive_read_support_format_tar(reader);
        }
        if (open(reader) != ARCHIVE_OK)
            report.problems << "not readable as a zip or tar archive: " + entry_error(reader);
        else
            read_archive(reader, &report);
        archive_read_free(reader);
        return report;
    };
    // Restored so that total_bytes counts only what the kept attempt unpacked.
    const qint64 total_before = total_bytes;
    archive_report report = attempt(false);
    report.other_members.squeeze();
    // The first reading is kept when it met any .ics member, or when it opened and was not
    // damaged. A zip missing its central directory usually fails to open, leaving no members and
    // opened false.
    if (!report.members.isEmpty() || (report.opened && !report.damaged))
        return report;
    // A zip is read by its central directory at its end; when that is missing (a cut download),
    // it is read again member by member from its start, so that it yields what it can.
    total_bytes = total_before;
    archive_report by_member = attempt(true);
    // The streamed reading replaces the first only if it opened or met a member. Otherwise the
    // first report, with its error, is returned.
    if (by_member.members.isEmpty() && !by_member.opened)
        return report;
    // The first reading's problems are joined into one text at the front.
    by_member.problems.prepend("read member by member, its central directory cannot be read: " +
                               report.problems.join("; "));
    by_member.damaged = true;
    return by_member;
}

// A missing hash is computed from the whole file, which also fills size_bytes. The time comes from
// stat, in whole seconds.
archive_report archive_unpacker::unpack_file(const QString& archive_path, const QByteArray& sha256, qint64 size)
{
    const QByteArray path = QFile::encodeName(archive_path);
    // Each attempt reads the file from its start through a descriptor of its own, closed after its reader.
    std::unique_ptr<archive_input> input;
    archive_report report = unpack(
        [&](::archive* reader)
        {
            input = std::make_unique<archive_input>(path);
            return input->open(reader);
        },
        archive_path);
    report.sha256 = sha256;
    report.size_bytes = size;
    if (sha256.isEmpty())
        report.sha256 = hashing_file_device::sha256_of_file(archive_path, &report.size_bytes);
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        report.modified_time = info.st_mtim.tv_sec;
    return report;
}

// `bytes` must stay alive and unchanged until unpack returns, since libarchive reads it in place.
// Neither a hash nor a time is set here.
archive_report archive_unpacker::unpack_memory(const QByteArray& bytes, const QString& label)
{
    archive_report report =
        unpack([&bytes](::archive* reader)
               { return archive_read_open_memory(reader, bytes.constData(), size_t(bytes.size())); },
               label);
    report.size_bytes = bytes.size();
    return report;
}

// The other members come again in the order the first reading listed them: each is taken by its place,
// its name checked, so that no set of hundreds of thousands of names is built.
void archive_unpacker::hash_wanted_others(archive_report* report)
{
    // With nothing marked, the archive is not opened again.
    if (std::none_of(report->other_members.begin(), report->other_members.end(),
                     [](const archive_member& member) { return member.hash_wanted; }))
        return;
    ::archive* reader = archive_read_new();
    read_formats(reader);
    const archive_input input(QFile::encodeName(report->path));
    qsizetype next = 0;
    if (input.open(reader) == ARCHIVE_OK)
    {
        ::archive_entry* entry = nullptr;
        // Stops at the first unreadable header, on cancel, or once every listed member has been
        // passed.
        while (next < report->other_members.size() && !cancelled() &&
               archive_read_next_header(reader, &entry) >= ARCHIVE_WARN)
        {
            const char* raw = archive_entry_pathname(entry);
            if (!raw)
                raw = archive_entry_pathname_utf8(entry);
            const QByteArray name = raw ? QByteArray(raw) : QByteArray();
            // Uses the same filter as read_archive (folders, .ics members and nameless entries),
            // so the positions line up with the list.
            if ((archive_entry_filetype(entry) == AE_IFDIR && !archive_entry_hardlink(entry)) ||
                name.endsWith(".ics") || !raw)
                continue;
            archive_member& member = report->other_members[next++];
            // A name that differs leaves the member unhashed, and the loop below reports it.
            if (member.name == name && member.hash_wanted)
                hash_member(reader, &member);
        }
    }
    archive_read_free(reader);
    for (archive_member& member : report->other_members)
    {
        // A reason already set by hash_member (limit or damage) is not replaced by "not found".
        if (member.hash_wanted && !member.hashed && member.reason.isEmpty())
        {
            member.reason = "not found again in the archive";
            report->problems << evidence_path::display_form(member.name) + ": " + member.reason;
        }
    }
}

// A member read through SHA-256 to its end within the member limit, or with the reason it was not.
void archive_unpacker::hash_member(::archive* reader, archive_member* member)
{
    // On a read error, the hash of the bytes read so far is kept and the member is marked
    // incomplete. Past the limit, no hash is set.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    sha256_hasher hasher;
    qint64 read = 0;
    for (;;)
    {
        const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            break;
        if (got < 0)
        {
            member->complete = false;
            member->reason = "the archive ends or is damaged inside it: " + entry_error(reader);
            break;
        }
        // The limit is checked before the chunk is hashed.
        if (read + got > limit.member_bytes)
        {
            member->reason = QString("expands past the limit of %1 bytes for one member (a decompression "
                                     "bomb?), not hashed")
                                 .arg(limit.member_bytes);
            return;
        }
        hasher.add(QByteArrayView(buffer.constData(), got));
        read += got;
    }
    member->size_bytes = read;
    member->hashed = hasher.digest(member->sha256.data());
}
