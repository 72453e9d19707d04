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
#include "ics/ics_zone_resolver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class ics_event_scanner
{
  public:
    enum class outcome
    {
        next_line,
        event_complete
    };

    // The lines an event gathers in a list (descriptions, attachments, rules) stop being kept past
    // this many bytes: a reader of the event cuts its texts there anyway.
    static constexpr qsizetype max_accumulated_size = 128 * 1024 * 1024;

    // Lines that are not UTF-8 are named in the notes up to this many a file, then counted: a whole
    // Windows-1252 file would otherwise give a note for each of its lines.
    static constexpr qint64 max_encoding_notes = 20;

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
    // UTF-8, unknown zones).
    QList<QByteArray> take_notes();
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
    QByteArrayView readable_line(QByteArrayView line, qint64 line_number);
    outcome begin_component(QByteArrayView name, qint64 line_number);
    outcome end_component(QByteArrayView name);
    outcome complete_event(bool without_end);
    void scan_calendar_line(const ics_content_line& line);
    void scan_event_line(const ics_content_line& line, qint64 line_number);
    void scan_alarm_line(const ics_content_line& line);
    ics_alarm& loose_alarm(qint64 line_number);
    void append_capped(QList<QByteArray>* list, QByteArrayView value, qsizetype* size);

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
    QByteArray zone_text; // the VTIMEZONE being read
    QByteArray zone_tzid;
    QByteArray repaired_line; // the last line that was not UTF-8, made valid
    qint64 lines_not_utf8 = 0;
    QList<QByteArray> notes;
};

#endif
