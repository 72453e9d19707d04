#include "report/report_occurrences.h"

#include <QHash>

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
    while (value >= 0x80)
    {
        out->append(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out->append(char(value));
}

quint64 zigzag(qint64 value)
{
    return value >= 0 ? quint64(value) * 2 : quint64(-(value + 1)) * 2 + 1;
}
} // namespace

report_occurrences::report_occurrences(const QList<timeline_event>& events,
                                       const std::vector<timeline_entry>& entries)
    : entries(entries), owner_by_event(owners(events)), count_by_event_list(size_t(events.size())),
      first_by_event(size_t(events.size()), std::numeric_limits<qint64>::max()),
      last_by_event(size_t(events.size()), std::numeric_limits<qint64>::min())
{
    std::vector<kept_entry> in_time_order;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const timeline_entry& entry = entries[i];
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
            continue;
        }
        in_time_order.push_back({quint32(i), kind});
        if (kind == cancelled_row || kind == cancelled_by_row)
        {
            ++cancelled_count;
            continue;
        }
        counted_list.push_back(quint32(i));
        const size_t e = size_t(entry.event);
        ++count_by_event_list[e];
        first_by_event[e] = std::min(first_by_event[e], entry.seconds);
        last_by_event[e] = std::max(last_by_event[e], entry.seconds);
    }

    // Grouped by owner with a counting sort, which keeps each group in time order.
    group_end.assign(owner_by_event.size(), 0);
    for (const kept_entry& k : in_time_order)
        ++group_end[size_t(owner_by_event[size_t(entries[k.entry].event)])];
    quint32 sum = 0;
    for (quint32& end : group_end)
        end = (sum += end);
    std::vector<quint32> next(group_end.size());
    for (size_t g = 0; g < group_end.size(); ++g)
        next[g] = g == 0 ? 0 : group_end[g - 1];
    kept.resize(in_time_order.size());
    for (const kept_entry& k : in_time_order)
        kept[next[size_t(owner_by_event[size_t(entries[k.entry].event)])]++] = k;
}

std::optional<qint64> report_occurrences::first_of(qsizetype event) const
{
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

// Groups in the order of their owning rows: the owner's distance from the previous owner, the number of
// entries, then per entry zigzag(seconds - previous seconds) * 4 + code, a moved one followed by its
// row and zigzag(original - seconds), one cancelled by a row followed by that row. All LEB128 varints.
QByteArray report_occurrences::compressed_stream() const
{
    QByteArray raw;
    raw.reserve(qsizetype(kept.size()) * 4);
    qint64 previous_owner = 0;
    quint32 begin = 0;
    for (size_t g = 0; g < group_end.size(); begin = group_end[g], ++g)
    {
        if (group_end[g] == begin)
            continue;
        append_varint(&raw, quint64(qint64(g) - previous_owner));
        previous_owner = qint64(g);
        append_varint(&raw, group_end[g] - begin);
        qint64 previous = 0;
        for (quint32 k = begin; k < group_end[g]; ++k)
        {
            const timeline_entry& entry = entries[kept[k].entry];
            append_varint(&raw, zigzag(entry.seconds - previous) * 4 + kept[k].kind);
            previous = entry.seconds;
            if (kept[k].kind == moved || kept[k].kind == cancelled_by_row)
                append_varint(&raw, quint64(entry.event));
            if (kept[k].kind == moved)
                append_varint(&raw, zigzag(entry.original_seconds - entry.seconds));
        }
    }
    // qCompress puts the length before zlib's stream; the page's DecompressionStream reads zlib alone.
    return qCompress(raw, 6).mid(4);
}
