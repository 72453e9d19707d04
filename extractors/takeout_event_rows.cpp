#include "extractors/takeout_event_rows.h"

#include "extractors/takeout_rule_words.h"
#include "ics/ics_content_line.h"
#include "ics/ics_date_time.h"
#include "ics/ics_duration.h"

#include <QString>

namespace
{
// Decimal text of a number of seconds, as QByteArray::number writes it, without its locale machinery:
// every event has half a dozen.
QByteArray decimal(qint64 value, ics_value_arena& arena)
{
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do
    {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--first = '-';
    return arena.copy(QByteArrayView(first, end - first));
}

// What every conversion of one event shares: the file's zones and the notes about it.
class event_times
{
  public:
    event_times(ics_zone_resolver& zones, ics_value_arena& texts, QList<ics_note>* notes)
        : zones(zones), texts(texts), notes(notes)
    {
    }

    // Epoch seconds as decimal text, or empty when the value is missing or cannot be read.
    QByteArray text(const ics_time& time, const char* property)
    {
        if (!time.is_present())
            return QByteArray();
        const std::optional<qint64> instant = zones.instant_of(time);
        if (instant)
            return decimal(*instant, texts);
        if (!time.value.trimmed().isEmpty())
            notes->append(
                {QByteArray(property) + " value \"" + time.value + "\" is no date or time: left empty"});
        return QByteArray();
    }

    // The same, the text of the time before taken again when this one is written the same way in UTC: a
    // UTC time reads the same whatever the file's zones.
    QByteArray text_as_before(const ics_time& time, const char* property,
                              takeout_event_rows::utc_text* before)
    {
        const bool in_utc = time.tzid.isEmpty() && time.value.endsWith('Z');
        if (in_utc && !before->text.isEmpty() && time.value == before->written)
            return before->text;
        const QByteArray epoch = text(time, property);
        if (in_utc)
            *before = {time.value, epoch};
        return epoch;
    }

    QByteArray list(const QList<ics_time>& times, const char* property)
    {
        QByteArrayList epochs;
        for (const ics_time& time : times)
        {
            const QByteArray epoch = text(time, property);
            if (!epoch.isEmpty())
                epochs.append(epoch);
        }
        return epochs.join(',');
    }

    // DTSTART plus DURATION: days on the event's own clock, the rest in elapsed seconds.
    QByteArray end_from_duration(const ics_event& event)
    {
        qint64 days = 0;
        qint64 seconds = 0;
        if (!ics_duration::parse(event.duration, &days, &seconds))
        {
            notes->append({"DURATION value \"" + event.duration + "\" is no duration: no end date"});
            return QByteArray();
        }
        const ics_date_time start = ics_date_time::parse(event.start.value);
        if (!start.is_valid())
            return QByteArray();
        const std::optional<qint64> end = zones.instant_of(start.plus_days(days), event.start.tzid);
        return end ? decimal(*end + seconds, texts) : QByteArray();
    }

    ics_zone_resolver& zones;

  private:
    ics_value_arena& texts;
    QList<ics_note>* notes;
};

// LOCATION's two unescapings, the only ones made in stored values.
QByteArray location_text(const QByteArray& value)
{
    if (!value.contains('\\'))
        return value;
    return QByteArray(value).replace("\\,", ",").replace("\\n", " ");
}

// Appends `text` and `separator` while the whole stays within the limit; the text that would pass it
// is cut there, once, and the cut is noted.
void append_capped(QByteArray& value, QByteArrayView text, QByteArrayView separator, const char* what,
                   const ics_event& event, QList<ics_note>* notes)
{
    const qsizetype limit = takeout_event_rows::max_accumulated_size;
    if (value.size() >= limit)
        return;
    if (text.size() + separator.size() > limit - value.size())
    {
        notes->append({QByteArray(what) + " of the event from line " + QByteArray::number(event.first_line) +
                           " cut at " + QByteArray::number(limit) + " bytes",
                       true});
        value.append(text.first(limit - value.size()));
        return;
    }
    value.append(text).append(separator);
}

// A value cut at its size limit may end inside a character.
void make_text(QByteArray& value)
{
    if (!QByteArrayView(value).isValidUtf8())
        value = QString::fromUtf8(value).toUtf8();
}

// An attachment's file name, the rest of its parameters and its address, as Google writes them
// (FILENAME first); one without a file name gives its address.
QByteArray attachment_text(const ics_attachment& attachment)
{
    QByteArray file_name;
    QByteArray other_parameters;
    for (const auto& [name, values] : attachment.parameters)
    {
        if (ics_content_line::same_name(name, "FILENAME"))
            file_name = values;
        else
            other_parameters.append(";").append(name).append("=").append(values);
    }
    return file_name.isEmpty() ? attachment.value : file_name + other_parameters + ":" + attachment.value;
}

// An alarm sound is an address; ical:// names one of the producer's own.
QByteArray sound_of(const ics_alarm& alarm)
{
    QByteArray sound;
    for (const QByteArray& attachment : alarm.attachments)
    {
        if (!attachment.startsWith("ical://"))
            sound = attachment;
    }
    return sound;
}

QByteArray offset_words(const ics_alarm& alarm)
{
    if (!alarm.has_relative_trigger)
        return QByteArray();
    QByteArray words = takeout_rule_words::alarm_offset("TRIGGER:" + alarm.trigger_offset);
    return alarm.trigger_from_end ? words + " End" : words;
}

// The alarm columns of the event's row: each from the last alarm line of its kind, in file order,
// whether it stood in a VALARM or in the event itself.
void fill_alarm_columns(const ics_event& event, const QByteArrayList& offsets, event_times& times,
                        calendar_event_row* row)
{
    ics_time last_absolute;
    for (qsizetype i = 0; i < event.alarms.size(); ++i)
    {
        const ics_alarm& alarm = event.alarms.at(i);
        if (alarm.has_relative_trigger)
            row->alert = offsets.at(i);
        if (alarm.trigger_time.is_present())
            last_absolute = alarm.trigger_time;
        if (!alarm.action.isEmpty())
            row->alarm_action = alarm.action;
        if (!alarm.alarm_uid.isEmpty())
            row->alarm_uid = alarm.alarm_uid;
        const QByteArray sound = sound_of(alarm);
        if (alarm.in_component && !sound.isEmpty())
            row->sound = sound;
    }
    row->alert_on_date = times.text(last_absolute, "TRIGGER");
}

// The repeat text in words and the UNTIL of the last rule that names one; the rules kept (a rule that
// would pass the size limit is left out whole). False when cancelled between two parts of a rule.
bool word_rules(const ics_event& event, const std::atomic<bool>* cancel_flag, QByteArray* text,
                QByteArrayList* kept, ics_time* until, QList<ics_note>* notes)
{
    const qsizetype limit = takeout_event_rows::max_accumulated_size;
    for (const QByteArray& rule : event.rules)
    {
        if (text->size() + rule.size() * 2 > limit)
        {
            if (text->size() < limit)
                notes->append({"repeat text of the event from line " + QByteArray::number(event.first_line) +
                                   " cut at " + QByteArray::number(limit) + " bytes",
                               true});
            continue;
        }
        kept->append(rule);
        if (!text->isEmpty())
            *text += ';';
        for (const QByteArray& part : rule.split(';'))
        {
            if (cancel_flag && cancel_flag->load(std::memory_order_relaxed))
                return false;
            if (ics_content_line::same_name(part.trimmed().left(6), "UNTIL="))
                until->value = part.trimmed().mid(6);
            *text += takeout_rule_words::recurrence_part(part);
            *text += ';';
        }
        if (text->endsWith(';'))
            text->chop(1);
    }
    *text = takeout_rule_words::settled_recurrence(*text);
    return true;
}

// The guests' values are taken, not shared: nothing reads them after their rows are made.
QList<event_person_row> people_rows(QList<ics_person>& people)
{
    QList<event_person_row> rows;
    if (people.isEmpty())
        return rows; // a list left empty holds no block: Qt gives an empty list one as soon as it is reserved
    rows.reserve(people.size());
    for (ics_person& person : people)
    {
        event_person_row row;
        static const QByteArray organizer = QByteArray::fromRawData("organizer", 9);
        static const QByteArray attendee = QByteArray::fromRawData("attendee", 8);
        row.role = person.kind == ics_person::role::organizer ? organizer : attendee;
        row.display_name = std::move(person.common_name);
        row.email = std::move(person.email);
        row.participation_status = std::move(person.participation_status);
        row.attendee_role = std::move(person.attendee_role);
        row.kind = std::move(person.user_type);
        row.extra_guests = std::move(person.extra_guests);
        row.comment = std::move(person.response_comment);
        row.address_as_written = std::move(person.address_as_written);
        row.delegated_to = std::move(person.delegated_to);
        row.delegated_from = std::move(person.delegated_from);
        rows.append(std::move(row));
    }
    return rows;
}

std::optional<event_series_row> series_row(const ics_event& event, const QByteArrayList& rules,
                                           event_times& times)
{
    if (rules.isEmpty() && event.rdates.isEmpty() && event.exdates.isEmpty() &&
        event.exclusion_rules.isEmpty() && !event.recurrence_id.is_present() && event.sequence.isEmpty() &&
        event.transparency.isEmpty() && event.classification.isEmpty())
        return std::nullopt;
    event_series_row row;
    row.rrule = rules.join('\n');
    row.rdate = times.list(event.rdates, "RDATE");
    row.exdate = times.list(event.exdates, "EXDATE");
    row.recurrence_id = times.text(event.recurrence_id, "RECURRENCE-ID");
    row.recurrence_id_as_written = event.recurrence_id.value;
    row.dtstart_as_written = event.start.value;
    row.dtstart_tzid = event.start.tzid.trimmed();
    // A zone only the file defines travels with the series: expanding it later needs the definition.
    if (!row.dtstart_tzid.isEmpty() &&
        times.zones.source_of(row.dtstart_tzid) == ics_zone_resolver::zone_source::file_definition)
        row.zone_definition = times.zones.file_definition(row.dtstart_tzid);
    row.sequence = event.sequence;
    row.transp = event.transparency;
    row.class_ = event.classification;
    row.exrule = QByteArrayList(event.exclusion_rules).join('\n');
    return row;
}

QList<event_alarm_row> alarm_rows(const ics_event& event, const QByteArrayList& offsets, event_times& times)
{
    QList<event_alarm_row> rows;
    for (qsizetype i = 0; i < event.alarms.size(); ++i)
    {
        const ics_alarm& alarm = event.alarms.at(i);
        if (!alarm.in_component)
            continue;
        event_alarm_row row;
        row.alarm_number = rows.size() + 1;
        row.action = alarm.action;
        row.trigger_as_written = alarm.trigger_as_written;
        row.offset_text = offsets.at(i);
        row.trigger_time = times.text(alarm.trigger_time, "TRIGGER");
        static const QByteArray from_end("end");
        static const QByteArray from_start("start");
        if (alarm.has_relative_trigger)
            row.related = alarm.trigger_from_end ? from_end : from_start;
        row.repeat = alarm.repeat;
        row.duration = alarm.duration;
        row.description = alarm.description;
        row.summary = alarm.summary;
        row.attendees = QByteArrayList(alarm.attendees).join(", ");
        row.sound = sound_of(alarm);
        row.alarm_uid = alarm.alarm_uid;
        rows.append(std::move(row));
    }
    return rows;
}
} // namespace

takeout_event_rows::takeout_event_rows(const std::atomic<bool>* cancel_flag) : cancel_flag(cancel_flag) {}

void takeout_event_rows::start_file(const takeout_provenance& file)
{
    provenance = file;
    producer_given = false;
    last_stamp = utc_text();
}

bool takeout_event_rows::build(ics_event& event, const ics_calendar& calendar, ics_zone_resolver& zones,
                               takeout_rows* rows, QList<ics_note>* notes)
{
    QByteArray repeat_text;
    QByteArrayList rules;
    ics_time until;
    if (!word_rules(event, cancel_flag, &repeat_text, &rules, &until, notes))
        return false;

    *rows = takeout_rows();
    calendar_event_row& row = rows->event;
    row.takeout_email_id = provenance.takeout_email_id;
    row.ics_file_path = row.export_file_paths = provenance.relative_path;
    row.source_file = provenance.source_file;
    row.source_count_name = provenance.source_count_name;
    row.os_scheme_display = provenance.os_scheme_display;
    // The first row of a file carries the producer: the suite's stored rows rely on it there.
    if (!producer_given && !calendar.producer.isEmpty())
    {
        row.previous_pro_id = calendar.producer;
        producer_given = true;
    }
    row.calendar_name = calendar.name;
    row.title = event.summary;
    row.location = location_text(event.location);
    row.status = event.status;
    row.conference_added = event.conference;
    row.timezone = event.start_or_end_tzid;
    row.url = event.url;
    row.event_uid = event.uid;
    for (const ics_attachment& attachment : std::as_const(event.attachments))
        append_capped(row.attachment_detail, attachment_text(attachment), ";", "attachments", event, notes);
    for (const ics_description& description : std::as_const(event.descriptions))
        append_capped(row.event_notes, description.text, ";;", "notes", event, notes);
    row.repeat_detail = repeat_text;
    for (QByteArray* value : {&row.attachment_detail, &row.event_notes, &row.repeat_detail})
        make_text(*value);

    event_times times(zones, epoch_texts, notes);
    row.event_start_date = times.text(event.start, "DTSTART");
    row.event_end_date = event.end.is_present() || event.duration.isEmpty() ? times.text(event.end, "DTEND")
                                                                            : times.end_from_duration(event);
    row.event_creation_date = times.text(event.created, "CREATED");
    row.event_update_date = times.text_as_before(event.stamp, "DTSTAMP", &last_stamp);
    row.event_last_modified = times.text(event.last_modified, "LAST-MODIFIED");
    row.end_repeat_on_date = times.text(until, "UNTIL");
    QByteArrayList offsets;
    for (const ics_alarm& alarm : std::as_const(event.alarms))
        offsets << offset_words(alarm);
    fill_alarm_columns(event, offsets, times, &row);
    rows->people = people_rows(event.people);
    rows->series = series_row(event, rules, times);
    rows->alarms = alarm_rows(event, offsets, times);
    return true;
}
