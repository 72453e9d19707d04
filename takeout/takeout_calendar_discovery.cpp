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
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

calendar_header header_of(const QByteArray& start)
{
    calendar_header header;
    QByteArray bytes = start;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ics_unfolding_reader reader(&device);
    QByteArrayView line;
    if (!reader.next_line(&line))
        return header;
    if (line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (!ics_content_line::same_name(ics_content_line::ascii_trimmed(line), "BEGIN:VCALENDAR"))
        return header;
    header.is_calendar = true;
    while (reader.next_line(&line))
    {
        ics_content_line content;
        if (!content.parse(line))
            continue;
        if (content.is("BEGIN") || content.is("END"))
            break; // the header ends at the first component
        if (content.is("PRODID"))
            header.google = content.value().toByteArray().toUpper().contains("GOOGLE CALENDAR");
        else if (content.is("METHOD"))
            header.method = content.value().toByteArray().trimmed().toUpper();
        else if (content.is("X-WR-CALNAME"))
            header.name = content.value().toByteArray();
    }
    return header;
}

calendar_header header_of_file(const QByteArray& path)
{
    const int fd = evidence_path::open_evidence(path, O_NONBLOCK);
    if (fd < 0)
        return calendar_header();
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
    return header_of(start);
}

bool header_names_google_calendar(const QByteArray& start)
{
    return header_of(start).is_google_export();
}

bool file_is_google_calendar_export(const QByteArray& path)
{
    return header_of_file(path).is_google_export();
}

namespace
{
// The folder's own .ics files (regular, not hidden) and what their headers say, until an export is met
// (or all of them, when the messages are wanted).
bool look_into(const QByteArray& folder, QList<QByteArray>* messages)
{
    const QByteArray prefix = with_separator(folder);
    bool holds_export = false;
    for (const evidence_path::entry& item : evidence_path::list_folder(folder))
    {
        if (item.kind != evidence_path::entry_kind::regular_file || evidence_path::is_hidden(item.name) ||
            !item.name.endsWith(".ics"))
            continue;
        const calendar_header header = header_of_file(prefix + item.name);
        if (header.is_google_export())
        {
            holds_export = true;
            if (!messages)
                return true;
        }
        else if (header.is_google_message() && messages)
            messages->append(prefix + item.name);
    }
    return holds_export;
}
} // namespace

bool folder_holds_google_calendar_export(const QByteArray& folder)
{
    return look_into(folder, nullptr);
}

QList<QByteArray> calendar_folders(const QByteArray& source_root, bool* by_content, QList<QByteArray>* saved_messages)
{
    if (by_content)
        *by_content = false;
    QList<QByteArray> found;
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
        if (item.kind != evidence_path::entry_kind::folder || evidence_path::is_hidden(item.name))
            continue;
        QList<QByteArray> messages;
        if (look_into(prefix + item.name, saved_messages ? &messages : nullptr))
            found.append(prefix + item.name);
        else if (saved_messages)
            saved_messages->append(messages); // a calendar folder's own are read as its files
    }
    if (by_content)
        *by_content = !found.isEmpty();
    return found;
}
} // namespace takeout_calendar_discovery
