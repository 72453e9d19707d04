#include "support/plugin_static_function.h"

#include "ics/ics_date_time.h"
#include "ics/ics_zone_resolver.h"

QString plugin_static_function::convert_T_Z_time_to_epoch(QString value)
{
    return convert_T_Z_time_to_epoch(value, QString());
}

// The iCalendar reader's own reading of a time (ics_zone_resolver::instant_of): a TZID is the zone's wall
// clock, even with a final "Z"; "Z" alone is UTC; a date or a floating time is on the machine's clock.
QString plugin_static_function::convert_T_Z_time_to_epoch(QString value, QString zone_id)
{
    ics_zone_resolver zones;
    const std::optional<qint64> instant =
        zones.instant_of(ics_date_time::parse(value.toUtf8()), zone_id.remove('"').toUtf8());
    return instant ? QString::number(*instant) : QString();
}

QString plugin_static_function::convert_google_time_to_epoch(QString value)
{
    if (value == "0" || value.isEmpty())
        return QString();
    if (value.size() == 10)
        return value;
    bool ok = false;
    const quint64 raw = value.toULongLong(&ok);
    if (!ok)
        return QString(); // not a number: no time, rather than one invented from zero
    const qint64 microseconds = qint64(raw);
    return QString::number(microseconds / 1000000 - 11644473600LL);
}
