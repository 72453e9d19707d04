/*
 * Walks the given folders depth first and turns every entry into an evidence_file. collect lists
 * each folder through list_folder and recurses into visible subfolders. It records hidden or
 * unlistable folders, and for each file the reason, if any, it is left out. files_below runs
 * collect on each folder in turn and sorts the combined list by path bytes.
 */
#include "evidence/evidence_walk.h"

#include "evidence/evidence_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
bool is_calendar_name(const QByteArray& name)
{
    // Case-sensitive: a name ending in .ICS is not taken as a calendar file.
    return name.endsWith(".ics");
}

evidence_file folder_not_entered(const QByteArray& path, const QString& reason)
{
    evidence_file folder;
    folder.path = path;
    folder.left_out_reason = reason;
    folder.calendar = false;
    folder.folder = true;
    return folder;
}

void collect(const QByteArray& dir, const QByteArray& source_root, QList<evidence_file>* files)
{
    QList<evidence_path::entry> entries;
    if (!evidence_path::list_folder(dir, &entries))
    {
        // errno still holds list_folder's error here, as nothing else is called in between.
        files->append(folder_not_entered(dir, "folder cannot be listed: " +
                                                  QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // The prefix avoids a doubled slash when dir is / or already ends with one.
    const QByteArray prefix = dir.endsWith('/') ? dir : dir + '/';
    for (const evidence_path::entry& entry : std::as_const(entries))
    {
        const QByteArray path = prefix + entry.name;
        if (entry.kind == evidence_path::entry_kind::folder)
        {
            if (evidence_path::is_hidden(entry.name))
                files->append(folder_not_entered(path, "hidden folder, not entered"));
            else
                collect(path, source_root, files);
            continue;
        }
        evidence_file file;
        file.path = path;
        file.calendar = is_calendar_name(entry.name);
        // The reasons are tested in this order, so a hidden link is only called hidden and gets no
        // link target.
        if (evidence_path::is_hidden(entry.name))
            file.left_out_reason = "hidden file";
        else if (entry.kind == evidence_path::entry_kind::link)
        {
            file.left_out_reason = "link, not followed";
            file.link_target = evidence_path::link_target(path);
        }
        else if (entry.kind == evidence_path::entry_kind::other)
            file.left_out_reason = "not a regular file";
        else if (file.calendar && evidence_path::below(path, source_root).contains(".icbu"))
            file.left_out_reason = "inside an .icbu backup";
        files->append(file);
    }
}
} // namespace

QList<evidence_file> evidence_walk::files_below(const QList<QByteArray>& folders,
                                                const QByteArray& source_root)
{
    QList<evidence_file> files;
    for (const QByteArray& folder : folders)
        collect(folder, source_root, &files);
    // Sorting after all folders are walked merges the results of several starting folders into one
    // byte order.
    std::sort(files.begin(), files.end(),
              [](const evidence_file& a, const evidence_file& b) { return a.path < b.path; });
    return files;
}
