/*
 * Tries three places in turn for a source's calendar folders: a real Takeout folder inside the
 * given folder, then the given folder itself, then its parent when the given folder looks like a
 * calendar folder. Each success fills the root with the folder the calendar folders lie below, the
 * folders themselves, a short description of what was given, and whether content decided. Failure
 * leaves only the text saying where it looked.
 */
#include "takeout/takeout_source_layout.h"

#include "evidence/evidence_path.h"
#include "takeout/takeout_calendar_discovery.h"

#include <QDir>
#include <QFileInfo>

namespace
{
QString slash_ended(QString folder)
{
    // The final slash lets the root be joined with names.
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

bool is_real_folder(const QByteArray& path)
{
    evidence_path::entry_kind kind;
    // A path whose kind cannot be read counts as no folder.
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

bool takeout_source_layout::locate(const QString& folder, takeout_source_root* found, QString* looked)
{
    // The folder named is the examiner's choice: where its links lead is the source; inside it nothing is
    // followed.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString base =
        canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
    const QString takeout = base + "/Takeout";
    QList<QByteArray> folders;
    bool by_content = false;
    // A Takeout folder that yields no calendar folders falls through to the given folder itself.
    if (is_real_folder(evidence_path::bytes_of(takeout)) &&
        !(folders =
              takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(takeout), &by_content))
             .isEmpty())
    {
        *found = {slash_ended(takeout), folders, "a folder holding Takeout/", by_content};
        return true;
    }
    folders = takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(base), &by_content);
    if (!folders.isEmpty())
    {
        *found = {slash_ended(base), folders, "a Takeout folder", by_content};
        return true;
    }
    const QString parent = QFileInfo(base).path();
    const QByteArray base_bytes = evidence_path::bytes_of(base);
    // The filesystem root is its own parent, so it skips this try. Otherwise the folder qualifies
    // by its name or its content, and is accepted only if discovery in the parent picks it:
    // "X/Kalender" is refused when X also holds a folder named Calendar.
    if (base != parent && (QFileInfo(base).fileName() == "Calendar" ||
                           takeout_calendar_discovery::folder_holds_google_calendar_export(base_bytes)))
    {
        folders = takeout_calendar_discovery::calendar_folders(evidence_path::bytes_of(parent), &by_content);
        if (folders.contains(base_bytes))
        {
            *found = {slash_ended(parent), folders, "the calendar folder itself", by_content};
            return true;
        }
        // The root is built only to reuse shown_folders for the message.
        const takeout_source_root taken{QString(), folders, QString(), by_content};
        *looked = base + " looks like a calendar folder, but discovery in its parent " + parent + " takes " +
                  (folders.isEmpty() ? QString("nothing") : taken.shown_folders().join(", ")) +
                  " instead; give a folder that holds the calendar folder";
        return false;
    }
    *looked = "looked in " + base + ", in " + takeout + " and at " + base +
              " itself for a folder named Calendar or a folder whose .ics files name Google Calendar as "
              "their producer (PRODID)";
    return false;
}
