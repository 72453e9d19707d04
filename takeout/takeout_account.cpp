/*
 * Finds the address an export belongs to. It scans the regular .ics files of each calendar folder
 * of the root and keeps those whose file name, without ".ics", has the shape of an address and
 * whose calendar header name is that address, ignoring case and outer spaces. Each distinct
 * lowercased address is gathered with the path of the first file that names it. Exactly one
 * address names the account; none or several leave the address empty and give the reason instead.
 */
#include "takeout/takeout_account.h"

#include "evidence/evidence_path.h"
#include "takeout/takeout_calendar_discovery.h"

#include <QFile>

namespace
{
bool looks_like_address(const QByteArray& text)
{
    // There must be one '@', neither first nor last, and no space: "a@b" passes, while "@b", "a@",
    // "a@b@c" and "a b@c" do not.
    const qsizetype at = text.indexOf('@');
    return at > 0 && at < text.size() - 1 && !text.contains(' ') && text.indexOf('@', at + 1) < 0;
}
} // namespace

takeout_account takeout_account::of(const takeout_source_root& root)
{
    const QByteArray root_bytes = QFile::encodeName(root.root);
    QStringList candidates;
    QStringList evidence;
    for (const QByteArray& folder : root.calendar_folders)
    {
        for (const evidence_path::entry& entry : evidence_path::list_folder(folder))
        {
            if (entry.kind != evidence_path::entry_kind::regular_file || !entry.name.endsWith(".ics"))
                continue;
            const QByteArray named = entry.name.chopped(4);
            if (!looks_like_address(named))
                continue;
            const QByteArray path = folder + '/' + entry.name;
            const takeout_calendar_discovery::calendar_header header = takeout_calendar_discovery::header_of_file(path);
            if (header.name.trimmed().toLower() != named.toLower())
                continue;
            const QString address = QString::fromUtf8(named).toLower();
            // Files that differ only in case count once and keep the first file's evidence, so
            // only distinct addresses make the result ambiguous.
            if (!candidates.contains(address))
            {
                candidates << address;
                evidence << evidence_path::display_form(evidence_path::below(path, root_bytes));
            }
        }
    }
    if (candidates.size() == 1)
        return {candidates.first(), evidence.first()};
    if (candidates.isEmpty())
        return {QString(), "no calendar file named after an address whose calendar name is that address"};
    return {QString(), "several calendar files named after the address each names: " + evidence.join(", ")};
}
