#ifndef REPORT_OCCURRENCES_H
#define REPORT_OCCURRENCES_H

#include "timeline/timeline_entry.h"
#include "timeline/timeline_event.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

// The occurrences among the timeline's entries, as the report counts them: an occurrence start is the
// start of an event that is not a series, or an occurrence of a series (a moved or changed one at its
// own time, as its RECURRENCE-ID row's); a cancelled occurrence (EXDATE, a cancelled RECURRENCE-ID row,
// every occurrence of a cancelled series) and the start of a cancelled single event are kept apart and
// shown as cancelled. Nothing is expanded here: the entries are the timeline's, in its window, taken
// one by one as the builder makes them (in the order of their rows), so that millions of occurrences are
// never held as entries: each row's are packed as they come.
//
// At most packed_limit of them are packed for the page, row after row: thousands of hostile series of
// every second would make the page hold hundreds of megabytes, and take minutes to expand. Once the limit
// is reached no further series is expanded (take() says so to the builder): from the first row not packed
// on, the counts are not whole, and the page and the notes say so.
class report_occurrences
{
  public:
    static constexpr qint64 packed_limit = 10000000;

    explicit report_occurrences(const QList<timeline_event>& events);

    // The next entry of the builder's; entries of one row come one after another. False once packed_limit
    // is reached: no more series need expanding.
    bool take(const timeline_entry& entry);
    // After the last entry: packs what is still waiting.
    void finish();

    qint64 counted() const { return counted_count; }
    qint64 cancelled() const { return cancelled_count; }
    // Entries counted but not packed (those of series expanded ahead when the limit was reached), and the
    // first row whose entries were not packed (-1: none; from it on, series were not expanded).
    qint64 not_packed() const { return not_packed_count; }
    qint32 first_row_not_packed() const { return first_unpacked_row; }
    // The earliest and latest instant of any occurrence or cancelled occurrence; none without one.
    std::optional<qint64> earliest() const
    {
        return any ? std::optional<qint64>(earliest_seconds) : std::nullopt;
    }
    std::optional<qint64> latest() const
    {
        return any ? std::optional<qint64>(latest_seconds) : std::nullopt;
    }

    // Per event row: the counted starts that are its own, and the first and last of them.
    const std::vector<qint64>& count_by_event() const { return count_by_event_list; }
    std::optional<qint64> first_of(qsizetype event) const;
    std::optional<qint64> last_of(qsizetype event) const;
    // The series row a RECURRENCE-ID row belongs to (same file and UID); every other row stands for itself.
    qint32 owner_of(qsizetype event) const { return owner_by_event[size_t(event)]; }

    // Every occurrence and cancelled occurrence, row by row, zlib-compressed for the page, which reads
    // the layout in occurrences.js.
    QByteArray compressed_stream() const;

  private:
    enum code : quint8
    {
        plain = 0,           // counted, at its own time
        moved = 1,           // counted; followed by its original time
        cancelled_row = 2,   // EXDATE, cancelled series or cancelled single event
        cancelled_by_row = 3 // a cancelled RECURRENCE-ID row
    };
    struct kept_entry
    {
        qint64 seconds;
        qint64 original;
        code kind;
    };

    void pack_row();

    const QList<timeline_event>& events;
    std::vector<qint32> owner_by_event;
    std::vector<kept_entry> row_entries; // of the row being taken, until the next row begins
    qint32 row = -1;
    qint32 previous_packed_row = 0;
    QByteArray raw;
    qint64 counted_count = 0;
    qint64 cancelled_count = 0;
    qint64 packed_count = 0;
    qint64 not_packed_count = 0;
    qint32 first_unpacked_row = -1;
    bool any = false;
    qint64 earliest_seconds = 0;
    qint64 latest_seconds = 0;
    std::vector<qint64> count_by_event_list;
    std::vector<qint64> first_by_event;
    std::vector<qint64> last_by_event;
};

#endif
