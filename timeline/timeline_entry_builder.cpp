#include "timeline/timeline_entry_builder.h"

#include "ics/ics_zone_resolver.h"
#include "timeline/timeline_parallel_map.h"
#include "timeline/timeline_series_expander.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>

namespace
{
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the span a four-digit ISO 8601 year can show.
constexpr qint64 earliest_seconds = -62135596800LL;
constexpr qint64 latest_seconds = 253402300799LL;

bool is_whole_number(const QString& text)
{
    const qsizetype first = text.startsWith('-') ? 1 : 0;
    if (text.size() <= first)
        return false;
    for (qsizetype i = first; i < text.size(); ++i)
    {
        if (text.at(i) < '0' || text.at(i) > '9')
            return false;
    }
    return true;
}

// A stored time is usable only as a whole number of seconds inside the printable span; anything else
// counts as missing rather than being guessed at.
std::optional<qint64> stored_seconds(const QString& text)
{
    if (!is_whole_number(text))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok || seconds < earliest_seconds || seconds > latest_seconds)
        return std::nullopt;
    return seconds;
}

// What the events of one .ics file share.
struct file_facts
{
    qsizetype first_event = 0;
    qint64 events = 0;
    std::optional<qint64> shared_stamp; // set while every event so far carries this same DTSTAMP
    bool stamps_differ = false;
    std::optional<qint64> horizon; // the latest DTSTAMP or LAST-MODIFIED: the moment of export
    // The file's own VTIMEZONEs, the first its series rows carry for each TZID. Two files may define one
    // name differently, so each file's zones stand apart.
    QList<QPair<QByteArray, QByteArray>> zone_definitions;
    QSet<QString> defined_zones;

    bool stamp_is_export() const { return events >= 2 && shared_stamp && !stamps_differ; }
};

QString series_key(const timeline_event& event)
{
    return event.ics_file_path + QChar(0) + event.event_uid;
}

enum class event_role : quint8
{
    single,
    series,
    override, // a RECURRENCE-ID row: one occurrence of its series, moved, changed or cancelled
};

// An older producer writes RECURRENCE-ID on every event: a row with rules of its own and no other row of
// its UID in its file is the series itself, not an occurrence of one.
event_role role_of(const timeline_event& event, int rows_of_uid)
{
    const timeline_series_row& series = event.series;
    if (!series.present)
        return event_role::single;
    const bool has_rules = !series.rrule.trimmed().isEmpty() || !series.rdate.trimmed().isEmpty();
    if (!series.recurrence_id.isEmpty() && !(has_rules && rows_of_uid == 1))
        return event_role::override;
    return has_rules ? event_role::series : event_role::single;
}

bool is_all_day(const timeline_event& event)
{
    return event.series.present && event.series.all_day();
}

bool is_cancelled(const timeline_event& event)
{
    return event.status.trimmed().compare("CANCELLED", Qt::CaseInsensitive) == 0;
}

// Where entries go: kept if they have an ISO 8601 form and lie in the window, counted either way.
struct entry_sink
{
    const timeline_settings& settings;
    std::vector<timeline_entry>* entries;
    timeline_summary* counts;

    void push(const timeline_entry& entry) const
    {
        // An RDATE or EXDATE, or an occurrence, outside the years 1 to 9999 has no ISO 8601 form.
        if (entry.seconds < earliest_seconds || entry.seconds > latest_seconds)
        {
            ++counts->times_missing;
            return;
        }
        if ((settings.from && entry.seconds < *settings.from) ||
            (settings.until && entry.seconds >= *settings.until))
        {
            ++counts->outside_window;
            return;
        }
        switch (entry.kind)
        {
        case timeline_entry_kind::occurrence:
        case timeline_entry_kind::moved_occurrence:
        case timeline_entry_kind::changed_occurrence:
            ++counts->occurrences;
            break;
        case timeline_entry_kind::cancelled_occurrence:
            ++counts->cancelled;
            break;
        default:
            break;
        }
        entries->push_back(entry);
    }
};

// What an entry of this event carries whatever its kind.
timeline_entry base_entry(const timeline_event& event, qsizetype index)
{
    timeline_entry base;
    base.event = qint32(index);
    base.all_day = is_all_day(event);
    if (base.all_day)
        base.set_wall_clock(event.series.start().date());
    return base;
}

// Every occurrence lasts as long as DTSTART to DTEND (an exact duration, RFC 5545).
std::optional<qint64> duration_of(const timeline_event& event)
{
    const std::optional<qint64> start = stored_seconds(event.start);
    const std::optional<qint64> end = stored_seconds(event.end);
    if (!start || !end)
        return std::nullopt;
    return *end - *start;
}

// The expansion of one series, as the pass over all events takes it up.
struct series_outcome
{
    size_t entries_end = 0; // its entries end here in its block's entries
    bool expanded = false;
    bool cut = false;
    bool cut_at_last_year = false;
    QStringList problems;
    QStringList notes;
    QStringList unknown_zones;
};

// The series of consecutive series rows, expanded together.
struct series_block
{
    std::vector<timeline_entry> entries;
    std::vector<series_outcome> outcomes;
    timeline_summary counts;

    void clear()
    {
        entries.clear(); // keeps its memory for the next block in this slot
        outcomes.clear();
        counts = timeline_summary();
    }
};

// What expansion reads; nothing here changes while series are expanded.
struct expansion_input
{
    const QList<timeline_event>& events;
    const std::map<QString, file_facts>& files;
    // File and UID: the occurrences RECURRENCE-ID rows stand for.
    const QHash<QString, QSet<qint64>>& replaced;
    std::optional<qint64> database_horizon;
    const timeline_settings& settings;
    // Once the entries reach their limit, the latest instant still kept: nothing after it can be kept, so
    // no series is expanded past it.
    const std::atomic<qint64>& kept_through;
};

// Expands series on one thread, with its own expander and its own zones for each file: the zone caches
// are not shared between threads.
class series_worker
{
  public:
    explicit series_worker(const expansion_input& input)
        : input(input), expander(input.settings.occurrence_cap)
    {
    }

    void expand(qsizetype index, series_block* block)
    {
        const timeline_event& event = input.events.at(index);
        const timeline_series_row& series = event.series;
        const file_facts& file = input.files.at(event.ics_file_path);
        const timeline_entry base = base_entry(event, index);
        // A date has no zone (RFC 5545 3.3.4): all-day series stand at the machine's midnight, as the reader
        // stores all-day starts, whatever TZID the file gives them.
        const QByteArray tzid = base.all_day ? QByteArray() : series.dtstart_tzid.toUtf8();
        ics_zone_resolver& zones = zones_of(event.ics_file_path, file);
        const auto clock = [&zones, &tzid](QDate date, QTime time)
        { return zones.epoch_of(date, time, tzid); };
        const timeline_settings& settings = input.settings;
        const std::optional<qint64> horizon =
            settings.until ? settings.until : (file.horizon ? file.horizon : input.database_horizon);

        std::optional<qint64> until = settings.until;
        const qint64 through = input.kept_through.load(std::memory_order_relaxed);
        if (through < std::numeric_limits<qint64>::max())
            until = std::min(until.value_or(through + 1), through + 1);

        series_outcome outcome;
        outcome.expanded = expander.expand(series, clock, horizon, until);
        for (const QByteArray& unknown : zones.take_unknown_zones())
            outcome.unknown_zones << event.ics_file_path + ": zone " + QString::fromUtf8(unknown) +
                                         " unknown, its series expanded in the machine's zone";
        for (const QString& problem : expander.problems())
            outcome.problems << event.event_uid + ": " + problem;
        for (const QString& note : expander.notes())
            outcome.notes << event.event_uid + ": " + note;
        if (outcome.expanded)
        {
            outcome.cut = expander.cut_at_cap();
            outcome.cut_at_last_year = expander.cut_at_last_year();
            add_occurrences(event, base, block);
        }
        outcome.entries_end = block->entries.size();
        block->outcomes.push_back(outcome);
    }

  private:
    void add_occurrences(const timeline_event& event, const timeline_entry& base, series_block* block) const
    {
        const auto stood_in = input.replaced.constFind(series_key(event));
        const bool any_stood_in = stood_in != input.replaced.constEnd();
        const entry_sink sink{input.settings, &block->entries, &block->counts};
        const std::optional<qint64> duration = duration_of(event);
        const bool cancelled = is_cancelled(event);
        for (const timeline_occurrence& occurrence : expander.occurrences())
        {
            if (any_stood_in && stood_in->contains(occurrence.seconds))
                continue;
            timeline_entry entry = base;
            entry.kind = timeline_entry_kind::occurrence;
            if (cancelled)
            {
                // The whole series is cancelled: each of its occurrences is.
                entry.kind = timeline_entry_kind::cancelled_occurrence;
                entry.has_original = true;
                entry.original_seconds = occurrence.seconds;
            }
            entry.seconds = occurrence.seconds;
            entry.set_wall_clock(occurrence.wall_date, occurrence.wall_time);
            entry.has_end = duration.has_value();
            entry.end_seconds = occurrence.seconds + duration.value_or(0);
            sink.push(entry);
        }
        for (const qint64 exdate : expander.exdates())
        {
            timeline_entry entry = base;
            entry.kind = timeline_entry_kind::cancelled_occurrence;
            entry.from_exdate = true;
            entry.seconds = exdate;
            entry.has_original = true;
            entry.original_seconds = exdate;
            entry.set_wall_clock(QDate());
            sink.push(entry);
        }
    }

    ics_zone_resolver& zones_of(const QString& path, const file_facts& file)
    {
        std::unique_ptr<ics_zone_resolver>& zones = zones_by_file[path];
        if (!zones)
        {
            zones = std::make_unique<ics_zone_resolver>();
            for (const auto& [tzid, definition] : file.zone_definitions)
                zones->add_file_definition(tzid, definition);
        }
        return *zones;
    }

    const expansion_input& input;
    timeline_series_expander expander;
    std::map<QString, std::unique_ptr<ics_zone_resolver>> zones_by_file;
};

// Series rows go to the threads in blocks of consecutive rows: few enough that the blocks in flight stay
// small when every series is cut at the occurrence cap.
constexpr size_t block_series = 16;

// What one pass over the events learns before anything is expanded.
struct event_survey
{
    std::map<QString, file_facts> files; // std::map keeps each file_facts in place
    std::optional<qint64> database_horizon;
    QHash<QString, QSet<qint64>> replaced; // file and UID: the occurrences RECURRENCE-ID rows stand for
    std::vector<qsizetype> series_indices;
    std::vector<event_role> roles; // of each event
};

void note_file_facts(const timeline_event& event, qsizetype index, event_role role, event_survey* survey)
{
    auto [found, inserted] = survey->files.try_emplace(event.ics_file_path);
    file_facts& file = found->second;
    if (inserted)
        file.first_event = index;
    ++file.events;
    const std::optional<qint64> stamp = stored_seconds(event.stamped);
    if (!stamp || (file.shared_stamp && *file.shared_stamp != *stamp))
        file.stamps_differ = true;
    else
        file.shared_stamp = stamp;
    for (const std::optional<qint64>& time : {stamp, stored_seconds(event.last_modified)})
    {
        if (time && (!file.horizon || *time > *file.horizon))
            file.horizon = time;
        if (time && (!survey->database_horizon || *time > *survey->database_horizon))
            survey->database_horizon = time;
    }
    const timeline_series_row& series = event.series;
    if (role == event_role::series && !series.zone_definition.isEmpty() &&
        !file.defined_zones.contains(series.dtstart_tzid))
    {
        file.defined_zones.insert(series.dtstart_tzid);
        file.zone_definitions.append({series.dtstart_tzid.toUtf8(), series.zone_definition.toUtf8()});
    }
}

event_survey survey_of(const QList<timeline_event>& events)
{
    event_survey survey;
    QHash<QString, int> rows_of_uid;
    for (const timeline_event& event : events)
        ++rows_of_uid[series_key(event)];
    survey.roles.reserve(size_t(events.size()));
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        const timeline_event& event = events.at(i);
        const event_role role = role_of(event, rows_of_uid.value(series_key(event)));
        survey.roles.push_back(role);
        note_file_facts(event, i, role, &survey);
        if (role == event_role::override)
        {
            const std::optional<qint64> original = stored_seconds(event.series.recurrence_id);
            if (original)
                survey.replaced[series_key(event)].insert(*original);
        }
        if (role == event_role::series)
            survey.series_indices.push_back(i);
    }
    return survey;
}

// Hands out the expanded series in the order of their rows, block after block, as the threads that
// expand them ahead finish them.
class series_gatherer
{
  public:
    series_gatherer(const expansion_input& input, const std::vector<qsizetype>& indices)
        : expanded((indices.size() + block_series - 1) / block_series,
                   2 * size_t(std::max(QThread::idealThreadCount(), 1)),
                   size_t(std::max(QThread::idealThreadCount(), 1)),
                   [&input, &indices]
                   {
                       auto worker = std::make_shared<series_worker>(input);
                       return [worker, &indices](size_t index, series_block* block)
                       {
                           block->clear();
                           const size_t last = std::min(indices.size(), (index + 1) * block_series);
                           for (size_t i = index * block_series; i < last; ++i)
                               worker->expand(indices[i], block);
                       };
                   })
    {
    }

    // The next series' outcome, its entries appended to `to`; each block's counts go to `summary`.
    const series_outcome& take(std::vector<timeline_entry>* to, timeline_summary* summary)
    {
        if (!block || outcome_at == block->outcomes.size())
        {
            block = &expanded.next();
            summary->add_counts(block->counts);
            outcome_at = entry_at = 0;
        }
        const series_outcome& outcome = block->outcomes[outcome_at++];
        to->insert(to->end(), block->entries.begin() + qsizetype(entry_at),
                   block->entries.begin() + qsizetype(outcome.entries_end));
        entry_at = outcome.entries_end;
        return outcome;
    }

  private:
    timeline_parallel_map<series_block> expanded;
    series_block* block = nullptr;
    size_t outcome_at = 0;
    size_t entry_at = 0;
};

timeline_entry export_entry(const file_facts& file)
{
    timeline_entry entry;
    entry.seconds = *file.shared_stamp;
    entry.event = qint32(file.first_event);
    entry.kind = timeline_entry_kind::file_exported;
    entry.file_events = qint32(std::min<qint64>(file.events, std::numeric_limits<qint32>::max()));
    return entry;
}

// A RECURRENCE-ID row: the occurrence it moves, changes in place or cancels. True when that entry
// stands for the row's own start and end.
bool add_override_entry(const timeline_event& event, const timeline_entry& base, const entry_sink& sink,
                        QStringList* problems)
{
    const std::optional<qint64> original = stored_seconds(event.series.recurrence_id);
    const std::optional<qint64> start = stored_seconds(event.start);
    const std::optional<qint64> end = stored_seconds(event.end);
    if (!original)
    {
        *problems << event.event_uid +
                         ": RECURRENCE-ID instant is not a number: " + event.series.recurrence_id;
        return false;
    }
    if (!is_cancelled(event) && !start)
        return false;
    timeline_entry entry = base;
    entry.has_original = true;
    entry.original_seconds = *original;
    if (is_cancelled(event))
    {
        entry.kind = timeline_entry_kind::cancelled_occurrence;
        entry.seconds = *original;
        entry.set_wall_clock(QDate());
    }
    else
    {
        entry.kind = *start == *original ? timeline_entry_kind::changed_occurrence
                                         : timeline_entry_kind::moved_occurrence;
        entry.seconds = *start;
        entry.has_end = end.has_value();
        entry.end_seconds = end.value_or(0);
    }
    sink.push(entry);
    return true;
}

// One entry per time stamp of the row: start and end unless occurrences stand for them, DTSTAMP unless
// it is the file's moment of export.
void add_time_entries(const timeline_event& event, const timeline_entry& base, bool start_and_end_done,
                      bool stamp_is_export, const entry_sink& sink)
{
    const struct
    {
        const QString& text;
        timeline_entry_kind kind;
    } times[] = {
        {event.start, timeline_entry_kind::event_start},
        {event.end, timeline_entry_kind::event_end},
        {event.created, timeline_entry_kind::event_created},
        {event.stamped, timeline_entry_kind::event_stamped},
        {event.last_modified, timeline_entry_kind::event_last_modified},
        {event.alarm, timeline_entry_kind::alarm},
        {event.repeat_end, timeline_entry_kind::repeat_end},
    };
    for (const auto& time : times)
    {
        const bool start_or_end =
            time.kind == timeline_entry_kind::event_start || time.kind == timeline_entry_kind::event_end;
        if ((start_or_end && start_and_end_done) ||
            (time.kind == timeline_entry_kind::event_stamped && stamp_is_export))
            continue;
        const std::optional<qint64> seconds = stored_seconds(time.text);
        if (!seconds)
        {
            ++sink.counts->times_missing;
            continue;
        }
        timeline_entry entry = base;
        entry.kind = time.kind;
        entry.seconds = *seconds;
        sink.push(entry);
    }
}
} // namespace

timeline_entry_builder::timeline_entry_builder(const timeline_settings& settings) : settings(settings) {}

void timeline_entry_builder::build(const QList<timeline_event>& events)
{
    // At most one of each kind a single row gives, within the limit.
    size_t expected = size_t(events.size()) * 9;
    if (settings.max_entries > 0)
        expected = std::min(expected, size_t(settings.max_entries));
    entries_vector.reserve(expected);
    build(events, entry_taker());
    if (settings.max_entries > 0 && entries_vector.size() > size_t(settings.max_entries))
        keep_earliest(size_t(settings.max_entries));
    std::stable_sort(entries_vector.begin(), entries_vector.end(),
                     [](const timeline_entry& a, const timeline_entry& b) { return a.seconds < b.seconds; });
}

void timeline_entry_builder::build(const QList<timeline_event>& events, const entry_taker& take)
{
    const event_survey survey = survey_of(events);
    std::atomic<qint64> kept_through{std::numeric_limits<qint64>::max()};
    const expansion_input input{events,   survey.files, survey.replaced, survey.database_horizon,
                                settings, kept_through};
    series_gatherer gathered(input, survey.series_indices);

    const entry_sink sink{settings, &entries_vector, &summary_data};
    QSet<QString> unknown_reported;
    QSet<QString> exported_files;
    for (qsizetype i = 0; i < events.size(); ++i)
    {
        const timeline_event& event = events.at(i);
        const file_facts& file = survey.files.at(event.ics_file_path);
        if (file.stamp_is_export() && !exported_files.contains(event.ics_file_path))
        {
            exported_files.insert(event.ics_file_path);
            sink.push(export_entry(file));
        }
        const timeline_entry base = base_entry(event, i);
        bool start_and_end_done = false;
        const event_role role = survey.roles[size_t(i)];
        if (role == event_role::series)
        {
            const series_outcome& outcome = gathered.take(&entries_vector, &summary_data);
            // Each file and name once, as one thread would have said it.
            for (const QString& line : outcome.unknown_zones)
            {
                if (!unknown_reported.contains(line))
                    summary_data.unknown_zones << line;
                unknown_reported.insert(line);
            }
            summary_data.problems << outcome.problems;
            summary_data.notes << outcome.notes;
            start_and_end_done = outcome.expanded;
            summary_data.series_expanded += outcome.expanded ? 1 : 0;
            if (outcome.expanded && outcome.cut)
                summary_data.series_cut << event.event_uid;
            if (outcome.expanded && outcome.cut_at_last_year)
                summary_data.series_cut_at_last_year << event.event_uid;
        }
        else if (role == event_role::override)
            start_and_end_done = add_override_entry(event, base, sink, &summary_data.problems);
        add_time_entries(event, base, start_and_end_done, file.stamp_is_export(), sink);
        // A taker gets every entry as it is made (and bounds what it keeps itself); kept here, the entries
        // stay within the limit.
        if (take)
        {
            bool wanted = true;
            for (const timeline_entry& entry : entries_vector)
                wanted = take(entry) && wanted;
            entries_vector.clear();
            if (!wanted)
                kept_through.store(std::numeric_limits<qint64>::min() + 1, std::memory_order_relaxed);
        }
        else if (const std::optional<qint64> latest =
                     keep_within_limit(size_t(settings.occurrence_cap) * 2 + 16))
            kept_through.store(*latest, std::memory_order_relaxed);
    }
}

// The entries held stay near the limit: past a quarter more, the latest are cut off, and the vector grows
// to no more than that, never by doubling past it. When entries were cut off: the latest instant kept.
std::optional<qint64> timeline_entry_builder::keep_within_limit(size_t coming)
{
    if (settings.max_entries <= 0)
        return std::nullopt;
    const size_t limit = size_t(settings.max_entries);
    const size_t compact_at = limit + limit / 4;
    std::optional<qint64> latest_kept;
    if (entries_vector.size() > compact_at)
        latest_kept = keep_earliest(limit);
    if (entries_vector.size() + coming > entries_vector.capacity())
    {
        const size_t doubled = 2 * entries_vector.capacity();
        entries_vector.reserve(
            std::max(entries_vector.size() + coming, std::min(doubled, compact_at + coming)));
    }
    return latest_kept;
}

// Keeps the `limit` earliest entries in the order they came, ties at the boundary the first come, without
// sorting them all: the boundary instant is selected from their times alone. Returns the latest instant
// kept; those left out are counted, the earliest of them dating the cut.
qint64 timeline_entry_builder::keep_earliest(size_t limit)
{
    std::vector<qint64> times(entries_vector.size());
    for (size_t i = 0; i < entries_vector.size(); ++i)
        times[i] = entries_vector[i].seconds;
    std::nth_element(times.begin(), times.begin() + qsizetype(limit - 1), times.end());
    const qint64 boundary = times[limit - 1];
    const size_t before =
        size_t(std::count_if(times.begin(), times.end(), [boundary](qint64 t) { return t < boundary; }));
    std::vector<qint64>().swap(times);
    size_t ties_left = limit - before;
    size_t kept = 0;
    std::optional<qint64> first_cut;
    for (const timeline_entry& entry : entries_vector)
    {
        const bool keep = entry.seconds < boundary || (entry.seconds == boundary && ties_left > 0);
        if (!keep)
        {
            first_cut = first_cut ? std::min(*first_cut, entry.seconds) : entry.seconds;
            continue;
        }
        ties_left -= entry.seconds == boundary ? 1 : 0;
        entries_vector[kept++] = entry;
    }
    if (first_cut && (summary_data.entries_cut == 0 || *first_cut < summary_data.first_cut_seconds))
        summary_data.first_cut_seconds = *first_cut;
    summary_data.entries_cut += qint64(entries_vector.size() - kept);
    entries_vector.resize(kept);
    return boundary;
}
