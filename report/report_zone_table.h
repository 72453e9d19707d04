#ifndef REPORT_ZONE_TABLE_H
#define REPORT_ZONE_TABLE_H

#include <QString>
#include <QtGlobal>

#include <vector>

class report_json_writer;

// A zone's offsets from UTC over the span of a case, as the tz database gives them: one span per
// offset, from the instant it takes effect. The report places every instant on a wall clock through
// this table, in C++ for the activity counts and in the page for every time it shows, so both agree
// to the second whatever zone data the browser carries.
class report_zone_table
{
  public:
    struct span
    {
        qint64 from = 0; // epoch seconds; the first span reaches back without limit
        int offset = 0;  // seconds east of UTC
        QString abbreviation;
    };

    // `zone` a tz database name; `first` and `last` the instants the table must cover (clamped to the
    // years 1800 to 2300, beyond which the edge offsets stand).
    report_zone_table(const QString& zone, qint64 first, qint64 last);

    const QString& zone() const { return zone_name; }
    const std::vector<span>& spans() const { return spans_list; }
    int offset_at(qint64 seconds) const;

    // {"zone": NAME, "from": [...], "offset": [...], "abbr": [...]}
    void write(report_json_writer& json) const;

  private:
    QString zone_name;
    std::vector<span> spans_list;
};

#endif
