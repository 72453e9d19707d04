#ifndef TAKEOUT_CALENDAR_DISCOVERY_H
#define TAKEOUT_CALENDAR_DISCOVERY_H

// Which folders of a Takeout source hold the calendar export. Takeout names its folders in the
// account's language (Calendar, Kalender, Agenda, Календарь...), so beyond the folder named
// Calendar the decision is made by content, not by a table of translations:
//   1. a folder named Calendar directly under the source path is the calendar folder, alone (a file or
//      a link of that name is no folder, and a link is never followed);
//   2. otherwise every folder directly under the source path (not hidden, not a link) that has
//      at least one own .ics file (regular, not hidden) that is a Google Calendar export is a
//      calendar folder: its calendar header names Google Calendar as its producer (a PRODID property
//      containing "Google Calendar") and has no METHOD or METHOD:PUBLISH (RFC 5546). A message saved
//      from mail (METHOD:REQUEST, REPLY, CANCEL, COUNTER...: an invitation kept in Drive) is no calendar
//      export and makes no folder a calendar folder. Several such folders are all taken, in the order of
//      their name bytes.
// Only the start of each file (its header, at most header_limit bytes) is read, read-only.

#include <QByteArray>
#include <QList>

namespace takeout_calendar_discovery
{
constexpr qsizetype header_limit = 64 * 1024;

// What a calendar's header (the properties before its first component) says.
struct calendar_header
{
    bool is_calendar = false; // it opens with BEGIN:VCALENDAR (after an optional byte order mark)
    bool google = false;      // PRODID names Google Calendar
    QByteArray method;        // METHOD, upper case; empty when there is none
    QByteArray name;          // X-WR-CALNAME as written

    bool is_google_export() const { return google && (method.isEmpty() || method == "PUBLISH"); }
    bool is_google_message() const { return google && !is_google_export(); }
};

calendar_header header_of(const QByteArray& start);
// Reads at most header_limit bytes of the regular file `path` (links not followed).
calendar_header header_of_file(const QByteArray& path);

// True when the bytes open a Google Calendar export (see calendar_header).
bool header_names_google_calendar(const QByteArray& start);
bool file_is_google_calendar_export(const QByteArray& path);

// True when one of the folder's own .ics files is a Google Calendar export.
bool folder_holds_google_calendar_export(const QByteArray& folder);

// The calendar folders under `source_root` (bytes, with or without a final "/"), by the rule
// above; `by_content` tells whether rule 2 decided. `saved_messages`, when given, receives the own .ics
// files of the folders looked at by content that are Google messages, not exports: evidence the run
// records and does not read.
QList<QByteArray> calendar_folders(const QByteArray& source_root, bool* by_content = nullptr,
                                   QList<QByteArray>* saved_messages = nullptr);
} // namespace takeout_calendar_discovery

#endif
