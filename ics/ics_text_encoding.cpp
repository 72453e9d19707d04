/*
 * Makes byte lines valid UTF-8 and tells how each was read. is_utf8 scans eight bytes at a time
 * for a set high bit and hands only the rest, from that word on, to Qt's validator. as_utf8 tries
 * three readings in order: valid UTF-8 as it stands, damaged UTF-8 when at least one complete
 * valid multi-byte sequence is present, and otherwise Windows-1252. In Windows-1252, bytes 0x80 to
 * 0x9F go through the table and every other byte keeps its own code point.
 */
#include "ics/ics_text_encoding.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace
{
// 0x80 to 0x9F; the five unassigned bytes keep their C1 code points, as Windows itself maps them.
const char16_t high_controls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The length of the sequence a lead byte announces; 0 for a byte that leads none.
int sequence_length(unsigned char lead)
{
    // C0 and C1 lead only overlong forms and F5 and above would pass U+10FFFF, so those bytes lead
    // no sequence.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}
} // namespace

bool ics_text_encoding::is_utf8(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        // Validation restarts at the start of the word holding the first high byte, so a sequence
        // that begins there is still checked whole.
        if (word & 0x8080808080808080u)
            return bytes.sliced(i).isValidUtf8();
    }
    for (; i < size; ++i)
    {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return bytes.sliced(i).isValidUtf8();
    }
    return true;
}

QByteArray ics_text_encoding::as_utf8(QByteArrayView line, reading* how)
{
    if (line.isValidUtf8())
    {
        *how = reading::utf8;
        return line.toByteArray();
    }
    if (has_multibyte_sequence(line))
    {
        *how = reading::damaged_utf8;
        // Qt's decoder replaces the invalid bytes with U+FFFD, and encoding the result again gives
        // valid UTF-8.
        return QString::fromUtf8(line).toUtf8();
    }
    *how = reading::windows_1252;
    return windows_1252_to_utf8(line);
}

bool ics_text_encoding::has_multibyte_sequence(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
    {
        const int length = sequence_length(static_cast<unsigned char>(bytes[i]));
        // The validator rejects overlong forms and encoded surrogates as well.
        if (length > 0 && i + length <= bytes.size() && bytes.sliced(i, length).isValidUtf8())
            return true;
    }
    return false;
}

QByteArray ics_text_encoding::windows_1252_to_utf8(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        // For example 0x80 becomes U+20AC and 0xE9 stays U+00E9: each byte gives exactly one
        // character.
        text.append(QChar(b >= 0x80 && b <= 0x9F ? high_controls[b - 0x80] : char16_t(b)));
    }
    return text.toUtf8();
}
