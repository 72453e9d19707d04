/*
 * Appends JSON tokens to a byte buffer and inserts the commas itself. A stack of flags, one per
 * open object or array, records whether that container already holds a member. A flag set by key()
 * lets the value after it go in without a comma. Every token first passes through separate(),
 * which also hands the buffer to the sink once it reaches a megabyte. With a sink, bytes written
 * since the last hand-off stay in the buffer until flush() is called.
 */
#include "report/report_json_writer.h"

namespace
{
constexpr qsizetype flush_size = 1 << 20;
} // namespace

report_json_writer::report_json_writer(QByteArray* out, QIODevice* sink) : out(out), sink(sink) {}

bool report_json_writer::flush()
{
    if (sink && !sink_failed && !out->isEmpty())
        sink_failed = sink->write(*out) != out->size();
    // With a sink the buffer is emptied even after a failure, so memory stays bounded while output
    // is dropped; without a sink it keeps everything.
    if (sink)
        out->clear();
    return !sink_failed;
}

void report_json_writer::separate()
{
    // The check runs before the next token is appended, so the buffer can exceed 1 MiB (1,048,576
    // bytes) by the last token written.
    if (sink && out->size() >= flush_size)
        flush();
    // A value right after key() takes no comma; key() already marked the object as having a
    // member.
    if (after_key)
    {
        after_key = false;
        return;
    }
    if (!has_member.empty())
    {
        // Example: in [1,2] the first value finds false, writes no comma and sets true, so the
        // second writes one.
        if (has_member.back())
            out->append(',');
        has_member.back() = true;
    }
}

void report_json_writer::begin_object()
{
    separate();
    out->append('{');
    has_member.push_back(false);
}

void report_json_writer::end_object()
{
    has_member.pop_back();
    out->append('}');
}

void report_json_writer::begin_array()
{
    separate();
    out->append('[');
    has_member.push_back(false);
}

void report_json_writer::end_array()
{
    has_member.pop_back();
    out->append(']');
}

void report_json_writer::key(const char* name)
{
    separate();
    append_string(out, QString::fromUtf8(name));
    out->append(':');
    after_key = true;
}

void report_json_writer::value(const QString& text)
{
    separate();
    append_string(out, text);
}

void report_json_writer::value(qint64 number)
{
    separate();
    out->append(QByteArray::number(number));
}

void report_json_writer::value(bool flag)
{
    separate();
    out->append(flag ? "true" : "false");
}

void report_json_writer::value(const std::optional<qint64>& number)
{
    if (number)
        value(*number);
    else
        null_value();
}

void report_json_writer::null_value()
{
    separate();
    out->append("null");
}

void report_json_writer::append_string(QByteArray* out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const auto escape = [out](char16_t unit)
    {
        out->append("\\u00");
        // Only units below 0x100 reach here, so two hex digits after the fixed 00 suffice: '<'
        // (0x3C) gives 3 and c.
        out->append(hex[(unit >> 4) & 0xF]);
        out->append(hex[unit & 0xF]);
    };
    out->append('"');
    qsizetype plain_from = 0;
    const auto flush = [&](qsizetype to)
    {
        if (to > plain_from)
            out->append(QStringView(text).mid(plain_from, to - plain_from).toUtf8());
    };
    // Runs of ordinary units are copied to UTF-8 in one piece when the next special unit is met.
    // Surrogates are never special, so a pair always stays inside one run and encodes as one
    // character.
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text.at(i).unicode();
        const bool special = unit < 0x20 || unit == '"' || unit == '\\' || unit == '<' || unit == '>' ||
                             unit == '&' || unit == 0x2028 || unit == 0x2029;
        if (!special)
            continue;
        flush(i);
        plain_from = i + 1;
        if (unit == '"' || unit == '\\')
        {
            out->append('\\');
            out->append(char(unit));
        }
        else if (unit == '\n')
            out->append("\\n");
        else if (unit == 0x2028)
            out->append("\\u2028");
        else if (unit == 0x2029)
            out->append("\\u2029");
        else
            escape(unit);
    }
    flush(text.size());
    out->append('"');
}
