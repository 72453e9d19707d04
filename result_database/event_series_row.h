#ifndef EVENT_SERIES_ROW_H
#define EVENT_SERIES_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

#include <optional>

// What a series' expansion needs of an event, and what tells a moved occurrence from its series
// (calendar_event_series); instants are epoch seconds in decimal text, lists of them joined by ",".
struct event_series_row
{
    qint64 event_int = 0;
    QByteArray rrule;
    QByteArray rdate;
    QByteArray exdate;
    QByteArray recurrence_id;
    QByteArray recurrence_id_as_written;
    QByteArray dtstart_as_written;
    QByteArray dtstart_tzid;
    QByteArray zone_definition;
    QByteArray sequence;
    QByteArray transp;
    QByteArray class_;
    QByteArray exrule;

    static const result_table& table() { return result_schema::calendar_event_series(); }
    static const QList<result_field<event_series_row>>& fields();
};

#endif
