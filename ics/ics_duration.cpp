/*
 * Reads a DURATION value through libical and returns it as signed calendar days plus signed
 * seconds.
 */
#include "ics/ics_duration.h"

#include "ics/ics_content_line.h"

#include <libical/ical.h>

#include <algorithm>

bool ics_duration::parse(QByteArrayView text, qint64* days, qint64* seconds)
{
    // libical reads upper-case names only, and takes "P" alone for a duration; RFC 5545 wants a unit.
    const QByteArray written = ics_content_line::ascii_trimmed(text).toByteArray().toUpper();
    // Text without any digit, such as "P" or "PT", is refused before libical sees it.
    if (!std::any_of(written.begin(), written.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Makes libical errors non-fatal, a process-wide libical setting, so a malformed string comes
    // back as a bad duration instead of stopping the program.
    icalerror_set_errors_are_fatal(0);
    const icaldurationtype duration = icaldurationtype_from_string(written.constData());
    if (icaldurationtype_is_bad_duration(duration))
        return false;
    // The sign applies to both parts: "-P1W2DT3H" gives days -9 and seconds -10800.
    const int sign = duration.is_neg ? -1 : 1;
    *days = sign * (qint64(duration.weeks) * 7 + duration.days);
    *seconds = sign * (qint64(duration.hours) * 3600 + qint64(duration.minutes) * 60 + duration.seconds);
    return true;
}
