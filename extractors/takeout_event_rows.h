#ifndef TAKEOUT_EVENT_ROWS_H
#define TAKEOUT_EVENT_ROWS_H

// The suite's rows of one event: what the iCalendar library read of it, turned into a calendar_events
// row and its guests, series and alarm rows, with the suite's own wording and habits kept in this one
// place: alarm offsets and repeat rules in words, LOCATION's two unescapings, every DESCRIPTION of the
// event and its alarms gathered into the notes, the last alarm property written winning its column,
// the producer on the first row of a file only, and every time converted through the file's zones.

#include "extractors/takeout_provenance.h"
#include "ics/ics_calendar.h"
#include "ics/ics_event.h"
#include "ics/ics_event_scanner.h"
#include "ics/ics_note.h"
#include "ics/ics_value_arena.h"
#include "ics/ics_zone_resolver.h"
#include "result_database/calendar_event_row.h"
#include "result_database/event_alarm_row.h"
#include "result_database/event_person_row.h"
#include "result_database/event_series_row.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <optional>

struct takeout_rows
{
    calendar_event_row event;
    QList<event_person_row> people;
    std::optional<event_series_row> series;
    QList<event_alarm_row> alarms;
};

class takeout_event_rows
{
  public:
    // The notes, the attachments and the repeat text stop growing at this size.
    static constexpr qsizetype max_accumulated_size = ics_event_scanner::max_accumulated_size;

    explicit takeout_event_rows(const std::atomic<bool>* cancel_flag = nullptr);

    // Every row of the file carries `provenance`; the file's first row its producer.
    void start_file(const takeout_provenance& provenance);

    // The rows of `event`, which gives its guests' values to them. Times that cannot be read leave their
    // column empty and add a line to `notes`, as do texts cut at their size. False when a cancellation
    // came while the repeat rules were worded.
    bool build(ics_event& event, const ics_calendar& calendar, ics_zone_resolver& zones, takeout_rows* rows,
               QList<ics_note>* notes);

    // A time written in UTC and its epoch text.
    struct utc_text
    {
        QByteArray written;
        QByteArray text;
    };

  private:
    const std::atomic<bool>* cancel_flag;
    takeout_provenance provenance;
    bool producer_given = false;
    // Google writes the export's time as every event's DTSTAMP: the last one in UTC and its epoch text,
    // for the file being read.
    utc_text last_stamp;
    ics_value_arena epoch_texts; // the event's times as decimal text
};

#endif
