#ifndef ICS_TEXT_ENCODING_H
#define ICS_TEXT_ENCODING_H

// Text that is not valid UTF-8, made readable line by line. Old programs exported calendars in
// Windows-1252; other files are UTF-8 with a few bytes lost or broken. A line that holds at least one
// valid multi-byte UTF-8 sequence is UTF-8 with damage: its broken bytes become U+FFFD and the rest
// stays as written. Only a line with no such sequence, and bytes of 0x80 and above, is Windows-1252.

#include <QByteArray>
#include <QByteArrayView>

class ics_text_encoding
{
  public:
    enum class reading
    {
        utf8,         // valid as it stands
        damaged_utf8, // broken bytes replaced by U+FFFD
        windows_1252
    };

    // True when the bytes are valid UTF-8; a line of ASCII alone, most of a calendar, is told by its words.
    static bool is_utf8(QByteArrayView bytes);

    // The line as valid UTF-8, and how it was read.
    static QByteArray as_utf8(QByteArrayView line, reading* how);

    static QByteArray windows_1252_to_utf8(QByteArrayView bytes);
    static bool has_multibyte_sequence(QByteArrayView bytes);
};

#endif
