#ifndef REPORT_CALENDARS_H
#define REPORT_CALENDARS_H

#include "report/report_database.h"
#include "report/report_occurrences.h"
#include "timeline/timeline_event.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class report_json_writer;

// One entry per calendar file: its name, its event rows, series and cancelled rows, the first and last
// counted occurrence start, the zones its events name, the organizers seen most, and whether Google
// generates it (the contacts' birthdays, public holidays: its events' organizer is such a calendar's
// address, ...#contacts@group.v.calendar.google.com, en.usa#holiday@group.v.calendar.google.com), which
// the page leaves out of the account's activity until asked.
class report_calendars
{
  public:
    static constexpr int organizers_shown = 3;

    // `zones_by_event`: per event row, the zone names it uses (DTSTART's TZID, the timezone column).
    report_calendars(const report_database& db, const QList<timeline_event>& events,
                     const report_occurrences& occurrences, const std::vector<QStringList>& zones_by_event);

    // True for the address (or file name) of a calendar Google generates: group.v.calendar.google.com.
    static bool is_generated_address(const QString& text);

    struct calendar
    {
        QString file;
        QString name;
        qint64 events = 0;
        qint64 series = 0;
        qint64 cancelled = 0;
        qint64 occurrences = 0;
        std::optional<qint64> first;
        bool first_all_day = false; // an all-day occurrence, shown as its date
        bool last_all_day = false;
        std::optional<qint64> last;
        QStringList zones;
        QList<QPair<QString, qint64>> organizers; // most rows first
        bool generated = false;
    };

    const std::vector<calendar>& calendars() const { return list; }

    // [[file, name, events, series, cancelled, occurrences, first, last, [zones], [[email, rows]...],
    //   first all-day, last all-day, generated], ...]
    void write(report_json_writer& json) const;

  private:
    std::vector<calendar> list;
};

#endif
