#ifndef REPORT_DISPLAY_ZONES_H
#define REPORT_DISPLAY_ZONES_H

#include <QString>
#include <QStringList>

#include <vector>

class report_json_writer;

// The zones a report offers to show its times in: the account's own, the case's clock, UTC and the zones
// its events name most, each once under the tz database's own name (US/Eastern is America/New_York), in
// the order of their names. Each is written with its offsets over the span of the case as the library's
// zone table gives them (past 2037 the rule at the end of the zone file), so that the page places every
// instant through the very offsets the extraction used, whatever zone data the browser carries.
class report_display_zones
{
  public:
    // Zones beyond the given ones and UTC: those the events use most, at most this many.
    static constexpr int event_zones_offered = 24;

    // `given`: zones offered whatever the events use (the account's, the clock); `zones_by_event`: per
    // event row, the zone names it uses.
    report_display_zones(const QStringList& given, const std::vector<QStringList>& zones_by_event);

    const QStringList& names() const { return zones; }

    // [{"zone": NAME, "from": [null, instant...], "offset": [seconds...], "abbr": [...], "cycle_from": N},
    // ...] over the instants `first` to `last` (kept to the years 1 to 9999). Past cycle_from the offsets
    // repeat every 400 years; the list may stop at cycle_from plus 400 years, and the page looks up a later
    // instant 400 years (or a multiple) earlier.
    void write(report_json_writer& json, qint64 first, qint64 last) const;

  private:
    QStringList zones;
};

#endif
