#ifndef ICS_DURATION_H
#define ICS_DURATION_H

#include <QByteArrayView>
#include <QtGlobal>

// An iCalendar DURATION (-P1DT2H, P1W) read by libical. Days and weeks come back apart from the
// rest: they are calendar days on the event's own clock, the rest is elapsed time (RFC 5545, 3.3.6).
class ics_duration
{
  public:
    // False when the text is not a duration (at least one number and unit; names in any case).
    static bool parse(QByteArrayView text, qint64* days, qint64* seconds);
};

#endif
