#ifndef ICS_ZONE_RESOLVER_H
#define ICS_ZONE_RESOLVER_H

// Turns a wall-clock time with a TZID into an instant. A TZID is looked up, in this order:
//   1. the tz database, under any of its names (canonical or link: Asia/Calcutta, US/Eastern, GB);
//   2. a Windows zone name (Eastern Standard Time);
//   3. the file's own VTIMEZONE with that TZID, evaluated by libical;
//   4. otherwise the machine's zone, and the name is reported once per file as unknown.
// A name is taken from the database only when a zone file of that name exists: Qt reads unknown ids
// such as "Eastern" as POSIX rules (offset 0), which would silently turn Eastern time into UTC.
// Zones the file defines live as long as the file: two files may define one TZID differently.
// A wall clock that occurs twice, where clocks go back, is its first occurrence; one that does not
// occur, where clocks go forward, takes the offset before the change (RFC 5545, 3.3.5). The TZID of
// a VTIMEZONE is TEXT: TZID:Brussels\, Copenhagen there is the zone a parameter names as
// TZID="Brussels, Copenhagen".

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class ics_date_time;
class ics_file_zone;
struct ics_time;
class ics_zone_table;

class ics_zone_resolver
{
  public:
    enum class zone_source
    {
        unknown,
        tz_database,
        windows_name,
        file_definition
    };

    ics_zone_resolver();
    ~ics_zone_resolver();
    ics_zone_resolver(const ics_zone_resolver&) = delete;
    ics_zone_resolver& operator=(const ics_zone_resolver&) = delete;

    // Forgets the zones of the previous file and which unknown names were reported.
    void start_file();

    // A VTIMEZONE block of the file, lines joined by "\r\n". A later block of the same TZID
    // replaces an earlier one, as for other readers; definitions too large or with rules that
    // would expand without bound are not taken.
    void add_file_definition(const QByteArray& tzid, const QByteArray& vtimezone_text);
    QByteArray file_definition(QByteArrayView tzid) const;

    // Where `tzid` would be found now, without falling back to the machine's zone.
    zone_source source_of(QByteArrayView tzid);

    // Seconds since the epoch of `date` `time` read as a wall clock in `tzid`; with no TZID, on the
    // machine's clock.
    qint64 epoch_of(QDate date, QTime time, QByteArrayView tzid);

    // The one reading of a written time, for every reader of times: a date is the run's clock's
    // midnight, whatever zone is named (a date has no zone, RFC 5545 3.3.4); a date-time with a TZID
    // is that zone's wall clock, even when it also ends in "Z"; "Z" alone is UTC; a floating time is
    // on the run's clock. Empty when the text is no date or date-time.
    std::optional<qint64> instant_of(const ics_date_time& time, QByteArrayView tzid);
    std::optional<qint64> instant_of(const ics_time& time);

    // Names that fell back to the machine's zone since the last call, each once per file.
    QList<QByteArray> take_unknown_zones();
    bool has_unknown_zones() const { return !unknown_to_report.isEmpty(); }

    // The tz database zone for a name or a Windows name; invalid when neither knows it.
    static QTimeZone database_zone(QByteArrayView tzid, zone_source* source = nullptr);
    // A wall clock on the process's clock (TZ when set, else the machine's zone), read as a zone
    // with a TZID is: the first occurrence in an overlap, the offset before the change in a gap.
    static qint64 machine_epoch(QDate date, QTime time);
    // The same on the clock this resolver took when it was made or started its file.
    qint64 machine_epoch_of(QDate date, QTime time);

  private:
    static QByteArray key_of(QByteArrayView tzid);

    QHash<QByteArray, QByteArray> definitions;
    QHash<QByteArray, std::shared_ptr<ics_file_zone>> file_zones;
    ics_zone_table* machine_clock = nullptr; // of this thread, refreshed for each file
    QByteArray last_tzid;                    // as written
    ics_zone_table* last_table = nullptr;    // the database zone it names
    QByteArray last_database_tzid;           // as written: the last name source_of found in the database
    zone_source last_database_source = zone_source::unknown;
    QHash<QByteArray, bool> reported_unknown;
    QList<QByteArray> unknown_to_report;
};

#endif
