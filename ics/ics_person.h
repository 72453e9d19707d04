#ifndef ICS_PERSON_H
#define ICS_PERSON_H

#include <QByteArray>

// An ORGANIZER or ATTENDEE of an event, its parameters unquoted and caret escapes decoded.
struct ics_person
{
    enum class role
    {
        organizer,
        attendee
    };

    role kind = role::attendee;
    QByteArray address_as_written;   // the value, usually mailto:...
    QByteArray email;                // the address without a mailto: scheme (any case)
    QByteArray common_name;          // CN
    QByteArray participation_status; // PARTSTAT
    QByteArray attendee_role;        // ROLE
    QByteArray user_type;            // CUTYPE
    QByteArray extra_guests;         // X-NUM-GUESTS
    QByteArray response_comment;     // X-RESPONSE-COMMENT
    QByteArray delegated_to;         // DELEGATED-TO: the addresses as written, joined by ","
    QByteArray delegated_from;       // DELEGATED-FROM, likewise
};

#endif
