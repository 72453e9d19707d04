#ifndef ARCHIVE_FIXTURE_H
#define ARCHIVE_FIXTURE_H

// Takeout archives written for the tests, with libarchive.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <clocale>

namespace archive_fixture
{
constexpr qint64 fixed_time = 1700000000; // even: a zip keeps times to two seconds

struct member
{
    QByteArray name;
    QByteArray bytes;
};

// Writes an archive with libarchive: "zip", "tgz", "tbz", "txz" (gzip, bzip2 or xz over pax) or "tar"
// (GNU tar, names as bytes).
inline bool write_archive(const QString& path, const QString& format, const QList<member>& members)
{
    // Names as bytes, without a UTF-8 flag, as older archive tools wrote them: the "C" character type.
    const QByteArray character_type = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    struct archive* writer = archive_write_new();
    if (format == "zip")
        archive_write_set_format_zip(writer);
    else if (format == "tgz" || format == "tbz" || format == "txz")
    {
        archive_write_set_format_pax_restricted(writer);
        if (format == "tgz")
            archive_write_add_filter_gzip(writer);
        else if (format == "tbz")
            archive_write_add_filter_bzip2(writer);
        else
            archive_write_add_filter_xz(writer);
    }
    else
        archive_write_set_format_gnutar(writer);
    bool ok = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const member& m : members)
    {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, m.name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, m.bytes.size());
        archive_entry_set_mtime(entry, fixed_time, 0);
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK &&
             archive_write_data(writer, m.bytes.constData(), size_t(m.bytes.size())) == m.bytes.size();
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    std::setlocale(LC_CTYPE, character_type.constData());
    return ok;
}

} // namespace archive_fixture

#endif
