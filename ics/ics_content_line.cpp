#include "ics/ics_content_line.h"

#include <cstring>
#include <string_view>

namespace
{

// The first `c` at or after `from`, or -1: memchr, without Qt's general search in between.
qsizetype index_of(QByteArrayView text, char c, qsizetype from)
{
    if (from >= text.size())
        return -1;
    const void* found = std::memchr(text.data() + from, c, size_t(text.size() - from));
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

// The end of the parameter text starting at `at` (a ";" or ":"): the first ":" outside quotes.
// A quote that never closes is taken as an ordinary character, so the first colon after it ends.
qsizetype parameters_end(QByteArrayView line, qsizetype at)
{
    // Most lines quote nothing before their colon: the first colon then ends, found by a byte search.
    const qsizetype colon = index_of(line, ':', at);
    if (colon >= 0 && index_of(line.first(colon), '"', at) < 0)
        return colon;
    bool quoted = false;
    qsizetype quote_at = -1;
    for (qsizetype i = at; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '"')
        {
            quoted = !quoted;
            quote_at = i;
        }
        else if (c == ':' && !quoted)
            return i;
    }
    if (!quoted)
        return -1;
    return line.indexOf(':', quote_at);
}

// Splits at `separator` outside double quotes.
QList<QByteArrayView> split_outside_quotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted)
        {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

// Where the parameter starting at `start` (after its ";") ends: at the next ";" outside double quotes, or
// at the text's end. A quote that never closes takes the rest.
qsizetype parameter_end(QByteArrayView text, qsizetype start)
{
    // Most parameters quote nothing: the next semicolon ends one, found by a byte search.
    qsizetype end = index_of(text, ';', start);
    if (end < 0)
        end = text.size();
    if (index_of(text.first(end), '"', start) < 0)
        return end;
    bool quoted = false;
    for (end = start; end < text.size(); ++end)
    {
        if (text[end] == '"')
            quoted = !quoted;
        else if (text[end] == ';' && !quoted)
            break;
    }
    return end;
}

// Each parameter of the text (";A=1;B=2"), from the one starting at `from` (after its ";"), given to
// `take(parameter, start)` until it returns false.
template <typename function> void each_parameter(QByteArrayView text, qsizetype from, function take)
{
    for (qsizetype start = from; start <= text.size();)
    {
        const qsizetype end = parameter_end(text, start);
        if (!take(text.sliced(start, end - start), start))
            return;
        start = end + 1;
    }
}

// NAME=values, or NAME alone.
ics_content_line::raw_parameter parameter_of(QByteArrayView text)
{
    const qsizetype equals = index_of(text, '=', 0);
    if (equals < 0)
        return {ics_content_line::ascii_trimmed(text), QByteArrayView()};
    return {ics_content_line::ascii_trimmed(text.first(equals)), text.sliced(equals + 1)};
}

// The values of the enumerated parameters (PARTSTAT, ROLE, CUTYPE, RSVP, VALUE, RELATED) as producers
// write them: given back as constant bytes, without an allocation, since a guest's line has four of
// them. Only the very bytes: a value written otherwise is copied as written.
QByteArray common_value(QByteArrayView text)
{
    static constexpr std::string_view common[] = {"ACCEPTED",
                                                  "DECLINED",
                                                  "TENTATIVE",
                                                  "NEEDS-ACTION",
                                                  "DELEGATED",
                                                  "REQ-PARTICIPANT",
                                                  "OPT-PARTICIPANT",
                                                  "CHAIR",
                                                  "NON-PARTICIPANT",
                                                  "INDIVIDUAL",
                                                  "GROUP",
                                                  "RESOURCE",
                                                  "ROOM",
                                                  "UNKNOWN",
                                                  "TRUE",
                                                  "FALSE",
                                                  "DATE",
                                                  "DATE-TIME",
                                                  "PERIOD",
                                                  "START",
                                                  "END",
                                                  "0",
                                                  "1"};
    if (text.size() > qsizetype(std::string_view("NON-PARTICIPANT").size()))
        return QByteArray(); // longer than any of them: a name, an address
    for (const std::string_view value : common)
    {
        if (text == QByteArrayView(value.data(), qsizetype(value.size())))
            return QByteArray::fromRawData(value.data(), qsizetype(value.size()));
    }
    return QByteArray();
}

// Caret escapes in parameter values: ^n a line break, ^' a double quote, ^^ a caret.
QByteArray caret_decoded(QByteArrayView text)
{
    if (!text.contains('^'))
    {
        const QByteArray common = common_value(text);
        return common.isNull() ? text.toByteArray() : common;
    }
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '^' && (next == 'n' || next == 'N' || next == '\'' || next == '^'))
        {
            decoded.append(next == '\'' ? '"' : next == '^' ? '^' : '\n');
            ++i;
        }
        else
            decoded.append(text[i]);
    }
    return decoded;
}
} // namespace

bool ics_content_line::parse(QByteArrayView line)
{
    line = ascii_trimmed(line);
    qsizetype name_end = 0;
    while (name_end < line.size() && line[name_end] != ';' && line[name_end] != ':')
        ++name_end;
    if (name_end == 0 || name_end == line.size())
        return false;
    const qsizetype colon = line[name_end] == ':' ? name_end : parameters_end(line, name_end);
    if (colon < 0)
        return false;
    name_view = line.first(name_end);
    parameters_view = line.sliced(name_end, colon - name_end);
    value_view = ascii_trimmed(line.sliced(colon + 1));
    parameters_split = false;
    if (!split.isEmpty())
        split.clear();
    unsplit_from = 0;
    return true;
}

// Only ASCII white space: a value's own Unicode spaces are evidence and stay.
QByteArrayView ics_content_line::ascii_trimmed(QByteArrayView text)
{
    const auto is_blank = [](char c)
    { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArray ics_content_line::unquoted(QByteArrayView value)
{
    value = ascii_trimmed(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.sliced(1, value.size() - 2);
    return caret_decoded(value);
}

QList<ics_content_line::raw_parameter> ics_content_line::parameters() const
{
    QList<raw_parameter> found;
    if (parameters_view.isEmpty())
        return found;
    each_parameter(parameters_view, 1,
                   [&found](QByteArrayView text, qsizetype)
                   {
                       found.append(parameter_of(text));
                       return true;
                   });
    return found;
}

void ics_content_line::split_parameters() const
{
    parameters_split = true;
    if (parameters_view.isEmpty())
        return;
    each_parameter(parameters_view, 1,
                   [this](QByteArrayView text, qsizetype start)
                   {
                       if (split.size() == max_split_parameters)
                       {
                           unsplit_from = start;
                           return false;
                       }
                       split.append(parameter_of(text));
                       return true;
                   });
}

// The raw values of the first parameter named `upper_name`.
bool ics_content_line::find_parameter(QByteArrayView upper_name, QByteArrayView* values) const
{
    if (!parameters_split)
        split_parameters();
    for (const raw_parameter& parameter : split)
    {
        if (same_name(parameter.name, upper_name))
        {
            *values = parameter.values;
            return true;
        }
    }
    bool found = false;
    if (unsplit_from > 0)
        each_parameter(parameters_view, unsplit_from,
                       [&](QByteArrayView text, qsizetype)
                       {
                           const raw_parameter parameter = parameter_of(text);
                           found = same_name(parameter.name, upper_name);
                           if (found)
                               *values = parameter.values;
                           return !found;
                       });
    return found;
}

bool ics_content_line::has_parameter(QByteArrayView upper_name) const
{
    QByteArrayView values;
    return !parameters_view.isEmpty() && find_parameter(upper_name, &values);
}

QList<QByteArray> ics_content_line::parameter_values(QByteArrayView upper_name) const
{
    QByteArrayView raw;
    if (parameters_view.isEmpty() || !find_parameter(upper_name, &raw))
        return QList<QByteArray>();
    return all_values(raw);
}

QList<QByteArray> ics_content_line::all_values(QByteArrayView raw)
{
    QList<QByteArray> values;
    for (QByteArrayView value : split_outside_quotes(raw, ','))
        values.append(unquoted(value));
    return values;
}

QByteArray ics_content_line::parameter(QByteArrayView upper_name) const
{
    QByteArrayView raw;
    if (parameters_view.isEmpty() || !find_parameter(upper_name, &raw))
        return QByteArray();
    return first_value(raw);
}

bool ics_content_line::next_parameter(qsizetype* at, raw_parameter* parameter) const
{
    const qsizetype start = *at == 0 ? 1 : *at;
    if (parameters_view.isEmpty() || start > parameters_view.size())
        return false;
    const qsizetype end = parameter_end(parameters_view, start);
    *parameter = parameter_of(parameters_view.sliced(start, end - start));
    *at = end + 1;
    return true;
}

QByteArray ics_content_line::first_value(QByteArrayView raw)
{
    // A list of quoted values gives its first; otherwise the whole text is the value, since
    // single-valued parameters (TZID, CN) are written with unquoted commas too.
    const QByteArrayView trimmed = ascii_trimmed(raw);
    if (trimmed.startsWith('"'))
    {
        const qsizetype closing = trimmed.indexOf('"', 1);
        if (closing > 0 && closing + 1 < trimmed.size() && trimmed[closing + 1] == ',')
            return unquoted(trimmed.first(closing + 1));
    }
    return unquoted(raw);
}
