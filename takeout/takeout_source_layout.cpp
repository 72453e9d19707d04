#include "takeout/takeout_source_layout.h"

#include "evidence/evidence_path.h"
#include "takeout/takeout_calendar_discovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
QString slash_ended(QString folder)
{
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

bool is_real_folder(const QByteArray& path)
{
    evidence_path::entry_kind kind;
    return evidence_path::kind_of(path, &kind) && kind == evidence_path::entry_kind::folder;
}
} // namespace

QStringList takeout_source_root::shown_folders() const
{
    QStringList texts;
    for (const QByteArray& folder : calendar_folders)
        texts << evidence_path::display_form(folder);
    return texts;
}

namespace
{
// A Takeout folder at `base`: its Takeout/ child, or itself.
bool as_takeout(const QString& base, takeout_source_root* found, const QString& layout_prefix)
{
    const QString takeout = base + "/Takeout";
    bool by_content = false;
    QList<QByteArray> messages;
    QList<QByteArray> folders;
    if (is_real_folder(evidence_path::bytes_of(takeout)) &&
        !(folders = takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(takeout), &by_content,
                                                                 &messages))
             .isEmpty())
    {
        *found = {slash_ended(takeout), folders, layout_prefix + "a folder holding Takeout/", by_content, messages};
        return true;
    }
    messages.clear();
    folders = takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(base), &by_content, &messages);
    if (folders.isEmpty())
        return false;
    *found = {slash_ended(base), folders, layout_prefix + "a Takeout folder", by_content, messages};
    return true;
}

// The calendar folder itself given: its parent is the root, when discovery there takes it.
bool as_calendar_folder(const QString& base, takeout_source_root* found, QString* looked)
{
    const QString parent = QFileInfo(base).path();
    const QByteArray base_bytes = evidence_path::bytes_of(base);
    if (base == parent || (QFileInfo(base).fileName() != "Calendar" &&
                           !takeout_calendar_discovery::folder_holds_google_calendar_export(base_bytes)))
        return false;
    bool by_content = false;
    QList<QByteArray> messages;
    const QList<QByteArray> folders =
        takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(parent), &by_content, &messages);
    if (folders.contains(base_bytes))
    {
        *found = {slash_ended(parent), folders, "the calendar folder itself", by_content, messages};
        return true;
    }
    const takeout_source_root taken{QString(), folders, QString(), by_content, {}};
    *looked = base + " looks like a calendar folder, but discovery in its parent " + parent + " takes " +
              (folders.isEmpty() ? QString("nothing") : taken.shown_folders().join(", ")) +
              " instead; give a folder that holds the calendar folder";
    return false;
}

// The folders directly in `folder` that the search may enter: not hidden, no link.
QStringList subfolders(const QString& folder)
{
    QStringList found;
    const QByteArray prefix = evidence_path::bytes_of(folder) + '/';
    for (const evidence_path::entry& entry : evidence_path::list_folder(prefix))
    {
        if (entry.kind == evidence_path::entry_kind::folder && !evidence_path::is_hidden(entry.name))
            found << QFile::decodeName(prefix + entry.name);
    }
    return found;
}
} // namespace

QList<takeout_source_root> takeout_source_layout::locate_all(const QString& folder, QString* looked)
{
    // The folder named is the examiner's choice: where its links lead is the source; inside it nothing is
    // followed.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString base = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
    QList<takeout_source_root> found;
    takeout_source_root root;
    QString calendar_folder_note;
    if (as_takeout(base, &root, QString()) || as_calendar_folder(base, &root, &calendar_folder_note))
        return {root};
    QStringList level{base};
    for (int depth = 1; depth <= max_wrapping && found.isEmpty(); ++depth)
    {
        QStringList next;
        for (const QString& parent : std::as_const(level))
            next << subfolders(parent);
        for (const QString& wrapped : std::as_const(next))
        {
            if (as_takeout(wrapped, &root, QString("wrapped %1 folder(s) deep: ").arg(depth)))
                found << root;
        }
        level = next;
    }
    if (!found.isEmpty())
        return found;
    *looked = !calendar_folder_note.isEmpty()
                  ? calendar_folder_note
                  : "looked in " + base + ", in " + base + "/Takeout, at " + base +
                        " itself and in the folders below it, " + QString::number(max_wrapping) +
                        " levels deep, for a folder named Calendar or a folder whose .ics files are Google "
                        "Calendar exports (PRODID names Google Calendar, no METHOD but PUBLISH)";
    return found;
}

bool takeout_source_layout::locate(const QString& folder, takeout_source_root* found, QString* looked)
{
    const QList<takeout_source_root> all = locate_all(folder, looked);
    if (all.isEmpty())
        return false;
    *found = all.first();
    return true;
}
