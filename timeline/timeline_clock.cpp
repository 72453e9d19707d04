/*
 * Chooses and sets the process's local clock, the zone on which values stored without a zone are
 * placed. for_database reads each extraction run's machine_time_zone, oldest first, through a
 * short-lived read-only SQLite connection. zone_of_run turns each of them into a tz database name
 * or an empty string. The zone is then picked in this order: the zone the caller asks for, then
 * the latest run's zone, else the machine's own. use sets TZ and calls tzset, so only times
 * converted after that call are placed on the new zone.
 */
#include "timeline/timeline_clock.h"

#include "ics/ics_zone_resolver.h"
#include "result_database/result_schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>

#include <ctime>

namespace
{
// The zones the database's runs recorded, oldest run first; an empty entry for a run whose clock is
// not a zone name here.
QStringList recorded_zones(const QString& db_path, bool* has_runs)
{
    QStringList zones;
    // The connection name holds the address of the local list, so it does not clash with the
    // default connection or with another one open at the same time.
    const QString connection = QString("timeline_clock %1").arg(quintptr(&zones), 0, 16);
    {
        // db lives only inside these braces, so no QSqlDatabase handle for the connection is left
        // when removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(db_path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open())
        {
            QSqlQuery query(db);
            // Runs are read in INT order, so the last zone in the list is taken as the latest
            // run's. If the open or the query fails, for example because the table is absent, the
            // list stays empty and counts as no run recorded.
            if (query.exec(QString("SELECT machine_time_zone FROM %1 ORDER BY \"INT\"")
                               .arg(result_schema::calendar_extraction_runs().name)))
                while (query.next())
                    zones << timeline_clock::zone_of_run(query.value(0).toString());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    *has_runs = !zones.isEmpty();
    return zones;
}

QString machine_zone()
{
    // The machine's own zone appears only in the reason text; choosing it means leaving TZ
    // untouched, so zone stays empty.
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}
} // namespace

bool timeline_clock::is_zone_name(const QString& zone)
{
    ics_zone_resolver::zone_source source = ics_zone_resolver::zone_source::unknown;
    // A name counts only when the resolver gives a valid zone and reports that the zone came from
    // the tz database; a valid zone from any other source is refused.
    return !zone.isEmpty() && ics_zone_resolver::database_zone(zone.toUtf8(), &source).isValid() &&
           source == ics_zone_resolver::zone_source::tz_database;
}

void timeline_clock::use(const QString& zone)
{
    // TZ must be set before tzset, which makes the C library read it again; times converted before
    // this call stay on the old zone.
    qputenv("TZ", zone.toUtf8());
    tzset();
}

QString timeline_clock::zone_of_run(const QString& machine_time_zone)
{
    // Only the first space-separated word is kept: "Europe/Berlin (UTC+01:00 at the start of the
    // run)" gives "Europe/Berlin". A word the tz database does not know gives an empty string.
    const QString zone = machine_time_zone.section(' ', 0, 0);
    return is_zone_name(zone) ? zone : QString();
}

timeline_clock::choice timeline_clock::for_database(const QString& db_path, const QString& requested)
{
    bool has_runs = false;
    const QStringList zones = recorded_zones(db_path, &has_runs);
    if (!requested.isEmpty())
        return {requested, "dates and floating times on " + requested + ", as --zone asks"};
    if (!has_runs)
        return {QString(), "no run recorded the clock of the extraction: dates and floating times on this "
                           "machine's clock, " +
                               machine_zone()};
    const QString latest = zones.last();
    // An empty latest zone falls back to the machine's clock even when an earlier run named a
    // known zone.
    if (latest.isEmpty())
        return {QString(), "the latest run's clock is no zone known here: dates and floating times on this "
                           "machine's clock, " +
                               machine_zone()};
    // count(latest) equals size only when every run recorded the same zone. Runs [Europe/Berlin,
    // empty, Europe/Berlin] give 2 of 3, so the reason warns of mixed clocks, but the latest run's
    // zone is still chosen.
    if (zones.count(latest) != zones.size())
        return {latest, "the runs of this database used different clocks: dates and floating times on the "
                        "latest run's, " +
                            latest};
    return {latest, "dates and floating times on " + latest + ", the clock of the extraction"};
}
