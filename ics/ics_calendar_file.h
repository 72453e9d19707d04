#ifndef ICS_CALENDAR_FILE_H
#define ICS_CALENDAR_FILE_H

// Reads one iCalendar file from a device and hands over its events in file order, each once every
// zone it names is known: an event that names a zone not known yet waits for the end of the file,
// where a VTIMEZONE may still define it, and the events after it wait too, so that they keep the
// file's order.

#include "ics/ics_calendar.h"
#include "ics/ics_event.h"
#include "ics/ics_event_scanner.h"
#include "ics/ics_note.h"
#include "ics/ics_unfolding_reader.h"
#include "ics/ics_zone_resolver.h"

#include <QIODevice>

#include <atomic>
#include <functional>

class ics_calendar_file
{
  public:
    enum class result
    {
        read,
        cancelled,
        stopped // the receiver of an event asked to stop
    };
    // Returns false to stop the file (the run cannot go on). `zones` reads the event's times in the
    // file's zones; `calendar` is what the calendar's own properties said when the event ended. The
    // event is the receiver's: it may take its values, nothing reads them after it.
    using event_receiver =
        std::function<bool(ics_event& event, const ics_calendar& calendar, ics_zone_resolver& zones)>;
    // Texts about the file: lines and values cut, events without their end, unknown zones...
    using note_receiver = std::function<void(const ics_note&)>;

    // Events that wait for a zone at most, by number and by the bytes their values take; then they are
    // handed over with the zones known so far.
    static constexpr qsizetype max_waiting_events = 10000;
    static constexpr qsizetype max_waiting_bytes = 64 * 1024 * 1024;

    explicit ics_calendar_file(const std::atomic<bool>* cancel_flag = nullptr);

    result read(QIODevice* device, const event_receiver& on_event, const note_receiver& on_note,
                qint64 chunk_bytes = ics_unfolding_reader::chunk_size);

    // "UTF-16LE" or "UTF-16BE" when the last file read was UTF-16 (turned into UTF-8 as it was read).
    QString utf16_form() const { return utf16_name; }
    // What the calendar's own properties said, as far as the last file was read.
    const ics_calendar& calendar() const { return scanner.calendar(); }

    // True when every TZID the event names can be read now without the machine's clock.
    static bool zones_known(const ics_event& event, ics_zone_resolver& zones);
    // About what an event's values take in memory: enough to bound the events held back or in flight.
    static qsizetype approximate_size(const ics_event& event);

  private:
    struct waiting_event
    {
        ics_event event;
        ics_calendar calendar;
    };

    bool take_completed();
    bool hand_over_waiting();
    bool hand_over(ics_event& event, const ics_calendar& calendar);
    void report(const ics_unfolding_reader& reader);
    bool cancelled() const { return cancel_flag && cancel_flag->load(std::memory_order_relaxed); }

    const std::atomic<bool>* cancel_flag;
    ics_event_scanner scanner;
    QList<waiting_event> waiting;
    qsizetype left_out_reported = 0;
    const event_receiver* receiver = nullptr;
    const note_receiver* noter = nullptr;
    qsizetype waiting_bytes = 0;
    QString utf16_name;
};

#endif
