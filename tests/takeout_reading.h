/*
 * Wraps bytes in a read-only buffer and hands them to the device overload, which starts a row
 * builder on a fixed file identity and lets the calendar file reader call back once per event.
 * Rows are kept only for events the builder calls complete, while notes are gathered from both the
 * builder and the reader.
 */
#ifndef TAKEOUT_READING_H
#define TAKEOUT_READING_H

// Reads bytes as one calendar file the way the Takeout extractor does, without a database: the
// iCalendar library's events turned into the suite's rows, and every note about the file.

#include "extractors/takeout_event_rows.h"
#include "ics/ics_calendar_file.h"

#include <QBuffer>
#include <QStringList>

namespace test_support
{
struct takeout_reading
{
    QList<takeout_rows> rows;
    QStringList notes;
    // Replaced by the outcome of the file read.
    ics_calendar_file::result result = ics_calendar_file::result::read;

    QList<calendar_event_row> events() const
    {
        QList<calendar_event_row> list;
        for (const takeout_rows& row : rows)
            list << row.event;
        return list;
    }
};

inline takeout_reading read_takeout_rows(QIODevice* device, qint64 chunk = ics_unfolding_reader::chunk_size,
                                         const std::atomic<bool>* cancel_flag = nullptr)
{
    takeout_reading reading;
    // The same cancel flag goes to the reader and the builder, so either can stop.
    ics_calendar_file file(cancel_flag);
    takeout_event_rows builder(cancel_flag);
    // Must precede the read: every built row takes this account, path and source naming.
    builder.start_file(
        {"fuzz@example.com", "/Calendar/test.ics", "/Calendar/test.ics", "Source1", "Google Takeout"});
    reading.result = file.read(
        device,
        [&](ics_event& event, const ics_calendar& calendar, ics_zone_resolver& zones)
        {
            takeout_rows rows;
            QList<ics_note> notes;
            // An incomplete event still contributes its notes, but not its rows; the builder's
            // answer is passed back to the reader.
            const bool complete = builder.build(event, calendar, zones, &rows, &notes);
            for (const ics_note& note : notes)
                reading.notes << QString::fromUtf8(note.text);
            if (complete)
                reading.rows << rows;
            return complete;
        },
        [&](const ics_note& note) { reading.notes << QString::fromUtf8(note.text); }, chunk);
    return reading;
}

// Taken by value, so the buffer points at a copy that lives until the read returns.
inline takeout_reading read_takeout_rows(QByteArray bytes, qint64 chunk = ics_unfolding_reader::chunk_size)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read_takeout_rows(&buffer, chunk);
}
} // namespace test_support

#endif
