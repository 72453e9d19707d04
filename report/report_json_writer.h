#ifndef REPORT_JSON_WRITER_H
#define REPORT_JSON_WRITER_H

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>
#include <vector>

// Streams JSON into a byte array that ends up inside a <script type="application/json"> element of the
// report. Tables of a large case run to millions of values, so they are written as they are read rather
// than built as a QJsonDocument first; and every string is escaped for that element as well as for JSON:
// "<", ">" and "&" as \u003c, \u003e and \u0026, so no value can close the element or open a comment,
// and U+2028 and U+2029, which older script parsers take for line ends.
class report_json_writer
{
  public:
    // With a `sink`, what is written goes on to it a megabyte at a time (and at flush()), so a large
    // case is never held whole; `out` is then the buffer.
    explicit report_json_writer(QByteArray* out, QIODevice* sink = nullptr);
    // Writes what is buffered to the sink; false when the sink refused it (every later write is dropped).
    bool flush();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of the open object.
    void key(const char* name);

    void value(const QString& text);
    void value(const char* text) { value(QString::fromUtf8(text)); }
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(bool flag);
    // null where there is none.
    void value(const std::optional<qint64>& number);
    void null_value();

    // `text` as a JSON string, escaped as above, appended to `out`.
    static void append_string(QByteArray* out, const QString& text);

  private:
    void separate();

    QByteArray* out;
    QIODevice* sink;
    bool sink_failed = false;
    std::vector<bool> has_member; // per open object or array: whether a comma goes before the next value
    bool after_key = false;
};

#endif
