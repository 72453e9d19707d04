#include "host/case_sources.h"

#include "evidence/archive_unpacker.h"
#include "takeout/takeout_archive_parts.h"
#include "takeout/takeout_source.h"
#include "takeout/takeout_source_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace
{
// The parts of one export in one folder: their names and sizes, which a copy repeats.
struct folder_parts
{
    QString folder;
    QStringList paths;

    QStringList names_and_sizes() const
    {
        QStringList list;
        for (const QString& path : paths)
            list << QFileInfo(path).fileName() + "\n" + QString::number(QFileInfo(path).size());
        list.sort();
        return list;
    }
};
} // namespace

QString case_sources::plan(const QStringList& sources, int* status)
{
    planned.clear();
    notes.clear();
    QStringList archives;
    QStringList given; // canonical: a folder named twice is one source
    for (const QString& source : sources)
    {
        const QFileInfo info(source);
        if (info.isDir() && given.contains(info.canonicalFilePath()))
            continue;
        given << info.canonicalFilePath();
        if (info.isDir() && info.isReadable())
        {
            const QString problem = add_folder(source, status);
            if (!problem.isEmpty())
                return problem;
        }
        else if (info.isFile() && info.isReadable() && archive_unpacker::is_archive(source))
            archives << source;
        else
        {
            *status = unreadable;
            return "SOURCE is not a readable folder or Takeout archive (zip or tar, as .zip, .tgz, .tbz, "
                   ".txz): " +
                   source;
        }
    }
    add_archives(archives);
    return QString();
}

// A folder holds one export, several side by side, or archives the plug-in reads as the parts of one (and
// links to archives, which it records and never follows).
QString case_sources::add_folder(const QString& folder, int* status)
{
    QString looked;
    const QList<takeout_source_root> found = takeout_source_layout::locate_all(folder, &looked);
    if (found.size() == 1)
    {
        planned << case_source{
            folder, {}, 0, "folder " + found.first().root + " (" + found.first().layout + ")"};
        return QString();
    }
    for (const takeout_source_root& root : found)
        planned << case_source{root.root, {}, 0, "folder " + root.root + " (" + root.layout + ")"};
    if (!found.isEmpty())
        return QString();
    QStringList links;
    const QStringList archives = takeout_source::archives_in(folder, &links);
    QSet<QString> exports;
    for (const QString& archive : archives)
        exports << takeout_archive_parts::export_name(archive) + "\n" +
                       (takeout_archive_parts::export_name(archive).isEmpty() ? archive : QString());
    // The archives of one export, or links to archives: the plug-in reads the folder (and records the
    // links it never follows). The archives of several exports: each export a source of its own.
    if (exports.size() <= 1 && (!archives.isEmpty() || !links.isEmpty()))
    {
        planned << case_source{folder, {}, 0, "folder " + folder + " (archives in it)"};
        return QString();
    }
    if (!archives.isEmpty())
    {
        add_archives(archives);
        for (const QString& link : std::as_const(links))
            notes << "a link among the archives of " + folder + ", not followed: " + link;
        return QString();
    }
    *status = no_export;
    return "no calendar export found: " + looked;
}

void case_sources::add_archives(const QStringList& archives)
{
    // Export name, then folder: the parts each folder holds of it, in the order given.
    QStringList order;
    QMap<QString, QList<folder_parts>> exports;
    for (const QString& archive : archives)
    {
        QString name = takeout_archive_parts::export_name(archive);
        if (name.isEmpty())
            name = "\n" + QFileInfo(archive).absoluteFilePath(); // no part name: an export of its own
        if (!exports.contains(name))
            order << name;
        QList<folder_parts>& folders = exports[name];
        const QString folder = QFileInfo(archive).absolutePath();
        auto in_folder =
            std::find_if(folders.begin(), folders.end(),
                         [&folder](const folder_parts& parts) { return parts.folder == folder; });
        if (in_folder == folders.end())
            folders << folder_parts{folder, {archive}};
        else
            in_folder->paths << archive;
    }
    for (const QString& name : std::as_const(order))
    {
        QList<case_source> of_name;
        QList<folder_parts> firsts;
        for (const folder_parts& parts : exports.value(name))
        {
            // The same parts again in another folder: a copy of an export already named, read once.
            const auto same = std::find_if(firsts.begin(), firsts.end(),
                                           [&parts](const folder_parts& first)
                                           { return first.names_and_sizes() == parts.names_and_sizes(); });
            if (same != firsts.end())
            {
                case_source& source = of_name[same - firsts.begin()];
                source.archives << parts.paths;
                source.copies += int(parts.paths.size());
                source.description += "; a copy of them in " + parts.folder;
                continue;
            }
            firsts << parts;
            of_name << case_source{QString(), parts.paths, 0, "archives " + parts.paths.join(", ")};
        }
        planned << of_name;
    }
}
