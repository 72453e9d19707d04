#include "evidence/archive_unpacker.h"

#include "evidence/evidence_path.h"
#include "evidence/hashing_file_device.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString error_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString entry_error(::archive* reader)
{
    const char* text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QString("unknown error");
}

bool is_real_folder(const QByteArray& path)
{
    evidence_path::entry_kind kind;
    return evidence_path::kind_of(path, &kind) && kind == evidence_path::entry_kind::folder;
}

// mkdir -p below the scratch folder, component by component, refusing anything but folders.
bool make_folders(const QByteArray& scratch, const QByteArray& relative_folder)
{
    QByteArray path = scratch;
    for (const QByteArray& part : relative_folder.split('/'))
    {
        if (part.isEmpty())
            continue;
        path += '/' + part;
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!is_real_folder(path))
        {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// A member's file in the scratch folder: closed when it goes, and removed unless kept.
class scratch_file
{
  public:
    explicit scratch_file(const QByteArray& path)
        : path(path), fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
    }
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
    void keep() { kept = true; }

  private:
    QByteArray path;
    int fd;
    bool kept = false;
};

void read_formats(::archive* reader)
{
    archive_read_support_filter_all(reader);
    archive_read_support_format_zip(reader);
    archive_read_support_format_tar(reader);
}
} // namespace

archive_unpacker::archive_unpacker(const QByteArray& scratch_folder, const limits& limits,
                                   const std::atomic<bool>* cancel_flag)
    : scratch(scratch_folder), limit(limits), cancel_flag(cancel_flag)
{
}

bool archive_unpacker::is_archive(const QString& path)
{
    // By content, whatever the name: libarchive's zip reader (by its central directory, or member by
    // member for a cut one) and tar reader behind any compression it knows (gzip, bzip2, xz...).
    ::archive* reader = archive_read_new();
    read_formats(reader);
    const QByteArray name = QFile::encodeName(path);
    bool recognised = false;
    if (archive_read_open_filename(reader, name.constData(), 64 * 1024) == ARCHIVE_OK)
    {
        ::archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        recognised = status == ARCHIVE_EOF || status >= ARCHIVE_WARN;
    }
    archive_read_free(reader);
    return recognised;
}

bool archive_unpacker::safe_member_path(const QByteArray& name, QByteArray* relative)
{
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    QByteArrayList kept;
    for (const QByteArray& part : name.split('/'))
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return false;
        kept << part;
    }
    if (kept.isEmpty())
        return false;
    *relative = kept.join('/');
    return true;
}

// Copies the member's data up to the limits; the reason it stopped, or empty at its end.
QString archive_unpacker::copy_data(::archive* reader, int fd, qint64* written, bool* cut_short)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    int warnings = 0;
    for (;;)
    {
        const la_ssize_t got = archive_read_data(reader, buffer.data(), size_t(buffer.size()));
        if (got == 0)
            return QString();
        if (got < 0)
        {
            if (got == ARCHIVE_WARN && ++warnings < 100)
                continue;
            *cut_short = true;
            return "the archive ends or is damaged inside it: " + entry_error(reader);
        }
        if (*written + got > limit.member_bytes)
            return QString(
                       "expands past the limit of %1 bytes for one member (a decompression bomb?), stopped "
                       "and not kept")
                .arg(limit.member_bytes);
        if (total_bytes + got > limit.total_bytes)
            return QString("the members unpacked so far reach the limit of %1 bytes for all members (a "
                           "decompression bomb?), stopped and not kept")
                .arg(limit.total_bytes);
        if (::write(fd, buffer.constData(), size_t(got)) != got)
            return "cannot be unpacked: " + error_text();
        *written += got;
        total_bytes += got;
    }
}

// The size and SHA-256 of a member left out, read to its end without being written anywhere; unknown
// when it is damaged or longer than a member may be.
void archive_unpacker::hash_data(::archive* reader, archive_member* member) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 size = 0;
    for (la_ssize_t got; (got = archive_read_data(reader, buffer.data(), size_t(buffer.size()))) != 0;)
    {
        if (got < 0 || size + got > limit.member_bytes)
            return;
        hash.addData(QByteArrayView(buffer.constData(), got));
        size += got;
    }
    member->size_bytes = size;
    member->sha256 = hash.result().toHex();
}

void archive_unpacker::unpack_member(::archive* reader, ::archive_entry* entry, const QByteArray& name,
                                     archive_report* report, QList<archive_member>* into)
{
    archive_member member;
    member.name = name;
    const QString shown_name = evidence_path::display_form(name);
    if (archive_entry_mtime_is_set(entry))
        member.modified_time = archive_entry_mtime(entry);
    const auto leave_out = [&](const QString& reason)
    {
        member.reason = reason;
        *into << member;
        report->problems << shown_name + ": " + reason;
    };
    // A regular member that is not unpacked is evidence all the same: its bytes are hashed.
    const auto leave_out_hashed = [&](const QString& reason)
    {
        hash_data(reader, &member);
        leave_out(reason);
    };

    QByteArray relative;
    if (archive_entry_hardlink(entry))
        return leave_out("hard link in the archive, not followed");
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK)
        return leave_out("link in the archive, not followed");
    if (type != AE_IFREG)
        return leave_out("not a regular file");
    if (!safe_member_path(name, &relative))
        return leave_out_hashed("its path leaves the archive's root (absolute or with ..), not unpacked");
    const qsizetype slash = relative.lastIndexOf('/');
    if (slash > 0 && !make_folders(scratch, relative.left(slash)))
        return leave_out_hashed("cannot be unpacked: " + error_text());
    const QByteArray target = scratch + '/' + relative;
    scratch_file file(target);
    if (!file.is_open())
        return leave_out_hashed(errno == EEXIST ? QString("the same name came earlier; the first one is kept")
                                                : "cannot be unpacked: " + error_text());

    qint64 written = 0;
    bool cut_short = false;
    const QString stop_reason = copy_data(reader, file.descriptor(), &written, &cut_short);
    if (cut_short && written == 0)
    {
        report->damaged = true;
        return leave_out("cannot be read from the archive: " + entry_error(reader));
    }
    if (!stop_reason.isEmpty() && !cut_short)
    {
        total_bytes -= written;
        return leave_out(stop_reason);
    }
    // The member's own time, as an unpacking tool keeps it.
    if (archive_entry_mtime_is_set(entry))
    {
        const struct timespec times[2] = {{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)},
                                          {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
        ::futimens(file.descriptor(), times);
    }
    file.keep();
    member.unpacked_to = target;
    if (cut_short)
    {
        member.complete = false;
        member.reason = stop_reason + "; its first " + QString::number(written) + " bytes are read";
        report->problems << shown_name + ": " + member.reason;
        report->damaged = true;
    }
    *into << member;
}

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
        if (status < ARCHIVE_WARN)
        {
            report->damaged = true;
            report->problems
                << QString("cannot be read past its member %1: %2").arg(index).arg(entry_error(reader));
            break;
        }
        report->opened = true;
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
        // files are named, for those that lie in a calendar folder.
        if (!name.endsWith(".ics") || archive_entry_filetype(entry) == AE_IFDIR)
        {
            if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry))
                report->other_members << name;
            continue;
        }
        unpack_member(reader, entry, name, report, &report->members);
    }
}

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
    archive_report report = attempt(false);
    if (!report.members.isEmpty() || (report.opened && !report.damaged))
        return report;
    // A zip is read by its central directory at its end; when that is missing (a cut download),
    // it is read again member by member from its start, so that it yields what it can.
    archive_report by_member = attempt(true);
    if (by_member.members.isEmpty() && !by_member.opened)
        return report;
    by_member.problems.prepend("read member by member, its central directory cannot be read: " +
                               report.problems.join("; "));
    by_member.damaged = true;
    return by_member;
}

archive_report archive_unpacker::unpack_file(const QString& archive_path)
{
    const QByteArray path = QFile::encodeName(archive_path);
    archive_report report =
        unpack([&path](::archive* reader)
               { return archive_read_open_filename(reader, path.constData(), 256 * 1024); },
               archive_path);
    report.sha256 = hashing_file_device::sha256_of_file(archive_path, &report.size_bytes);
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        report.modified_time = info.st_mtim.tv_sec;
    return report;
}

archive_report archive_unpacker::unpack_memory(const QByteArray& bytes, const QString& label)
{
    archive_report report =
        unpack([&bytes](::archive* reader)
               { return archive_read_open_memory(reader, bytes.constData(), size_t(bytes.size())); },
               label);
    report.size_bytes = bytes.size();
    return report;
}

void archive_unpacker::unpack_named(archive_report* report, const QList<QByteArray>& names)
{
    if (names.isEmpty())
        return;
    QSet<QByteArray> wanted(names.begin(), names.end());
    ::archive* reader = archive_read_new();
    read_formats(reader);
    const QByteArray path = QFile::encodeName(report->path);
    if (archive_read_open_filename(reader, path.constData(), 256 * 1024) == ARCHIVE_OK)
    {
        ::archive_entry* entry = nullptr;
        while (!wanted.isEmpty() && !cancelled() && archive_read_next_header(reader, &entry) >= ARCHIVE_WARN)
        {
            const char* raw = archive_entry_pathname(entry);
            const QByteArray name = raw ? QByteArray(raw) : QByteArray();
            // The first member of a name, as for the calendar files.
            if (wanted.remove(name))
                unpack_member(reader, entry, name, report, &report->others);
        }
    }
    archive_read_free(reader);
    for (const QByteArray& name : std::as_const(wanted))
    {
        report->problems << evidence_path::display_form(name) + ": not found again in the archive";
        archive_member missing;
        missing.name = name;
        missing.complete = false;
        missing.reason = "not found again in the archive";
        report->others << missing;
    }
}
