#include "ics/ics_event_scanner.h"

#include "ics/ics_file_zone.h"
#include "ics/ics_text_encoding.h"

namespace
{
using bytes = QByteArrayView;

// Names are compared in upper case; the common ones come back shared, without an allocation.
QByteArray upper_case(bytes text)
{
    static const QByteArray known[] = {"VEVENT", "VALARM", "VTIMEZONE", "VCALENDAR", "STANDARD", "DAYLIGHT"};
    for (const QByteArray& name : known)
    {
        if (text.size() == name.size() && ics_content_line::same_name(text, name))
            return name;
    }
    return text.toByteArray().toUpper();
}

const QByteArray time_zone_name("VTIMEZONE");
const QByteArray utf8_bom("\xEF\xBB\xBF");

// mailto:a@b (any case of the scheme) gives a@b; any other address stays as written.
QByteArray address_without_scheme(bytes value)
{
    if (value.size() >= 7 && ics_content_line::same_name(value.first(7), "MAILTO:"))
        return value.sliced(7).toByteArray();
    return value.toByteArray();
}

ics_time time_of(const ics_content_line& line)
{
    ics_time time;
    time.value = line.value().toByteArray();
    time.has_parameters = line.has_parameters();
    if (time.has_parameters)
    {
        time.tzid = line.parameter("TZID");
        time.date_value = ics_content_line::same_name(line.parameter("VALUE"), "DATE");
    }
    return time;
}

// EXDATE and RDATE hold lists; an RDATE period gives its start.
void append_times(const ics_content_line& line, bool periods, QList<ics_time>* times)
{
    const ics_time written = time_of(line);
    for (const QByteArray& value : written.value.split(','))
    {
        ics_time time = written;
        time.value = periods ? value.trimmed().split('/').first() : value.trimmed();
        times->append(time);
    }
}

ics_person person_of(const ics_content_line& line, ics_person::role role)
{
    ics_person person;
    person.kind = role;
    person.address_as_written = line.value().toByteArray();
    person.email = address_without_scheme(line.value());
    if (!line.has_parameters())
        return person;
    person.common_name = line.parameter("CN");
    person.participation_status = line.parameter("PARTSTAT");
    person.attendee_role = line.parameter("ROLE");
    person.user_type = line.parameter("CUTYPE");
    person.extra_guests = line.parameter("X-NUM-GUESTS");
    person.response_comment = line.parameter("X-RESPONSE-COMMENT");
    person.delegated_to = line.parameter_values("DELEGATED-TO").join(',');
    person.delegated_from = line.parameter_values("DELEGATED-FROM").join(',');
    return person;
}

void read_trigger(const ics_content_line& line, ics_alarm* alarm)
{
    alarm->trigger_as_written = line.has_parameters() ? line.raw_parameters().sliced(1).toByteArray() + ":" +
                                                            line.value().toByteArray()
                                                      : line.value().toByteArray();
    if (line.has_parameters() && ics_content_line::same_name(line.parameter("VALUE"), "DATE-TIME"))
    {
        alarm->trigger_time = time_of(line);
        return;
    }
    alarm->has_relative_trigger = true;
    alarm->trigger_offset = line.value().toByteArray();
    alarm->trigger_from_end =
        line.has_parameters() && ics_content_line::same_name(line.parameter("RELATED"), "END");
}

ics_attachment attachment_of(const ics_content_line& line)
{
    ics_attachment attachment;
    attachment.value = line.value().toByteArray();
    for (const ics_content_line::raw_parameter& parameter : line.parameters())
        attachment.parameters.append({parameter.name.toByteArray(), parameter.values.toByteArray()});
    return attachment;
}
} // namespace

void ics_event_scanner::start_file()
{
    zone_resolver.start_file();
    stack.clear();
    stack_changed();
    event_open = false;
    current = ics_event();
    completed = ics_event();
    calendar_properties = ics_calendar();
    zone_text.clear();
    zone_tzid.clear();
    lines_not_utf8 = 0;
    notes.clear();
}

QList<QByteArray> ics_event_scanner::take_notes()
{
    for (const QByteArray& zone : zone_resolver.take_unknown_zones())
        notes.append("unknown time zone \"" + zone + "\": machine time zone used");
    QList<QByteArray> taken;
    taken.swap(notes);
    return taken;
}

// Recomputed only when the stack changes: every line asks for it.
void ics_event_scanner::stack_changed()
{
    in_time_zone = stack.contains(time_zone_name);
    place_now = place_of_stack();
}

ics_event_scanner::place ics_event_scanner::place_of_stack() const
{
    if (stack.isEmpty())
        return place::calendar;
    const QByteArray& top = stack.last();
    if (top == "VCALENDAR")
        return place::calendar;
    if (top == "VEVENT")
        return place::event;
    if (top == "VALARM")
        return (stack.size() >= 2 && stack.at(stack.size() - 2) == "VEVENT") ? place::alarm
                                                                             : place::elsewhere;
    if (in_time_zone)
        return place::time_zone;
    return place::elsewhere;
}

// Each line is decided on its own: one damaged line never turns the rest of the file into another
// code page.
QByteArrayView ics_event_scanner::readable_line(QByteArrayView line, qint64 line_number)
{
    ics_text_encoding::reading how = ics_text_encoding::reading::utf8;
    repaired_line = ics_text_encoding::as_utf8(line, &how);
    if (++lines_not_utf8 <= max_encoding_notes)
        notes.append("bytes that are not UTF-8 in line " + QByteArray::number(line_number) +
                     (how == ics_text_encoding::reading::windows_1252
                          ? QByteArray(": read as Windows-1252")
                          : QByteArray(": read as UTF-8, the broken bytes as U+FFFD")));
    return repaired_line;
}

ics_event_scanner::outcome ics_event_scanner::scan_line(QByteArrayView line, qint64 line_number)
{
    if (line.startsWith(bytes(utf8_bom)) && stack.isEmpty() && !event_open)
        line = line.sliced(utf8_bom.size());
    if (!line.isValidUtf8())
        line = readable_line(line, line_number);

    ics_content_line content;
    if (!content.parse(line))
        return outcome::next_line;
    const bool begin = content.is("BEGIN");
    const bool end = content.is("END");
    // A definition past the size any zone needs is refused later; it need not grow further.
    if ((place_now == place::time_zone || begin || end) && in_time_zone &&
        zone_text.size() <= ics_file_zone::max_definition_size)
        zone_text.append(line.trimmed()).append("\r\n");
    if (begin)
        return begin_component(content.value(), line_number);
    if (end)
        return end_component(content.value());

    switch (place_now)
    {
    case place::calendar:
        scan_calendar_line(content);
        break;
    case place::event:
        scan_event_line(content, line_number);
        break;
    case place::alarm:
        scan_alarm_line(content);
        break;
    case place::time_zone:
        if (content.is("TZID") && stack.last() == "VTIMEZONE")
            zone_tzid = ics_content_line::unquoted(content.value());
        break;
    case place::elsewhere:
        break;
    }
    return outcome::next_line;
}

ics_event_scanner::outcome ics_event_scanner::begin_component(QByteArrayView name, qint64 line_number)
{
    const QByteArray component = upper_case(name);
    outcome result = outcome::next_line;
    if (component == "VEVENT")
    {
        // A new event ends one left open: never two events in one.
        if (event_open)
            result = complete_event(true);
        while (!stack.isEmpty() && stack.last() != "VCALENDAR")
            stack.removeLast();
        event_open = true;
        current = ics_event();
        current.first_line = line_number;
        description_bytes = attachment_bytes = rule_bytes = 0;
    }
    else if (component == "VALARM" && place_now == place::event)
    {
        ics_alarm alarm;
        alarm.first_line = line_number;
        current.alarms.append(alarm);
    }
    else if (component == "VTIMEZONE" && !in_time_zone)
    {
        zone_text = "BEGIN:VTIMEZONE\r\n";
        zone_tzid.clear();
    }
    stack.append(component);
    stack_changed();
    return result;
}

ics_event_scanner::outcome ics_event_scanner::end_component(QByteArrayView name)
{
    const QByteArray component = upper_case(name);
    const qsizetype open_at = stack.lastIndexOf(component);
    if (open_at < 0)
        return outcome::next_line; // an END without its BEGIN closes nothing
    // Closing a component closes whatever a broken file left open inside it.
    stack.resize(open_at);
    stack_changed();
    if (component == "VTIMEZONE" && !in_time_zone)
    {
        if (!zone_tzid.isEmpty())
            zone_resolver.add_file_definition(zone_tzid, zone_text);
        zone_text.clear();
    }
    if (component == "VEVENT" && event_open)
        return complete_event(false);
    return outcome::next_line;
}

ics_event_scanner::outcome ics_event_scanner::finish_file()
{
    if (lines_not_utf8 > max_encoding_notes)
        notes.append(QByteArray::number(lines_not_utf8) + " lines with bytes that are not UTF-8, the first " +
                     QByteArray::number(max_encoding_notes) + " named");
    if (!event_open)
        return outcome::next_line;
    stack.clear();
    stack_changed();
    return complete_event(true);
}

ics_event_scanner::outcome ics_event_scanner::complete_event(bool without_end)
{
    event_open = false;
    // The next BEGIN:VEVENT starts a fresh one.
    completed = std::move(current);
    completed.ended_without_end = without_end;
    if (without_end)
        notes.append("event without END:VEVENT from line " + QByteArray::number(completed.first_line) +
                     " stored with what it has");
    return outcome::event_complete;
}

void ics_event_scanner::scan_calendar_line(const ics_content_line& line)
{
    if (line.is("PRODID"))
        calendar_properties.producer = line.value().toByteArray();
    else if (line.is("X-WR-CALNAME"))
        calendar_properties.name = line.value().toByteArray();
    else if (line.is("X-WR-TIMEZONE"))
        calendar_properties.zone = line.value().toByteArray();
}

// A list stops growing past the size its reader keeps.
void ics_event_scanner::append_capped(QList<QByteArray>* list, QByteArrayView value, qsizetype* size)
{
    if (*size > max_accumulated_size)
        return;
    *size += value.size();
    list->append(value.toByteArray());
}

ics_alarm& ics_event_scanner::loose_alarm(qint64 line_number)
{
    ics_alarm alarm;
    alarm.in_component = false;
    alarm.first_line = line_number;
    current.alarms.append(alarm);
    return current.alarms.last();
}

void ics_event_scanner::scan_event_line(const ics_content_line& line, qint64 line_number)
{
    ics_event& event = current;
    const bytes name = line.name();
    switch (name[0] | 0x20)
    {
    case 'a':
        if (line.is("ATTACH"))
        {
            if (attachment_bytes <= max_accumulated_size)
            {
                attachment_bytes += line.value().size();
                event.attachments.append(attachment_of(line));
            }
        }
        else if (line.is("ATTENDEE"))
            event.people.append(person_of(line, ics_person::role::attendee));
        else if (line.is("ACTION"))
            loose_alarm(line_number).action = line.value().toByteArray();
        break;
    case 'c':
        if (line.is("CREATED"))
            event.created = time_of(line);
        else if (line.is("CLASS"))
            event.classification = line.value().toByteArray();
        break;
    case 'd':
        if (line.is("DTSTART") || line.is("DTEND"))
        {
            ics_time& time = line.is("DTSTART") ? event.start : event.end;
            time = time_of(line);
            if (time.has_parameters)
                event.start_or_end_tzid = time.tzid.trimmed();
        }
        else if (line.is("DTSTAMP"))
            event.stamp = time_of(line);
        else if (line.is("DESCRIPTION"))
        {
            if (description_bytes <= max_accumulated_size)
            {
                description_bytes += line.value().size();
                event.descriptions.append({line.value().toByteArray(), -1});
            }
        }
        else if (line.is("DURATION"))
            event.duration = line.value().toByteArray();
        break;
    case 'e':
        if (line.is("EXDATE"))
            append_times(line, false, &event.exdates);
        else if (line.is("EXRULE"))
            append_capped(&event.exclusion_rules, line.value(), &rule_bytes);
        break;
    case 'l':
        if (line.is("LOCATION"))
            event.location = line.value().toByteArray();
        else if (line.is("LAST-MODIFIED"))
            event.last_modified = time_of(line);
        break;
    case 'o':
        if (line.is("ORGANIZER"))
            event.people.append(person_of(line, ics_person::role::organizer));
        break;
    case 'r':
        if (line.is("RRULE"))
            append_capped(&event.rules, line.value(), &rule_bytes);
        else if (line.is("RDATE"))
            append_times(line, true, &event.rdates);
        else if (line.is("RECURRENCE-ID"))
            event.recurrence_id = time_of(line);
        break;
    case 's':
        if (line.is("SUMMARY"))
            event.summary = line.value().toByteArray();
        else if (line.is("STATUS"))
            event.status = line.value().toByteArray();
        else if (line.is("SEQUENCE"))
            event.sequence = line.value().toByteArray();
        break;
    case 't':
        if (line.is("TRANSP"))
            event.transparency = line.value().toByteArray();
        else if (line.is("TRIGGER"))
            read_trigger(line, &loose_alarm(line_number));
        break;
    case 'u':
        if (line.is("UID"))
            event.uid = line.value().toByteArray();
        else if (line.is("URL"))
            event.url = line.value().toByteArray();
        break;
    case 'x':
        if (line.is("X-GOOGLE-HANGOUT") || line.is("X-GOOGLE-CONFERENCE"))
            event.conference = line.value().toByteArray();
        else if (line.is("X-WR-ALARMUID"))
            loose_alarm(line_number).alarm_uid = line.value().toByteArray();
        break;
    default:
        break;
    }
}

void ics_event_scanner::scan_alarm_line(const ics_content_line& line)
{
    if (current.alarms.isEmpty())
        return;
    ics_alarm& alarm = current.alarms.last();
    if (line.is("TRIGGER"))
        read_trigger(line, &alarm);
    else if (line.is("ACTION"))
        alarm.action = line.value().toByteArray();
    else if (line.is("ATTACH"))
    {
        if (attachment_bytes <= max_accumulated_size)
        {
            attachment_bytes += line.value().size();
            alarm.attachments.append(line.value().toByteArray());
        }
    }
    else if (line.is("DESCRIPTION"))
    {
        alarm.description = line.value().toByteArray();
        if (description_bytes <= max_accumulated_size)
        {
            description_bytes += line.value().size();
            current.descriptions.append({alarm.description, int(current.alarms.size() - 1)});
        }
    }
    else if (line.is("SUMMARY"))
        alarm.summary = line.value().toByteArray();
    else if (line.is("X-WR-ALARMUID"))
        alarm.alarm_uid = line.value().toByteArray();
    else if (line.is("REPEAT"))
        alarm.repeat = line.value().toByteArray();
    else if (line.is("DURATION"))
        alarm.duration = line.value().toByteArray();
    else if (line.is("ATTENDEE"))
        alarm.attendees.append(address_without_scheme(line.value()));
}
