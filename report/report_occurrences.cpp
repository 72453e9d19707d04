/*
 * Turns the builder's timeline entries, one at a time, into per-row tallies and a compact byte
 * stream. take() classifies an entry into one of four codes, updates the counts and buffers the
 * entry with the rest of its row. When the row changes, pack_row() sorts the buffered entries by
 * time and appends them as varints to raw. finish() must follow the last take(), or the last row
 * is never packed; compressed_stream() then zlib-compresses raw for the page.
 */
#include "report/report_occurrences.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace
{
bool is_cancelled(const timeline_event& event)
{
    return event.status.trimmed().compare("CANCELLED", Qt::CaseInsensitive) == 0;
}

bool is_override(const timeline_event& event)
{
    return event.series.present && !event.series.recurrence_id.isEmpty();
}

// The series rows by file and UID, the first of each; the rows that replace one of its occurrences
// belong to it.
std::vector<qint32> owners(const QList<timeline_event>& events)
{
    QHash<QString, qint32> series_of;
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        const timeline_event& event = events.at(i);
        if (event.series.present && !is_override(event))
            series_of.insert(event.ics_file_path + QChar(0) + event.event_uid, qint32(i));
    }
    std::vector<qint32> owner(size_t(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        const timeline_event& event = events.at(i);
        owner[size_t(i)] = is_override(event)
                               ? series_of.value(event.ics_file_path + QChar(0) + event.event_uid, qint32(i))
                               : qint32(i);
    }
    return owner;
}

void append_varint(QByteArray* out, quint64 value)
{
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
    // becomes 0xAC 0x02.
    while (value >= 0x80)
    {
        out->append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out->append(char(value));
}

quint64 zigzag(qint64 value)
{
    // Maps signed to unsigned so small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3.
    // Writing -(value + 1) keeps the most negative value from overflowing.
    return value >= 0 ? quint64(value) * 2 : quint64(-(value + 1)) * 2 + 1;
}
} // namespace

report_occurrences::report_occurrences(const QList<timeline_event>& events)
    : events(events), owner_by_event(owners(events)), count_by_event_list(size_t(events.size())),
      first_by_event(size_t(events.size()), std::numeric_limits<qint64>::max()),
      last_by_event(size_t(events.size()), std::numeric_limits<qint64>::min())
{
}

bool report_occurrences::take(const timeline_entry& entry)
{
    const timeline_event& event = events.at(entry.event);
    code kind = plain;
    switch (entry.kind)
    {
    case timeline_entry_kind::event_start:
        kind = is_cancelled(event) ? cancelled_row : plain;
        break;
    case timeline_entry_kind::occurrence:
        break;
    case timeline_entry_kind::moved_occurrence:
    case timeline_entry_kind::changed_occurrence:
        kind = moved;
        break;
    case timeline_entry_kind::cancelled_occurrence:
        kind = is_override(event) && !entry.from_exdate ? cancelled_by_row : cancelled_row;
        break;
    default:
        // Other entry kinds are neither buffered nor counted; the answer only reports whether the
        // limit has been reached.
        return first_unpacked_row < 0;
    }
    // A new row closes the previous one, so each row's entries must arrive together.
    if (entry.event != row)
    {
        pack_row();
        row = entry.event;
    }
    row_entries.push_back({entry.seconds, entry.original_seconds, kind});
    // The first entry seeds both bounds, since the initial zeros are not real instants.
    earliest_seconds = any ? std::min(earliest_seconds, entry.seconds) : entry.seconds;
    latest_seconds = any ? std::max(latest_seconds, entry.seconds) : entry.seconds;
    any = true;
    if (kind == cancelled_row || kind == cancelled_by_row)
        ++cancelled_count;
    else
    {
        ++counted_count;
        // Counts go to the entry's own row, not its owner, so an override's starts are tallied
        // under its RECURRENCE-ID row.
        const size_t e = size_t(entry.event);
        ++count_by_event_list[e];
        first_by_event[e] = std::min(first_by_event[e], entry.seconds);
        last_by_event[e] = std::max(last_by_event[e], entry.seconds);
    }
    return first_unpacked_row < 0;
}

void report_occurrences::finish()
{
    pack_row();
    // With row back at -1, an entry taken later starts a new run instead of joining the last one.
    row = -1;
}

// One run per row: the row's distance from the previous run's, the number of entries, then per entry
// in time order zigzag(seconds - previous seconds) * 4 + code, a moved one followed by
// zigzag(original - seconds). All LEB128 varints.
void report_occurrences::pack_row()
{
    if (row_entries.empty())
        return;
    // A row is packed whole or not at all. One whose entries would push packed_count past the
    // limit is dropped entirely, and so is every later row, because first_unpacked_row stays set.
    if (first_unpacked_row >= 0 || packed_count + qint64(row_entries.size()) > packed_limit)
    {
        if (first_unpacked_row < 0)
            first_unpacked_row = row;
        not_packed_count += qint64(row_entries.size());
        row_entries.clear();
        return;
    }
    packed_count += qint64(row_entries.size());
    // Stable, so entries at the same second keep their arrival order.
    std::stable_sort(row_entries.begin(), row_entries.end(),
                     [](const kept_entry& a, const kept_entry& b) { return a.seconds < b.seconds; });
    // Rows are delta-coded from the previously packed row, starting at 0: rows 3 and 7 write 3 and
    // 4.
    append_varint(&raw, quint64(row - previous_packed_row));
    previous_packed_row = row;
    append_varint(&raw, row_entries.size());
    qint64 previous = 0;
    for (const kept_entry& entry : row_entries)
    {
        // The two low bits carry the code, and the first delta is taken from 0, so it is the
        // absolute time. Example: 100 seconds, moved, gives 200 * 4 + 1 = 801; an original of 40
        // then adds zigzag(-60) = 119.
        append_varint(&raw, zigzag(entry.seconds - previous) * 4 + entry.kind);
        previous = entry.seconds;
        if (entry.kind == moved)
            append_varint(&raw, zigzag(entry.original - entry.seconds));
    }
    row_entries.clear();
}

std::optional<qint64> report_occurrences::first_of(qsizetype event) const
{
    // Without a counted start the slots still hold their max and min sentinels, so none is
    // returned.
    if (count_by_event_list[size_t(event)] == 0)
        return std::nullopt;
    return first_by_event[size_t(event)];
}

std::optional<qint64> report_occurrences::last_of(qsizetype event) const
{
    if (count_by_event_list[size_t(event)] == 0)
        return std::nullopt;
    return last_by_event[size_t(event)];
}

QByteArray report_occurrences::compressed_stream() const
{
    // qCompress puts the length before zlib's stream; the page's DecompressionStream reads zlib alone.
    return qCompress(raw, 6).mid(4);
}
