/*
 * Reads evidence folders and files by their raw path bytes. A strict UTF-8 check decides both
 * whether bytes are valid text and how display_form escapes the rest. open_evidence adds
 * read-only, no-final-link and no-access-time flags, and retries without the last when it is
 * refused. list_folder and kind_of classify entries without following links. is_within and below
 * compare paths as bytes, and remove_tree deletes a tree depth first through list_folder and
 * kind_of. The only state kept between calls is the flag recording that O_NOATIME was once
 * refused.
 */
#include "evidence/evidence_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace evidence_path
{
namespace
{
// Length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none.
qsizetype utf8_sequence_length(const unsigned char* at, qsizetype left)
{
    // For example, E2 82 AC gives lead 0xE2, length 3 and the default second-byte range 80..BF, so
    // 3 is returned; C0, C1 and F5..FF fall to the final else and give 0.
    const unsigned char lead = at[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    // low and high bound only the second byte. The leads E0, ED, F0 and F4 narrow that range to
    // reject overlong forms, surrogates and code points above U+10FFFF; later bytes keep the plain
    // 80..BF range.
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return 0;
    // A sequence cut short by the end of the buffer counts as invalid, so nothing past the end is
    // read.
    if (left < length)
        return 0;
    if (at[1] < low || at[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
    {
        if (at[i] < 0x80 || at[i] > 0xBF)
            return 0;
    }
    return length;
}

// Maps an lstat-style mode to the four kinds; fifos, sockets and devices all become other.
entry_kind kind_from_mode(mode_t mode)
{
    if (S_ISLNK(mode))
        return entry_kind::link;
    if (S_ISDIR(mode))
        return entry_kind::folder;
    if (S_ISREG(mode))
        return entry_kind::regular_file;
    return entry_kind::other;
}
} // namespace

bool is_valid_utf8(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype at = 0; at < bytes.size();)
    {
        const qsizetype length = utf8_sequence_length(data + at, bytes.size() - at);
        // One invalid byte anywhere makes the whole view invalid; an empty view is valid.
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QString display_form(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    QByteArray utf8;
    utf8.reserve(bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype at = 0; at < bytes.size();)
    {
        const qsizetype length = utf8_sequence_length(data + at, bytes.size() - at);
        // Each byte that starts no valid sequence becomes four characters, e.g. a lone 0xE9
        // becomes \xE9. The walk then resumes at the next byte, so a following valid sequence is
        // still decoded.
        if (length == 0)
        {
            utf8 += "\\x";
            utf8 += hex[data[at] >> 4];
            utf8 += hex[data[at] & 0x0F];
            ++at;
            continue;
        }
        utf8.append(bytes.data() + at, length);
        at += length;
    }
    // The buffer holds only valid UTF-8 and ASCII escapes, so this decoding loses nothing.
    return QString::fromUtf8(utf8);
}

QByteArray bytes_of(const QString& path)
{
    return path.toUtf8();
}

namespace
{
// Set by any open that had O_NOATIME refused and never cleared; atomic so it can be set and read
// from different threads.
std::atomic<bool> noatime_was_refused{false};
}

int open_evidence(const QByteArray& path, int flags)
{
    // An empty path is refused with ENOENT rather than passed to open.
    if (path.isEmpty())
    {
        errno = ENOENT;
        return -1;
    }
    // The caller's flags are kept, and these are always added.
    flags |= O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.constData(), flags | O_NOATIME);
    // Only EPERM leads to a second try without O_NOATIME; success or any other error is returned
    // as it is.
    if (fd >= 0 || errno != EPERM)
        return fd;
    noatime_was_refused = true;
    return ::open(path.constData(), flags);
}

bool noatime_refused()
{
    return noatime_was_refused;
}

bool list_folder(const QByteArray& folder, QList<entry>* entries)
{
    entries->clear();
    // The folder itself is opened with O_NOFOLLOW, so a folder given as a link fails here with
    // errno set.
    const int fd = open_evidence(folder, O_DIRECTORY);
    if (fd < 0)
        return false;
    // On success fdopendir takes over fd, and closedir closes it later; on failure fd is closed
    // here with errno kept.
    DIR* dir = ::fdopendir(fd);
    if (!dir)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent* item = ::readdir(dir))
    {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;
        // Each entry is stat'ed relative to the folder's descriptor without following links, so
        // its kind is that of the entry, not of a target.
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the listing
        entries->append({name, kind_from_mode(info.st_mode)});
        errno = 0;
    }
    // errno is saved before closedir and restored after the sort, so the caller sees the listing's
    // error.
    const int error = errno;
    ::closedir(dir);
    // Sorted by raw bytes (e.g. B.ics before a.ics), independent of locale and of readdir's order.
    std::sort(entries->begin(), entries->end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    errno = error;
    return error == 0;
}

QList<entry> list_folder(const QByteArray& folder)
{
    QList<entry> entries;
    list_folder(folder, &entries);
    return entries;
}

QByteArray link_target(const QByteArray& path)
{
    // The buffer doubles until readlink returns fewer bytes than it holds, since a result equal to
    // the size may be cut short; readlink adds no terminator, so truncate gives the exact target.
    QByteArray target(4096, Qt::Uninitialized);
    for (;;)
    {
        const ssize_t got = ::readlink(path.constData(), target.data(), size_t(target.size()));
        // Any failure, including a path that is no link, gives an empty result.
        if (got < 0)
            return QByteArray();
        if (got < target.size())
        {
            target.truncate(got);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

bool is_within(const QByteArray& path, const QByteArray& folder)
{
    QByteArray base = folder;
    // Trailing slashes are dropped, so /case/ and /case compare alike; the root / is kept and
    // holds every absolute path.
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    if (base == "/")
        return path.startsWith('/');
    // The byte after the prefix must be a slash, so /case2 is not within /case while /case/x is.
    return path == base || (path.startsWith(base) && path.at(base.size()) == '/');
}

bool kind_of(const QByteArray& path, entry_kind* kind)
{
    struct stat info;
    if (path.isEmpty() || ::lstat(path.constData(), &info) != 0)
        return false;
    *kind = kind_from_mode(info.st_mode);
    return true;
}

bool is_hidden(QByteArrayView name)
{
    return name.startsWith('.');
}

QByteArray below(const QByteArray& path, const QByteArray& root)
{
    // The result gets a leading slash unless it is empty, so a path equal to root gives an empty
    // result.
    QByteArray relative = path.startsWith(root) ? path.mid(root.size()) : path;
    if (!relative.startsWith('/') && !relative.isEmpty())
        relative.prepend('/');
    return relative;
}

bool remove_tree(const QByteArray& path)
{
    entry_kind kind;
    // Nothing at the path counts as already removed.
    if (!kind_of(path, &kind))
        return true;
    // Links and files are unlinked, never entered.
    if (kind != entry_kind::folder)
        return ::unlink(path.constData()) == 0;
    bool ok = true;
    // The recursive call comes before && ok, so every child is tried even after a failure, and
    // rmdir is still attempted.
    for (const entry& item : list_folder(path))
        ok = remove_tree(path + '/' + item.name) && ok;
    return ::rmdir(path.constData()) == 0 && ok;
}
} // namespace evidence_path
