#include "takeout/takeout_source.h"

#include "evidence/evidence_path.h"
#include "takeout/takeout_archive_parts.h"
#include "takeout/takeout_source_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

bool takeout_source::open(const QString& path, const QString& scratch, const archive_unpacker::limits& limits,
                          const std::atomic<bool>* cancel_flag)
{
    found = takeout_source_root();
    looked_text.clear();
    part_paths.clear();
    reports.clear();
    origins.clear();
    const QFileInfo given(path);
    if (given.isDir())
    {
        if (takeout_source_layout::locate(path, &found, &looked_text))
            return true;
        const QStringList archives = archives_in(path);
        return !archives.isEmpty() && unpack(archives, scratch, limits, cancel_flag);
    }
    if (!given.isFile() || !archive_unpacker::is_archive(path))
    {
        looked_text = path + " is no folder and no zip or tar archive";
        return false;
    }
    return unpack(takeout_archive_parts::parts_of(path), scratch, limits, cancel_flag);
}

QStringList takeout_source::archives_in(const QString& folder)
{
    QStringList archives;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name))
    {
        if (archive_unpacker::is_archive(entry.filePath()))
            archives << entry.filePath();
    }
    return archives;
}

bool takeout_source::unpack(const QStringList& archives, const QString& scratch,
                            const archive_unpacker::limits& limits, const std::atomic<bool>* cancel_flag)
{
    QDir().mkpath(scratch);
    const QByteArray scratch_bytes =
        QFile::encodeName(QDir::cleanPath(QFileInfo(scratch).absoluteFilePath()));
    archive_unpacker unpacker(scratch_bytes, limits, cancel_flag);
    for (const QString& archive : archives)
    {
        // An archive named by a link is recorded as the file the link names.
        const QFileInfo info(archive);
        part_paths << (info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
        archive_report report = unpacker.unpack_file(info.absoluteFilePath());
        report.path = part_paths.last();
        reports << report;
    }
    if (!takeout_source_layout::locate(QFile::decodeName(scratch_bytes), &found, &looked_text))
    {
        looked_text =
            "looked in " + part_paths.join(", ") +
            " for .ics members under Takeout/Calendar/ or a folder of Google Calendar exports (PRODID "
            "names Google Calendar)";
        return false;
    }
    for (archive_report& report : reports)
        unpacker.unpack_named(&report, others_in_calendar_folders(report, scratch_bytes));
    for (int a = 0; a < reports.size(); ++a)
    {
        const archive_report& report = reports.at(a);
        for (int m = 0; m < report.members.size() + report.others.size(); ++m)
        {
            const archive_member& member = m < report.members.size()
                                               ? report.members.at(m)
                                               : report.others.at(m - report.members.size());
            if (!member.unpacked_to.isEmpty())
                origins.insert(member.unpacked_to, {a, m});
        }
    }
    return true;
}

// The members of the calendar folders that are no calendar files: evidence too. Hidden folders are not
// entered, as in a folder source.
QList<QByteArray> takeout_source::others_in_calendar_folders(const archive_report& report,
                                                             const QByteArray& scratch) const
{
    QList<QByteArray> names;
    for (const QByteArray& name : report.other_members)
    {
        QByteArray relative;
        if (!archive_unpacker::safe_member_path(name, &relative))
            continue;
        for (const QByteArray& folder : found.calendar_folders)
        {
            const QByteArray prefix = folder.mid(scratch.size() + 1) + '/';
            if (!relative.startsWith(prefix))
                continue;
            const QByteArrayList below = relative.mid(prefix.size()).split('/');
            if (std::none_of(below.begin(), below.end() - 1,
                             [](const QByteArray& part) { return evidence_path::is_hidden(part); }))
                names << name;
            break;
        }
    }
    return names;
}

takeout_source::origin takeout_source::origin_of(const QByteArray& path) const
{
    const auto found_origin = origins.constFind(path);
    if (found_origin == origins.constEnd())
        return origin();
    const archive_report& report = reports.at(found_origin->first);
    const int m = found_origin->second;
    return {&report,
            m < report.members.size() ? &report.members.at(m) : &report.others.at(m - report.members.size())};
}
