/*
 * Parses iCalendar date and date-time text into an ics_date_time, turns a wall clock into epoch
 * seconds read as UTC, and moves a value by whole days. parse trims the text and splits it at the
 * first "T", or else at the first blank. It reads the date with parse_date and the time with
 * parse_time, whose accepted shape depends on whether the date was dashed. Any failure gives the
 * default, invalid value.
 */
#include "ics/ics_date_time.h"

#include "ics/ics_content_line.h"

namespace
{

// Exactly `count` ASCII digits at `at`; -1 otherwise.
int digits(QByteArrayView text, qsizetype at, int count)
{
    // The bounds test comes before any index, so reading a month from a short text such as "2024"
    // gives -1 rather than reading past the end.
    if (at < 0 || at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i)
    {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QDate parse_date(QByteArrayView text)
{
    // Length alone picks the form: 10 bytes is yyyy-MM-dd and 8 is yyyyMMdd. "2024-02-30" passes
    // every test here and fails only when QDate rejects the day.
    const bool dashed = text.size() == 10;
    if (!dashed && text.size() != 8)
        return QDate();
    if (dashed && (text[4] != '-' || text[7] != '-'))
        return QDate();
    const int year = digits(text, 0, 4);
    const int month = digits(text, dashed ? 5 : 4, 2);
    const int day = digits(text, dashed ? 8 : 6, 2);
    // Month or day 0 passes this test but makes an invalid QDate, which the caller's isValid check
    // still refuses; year 0 is refused here.
    if (year <= 0 || month < 0 || day < 0)
        return QDate();
    return QDate(year, month, day);
}

// hhmmss for a compact date, hh:mm:ss or hh-mm-ss with an optional .zzz for a dashed one.
QTime parse_time(QByteArrayView text, bool dashed_date)
{
    if (!dashed_date)
    {
        if (text.size() != 6)
            return QTime();
        const int h = digits(text, 0, 2), m = digits(text, 2, 2), s = digits(text, 4, 2);
        return (h < 0 || m < 0 || s < 0) ? QTime() : QTime(h, m, s);
    }
    if (text.size() != 8 && text.size() != 12)
        return QTime();
    // Either separator is accepted at each place, so "09-30:00" is read as well as "09:30:00".
    const auto separator = [&](qsizetype at) { return text[at] == ':' || text[at] == '-'; };
    if (!separator(2) || !separator(5) || (text.size() == 12 && text[8] != '.'))
        return QTime();
    const int h = digits(text, 0, 2), m = digits(text, 3, 2), s = digits(text, 6, 2);
    // The fraction needs exactly three digits: "09:30:00.250" gives 250 ms.
    const int ms = text.size() == 12 ? digits(text, 9, 3) : 0;
    return (h < 0 || m < 0 || s < 0 || ms < 0) ? QTime() : QTime(h, m, s, ms);
}
} // namespace

ics_date_time ics_date_time::parse(QByteArrayView text)
{
    ics_date_time parsed;
    text = ics_content_line::ascii_trimmed(text);
    // For "20240301T090000Z" the split is at 8, giving date "20240301" and time "090000Z", which
    // is read as UTC once the Z is chopped.
    qsizetype split = text.indexOf('T');
    if (split < 0)
        split = text.indexOf(' ');
    const QByteArrayView date_text = split < 0 ? text : text.first(split);
    QByteArrayView time_text =
        split < 0 ? QByteArrayView() : ics_content_line::ascii_trimmed(text.sliced(split + 1));
    parsed.value_date = parse_date(date_text);
    if (!parsed.value_date.isValid())
        return ics_date_time();
    // A bare date becomes kind date at midnight, so time() is valid for every valid result.
    if (time_text.isEmpty())
    {
        parsed.value_kind = kind::date;
        parsed.value_time = QTime(0, 0);
        return parsed;
    }
    const bool utc = time_text.endsWith('Z');
    if (utc)
        time_text.chop(1);
    // A compact date needs a compact time, so "20240301T09:00:00" is refused.
    parsed.value_time = parse_time(time_text, date_text.size() == 10);
    if (!parsed.value_time.isValid())
        return ics_date_time();
    parsed.value_kind = utc ? kind::utc : kind::floating;
    return parsed;
}

qint64 ics_date_time::seconds_as_utc(QDate date, QTime time)
{
    constexpr qint64 epoch_julian_day = 2440588; // 1970-01-01
    const qint64 days = date.toJulianDay() - epoch_julian_day;
    // The integer division drops milliseconds. A date before 1970 gives negative days: 1969-12-31
    // 12:00 gives -86400 + 43200 = -43200.
    return days * 86400 + time.msecsSinceStartOfDay() / 1000;
}

ics_date_time ics_date_time::plus_days(qint64 days) const
{
    ics_date_time moved = *this;
    moved.value_date = value_date.addDays(days);
    // addDays can leave the range parse reads: 9999-12-31 moved by one day reaches year 10000 and
    // comes back invalid.
    if (!moved.value_date.isValid() || moved.value_date.year() < 1 || moved.value_date.year() > 9999)
        return ics_date_time();
    return moved;
}
