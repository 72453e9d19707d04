/*
 * Turns one scanned event record into the stored event row and its people, series and alarm
 * companion rows. Each time value becomes decimal epoch seconds through the file's zone resolver,
 * and a missing DTEND is derived from DTSTART plus DURATION. Every stored text is made valid UTF-8
 * as the last step. settle is the entry point. epoch_text and parse_duration are shared helpers,
 * and zones_known lets a caller check first that every TZID the record names is known to the
 * resolver. A value that cannot be read becomes an empty string and, when a notes list is given,
 * adds a note.
 */
#include "extractors/ics/ics_event_settlement.h"

#include "extractors/ics/ics_date_time.h"
#include "extractors/ics/ics_rule_text.h"

namespace
{
// One conversion: valid stays false and seconds stays 0 when the text does not parse; parsed is
// kept so a caller can rebuild a shifted time from it.
struct instant
{
    bool valid = false;
    qint64 seconds = 0;
    ics_date_time parsed;
};

// Picks the clock by branch order: a bare date, then a named TZID, then a trailing Z, then
// floating. So "20240301T090000Z" with a TZID is read in the TZID, and the same text without a
// TZID is read as UTC.
instant instant_of(const ics_time_value& value, ics_zone_resolver& zones)
{
    instant result;
    result.parsed = ics_date_time::parse(value.value);
    const ics_date_time& parsed = result.parsed;
    if (!parsed.is_valid())
        return result;
    result.valid = true;
    // A date is a floating day: it stays on the machine's clock whatever zone is named.
    if (parsed.value_type() == ics_date_time::kind::date)
        result.seconds = zones.machine_epoch_of(parsed.date(), parsed.time());
    else if (!value.tzid.trimmed().isEmpty())
        result.seconds = zones.epoch_of(parsed.date(), parsed.time(), value.tzid);
    else if (parsed.value_type() == ics_date_time::kind::utc)
        result.seconds = parsed.utc_epoch();
    else
        result.seconds = zones.machine_epoch_of(parsed.date(), parsed.time());
    return result;
}

// Blank values give no note: only text that was present and still failed to parse is logged, and
// notes may be null.
void note_unread(const ics_time_value& value, QList<QByteArray>* notes)
{
    if (notes && !value.value.trimmed().isEmpty())
        notes->append(value.property + " value \"" + value.value + "\" is no date or time: left empty");
}

// DTSTART plus DURATION: days on the event's own clock, the rest in elapsed seconds.
QByteArray end_from_duration(const ics_event_record& record, ics_zone_resolver& zones,
                             QList<QByteArray>* notes)
{
    qint64 days = 0;
    qint64 seconds = 0;
    // A DURATION that does not parse gives no end at all, never DTSTART alone.
    if (!ics_event_settlement::parse_duration(record.duration, &days, &seconds))
    {
        if (notes)
            notes->append("DURATION value \"" + record.duration + "\" is no duration: no end date");
        return QByteArray();
    }
    const instant start = instant_of(record.start, zones);
    if (!start.valid)
        return QByteArray();
    const ics_date_time& parsed = start.parsed;
    // For a date DTSTART, the days move the day on the machine's clock and the rest is added as
    // elapsed seconds. For example, 20240310 with P1DT2H gives machine midnight of 20240311 plus
    // 7200.
    if (parsed.value_type() == ics_date_time::kind::date)
        return QByteArray::number(zones.machine_epoch_of(parsed.date().addDays(days), parsed.time()) +
                                  seconds);
    // The shifted copy keeps DTSTART's TZID and UTC marker, so the day count follows the event's
    // own zone across a clock change before the elapsed seconds are added.
    ics_time_value shifted = record.start;
    const QDate day = parsed.date().addDays(days);
    // addDays past QDate's range gives an invalid date, and then no end is written.
    if (!day.isValid())
        return QByteArray();
    shifted.value = day.toString("yyyyMMdd").toLatin1() + "T" + parsed.time().toString("hhmmss").toLatin1() +
                    (parsed.value_type() == ics_date_time::kind::utc ? "Z" : "");
    const instant end = instant_of(shifted, zones);
    return end.valid ? QByteArray::number(end.seconds + seconds) : QByteArray();
}

// Lines reach the scanner as UTF-8; a value cut at its size limit may still end inside a character.
void make_text(QByteArray& value)
{
    // QString::fromUtf8 replaces malformed sequences with U+FFFD, so the round trip yields valid
    // UTF-8; the check spares the copy for values already valid.
    if (!QByteArrayView(value).isValidUtf8())
        value = QString::fromUtf8(value).toUtf8();
}

// Unreadable entries are dropped rather than left as empty slots, so the list never holds ",,"; it
// is empty when none convert.
QByteArray epoch_list(const QList<ics_time_value>& values, ics_zone_resolver& zones, QList<QByteArray>* notes)
{
    QByteArrayList epochs;
    for (const ics_time_value& value : values)
    {
        const QByteArray epoch = ics_event_settlement::epoch_text(value, zones, notes);
        if (!epoch.isEmpty())
            epochs.append(epoch);
    }
    return epochs.join(',');
}

// The field order must match people_columns in the store, which binds these values by position
// after the event id.
QList<ics_companion_row> people_rows(const ics_event_record& record)
{
    QList<ics_companion_row> rows;
    for (const ics_person& p : record.people)
        rows.append({p.role, p.display_name, p.email, p.participation_status, p.attendee_role, p.kind,
                     p.extra_guests, p.comment, p.address_as_written});
    return rows;
}

QList<ics_companion_row> series_rows(const ics_event_record& record, ics_zone_resolver& zones,
                                     QList<QByteArray>* notes)
{
    // No series row unless the record carries some recurrence or scheduling property; otherwise
    // exactly one row is returned.
    if (record.rrules.isEmpty() && record.rdates.isEmpty() && record.exdates.isEmpty() && record.exrules.isEmpty() &&
        !record.recurrence_id.is_present() && record.sequence.isEmpty() && record.transp.isEmpty() &&
        record.classification.isEmpty())
        return {};
    // A zone only the file defines travels with the series: expanding it later needs the definition.
    QByteArray zone_definition;
    const QByteArray tzid = record.start.tzid.trimmed();
    if (!tzid.isEmpty() && zones.source_of(tzid) == ics_zone_resolver::zone_source::file_definition)
        zone_definition = zones.file_definition(tzid);
    // The order follows series_columns after event_int: the rules joined by newlines, RDATE and
    // EXDATE epochs, RECURRENCE-ID as an epoch and as written, and so on, with EXRULE last.
    return {{QByteArrayList(record.rrules).join('\n'), epoch_list(record.rdates, zones, notes),
             epoch_list(record.exdates, zones, notes),
             ics_event_settlement::epoch_text(record.recurrence_id, zones, notes), record.recurrence_id.value,
             record.start.value, tzid, zone_definition, record.sequence, record.transp,
             record.classification, QByteArrayList(record.exrules).join('\n')}};
}

QList<ics_companion_row> alarm_rows(const ics_event_record& record, ics_zone_resolver& zones,
                                    QList<QByteArray>* notes)
{
    QList<ics_companion_row> rows;
    // Alarms are numbered from 1 in record order.
    int number = 0;
    for (const ics_alarm& a : record.alarms)
        rows.append({QByteArray::number(++number), a.action, a.trigger_as_written, a.offset_text,
                     ics_event_settlement::epoch_text(a.trigger_time, zones, notes), a.related, a.repeat,
                     a.duration, a.description, a.summary, QByteArrayList(a.attendees).join(", "), a.sound,
                     a.alarm_uid});
    return rows;
}

// Reads digits from *at and advances it, stopping once the value reaches 100000000. For
// P1234567890D the loop stops at 123456789, and parse_duration then takes '0' as the unit and
// rejects the duration.
int digits_value(QByteArrayView text, qsizetype* at, bool* any)
{
    qint64 value = 0;
    *any = false;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && value < 100000000)
    {
        value = value * 10 + (text[*at] - '0');
        ++*at;
        *any = true;
    }
    return int(value);
}
} // namespace

// Accepts an optional sign, then P, then number-unit pairs: W and D before T, and H, M and S after
// it. For example, "-P1DT2H30M" gives days -1 and seconds -9000. The outputs are zeroed only once
// the P is found.
bool ics_event_settlement::parse_duration(QByteArrayView text, qint64* days, qint64* seconds)
{
    text = text.trimmed();
    qsizetype at = 0;
    int sign = 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        sign = text[at++] == '-' ? -1 : 1;
    if (at >= text.size() || (text[at] != 'P' && text[at] != 'p'))
        return false;
    ++at;
    *days = 0;
    *seconds = 0;
    bool in_time = false;
    bool any_unit = false;
    while (at < text.size())
    {
        if (text[at] == 'T' || text[at] == 't')
        {
            in_time = true;
            ++at;
            continue;
        }
        bool any = false;
        const qint64 number = digits_value(text, &at, &any);
        // A number must be followed by a unit; a trailing number or a unit with no number fails.
        if (!any || at >= text.size())
            return false;
        // Clearing bit 0x20 upper-cases a letter, so units are matched case-insensitively.
        const char unit = char(text[at++] & ~0x20);
        if (!in_time && unit == 'W')
            *days += number * 7;
        else if (!in_time && unit == 'D')
            *days += number;
        else if (in_time && unit == 'H')
            *seconds += number * 3600;
        else if (in_time && unit == 'M')
            *seconds += number * 60;
        else if (in_time && unit == 'S')
            *seconds += number;
        else
            return false;
        any_unit = true;
    }
    *days *= sign;
    *seconds *= sign;
    // False for "P" or "PT" with no unit at all.
    return any_unit;
}

// An absent value gives empty text with no note; a present but unreadable one gives empty text and
// a note.
QByteArray ics_event_settlement::epoch_text(const ics_time_value& value, ics_zone_resolver& zones,
                                            QList<QByteArray>* notes)
{
    if (!value.is_present())
        return QByteArray();
    const instant converted = instant_of(value, zones);
    if (!converted.valid)
    {
        note_unread(value, notes);
        return QByteArray();
    }
    return QByteArray::number(converted.seconds);
}

// A value without a TZID counts as known. Only start, end, RECURRENCE-ID, RDATE and EXDATE are
// checked.
bool ics_event_settlement::zones_known(const ics_event_record& record, ics_zone_resolver& zones)
{
    auto known = [&zones](const ics_time_value& value)
    {
        return value.tzid.trimmed().isEmpty() ||
               zones.source_of(value.tzid) != ics_zone_resolver::zone_source::unknown;
    };
    if (!known(record.start) || !known(record.end) || !known(record.recurrence_id))
        return false;
    for (const QList<ics_time_value>* list : {&record.rdates, &record.exdates})
        for (const ics_time_value& value : *list)
            if (!known(value))
                return false;
    return true;
}

// Copies the scanned row and then overwrites its time columns. An explicit DTEND wins over
// DURATION, and with neither the end stays empty.
ics_settled_event ics_event_settlement::settle(const ics_event_record& record, ics_zone_resolver& zones,
                                               QList<QByteArray>* notes)
{
    ics_settled_event settled;
    ics_event_row& row = settled.row;
    row = record.row;
    // The repeat text is passed through settled_recurrence before it is stored.
    row.repeat_detail = ics_rule_text::settled_recurrence(record.row.repeat_detail);
    row.event_start_date = epoch_text(record.start, zones, notes);
    if (record.end.is_present() || record.duration.isEmpty())
        row.event_end_date = epoch_text(record.end, zones, notes);
    else
        row.event_end_date = end_from_duration(record, zones, notes);
    row.event_creation_date = epoch_text(record.created, zones, notes);
    row.event_update_date = epoch_text(record.stamp, zones, notes);
    row.event_last_modified = epoch_text(record.last_modified, zones, notes);
    row.end_repeat_on_date = epoch_text(record.until, zones, notes);
    row.alert_on_date = epoch_text(record.alarm_time, zones, notes);
    settled.people = people_rows(record);
    settled.series = series_rows(record, zones, notes);
    settled.alarms = alarm_rows(record, zones, notes);
    // UTF-8 repair runs after every value is set, over every companion value and the row's text
    // columns; the epoch columns hold only digits and are left out.
    for (QList<ics_companion_row>* rows : {&settled.people, &settled.series, &settled.alarms})
        for (ics_companion_row& companion : *rows)
            for (QByteArray& value : companion)
                make_text(value);
    for (QByteArray* value :
         {&row.previous_pro_id, &row.title, &row.location, &row.status, &row.conference_added, &row.timezone,
          &row.url, &row.attachment_detail, &row.event_uid, &row.repeat_detail, &row.alert, &row.alarm_action,
          &row.sound, &row.alarm_uid, &row.event_notes, &row.calendar_name})
        make_text(*value);
    return settled;
}
