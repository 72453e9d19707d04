/*
 * Turns a stream of unfolded iCalendar lines into events, one line per scan_line call. Each line
 * is repaired to UTF-8 if needed and parsed. BEGIN and END lines push and pop a stack of open
 * components, with counts of each open name. Other lines go to a handler chosen by place_now,
 * which is recomputed only when the stack changes. Event values are copied into value_arena under
 * a per-event byte budget, and each kind of cut is noted once per event. An END:VEVENT, a new
 * BEGIN:VEVENT or finish_file swaps the event into completed and returns event_complete. VTIMEZONE
 * text is collected and handed to zone_resolver. Call start_file, then scan_line for each line,
 * then finish_file; take_notes collects the messages.
 */
#include "ics/ics_event_scanner.h"

#include "ics/ics_file_zone.h"
#include "ics/ics_text_encoding.h"
#include "ics/ics_value_arena.h"

#include <string_view>
#include <utility>

namespace
{
using bytes = QByteArrayView;

// The order here fixes the indexes of known_open_count, and upper_case hands out these very
// objects so that known_component can find them by their data pointer.
const QByteArray known_components[] = {"VEVENT", "VALARM", "VTIMEZONE", "VCALENDAR", "STANDARD", "DAYLIGHT"};
static_assert(std::size(known_components) == ics_event_scanner::known_component_count);

// Names are compared in upper case; the common ones come back shared, without an allocation.
QByteArray upper_case(bytes text)
{
    for (const QByteArray& name : known_components)
    {
        if (text.size() == name.size() && ics_content_line::same_name(text, name))
            return name;
    }
    // Any other name, such as "x-foo", becomes a new buffer holding "X-FOO", which known_component
    // never matches, so it is counted in other_open_count.
    return text.toByteArray().toUpper();
}

// The place of a common name among known_components (the very bytes upper_case gave), or -1.
qsizetype known_component(const QByteArray& component)
{
    for (qsizetype i = 0; i < qsizetype(std::size(known_components)); ++i)
    {
        // Matching is by data pointer, not by content. A byte array equal to "VEVENT" but built
        // elsewhere is not found, while copies of the shared entries carry the same pointer.
        if (component.constData() == known_components[i].constData())
            return i;
    }
    return -1;
}

const QByteArray time_zone_name("VTIMEZONE");
const QByteArray utf8_bom("\xEF\xBB\xBF");

// mailto:a@b (any case of the scheme) gives a@b; any other address stays as written.
bytes address_without_scheme(bytes value)
{
    // For "MAILTO:a@b" or "mailto:a@b" this gives "a@b"; a value shorter than seven bytes is
    // returned as written.
    if (value.size() >= 7 && ics_content_line::same_name(value.first(7), "MAILTO:"))
        return value.sliced(7);
    return value;
}

// A parameter's first value (ics_content_line::first_value), in the arena when it is written plainly.
QByteArray parameter_value(bytes raw, ics_value_arena& arena)
{
    const bytes trimmed = ics_content_line::ascii_trimmed(raw);
    // Quotes and caret escapes need decoding, which first_value does in a fresh copy; otherwise
    // the trimmed text goes into the arena as it stands.
    if (trimmed.contains('"') || trimmed.contains('^'))
        return ics_content_line::first_value(raw);
    return arena.copy(trimmed);
}

// An event names the same zone in its start and its end, a file mostly one zone: the name last read on
// this thread is shared, not copied again, while it is written the same way.
QByteArray zone_name_of(QByteArrayView written)
{
    struct read_name
    {
        QByteArray written;
        QByteArray name;
    };
    // Being thread_local, each thread keeps its own last name, so scanners on different threads
    // never share it. DTSTART;TZID=x followed by DTEND;TZID=x returns the same QByteArray twice.
    static thread_local read_name last;
    if (written.isEmpty() || written != QByteArrayView(last.written))
        last = {written.toByteArray(), ics_content_line::first_value(written)};
    return last.name;
}

// One pass over the parameters: the first TZID and the first VALUE count, as for any parameter.
ics_time time_of(const ics_content_line& line, ics_value_arena& arena)
{
    ics_time time;
    // The value is kept whole; has_parameters is set for any parameter, not only TZID or VALUE.
    time.value = arena.copy(line.value());
    time.has_parameters = line.has_parameters();
    bool zone_found = false;
    bool type_found = false;
    ics_content_line::raw_parameter parameter;
    for (qsizetype at = 0; line.next_parameter(&at, &parameter);)
    {
        if (!zone_found && ics_content_line::same_name(parameter.name, "TZID"))
        {
            zone_found = true;
            time.tzid = zone_name_of(parameter.values);
        }
        else if (!type_found && ics_content_line::same_name(parameter.name, "VALUE"))
        {
            type_found = true;
            // date_value is true only when VALUE's first value is DATE in any case;
            // VALUE=DATE-TIME leaves it false.
            time.date_value =
                ics_content_line::same_name(ics_content_line::first_value(parameter.values), "DATE");
        }
    }
    return time;
}

// EXDATE and RDATE hold lists; an RDATE period gives its start.
void append_times(const ics_content_line& line, bool periods, QList<ics_time>* times, ics_value_arena& arena)
{
    const ics_time written = time_of(line, arena);
    // Splitting at commas makes new byte arrays outside the arena. Each copy keeps the line's TZID
    // and VALUE type. For an RDATE of "20240301T090000Z/PT1H,20240302T090000Z/PT1H" the starts
    // "20240301T090000Z" and "20240302T090000Z" are appended.
    for (const QByteArray& value : written.value.split(','))
    {
        ics_time time = written;
        time.value = periods ? value.trimmed().split('/').first() : value.trimmed();
        times->append(time);
    }
}

ics_person person_of(const ics_content_line& line, ics_person::role role, ics_value_arena& arena)
{
    ics_person person;
    person.kind = role;
    // The whole value is kept as written beside the address with its mailto: scheme removed.
    person.address_as_written = arena.copy(line.value());
    person.email = arena.copy(address_without_scheme(line.value()));
    // One pass over the parameters; the first of each name counts, as for any parameter.
    enum class form
    {
        text,       // a name, a number, a comment
        enumerated, // first_value gives the usual ones without an allocation
        list
    };
    struct wanted
    {
        std::string_view name;
        QByteArray ics_person::*field;
        form written;
    };
    // Each parameter is checked against this table; the first entry it matches takes it, and
    // found[i] makes a second CN or PARTSTAT change nothing.
    static constexpr wanted fields[] = {{"CN", &ics_person::common_name, form::text},
                                        {"PARTSTAT", &ics_person::participation_status, form::enumerated},
                                        {"ROLE", &ics_person::attendee_role, form::enumerated},
                                        {"CUTYPE", &ics_person::user_type, form::enumerated},
                                        {"X-NUM-GUESTS", &ics_person::extra_guests, form::text},
                                        {"X-RESPONSE-COMMENT", &ics_person::response_comment, form::text},
                                        {"DELEGATED-TO", &ics_person::delegated_to, form::list},
                                        {"DELEGATED-FROM", &ics_person::delegated_from, form::list}};
    bool found[std::size(fields)] = {};
    ics_content_line::raw_parameter parameter;
    for (qsizetype at = 0; line.next_parameter(&at, &parameter);)
    {
        for (std::size_t i = 0; i < std::size(fields); ++i)
        {
            const QByteArrayView name(fields[i].name.data(), qsizetype(fields[i].name.size()));
            if (found[i] || !ics_content_line::same_name(parameter.name, name))
                continue;
            found[i] = true;
            QByteArray& field = person.*fields[i].field;
            switch (fields[i].written)
            {
            case form::text:
                field = parameter_value(parameter.values, arena);
                break;
            case form::enumerated:
                field = ics_content_line::first_value(parameter.values);
                break;
            case form::list:
                // A list is kept as its decoded values joined by commas:
                // DELEGATED-TO="mailto:a@b","mailto:c@d" gives mailto:a@b,mailto:c@d.
                field = ics_content_line::all_values(parameter.values).join(',');
                break;
            }
            break;
        }
    }
    return person;
}

void read_trigger(const ics_content_line& line, ics_alarm* alarm, ics_value_arena& arena)
{
    // The parameters lose their leading ";" and join the value with ":". TRIGGER;RELATED=END:-PT5M
    // is kept as "RELATED=END:-PT5M", and a trigger without parameters as just "-PT5M".
    alarm->trigger_as_written = line.has_parameters() ? line.raw_parameters().sliced(1).toByteArray() + ":" +
                                                            line.value().toByteArray()
                                                      : line.value().toByteArray();
    // Only VALUE=DATE-TIME makes an absolute trigger. Every other trigger is an offset, counted
    // from the end only when RELATED=END.
    if (line.has_parameters() && ics_content_line::same_name(line.parameter("VALUE"), "DATE-TIME"))
    {
        alarm->trigger_time = time_of(line, arena);
        return;
    }
    alarm->has_relative_trigger = true;
    alarm->trigger_offset = arena.copy(line.value());
    alarm->trigger_from_end =
        line.has_parameters() && ics_content_line::same_name(line.parameter("RELATED"), "END");
}

ics_attachment attachment_of(const ics_content_line& line)
{
    ics_attachment attachment;
    attachment.value = line.value().toByteArray();
    // Every parameter and the value are copied out as written, outside the arena; parameters()
    // splits them all at once.
    for (const ics_content_line::raw_parameter& parameter : line.parameters())
        attachment.parameters.append({parameter.name.toByteArray(), parameter.values.toByteArray()});
    return attachment;
}
} // namespace

// Resets all per-file state, the zone resolver included; it must come before a file's first line,
// since scan_line relies on the stack, counts and place being current.
void ics_event_scanner::start_file()
{
    zone_resolver.start_file();
    stack.clear();
    clear_open_counts();
    time_zones_open = 0;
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

QList<ics_note> ics_event_scanner::take_notes()
{
    // Unknown zones are turned into notes only when they are taken, and the swap leaves notes
    // empty for what follows.
    for (const QByteArray& zone : zone_resolver.take_unknown_zones())
        notes.append({"unknown time zone \"" + zone + "\": machine time zone used"});
    QList<ics_note> taken;
    taken.swap(notes);
    return taken;
}

// Recomputed only when the stack changes: every line asks for it. Only the top of the stack and the
// counts of open components are looked at, so that deeply nested components cost no more a line.
void ics_event_scanner::stack_changed()
{
    // in_time_zone must be set first: place_of_stack reads it.
    in_time_zone = time_zones_open > 0;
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
    // Checked after the event and alarm tests, so STANDARD, DAYLIGHT and any other component
    // inside an open VTIMEZONE are all read as time-zone lines.
    if (in_time_zone)
        return place::time_zone;
    return place::elsewhere;
}

// Each line is decided on its own: one damaged line never turns the rest of the file into another
// code page.
QByteArrayView ics_event_scanner::readable_line(QByteArrayView line, qint64 line_number)
{
    ics_text_encoding::reading how = ics_text_encoding::reading::utf8;
    // repaired_line holds the bytes, so the returned view stays valid only until the next repaired
    // line.
    repaired_line = ics_text_encoding::as_utf8(line, &how);
    // Every such line is counted for the summary finish_file writes, but only the first
    // max_encoding_notes get a note each.
    if (++lines_not_utf8 <= max_encoding_notes)
        notes.append({"bytes that are not UTF-8 in line " + QByteArray::number(line_number) +
                      (how == ics_text_encoding::reading::windows_1252
                           ? QByteArray(": read as Windows-1252")
                           : QByteArray(": read as UTF-8, the broken bytes as U+FFFD"))});
    return repaired_line;
}

ics_event_scanner::outcome ics_event_scanner::scan_line(QByteArrayView line, qint64 line_number)
{
    // The mark is removed only while no component is open.
    if (line.startsWith(bytes(utf8_bom)) && stack.isEmpty() && !event_open)
        line = line.sliced(utf8_bom.size());
    if (!ics_text_encoding::is_utf8(line))
        line = readable_line(line, line_number);

    ics_content_line content;
    // A line with no name or no colon is skipped without a note.
    if (!content.parse(line))
        return outcome::next_line;
    const bool begin = content.is("BEGIN");
    const bool end = content.is("END");
    // A definition past the size any zone needs is refused later; it need not grow further.
    if ((place_now == place::time_zone || begin || end) && in_time_zone &&
        zone_text.size() <= ics_file_zone::max_definition_size)
        zone_text.append(line.trimmed()).append("\r\n");
    // BEGIN and END are dealt with before the place switch and never reach a property handler.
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
        // Only a TZID directly under VTIMEZONE counts, not one in STANDARD or DAYLIGHT; a later
        // one replaces an earlier one.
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
        // Everything above the innermost VCALENDAR is closed, so a new event never sits inside a
        // component a broken event left open.
        while (!stack.isEmpty() && stack.last() != "VCALENDAR")
            pop_component();
        event_open = true;
        // After complete_event's swap, current holds the event completed before, which is cleared
        // here; the caller must read completed before the next line.
        current.clear();
        current.first_line = line_number;
        // Budgets and cut notes are per event and start again here.
        description_bytes = attachment_bytes = rule_bytes = event_bytes = 0;
        cuts_noted.clear();
    }
    else if (component == "VALARM" && place_now == place::event &&
             room_in_list(current.alarms.size(), max_alarms, "VALARM"))
    {
        ics_alarm alarm;
        alarm.first_line = line_number;
        current.alarms.append(alarm);
    }
    else if (component == "VTIMEZONE" && !in_time_zone)
    {
        // Only the outermost VTIMEZONE starts new text; a nested one keeps adding to the outer
        // one's.
        zone_text = "BEGIN:VTIMEZONE\r\n";
        zone_tzid.clear();
    }
    stack.append(component);
    const qsizetype known = known_component(component);
    if (known >= 0)
        ++known_open_count[known];
    else
        ++other_open_count[component];
    // Each VTIMEZONE, nested or not, adds one, so the zone stays open until the last one closes.
    time_zones_open += component == time_zone_name;
    stack_changed();
    return result;
}

void ics_event_scanner::pop_component()
{
    // top refers into the stack and is used only before removeLast.
    const QByteArray& top = stack.last();
    time_zones_open -= top == time_zone_name;
    const qsizetype known = known_component(top);
    if (known >= 0)
        --known_open_count[known];
    else
    {
        const auto count = other_open_count.find(top);
        // A name's map entry is erased when its count reaches zero, so is_open can test it with
        // contains.
        if (count != other_open_count.end() && --count.value() == 0)
            other_open_count.erase(count);
    }
    stack.removeLast();
}

bool ics_event_scanner::is_open(const QByteArray& component) const
{
    const qsizetype known = known_component(component);
    return known >= 0 ? known_open_count[known] > 0 : other_open_count.contains(component);
}

void ics_event_scanner::clear_open_counts()
{
    known_open_count.fill(0);
    other_open_count.clear();
}

ics_event_scanner::outcome ics_event_scanner::end_component(QByteArrayView name)
{
    const QByteArray component = upper_case(name);
    // An END without its BEGIN closes nothing: told by the count, not by a search of the stack.
    if (!is_open(component))
        return outcome::next_line;
    // Closing a component closes whatever a broken file left open inside it: each entry is removed once,
    // so a file's whole nesting costs as much as its lines.
    while (stack.last() != component)
        pop_component();
    pop_component();
    stack_changed();
    // The definition goes to the resolver only when the outermost zone closes and had a TZID; a
    // zone without one is dropped.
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
    // The summary is added only when some lines went without a note of their own.
    if (lines_not_utf8 > max_encoding_notes)
        notes.append({QByteArray::number(lines_not_utf8) +
                      " lines with bytes that are not UTF-8, the first " +
                      QByteArray::number(max_encoding_notes) + " named"});
    if (!event_open)
        return outcome::next_line;
    stack.clear();
    clear_open_counts();
    time_zones_open = 0;
    stack_changed();
    // An event still open at the end of the file is stored with what it has, and the stack is
    // reset first.
    return complete_event(true);
}

ics_event_scanner::outcome ics_event_scanner::complete_event(bool without_end)
{
    event_open = false;
    // The next BEGIN:VEVENT clears the one it gets back, keeping the room of its lists.
    std::swap(completed, current);
    completed.ended_without_end = without_end;
    if (without_end)
        notes.append({"event without END:VEVENT from line " + QByteArray::number(completed.first_line) +
                      " stored with what it has"});
    return outcome::event_complete;
}

void ics_event_scanner::scan_calendar_line(const ics_content_line& line)
{
    // Each of these is copied outside the arena; a later line replaces an earlier one.
    if (line.is("PRODID"))
        calendar_properties.producer = line.value().toByteArray();
    else if (line.is("X-WR-CALNAME"))
        calendar_properties.name = line.value().toByteArray();
    else if (line.is("X-WR-TIMEZONE"))
        calendar_properties.zone = line.value().toByteArray();
}

void ics_event_scanner::note_cut_once(const char* what, const QByteArray& text)
{
    // cuts_noted is emptied at each BEGIN:VEVENT, so each kind of cut is noted at most once per
    // event.
    if (cuts_noted.contains(what))
        return;
    cuts_noted.append(what);
    notes.append({text, true});
}

QByteArray ics_event_scanner::kept(QByteArrayView value, const char* what)
{
    const qsizetype room = max_event_bytes - event_bytes;
    // If 10 bytes of budget remain and a value has 25, its first 10 are kept, the note reports 10
    // of 25, and the budget is marked full, so every later value of the event comes back empty.
    if (value.size() <= room)
    {
        event_bytes += value.size();
        return value_arena.copy(value);
    }
    note_cut_once(what, QByteArray(what) + " of the event from line " +
                            QByteArray::number(current.first_line) + " cut at " +
                            QByteArray::number(qMax<qsizetype>(room, 0)) + " of its " +
                            QByteArray::number(value.size()) + " bytes: the event holds at most " +
                            QByteArray::number(max_event_bytes) + " bytes of values");
    event_bytes = max_event_bytes;
    return room > 0 ? value_arena.copy(value.first(room)) : QByteArray();
}

// A property written again replaces the value it had: the room it took is free again.
void ics_event_scanner::replace(QByteArray* field, QByteArrayView value, const char* what)
{
    // The old value's size is given back first: a SUMMARY of 20 bytes replaced by one of 30 moves
    // the count from 20 to 0 to 30.
    event_bytes -= field->size();
    *field = kept(value, what);
}

ics_time ics_event_scanner::kept_time(const ics_content_line& line, const char* what)
{
    ics_time time = time_of(line, value_arena);
    // time_of has already copied both parts into the arena. When they fit, they are only counted;
    // otherwise each part goes through kept, which cuts it and notes the cut.
    if (time.value.size() + time.tzid.size() > max_event_bytes - event_bytes)
    {
        time.value = kept(time.value, what);
        time.tzid = kept(time.tzid, what);
    }
    else
        event_bytes += time.value.size() + time.tzid.size();
    return time;
}

// True while a list of `size` entries may take one more.
bool ics_event_scanner::room_in_list(qsizetype size, qsizetype limit, const char* what)
{
    // A full byte budget also closes every list, even one below its own limit.
    if (size < limit && event_bytes < max_event_bytes)
        return true;
    note_cut_once(what, QByteArray(what) + " lines of the event from line " +
                            QByteArray::number(current.first_line) + " past its first " +
                            QByteArray::number(size) + " left out");
    return false;
}

// A list stops growing past the size its reader keeps.
void ics_event_scanner::append_capped(QList<QByteArray>* list, QByteArrayView value, qsizetype* size,
                                      const char* what)
{
    // The size is checked before the value is added, so a list can pass max_accumulated_size by
    // one value. RRULE and EXRULE share rule_bytes.
    if (*size > max_accumulated_size)
    {
        note_cut_once(what, QByteArray(what) + " lines of the event from line " +
                                QByteArray::number(current.first_line) + " past " +
                                QByteArray::number(max_accumulated_size) + " bytes left out");
        return;
    }
    *size += value.size();
    list->append(kept(value, what));
}

ics_alarm* ics_event_scanner::loose_alarm(qint64 line_number)
{
    // Every alarm property written directly in the event makes its own new alarm, marked as not in
    // a VALARM. The returned pointer is valid only until current.alarms grows.
    if (!room_in_list(current.alarms.size(), max_alarms, "VALARM"))
        return nullptr;
    ics_alarm alarm;
    alarm.in_component = false;
    alarm.first_line = line_number;
    current.alarms.append(alarm);
    return &current.alarms.last();
}

void ics_event_scanner::take_trigger(const ics_content_line& line, ics_alarm* alarm)
{
    // The value is counted twice because read_trigger keeps it both in trigger_as_written and as
    // the offset or time, with the parameters' text on top.
    const qsizetype size = 2 * line.value().size() + line.raw_parameters().size();
    if (size > max_event_bytes - event_bytes)
    {
        // The result is dropped: the call only writes the note and marks the budget full.
        kept(line.value(), "TRIGGER"); // names the cut
        return;
    }
    event_bytes += size;
    read_trigger(line, alarm, value_arena);
}

void ics_event_scanner::add_people(const ics_content_line& line, bool organizer)
{
    const char* what = organizer ? "ORGANIZER" : "ATTENDEE";
    if (!room_in_list(current.people.size(), max_people, what))
        return;
    ics_person person =
        person_of(line, organizer ? ics_person::role::organizer : ics_person::role::attendee, value_arena);
    // The person's stored texts are summed before anything is added, so a person who does not fit
    // is left out whole.
    const qsizetype size = person.address_as_written.size() + person.email.size() +
                           person.common_name.size() + person.participation_status.size() +
                           person.attendee_role.size() + person.user_type.size() +
                           person.extra_guests.size() + person.response_comment.size();
    if (size > max_event_bytes - event_bytes)
    {
        note_cut_once(what, QByteArray(what) + " lines of the event from line " +
                                QByteArray::number(current.first_line) + " past its first " +
                                QByteArray::number(current.people.size()) +
                                " left out: the event holds at most " + QByteArray::number(max_event_bytes) +
                                " bytes of values");
        event_bytes = max_event_bytes;
        return;
    }
    event_bytes += size;
    if (current.people.isEmpty())
        current.people.reserve(4); // an invitation's usual guests, without moving them as the list grows
    current.people.append(std::move(person));
}

void ics_event_scanner::add_times(const ics_content_line& line, bool periods, QList<ics_time>* times,
                                  const char* what)
{
    // The line's values are checked one by one; the first that finds no list room or no budget
    // ends the line, and its later values are dropped.
    QList<ics_time> written;
    append_times(line, periods, &written, value_arena);
    for (const ics_time& time : std::as_const(written))
    {
        if (!room_in_list(times->size(), max_dates, what))
            return;
        if (time.value.size() + time.tzid.size() > max_event_bytes - event_bytes)
        {
            kept(time.value, what); // names the cut
            return;
        }
        event_bytes += time.value.size() + time.tzid.size();
        times->append(time);
    }
}

void ics_event_scanner::scan_event_line(const ics_content_line& line, qint64 line_number)
{
    ics_event& event = current;
    const bytes name = line.name();
    // Lower-casing the first letter with 0x20 picks the few names to compare against; parse gives
    // every line a name, so name[0] exists.
    switch (name[0] | 0x20)
    {
    case 'a':
        if (line.is("ATTACH"))
        {
            // attachment_bytes counts each value's full size before any cut and is shared with
            // alarm attachments.
            if (attachment_bytes <= max_accumulated_size &&
                room_in_list(event.attachments.size(), max_attachments, "ATTACH"))
            {
                ics_attachment attachment = attachment_of(line);
                attachment_bytes += attachment.value.size();
                attachment.value = kept(attachment.value, "ATTACH");
                event.attachments.append(attachment);
            }
        }
        else if (line.is("ATTENDEE"))
            add_people(line, false);
        else if (line.is("ACTION"))
        {
            if (ics_alarm* alarm = loose_alarm(line_number))
                replace(&alarm->action, line.value(), "ACTION");
        }
        break;
    case 'c':
        if (line.is("CREATED"))
            event.created = kept_time(line, "CREATED");
        else if (line.is("CLASS"))
            replace(&event.classification, line.value(), "CLASS");
        break;
    case 'd':
        if (line.is("DTSTART") || line.is("DTEND"))
        {
            const bool start = line.is("DTSTART");
            ics_time& time = start ? event.start : event.end;
            time = kept_time(line, start ? "DTSTART" : "DTEND");
            // Only a line with parameters updates the shared zone, so a later DTEND;TZID=...
            // replaces what DTSTART set.
            if (time.has_parameters)
                event.start_or_end_tzid = time.tzid.trimmed();
        }
        else if (line.is("DTSTAMP"))
            event.stamp = kept_time(line, "DTSTAMP");
        else if (line.is("DESCRIPTION"))
        {
            // Event descriptions go in with alarm index -1 beside any alarm descriptions.
            if (description_bytes <= max_accumulated_size)
            {
                description_bytes += line.value().size();
                event.descriptions.append({kept(line.value(), "DESCRIPTION"), -1});
            }
            else
                note_cut_once("DESCRIPTION", "DESCRIPTION lines of the event from line " +
                                                 QByteArray::number(current.first_line) + " past " +
                                                 QByteArray::number(max_accumulated_size) +
                                                 " bytes left out");
        }
        else if (line.is("DURATION"))
            replace(&event.duration, line.value(), "DURATION");
        break;
    case 'e':
        if (line.is("EXDATE"))
            add_times(line, false, &event.exdates, "EXDATE");
        else if (line.is("EXRULE"))
            append_capped(&event.exclusion_rules, line.value(), &rule_bytes, "EXRULE");
        break;
    case 'l':
        if (line.is("LOCATION"))
            replace(&event.location, line.value(), "LOCATION");
        else if (line.is("LAST-MODIFIED"))
            event.last_modified = kept_time(line, "LAST-MODIFIED");
        break;
    case 'o':
        if (line.is("ORGANIZER"))
            add_people(line, true);
        break;
    case 'r':
        if (line.is("RRULE"))
            append_capped(&event.rules, line.value(), &rule_bytes, "RRULE");
        else if (line.is("RDATE"))
            add_times(line, true, &event.rdates, "RDATE");
        else if (line.is("RECURRENCE-ID"))
            event.recurrence_id = kept_time(line, "RECURRENCE-ID");
        break;
    case 's':
        if (line.is("SUMMARY"))
            replace(&event.summary, line.value(), "SUMMARY");
        else if (line.is("STATUS"))
            replace(&event.status, line.value(), "STATUS");
        else if (line.is("SEQUENCE"))
            replace(&event.sequence, line.value(), "SEQUENCE");
        break;
    case 't':
        if (line.is("TRANSP"))
            replace(&event.transparency, line.value(), "TRANSP");
        else if (line.is("TRIGGER"))
        {
            if (ics_alarm* alarm = loose_alarm(line_number))
                take_trigger(line, alarm);
        }
        break;
    case 'u':
        if (line.is("UID"))
            replace(&event.uid, line.value(), "UID");
        else if (line.is("URL"))
            replace(&event.url, line.value(), "URL");
        break;
    case 'x':
        // Both names fill the one field; the last line written wins.
        if (line.is("X-GOOGLE-HANGOUT") || line.is("X-GOOGLE-CONFERENCE"))
            replace(&event.conference, line.value(), "X-GOOGLE-CONFERENCE");
        else if (line.is("X-WR-ALARMUID"))
        {
            if (ics_alarm* alarm = loose_alarm(line_number))
                replace(&alarm->alarm_uid, line.value(), "X-WR-ALARMUID");
        }
        break;
    default:
        break;
    }
}

void ics_event_scanner::scan_alarm_line(const ics_content_line& line)
{
    // Alarm lines go to the last alarm in the list, and are ignored when there is none.
    if (current.alarms.isEmpty())
        return;
    ics_alarm& alarm = current.alarms.last();
    if (line.is("TRIGGER"))
        take_trigger(line, &alarm);
    else if (line.is("ACTION"))
        replace(&alarm.action, line.value(), "ACTION");
    else if (line.is("ATTACH"))
    {
        if (attachment_bytes <= max_accumulated_size &&
            room_in_list(alarm.attachments.size(), max_attachments, "alarm ATTACH"))
        {
            attachment_bytes += line.value().size();
            alarm.attachments.append(kept(line.value(), "alarm ATTACH"));
        }
    }
    else if (line.is("DESCRIPTION"))
    {
        replace(&alarm.description, line.value(), "alarm DESCRIPTION");
        // An alarm's description is also listed with the event's descriptions under that alarm's
        // index; its size is counted after any cut.
        if (description_bytes <= max_accumulated_size)
        {
            description_bytes += alarm.description.size();
            current.descriptions.append({alarm.description, int(current.alarms.size() - 1)});
        }
    }
    else if (line.is("SUMMARY"))
        replace(&alarm.summary, line.value(), "alarm SUMMARY");
    else if (line.is("X-WR-ALARMUID"))
        replace(&alarm.alarm_uid, line.value(), "X-WR-ALARMUID");
    else if (line.is("REPEAT"))
        replace(&alarm.repeat, line.value(), "alarm REPEAT");
    else if (line.is("DURATION"))
        replace(&alarm.duration, line.value(), "alarm DURATION");
    else if (line.is("ATTENDEE"))
    {
        if (room_in_list(alarm.attendees.size(), max_alarm_attendees, "alarm ATTENDEE"))
            alarm.attendees.append(kept(address_without_scheme(line.value()), "alarm ATTENDEE"));
    }
}
