#include "ics/ics_unfolding_reader.h"

#include <cstring>

namespace
{
bool is_fold_blank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::optional<QStringConverter::Encoding> ics_unfolding_reader::utf16_encoding_of(QByteArrayView start)
{
    if (start.size() < 4)
        return std::nullopt;
    const auto at = [&start](int i) { return static_cast<unsigned char>(start[i]); };
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0))
        return QStringConverter::Utf16LE;
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

ics_unfolding_reader::ics_unfolding_reader(QIODevice* device, qint64 chunk_bytes, qsizetype max_line_bytes)
    : device(device), chunk_bytes(chunk_bytes > 0 ? chunk_bytes : chunk_size),
      max_line_bytes(max_line_bytes > 0 ? max_line_bytes : max_line_size)
{
}

qint64 ics_unfolding_reader::device_offset() const
{
    if (utf16)
        return decoded_before + position;
    return device->pos() - (buffer.size() - position);
}

void ics_unfolding_reader::keep(const char* bytes, qsizetype size)
{
    line_size += size;
    if (size > 0)
        segment_ends_in_cr = bytes[size - 1] == '\r';
    if (line_too_long)
        return;
    if (size > max_line_bytes - line_bytes.size())
    {
        line_too_long = true;
        line_bytes.append(bytes, max_line_bytes - line_bytes.size());
        return;
    }
    line_bytes.append(bytes, size);
}

bool ics_unfolding_reader::fill()
{
    if (at_end)
        return false;
    const qint64 offset_before = device->pos();
    decoded_before += buffer.size();
    // A file smaller than a chunk gets a buffer of its size (and a byte more, to meet its end in the
    // same read): most calendars are a few KiB. A size the device cannot tell reads whole chunks.
    qint64 wanted = chunk_bytes;
    const qint64 left = device->isSequential() ? 0 : device->size() - offset_before;
    if (left > 0 && left < wanted)
        wanted = left + 1;
    // The first read takes at least the four bytes that tell UTF-16 from the rest.
    if (first_fill && wanted < 4)
        wanted = 4;
    buffer.resize(wanted);
    qint64 got = device->read(buffer.data(), wanted);
    while (first_fill && got > 0 && got < 4)
    {
        const qint64 more = device->read(buffer.data() + got, wanted - got);
        if (more <= 0)
            break;
        got += more;
    }
    buffer.resize(got > 0 ? got : 0);
    position = 0;
    if (got <= 0)
    {
        if (got < 0)
            failed_read_offset = offset_before;
        at_end = true;
        // A last byte of UTF-16 without its pair is a broken character, shown as such.
        if (!utf16_carry.isEmpty())
        {
            buffer = QString(utf16->decode(utf16_carry)).toUtf8();
            utf16_carry.clear();
            return !buffer.isEmpty();
        }
        return false;
    }
    decode_utf16(got);
    return true;
}

// The first chunk decides whether the file is UTF-16; from then on each chunk is turned into UTF-8, a
// character split between two chunks kept by the decoder for the next.
void ics_unfolding_reader::decode_utf16(qint64 got)
{
    if (first_fill)
    {
        first_fill = false;
        if (const std::optional<QStringConverter::Encoding> encoding = utf16_encoding_of(buffer))
        {
            utf16.emplace(*encoding);
            utf16_name = *encoding == QStringConverter::Utf16LE ? "UTF-16LE" : "UTF-16BE";
        }
    }
    if (!utf16)
        return;
    // Only whole characters go to the decoder: a code unit or a surrogate pair split by the chunk's end
    // waits for the next chunk.
    QByteArray data = utf16_carry;
    data.append(buffer.constData(), got);
    qsizetype whole = data.size() & ~qsizetype(1);
    if (whole >= 2)
    {
        const auto byte = [&data](qsizetype i) { return static_cast<unsigned char>(data[i]); };
        const unsigned unit = utf16_name == "UTF-16LE" ? byte(whole - 2) | byte(whole - 1) << 8
                                                       : byte(whole - 2) << 8 | byte(whole - 1);
        if (unit >= 0xD800 && unit < 0xDC00)
            whole -= 2;
    }
    utf16_carry = data.mid(whole);
    data.truncate(whole);
    buffer = QString(utf16->decode(data)).toUtf8();
}

// The common case: the whole line and the byte after its break lie in the buffer, no fold.
bool ics_unfolding_reader::line_within_buffer(QByteArrayView* line)
{
    const char* start = buffer.constData() + position;
    const qsizetype left = buffer.size() - position;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(left)));
    if (!lf || lf + 1 >= start + left || is_fold_blank(lf[1]) || lf - start > max_line_bytes)
        return false;
    *line = QByteArrayView(start, lf - start);
    position += (lf - start) + 1;
    ++breaks_consumed;
    return true;
}

// Gathers the next line into line_bytes across chunks and folds; true when a whole line is there.
bool ics_unfolding_reader::take_line()
{
    line_bytes.resize(0);
    line_too_long = false;
    line_size = 0;
    segment_ends_in_cr = false;
    for (;;)
    {
        if (position >= buffer.size() && !fill())
            return false;
        const char* start = buffer.constData() + position;
        const qsizetype left = buffer.size() - position;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(left)));
        if (!lf)
        {
            keep(start, left);
            position = buffer.size();
            continue;
        }
        keep(start, lf - start);
        position += (lf - start) + 1;
        ++breaks_consumed;

        // The byte after the break decides between a fold and the end of the line.
        if (position >= buffer.size() && !fill())
            return true;
        if (!is_fold_blank(buffer.at(position)))
            return true;
        // The fold's carriage return is no part of the line.
        if (!line_too_long && line_bytes.endsWith('\r'))
        {
            line_bytes.chop(1);
            --line_size;
        }
        else if (line_too_long && segment_ends_in_cr)
            --line_size;
        ++position;
    }
}

bool ics_unfolding_reader::next_line(QByteArrayView* line)
{
    while (!finished)
    {
        current_line_number = breaks_consumed + 1;
        if (line_within_buffer(line))
        {
            saw_line_break = true;
            return true;
        }
        const qint64 line_start = device_offset();
        if (take_line())
            saw_line_break = true;
        else
            finished = true; // the text after the last break is a line of its own
        if (!saw_line_break)
            return false; // there never was a break
        if (line_too_long)
            cut_list.append({line_start, line_size});
        *line = line_bytes;
        return true;
    }
    return false;
}
