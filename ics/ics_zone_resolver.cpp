#include "ics/ics_zone_resolver.h"

#include "ics/ics_date_time.h"
#include "ics/ics_file_zone.h"
#include "ics/ics_time.h"
#include "ics/ics_zone_table.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace
{
// The tz database holds some 600 names and links, Windows some 140 more.
constexpr qsizetype max_cached_names = 4096;

using offset_reading = ics_zone_table::offset_reading;
using offset_function = std::function<offset_reading(qint64)>;

// The instant of a wall clock in a zone given by its offsets: of the readings one day before and
// one day after, those consistent with the wall clock. Where clocks go back the wall clock occurs
// twice and its first occurrence is the instant (RFC 5545, 3.3.5); where they go forward it does not
// occur and the offset before the change applies.
qint64 instant_of_wall(qint64 wall, const offset_function& offset_at)
{
    const offset_reading before = offset_at(wall - 86400);
    const offset_reading after = offset_at(wall + 86400);
    // Nearly always no change within a day either side: the one offset decides.
    if (before.offset == after.offset && before.daylight == after.daylight &&
        offset_at(wall - before.offset).offset == before.offset)
        return wall - before.offset;
    std::optional<qint64> first;
    for (const offset_reading& guess : {before, after})
    {
        const qint64 candidate = wall - guess.offset;
        if (offset_at(candidate).offset == guess.offset && (!first || candidate < *first))
            first = candidate;
    }
    return first.value_or(wall - before.offset);
}

// A zone file's name: printable ASCII path segments, nothing that leaves the zone folder.
bool plausible_zone_name(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 255 || name.startsWith('/') || name.contains(QByteArrayView("..")))
        return false;
    for (char c : name)
    {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '/' || c == '_' || c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}

// True when one of the folders Qt reads zones from holds a TZif file of that name.
bool zone_file_exists(QByteArrayView name)
{
    if (!plausible_zone_name(name))
        return false;
    for (const char* folder : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"})
    {
        QFile file(QString::fromLatin1(folder) + QString::fromLatin1(name));
        if (file.open(QIODevice::ReadOnly))
            return file.read(4) == "TZif";
    }
    return false;
}

// A VTIMEZONE evaluated by libical, once for every file that writes the same block: files of one export
// repeat their zones, and libical expands each observance from its DTSTART (1601 for Outlook's).
std::shared_ptr<ics_file_zone> file_zone_of(const QByteArray& definition)
{
    constexpr qsizetype max_cached_definitions = 256;
    static thread_local QHash<QByteArray, std::shared_ptr<ics_file_zone>> evaluated;
    auto found = evaluated.constFind(definition);
    if (found != evaluated.constEnd())
        return *found;
    if (evaluated.size() >= max_cached_definitions)
        evaluated.clear();
    return *evaluated.insert(definition, std::make_shared<ics_file_zone>(definition));
}

// The process's clock: TZ when set, else the machine's zone. Programs set TZ once, at start-up, but
// the table follows the name, as tests change it.
ics_zone_table* process_clock()
{
    static thread_local QByteArray name;
    static thread_local ics_zone_table* table = nullptr;
    const QByteArray now = QTimeZone::systemTimeZoneId();
    if (now != name || !table)
    {
        name = now;
        const QTimeZone zone(now);
        table = zone.isValid() ? &ics_zone_table::of(now, zone) : nullptr;
    }
    return table;
}

qint64 epoch_on(ics_zone_table* clock, QDate date, QTime time)
{
    // A clock Qt cannot read as a zone is left to the C library.
    if (!clock)
        return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    return instant_of_wall(ics_date_time::seconds_as_utc(date, time),
                           [clock](qint64 utc) { return clock->at(utc); });
}

// "Brussels\, Copenhagen": a VTIMEZONE's TZID is TEXT (RFC 5545, 3.3.11), with its escapes, while the
// TZID parameter that names it has none. Both sides lose the escapes, so the two meet.
QByteArray unescaped(QByteArrayView text)
{
    if (!text.contains('\\'))
        return text.toByteArray();
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && QByteArrayView(",;\\").contains(text[i + 1]))
            ++i;
        plain.append(text[i]);
    }
    return plain;
}

QTimeZone zone_by_file_name(QByteArrayView name)
{
    if (!zone_file_exists(name))
        return QTimeZone();
    return QTimeZone(name.toByteArray());
}
} // namespace

ics_zone_resolver::ics_zone_resolver() : machine_clock(process_clock()) {}
ics_zone_resolver::~ics_zone_resolver() = default;

QByteArray ics_zone_resolver::key_of(QByteArrayView tzid)
{
    return unescaped(tzid.trimmed());
}

void ics_zone_resolver::start_file()
{
    definitions.clear();
    file_zones.clear();
    machine_clock = process_clock();
    last_table = nullptr;
    reported_unknown.clear();
    unknown_to_report.clear();
}

void ics_zone_resolver::add_file_definition(const QByteArray& tzid, const QByteArray& vtimezone_text)
{
    const QByteArray key = key_of(tzid);
    definitions.insert(key, vtimezone_text);
    file_zones.remove(key);
}

QByteArray ics_zone_resolver::file_definition(QByteArrayView tzid) const
{
    return definitions.value(key_of(tzid));
}

QTimeZone ics_zone_resolver::database_zone(QByteArrayView tzid, zone_source* source)
{
    struct found_zone
    {
        QTimeZone zone;
        zone_source source;
    };
    // Zone objects are costly to build and the same few names recur in every file.
    static thread_local QHash<QByteArray, found_zone> cache;
    const QByteArray key = key_of(tzid);
    auto cached = cache.constFind(key);
    if (cached == cache.constEnd())
    {
        found_zone found{zone_by_file_name(key), zone_source::tz_database};
        if (!found.zone.isValid())
        {
            const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(key);
            found = {iana.isEmpty() ? QTimeZone() : zone_by_file_name(iana), zone_source::windows_name};
        }
        if (!found.zone.isValid())
            found.source = zone_source::unknown;
        // Names no database knows can be invented without end by a hostile file: the cache forgets
        // them all once it holds more names than the database has zones several times over.
        if (cache.size() >= max_cached_names)
            cache.clear();
        cached = cache.insert(key, found);
    }
    if (source)
        *source = cached->source;
    return cached->zone;
}

ics_zone_resolver::zone_source ics_zone_resolver::source_of(QByteArrayView tzid)
{
    // Every time of every event asks: the last name the database knew is answered without a lookup.
    if (!last_database_tzid.isNull() && tzid == QByteArrayView(last_database_tzid))
        return last_database_source;
    zone_source source = zone_source::unknown;
    if (database_zone(tzid, &source).isValid())
    {
        last_database_tzid = tzid.toByteArray();
        last_database_source = source;
        return source;
    }
    const QByteArray key = key_of(tzid);
    auto zone = file_zones.constFind(key);
    if (zone == file_zones.constEnd())
    {
        const auto definition = definitions.constFind(key);
        if (definition == definitions.constEnd())
            return zone_source::unknown;
        zone = file_zones.insert(key, file_zone_of(*definition));
    }
    return (*zone)->is_valid() ? zone_source::file_definition : zone_source::unknown;
}

qint64 ics_zone_resolver::machine_epoch(QDate date, QTime time)
{
    return epoch_on(process_clock(), date, time);
}

qint64 ics_zone_resolver::machine_epoch_of(QDate date, QTime time)
{
    return epoch_on(machine_clock, date, time);
}

qint64 ics_zone_resolver::epoch_of(QDate date, QTime time, QByteArrayView tzid)
{
    // The same few names come again and again: the last database zone named is kept at hand.
    if (last_table && tzid == QByteArrayView(last_tzid))
    {
        ics_zone_table& table = *last_table;
        return instant_of_wall(ics_date_time::seconds_as_utc(date, time),
                               [&table](qint64 utc) { return table.at(utc); });
    }
    const QByteArray key = key_of(tzid);
    // No TZID is a floating time: the machine's clock by definition, not an unknown zone.
    if (key.isEmpty())
        return machine_epoch_of(date, time);
    const qint64 wall = ics_date_time::seconds_as_utc(date, time);
    const QTimeZone zone = database_zone(key);
    if (zone.isValid())
    {
        ics_zone_table& table = ics_zone_table::of(key, zone);
        last_tzid = tzid.toByteArray();
        last_table = &table;
        return instant_of_wall(wall, [&table](qint64 utc) { return table.at(utc); });
    }
    if (source_of(key) == zone_source::file_definition)
    {
        const ics_file_zone& file_zone = *file_zones.value(key);
        return instant_of_wall(wall,
                               [&file_zone](qint64 utc)
                               {
                                   bool daylight = false;
                                   const int offset = file_zone.offset_at(utc, &daylight);
                                   return offset_reading{offset, daylight};
                               });
    }
    if (!reported_unknown.contains(key))
    {
        reported_unknown.insert(key, true);
        unknown_to_report.append(key);
    }
    return machine_epoch_of(date, time);
}

std::optional<qint64> ics_zone_resolver::instant_of(const ics_date_time& time, QByteArrayView tzid)
{
    switch (time.value_type())
    {
    case ics_date_time::kind::invalid:
        return std::nullopt;
    case ics_date_time::kind::date:
        return machine_epoch_of(time.date(), time.time());
    case ics_date_time::kind::utc:
        if (tzid.trimmed().isEmpty() || key_of(tzid).isEmpty())
            return time.utc_epoch();
        break;
    case ics_date_time::kind::floating:
        break;
    }
    return epoch_of(time.date(), time.time(), tzid);
}

std::optional<qint64> ics_zone_resolver::instant_of(const ics_time& time)
{
    return instant_of(ics_date_time::parse(time.value), time.tzid);
}

QList<QByteArray> ics_zone_resolver::take_unknown_zones()
{
    QList<QByteArray> names;
    names.swap(unknown_to_report);
    return names;
}
