/*
 * Reads an iCalendar file line by line through an unfolding reader and feeds each line to the
 * event scanner. Each completed event goes to the receiver, or joins a waiting list while a zone
 * it names is still unknown. Cut lines and scanner notes are passed on after every line. At the
 * end of the file, the last event and then every waiting event are handed over. The receiver and
 * noter pointers are set only by read, so the private helpers work only during that call.
 */
#include "ics/ics_calendar_file.h"

ics_calendar_file::ics_calendar_file(const std::atomic<bool>* cancel_flag) : cancel_flag(cancel_flag) {}

// Text values count by their byte size; people, alarms and times count as their struct size plus a
// fixed allowance. The total is only a rough bound for waiting_bytes.
qsizetype ics_calendar_file::approximate_size(const ics_event& event)
{
    qsizetype size = sizeof(ics_event) + event.summary.size() + event.location.size() + event.uid.size() +
                     event.url.size() + event.conference.size();
    for (const ics_description& description : event.descriptions)
        size += description.text.size() + qsizetype(sizeof(ics_description));
    for (const QByteArray& rule : event.rules)
        size += rule.size();
    size += (event.people.size() * qsizetype(sizeof(ics_person) + 64)) +
            (event.alarms.size() * qsizetype(sizeof(ics_alarm) + 64)) +
            ((event.rdates.size() + event.exdates.size()) * qsizetype(sizeof(ics_time) + 16));
    for (const ics_attachment& attachment : event.attachments)
        size += attachment.value.size() + qsizetype(sizeof(ics_attachment));
    return size;
}

// left_out_reported counts the cut lines already noted, so each cut is noted once however often
// this runs; with 3 cuts and 2 noted, only the third is sent.
void ics_calendar_file::report(const ics_unfolding_reader& reader)
{
    const QList<ics_unfolding_reader::cut_line>& cuts = reader.cut_lines();
    if (left_out_reported == cuts.size() && !scanner.has_notes())
        return;
    for (; left_out_reported < cuts.size(); ++left_out_reported)
        (*noter)({"line at byte " + QByteArray::number(cuts.at(left_out_reported).offset) + " cut at " +
                      QByteArray::number(ics_unfolding_reader::max_line_size) + " of its " +
                      QByteArray::number(cuts.at(left_out_reported).size) + " bytes",
                  true});
    for (const ics_note& note : scanner.take_notes())
        (*noter)(note);
}

bool ics_calendar_file::zones_known(const ics_event& event, ics_zone_resolver& zones)
{
    const auto known = [&zones](const ics_time& time)
    {
        // A blank TZID needs no zone, so it counts as known.
        return time.tzid.trimmed().isEmpty() ||
               zones.source_of(time.tzid) != ics_zone_resolver::zone_source::unknown;
    };
    if (!known(event.start) || !known(event.end) || !known(event.recurrence_id))
        return false;
    for (const QList<ics_time>* list : {&event.rdates, &event.exdates})
        for (const ics_time& time : *list)
            if (!known(time))
                return false;
    return true;
}

bool ics_calendar_file::hand_over(ics_event& event, const ics_calendar& calendar)
{
    return (*receiver)(event, calendar, scanner.zones());
}

bool ics_calendar_file::take_completed()
{
    ics_event& event = scanner.completed_event();
    // Even with its zones known, an event must queue behind any waiting one to keep the file's
    // order.
    if (waiting.isEmpty() && zones_known(event, scanner.zones()))
    {
        const bool going = hand_over(event, scanner.calendar());
        // Its values are let go now, not when the next event takes its place: they share blocks with
        // the next event's values, which are filled again only once nothing holds them.
        event.clear();
        return going;
    }
    waiting_bytes += approximate_size(event);
    // The calendar is copied as it stood when the event ended, since later calendar properties
    // change scanner.calendar().
    waiting.append({std::move(event), scanner.calendar()});
    // A zone no VTIMEZONE defines would hold every later event of a large file in memory: past the
    // limits the waiting events are handed over with what the file has defined so far.
    if (waiting.size() >= max_waiting_events || waiting_bytes >= max_waiting_bytes)
        return hand_over_waiting();
    return true;
}

bool ics_calendar_file::hand_over_waiting()
{
    for (waiting_event& item : waiting)
    {
        if (cancelled() || !hand_over(item.event, item.calendar))
            return false;
    }
    waiting.clear();
    waiting_bytes = 0;
    return true;
}

ics_calendar_file::result ics_calendar_file::read(QIODevice* device, const event_receiver& on_event,
                                                  const note_receiver& on_note, qint64 chunk_bytes)
{
    // These point at the caller's functions and are valid only until read returns.
    receiver = &on_event;
    noter = &on_note;
    // Per-file state is reset so one object can read several files.
    waiting.clear();
    waiting_bytes = 0;
    utf16_name.clear();
    left_out_reported = 0;
    scanner.start_file();
    ics_unfolding_reader reader(device, chunk_bytes);

    QByteArrayView line;
    while (reader.next_line(&line))
    {
        if (cancelled())
            return result::cancelled;
        // A false from take_completed means either a cancel or a stop by the receiver; checking
        // the flag again tells them apart.
        if (scanner.scan_line(line, reader.line_number()) == ics_event_scanner::outcome::event_complete &&
            !take_completed())
            return cancelled() ? result::cancelled : result::stopped;
        report(reader);
    }
    report(reader);
    utf16_name = reader.utf16_form();
    if (!utf16_name.isEmpty())
        on_note({"read as " + utf16_name.toUtf8() + ", each line turned into UTF-8"});
    if (reader.read_error_offset() >= 0)
        on_note({QString("read error at byte %1: %2: the rest of the file is not read")
                     .arg(reader.read_error_offset())
                     .arg(device->errorString())
                     .toUtf8(),
                 true});
    // finish_file may still complete an event at the end of input, so it goes through the same
    // path as the others.
    if (scanner.finish_file() == ics_event_scanner::outcome::event_complete && !take_completed())
        return cancelled() ? result::cancelled : result::stopped;
    // Only now, with every VTIMEZONE of the file seen, are the held-back events handed over.
    if (!hand_over_waiting())
        return cancelled() ? result::cancelled : result::stopped;
    // Catches notes that finish_file and the last hand-overs raised.
    report(reader);
    return result::read;
}
