/*
 * Resets an event to default values while passing four of its lists back empty, so the next event
 * read into it reuses their storage.
 */
#include "ics/ics_event.h"

namespace
{
// The list is moved out first, so the caller's member no longer holds the storage when it is
// cleared.
template <typename type> QList<type> emptied(QList<type>& list)
{
    QList<type> room = std::move(list);
    room.clear(); // keeps its room unless another holds the list too
    return room;
}
} // namespace

void ics_event::clear()
{
    QList<ics_person> people_room = emptied(people);
    QList<ics_alarm> alarms_room = emptied(alarms);
    QList<ics_description> descriptions_room = emptied(descriptions);
    QList<QByteArray> rules_room = emptied(rules);
    *this = ics_event();
    people = std::move(people_room);
    alarms = std::move(alarms_room);
    descriptions = std::move(descriptions_room);
    rules = std::move(rules_room);
}
