#ifndef ICS_EVENT_SCANNER_H
#define ICS_EVENT_SCANNER_H

// Turns the logical lines of one iCalendar file into events (ics_event). Components are tracked on a
// stack: an event's values come only from its own VEVENT and its alarms, never from the calendar
// header, from lines between events or from other components. An event ends at its END:VEVENT, at
// the next BEGIN:VEVENT or at the end of the file. Property names are read case-insensitively,
// whatever parameters stand between the name and the value. A line that is not valid UTF-8 is made
// valid on its own (ics_text_encoding). Lines are scanned as bytes; only stored values are copied.

#include "ics/ics_calendar.h"
#include "ics/ics_content_line.h"
#include "ics/ics_event.h"
#include "ics/ics_note.h"
#include "ics/ics_value_arena.h"
#include "ics/ics_zone_resolver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <array>

class ics_event_scanner
{
  public:
    enum class outcome
    {
        next_line,
        event_complete
    };

    // What one event holds is bounded, whatever the file holds, so that memory stays bounded: past a
    // limit a value is cut, a list stops growing, and a cut note says so. No calendar comes near them
    // (a producer's notes are a few KiB, its guests a few hundred); they are there for hostile files.
    // The lines an event gathers in a list (descriptions, attachments, rules) stop being kept past
    // max_accumulated_size bytes each: a reader of the event cuts its texts there anyway. All its values
    // together stop at max_event_bytes.
    static constexpr qsizetype max_accumulated_size = 16 * 1024 * 1024;
    static constexpr qsizetype max_event_bytes = 32 * 1024 * 1024;
    static constexpr qsizetype max_people = 100000;        // ORGANIZER and ATTENDEE lines
    static constexpr qsizetype max_alarms = 1000;          // VALARMs and alarm lines
    static constexpr qsizetype max_dates = 100000;         // RDATE values, and EXDATE values
    static constexpr qsizetype max_alarm_attendees = 1000; // of one alarm
    static constexpr qsizetype max_attachments = 10000;    // of the event, and of one alarm

    // Lines that are not UTF-8 are named in the notes up to this many a file, then counted: a whole
    // Windows-1252 file would otherwise give a note for each of its lines.
    static constexpr qint64 max_encoding_notes = 20;

    // VEVENT, VALARM, VTIMEZONE, VCALENDAR, STANDARD, DAYLIGHT.
    static constexpr qsizetype known_component_count = 6;

    // Forgets everything of the previous file, its zones included.
    void start_file();

    // `line_number` is where the line starts in the file, for the notes.
    outcome scan_line(QByteArrayView line, qint64 line_number = 0);

    // The end of the file: an event still open completes here.
    outcome finish_file();

    // The event completed by the last event_complete, and the calendar's properties as read so far.
    ics_event& completed_event() { return completed; }
    const ics_calendar& calendar() const { return calendar_properties; }

    ics_zone_resolver& zones() { return zone_resolver; }

    // Texts about the file gathered since the last call (events without END:VEVENT, lines that are not
    // UTF-8, unknown zones, values and lists cut at their limits).
    QList<ics_note> take_notes();
    bool has_notes() const { return !notes.isEmpty() || zone_resolver.has_unknown_zones(); }

  private:
    enum class place
    {
        calendar,
        event,
        alarm,
        time_zone,
        elsewhere
    };

    place place_of_stack() const;
    void stack_changed();
    void pop_component();
    bool is_open(const QByteArray& component) const;
    void clear_open_counts();
    QByteArrayView readable_line(QByteArrayView line, qint64 line_number);
    outcome begin_component(QByteArrayView name, qint64 line_number);
    outcome end_component(QByteArrayView name);
    outcome complete_event(bool without_end);
    void scan_calendar_line(const ics_content_line& line);
    void scan_event_line(const ics_content_line& line, qint64 line_number);
    void scan_alarm_line(const ics_content_line& line);
    ics_alarm* loose_alarm(qint64 line_number);
    void append_capped(QList<QByteArray>* list, QByteArrayView value, qsizetype* size, const char* what);
    // The value as kept within what the event may still hold (its prefix, once the room runs out).
    QByteArray kept(QByteArrayView value, const char* what);
    void replace(QByteArray* field, QByteArrayView value, const char* what);
    ics_time kept_time(const ics_content_line& line, const char* what);
    bool room_in_list(qsizetype size, qsizetype limit, const char* what);
    void note_cut_once(const char* what, const QByteArray& text);
    void add_people(const ics_content_line& line, bool organizer);
    void take_trigger(const ics_content_line& line, ics_alarm* alarm);
    void add_times(const ics_content_line& line, bool periods, QList<ics_time>* times, const char* what);

    ics_zone_resolver zone_resolver;
    QList<QByteArray> stack; // upper-case names of the open components
    place place_now = place::calendar;
    bool in_time_zone = false;
    bool event_open = false;
    ics_event current;
    ics_event completed;
    ics_calendar calendar_properties;
    qsizetype description_bytes = 0;
    qsizetype attachment_bytes = 0;
    qsizetype rule_bytes = 0;
    qsizetype event_bytes = 0;     // of the values the open event holds
    QList<const char*> cuts_noted; // what of the open event has been named as cut
    // How many components of each name are open: the common names counted without a hash.
    std::array<qsizetype, known_component_count> known_open_count{};
    QHash<QByteArray, qsizetype> other_open_count;
    QByteArray zone_text; // the VTIMEZONE being read
    QByteArray zone_tzid;
    QByteArray repaired_line; // the last line that was not UTF-8, made valid
    qint64 lines_not_utf8 = 0;
    qsizetype time_zones_open = 0;
    QList<ics_note> notes;
    ics_value_arena value_arena; // the open event's short values
};

#endif
