#ifndef ICS_UNFOLDING_READER_H
#define ICS_UNFOLDING_READER_H

// Reads an iCalendar file in chunks and yields its logical lines as UTF-8 bytes: a line break
// (CR LF or LF) followed by one blank or tab is a fold and is removed from the bytes before any
// decoding, so a character split by a fold survives. Memory stays at one chunk plus the current
// line, whatever the file's size: a line longer than the limit is cut there (its first bytes are the
// line given, the rest is read past and counted) instead of being gathered until memory runs out.
// A file in UTF-16 (a byte order mark, or the NUL bytes of "BEGIN" written in UTF-16) is turned into
// UTF-8 as it is read; its offsets then count the UTF-8 bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <optional>

class ics_unfolding_reader
{
  public:
    static constexpr qint64 chunk_size = 256 * 1024;
    // No calendar property comes near it; a value this long is kept as its first bytes, and named.
    static constexpr qsizetype max_line_size = 16 * 1024 * 1024;

    // A line longer than the limit: where it starts, and its whole length (after unfolding).
    struct cut_line
    {
        qint64 offset = 0;
        qint64 size = 0;
        bool operator==(const cut_line& other) const { return offset == other.offset && size == other.size; }
    };

    explicit ics_unfolding_reader(QIODevice* device, qint64 chunk_bytes = chunk_size,
                                  qsizetype max_line_bytes = max_line_size);

    // The next line, keeping a trailing carriage return; false at the end. The view stays valid
    // until the next call. A file without any line break yields no lines.
    bool next_line(QByteArrayView* line);

    // The lines cut at the limit, in file order.
    const QList<cut_line>& cut_lines() const { return cut_list; }

    // The physical line (1-based, counting every line break of the file) where the last line
    // given by next_line() starts.
    qint64 line_number() const { return current_line_number; }

    // The byte offset where reading the device failed, or -1: the lines before it were given, the
    // rest of the file could not be read.
    qint64 read_error_offset() const { return failed_read_offset; }

    // "UTF-16LE" or "UTF-16BE" when the file was read as UTF-16; empty otherwise.
    QString utf16_form() const { return utf16_name; }

    // UTF-16 by the first four bytes of a file: a byte order mark, or the NUL byte beside each ASCII
    // letter of "BEGIN" written in UTF-16.
    static std::optional<QStringConverter::Encoding> utf16_encoding_of(QByteArrayView start);

  private:
    bool fill();
    void decode_utf16(qint64 got);
    bool take_line();
    bool line_within_buffer(QByteArrayView* line);
    void keep(const char* bytes, qsizetype size);
    qint64 device_offset() const;

    QIODevice* device;
    qint64 chunk_bytes;
    qsizetype max_line_bytes;
    bool line_too_long = false;
    qint64 line_size = 0;
    bool segment_ends_in_cr = false;
    QList<cut_line> cut_list;
    QByteArray buffer;
    qsizetype position = 0;
    QByteArray line_bytes;
    bool at_end = false;
    bool saw_line_break = false;
    bool finished = false;
    qint64 breaks_consumed = 0;
    qint64 current_line_number = 0;
    qint64 failed_read_offset = -1;
    bool first_fill = true;
    qint64 decoded_before = 0; // UTF-8 bytes of the chunks before the buffer
    std::optional<QStringDecoder> utf16;
    QString utf16_name;
    QByteArray utf16_carry; // the bytes of a character the last chunk split
};

#endif
