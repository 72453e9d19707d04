#include "extractors/takeout_rule_words.h"

#include <string_view>

namespace
{
struct replacement
{
    std::string_view from;
    std::string_view to;
};

// A rule's part is a few bytes: a plain search, without the set-up of Qt's general one.
bool holds(const QByteArray& text, std::string_view key)
{
    return std::string_view(text.constData(), size_t(text.size())).find(key) != std::string_view::npos;
}

// Applied in this order; no replacement disturbs the text an earlier one wrote.
const replacement day_names[] = {
    {"SU", "SUNDAY"},   {"MO", "MONDAY"}, {"TU", "TUESDAY"},  {"WE", "WEDNESDAY"},
    {"TH", "THURSDAY"}, {"FR", "FRIDAY"}, {"SA", "SATURDAY"}, {"WKST", "Week Start Day"},
};

const replacement rule_keys[] = {
    {"FREQ=", "Frequency: "},
    {"INTERVAL=", "Repeat After Every Interval: "},
    {"COUNT=", "End Repeat Count: "},
    {"BYSETPOS=", "Set Particular Position On The: "},
};

template <size_t N> void apply(QByteArray& text, const replacement (&table)[N])
{
    // A search is cheaper than the matcher a replacement sets up, and most keys are absent.
    for (const replacement& r : table)
    {
        if (holds(text, r.from))
            text.replace(QByteArrayView(r.from.data(), qsizetype(r.from.size())),
                         QByteArrayView(r.to.data(), qsizetype(r.to.size())));
    }
}

// D, M, H, S and W in words. One pass gives what replacing each letter in turn gives: no unit's words
// hold a letter replaced after it.
QByteArray with_unit_words(QByteArrayView offset)
{
    QByteArray words;
    words.reserve(offset.size() * 4);
    for (const char c : offset)
    {
        switch (c)
        {
        case 'D':
            words.append(" Days ");
            break;
        case 'M':
            words.append(" Min ");
            break;
        case 'H':
            words.append(" Hr ");
            break;
        case 'S':
            words.append(" Sec ");
            break;
        case 'W':
            words.append(" Weeks ");
            break;
        case 'T':
            words.append(' ');
            break;
        default:
            words.append(c);
        }
    }
    return words;
}
} // namespace

QByteArray takeout_rule_words::alarm_offset(QByteArrayView trigger_line)
{
    const QByteArray direction = trigger_line.contains(QByteArrayView(":-P")) ? "Before" : "After";
    QByteArrayView rest = trigger_line;
    if (rest.startsWith("TRIGGER:"))
        rest = rest.sliced(8);
    const qsizetype p = rest.indexOf('P');
    if (p >= 0)
        rest = rest.sliced(p + 1);
    if (rest == QByteArrayView("T0S"))
        return "At Start of Travel Time" + direction;
    return with_unit_words(rest) + direction;
}

QByteArray takeout_rule_words::recurrence_part(QByteArray part)
{
    if (holds(part, "BYDAY=") || holds(part, "WKST="))
        apply(part, day_names);
    apply(part, rule_keys);
    return part;
}

QByteArray takeout_rule_words::settled_recurrence(QByteArray repeat_detail)
{
    return repeat_detail.replace("=", ": ");
}
