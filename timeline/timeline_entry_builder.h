#ifndef TIMELINE_ENTRY_BUILDER_H
#define TIMELINE_ENTRY_BUILDER_H

#include "timeline/timeline_entry.h"
#include "timeline/timeline_event.h"
#include "timeline/timeline_settings.h"
#include "timeline/timeline_summary.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Turns events into timeline entries, sorted by time: one per time stamp of a single event; one per
// occurrence of a series (RECURRENCE-ID rows of the same file and UID standing in for the occurrence
// they name); one per cancelled occurrence; DTSTAMP once per file where all its events share it.
// Series are expanded on as many threads as the machine has cores; the entries, their order and
// every line reported are the same as on one. At most settings.max_entries entries are kept: the
// earliest, in time order (ties as they came), and the summary counts and dates the rest.
class timeline_entry_builder
{
  public:
    explicit timeline_entry_builder(const timeline_settings& settings);

    void build(const QList<timeline_event>& events);
    // The same entries, handed to `take` as they are made instead of kept: in the order of their events'
    // rows (each row's entries one after another, in no order of time), so that a reader that needs them
    // once holds none of them. entries() stays empty, and max_entries is the taker's to apply: once `take`
    // answers false, the series not yet expanded are expanded no more (their rows give no occurrence, the
    // rows' other entries still come).
    using entry_taker = std::function<bool(const timeline_entry&)>;
    void build(const QList<timeline_event>& events, const entry_taker& take);

    const std::vector<timeline_entry>& entries() const { return entries_vector; }
    // What was counted, cut and could not be read while the entries were built.
    const timeline_summary& summary() const { return summary_data; }

  private:
    std::optional<qint64> keep_within_limit(size_t coming);
    qint64 keep_earliest(size_t limit);

    timeline_settings settings;
    std::vector<timeline_entry> entries_vector;
    timeline_summary summary_data;
};

#endif
