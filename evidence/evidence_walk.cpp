#include "evidence/evidence_walk.h"

#include "evidence/evidence_path.h"

#include <algorithm>

namespace
{
bool is_calendar_name(const QByteArray& name)
{
    return name.endsWith(".ics");
}

void collect(const QByteArray& dir, const QByteArray& source_root, QList<evidence_file>* files)
{
    const QByteArray prefix = dir.endsWith('/') ? dir : dir + '/';
    for (const evidence_path::entry& entry : evidence_path::list_folder(dir))
    {
        const QByteArray path = prefix + entry.name;
        if (entry.kind == evidence_path::entry_kind::folder)
        {
            if (!evidence_path::is_hidden(entry.name))
                collect(path, source_root, files);
            continue;
        }
        const bool calendar = is_calendar_name(entry.name);
        QString reason;
        if (evidence_path::is_hidden(entry.name))
            reason = "hidden file";
        else if (entry.kind == evidence_path::entry_kind::link)
            reason = "link, not followed";
        else if (entry.kind == evidence_path::entry_kind::other)
            reason = "not a regular file";
        else if (calendar && evidence_path::below(path, source_root).contains(".icbu"))
            reason = "inside an .icbu backup";
        files->append({path, reason, calendar});
    }
}
} // namespace

QList<evidence_file> evidence_walk::files_below(const QList<QByteArray>& folders,
                                                const QByteArray& source_root)
{
    QList<evidence_file> files;
    for (const QByteArray& folder : folders)
        collect(folder, source_root, &files);
    std::sort(files.begin(), files.end(),
              [](const evidence_file& a, const evidence_file& b) { return a.path < b.path; });
    return files;
}
