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
// own time); a cancelled occurrence (EXDATE, a cancelled RECURRENCE-ID row, every occurrence of a
// cancelled series) and the start of a cancelled single event are kept apart and shown as cancelled.
// Nothing is expanded here: the entries are the timeline's, in its window.
class report_occurrences
{
  public:
    report_occurrences(const QList<timeline_event>& events, const std::vector<timeline_entry>& entries);

    // Indices into the entries of the counted occurrence starts, in time order.
    const std::vector<quint32>& counted() const { return counted_list; }
    qint64 cancelled() const { return cancelled_count; }

    // Per event row: the counted starts that are its own (a moved occurrence is its RECURRENCE-ID
    // row's), and the first and last of them.
    const std::vector<qint64>& count_by_event() const { return count_by_event_list; }
    std::optional<qint64> first_of(qsizetype event) const;
    std::optional<qint64> last_of(qsizetype event) const;
    // The series row a RECURRENCE-ID row belongs to (same file and UID); every other row stands for itself.
    qint32 owner_of(qsizetype event) const { return owner_by_event[size_t(event)]; }

    // Every occurrence and cancelled occurrence, grouped by owning row and zlib-compressed, for the page
    // (the layout is read by report.js, decode_occurrences()).
    QByteArray compressed_stream() const;

  private:
    enum code : quint8
    {
        plain = 0,           // counted, at its own time
        moved = 1,           // counted; followed by its row and its original time
        cancelled_row = 2,   // EXDATE, cancelled series or cancelled single event
        cancelled_by_row = 3 // a cancelled RECURRENCE-ID row; followed by that row
    };
    struct kept_entry
    {
        quint32 entry;
        code kind;
    };

    const std::vector<timeline_entry>& entries;
    std::vector<qint32> owner_by_event;
    std::vector<quint32> counted_list;
    std::vector<kept_entry> kept; // grouped by owner, each group in time order
    std::vector<quint32> group_end;
    qint64 cancelled_count = 0;
    std::vector<qint64> count_by_event_list;
    std::vector<qint64> first_by_event;
    std::vector<qint64> last_by_event;
};

#endif
