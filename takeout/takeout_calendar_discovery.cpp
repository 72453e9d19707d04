/*
 * Decides which folders under a source root hold the calendar export. A real folder named Calendar
 * wins alone. Otherwise each visible subfolder is kept when one of its visible regular .ics files
 * opens with a calendar header naming Google Calendar as its producer. calendar_folders calls
 * folder_holds_google_calendar_export, which calls file_is_google_calendar_export. That function
 * reads at most header_limit bytes and hands them to header_names_google_calendar, which reads
 * them as unfolded content lines.
 */
#include "takeout/takeout_calendar_discovery.h"

#include "evidence/evidence_path.h"
#include "ics/ics_content_line.h"
#include "ics/ics_unfolding_reader.h"

#include <QBuffer>

#include <fcntl.h>
#include <unistd.h>

namespace takeout_calendar_discovery
{
namespace
{
QByteArray with_separator(QByteArray folder)
{
    // A final "/" is added so names can be appended directly; an empty folder stays empty rather
    // than becoming "/".
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

bool header_names_google_calendar(const QByteArray& start)
{
    QByteArray bytes = start;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ics_unfolding_reader reader(&device);
    QByteArrayView line;
    if (!reader.next_line(&line))
        return false;
    // A UTF-8 byte order mark before BEGIN is dropped so such files still match.
    if (line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (!ics_content_line::same_name(ics_content_line::ascii_trimmed(line), "BEGIN:VCALENDAR"))
        return false;
    while (reader.next_line(&line))
    {
        ics_content_line content;
        // Lines that do not parse as content lines are skipped; they do not end the header.
        if (!content.parse(line))
            continue;
        if (content.is("BEGIN") || content.is("END"))
            return false; // the header ends at the first component
        // The value is upper-cased before the search, so "Google Calendar" matches in any case.
        if (content.is("PRODID") && content.value().toByteArray().toUpper().contains("GOOGLE CALENDAR"))
            return true;
    }
    return false;
}

bool file_is_google_calendar_export(const QByteArray& path)
{
    const int fd = evidence_path::open_evidence(path, O_NONBLOCK);
    if (fd < 0)
        return false;
    // Only the bytes actually read survive the truncate below; end of file, a short file or a read
    // error ends the loop with what was read so far.
    QByteArray start(header_limit, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < start.size())
    {
        const ssize_t n = ::read(fd, start.data() + got, size_t(start.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    start.truncate(got);
    return header_names_google_calendar(start);
}

bool folder_holds_google_calendar_export(const QByteArray& folder)
{
    const QByteArray prefix = with_separator(folder);
    for (const evidence_path::entry& item : evidence_path::list_folder(folder))
    {
        if (item.kind != evidence_path::entry_kind::regular_file || evidence_path::is_hidden(item.name) ||
            !item.name.endsWith(".ics"))
            continue;
        if (file_is_google_calendar_export(prefix + item.name))
            return true;
    }
    return false;
}

QList<QByteArray> calendar_folders(const QByteArray& source_root, bool* by_content)
{
    if (by_content)
        *by_content = false;
    QList<QByteArray> found;
    // An empty root would make every relative name resolve against the process's working folder.
    if (source_root.isEmpty())
        return found; // never the current folder
    const QByteArray prefix = with_separator(source_root);
    // Only a folder: a file or a link of that name beside the real calendar folder decides nothing.
    evidence_path::entry_kind kind;
    if (evidence_path::kind_of(prefix + "Calendar", &kind) && kind == evidence_path::entry_kind::folder)
    {
        found.append(prefix + "Calendar");
        return found;
    }
    for (const evidence_path::entry& item : evidence_path::list_folder(source_root))
    {
        // Only visible real folders are examined; each is judged by its own .ics files, not those
        // of deeper folders.
        if (item.kind != evidence_path::entry_kind::folder || evidence_path::is_hidden(item.name))
            continue;
        if (folder_holds_google_calendar_export(prefix + item.name))
            found.append(prefix + item.name);
    }
    // by_content is true only when rule 2 found at least one folder; rule 1 and an empty result
    // leave it false.
    if (by_content)
        *by_content = !found.isEmpty();
    return found;
}
} // namespace takeout_calendar_discovery
