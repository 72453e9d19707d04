// gcal-log-decrypt [FILE]: reads an encrypted debug log (or standard input) and prints every
// record as one plain line. A record that cannot be read is reported on standard error with its
// number and the reason; the others are still printed.
// Exit status: 0 all records read (or --help), 1 some failed, 2 no record at all (a plain log, say),
// 3 no input (or bad usage).

#include "gcal_version.h"
#include "support/encryptor_string.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace
{
enum exit_status
{
    exit_all_read = 0,
    exit_some_failed = 1,
    exit_no_record = 2,
    exit_no_input = 3
};

const QByteArray separator = "<[{()}]>";

const char usage_text[] =
    "usage: gcal-log-decrypt [FILE]\n"
    "  FILE   a debug log written with gcal-extract --log FILE --encrypt-log (default: standard input);\n"
    "         every record is printed as one plain line, a record that cannot be read is named on\n"
    "         standard error with its number and reason\n"
    "  -h, --help  print this text\n"
    "  --version   print the version\n"
    "  (a file named --help or --version is read when given as ./--help)\n"
    "Exit status: 0 all records read (and for --help), 1 some records failed, 2 no encrypted record in the\n"
    "input (a plain log, say), 3 no input (FILE cannot be read, or bad usage).\n";

QString reason_of(encryptor_string::error_enum error)
{
    switch (error)
    {
    case encryptor_string::error_no_key:
        return "no key";
    case encryptor_string::error_unknown_version:
        return "unknown version, not a cyphertext";
    case encryptor_string::error_integrity:
        return "integrity check failed";
    case encryptor_string::error_none:
        break;
    }
    return QString();
}

// Decrypts one Base64 record; empty reason on success.
QString read_record(const QByteArray& base64, QString* line)
{
    const QByteArray trimmed = base64.trimmed();
    if (trimmed.isEmpty())
        return "empty record";
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return "bad Base64";
    encryptor_string cipher;
    *line = cipher.decryptToString(decoded.decoded);
    return reason_of(cipher.lastError());
}

// One record, one line: a line break inside an entry is shown as \r or \n, as in a plain log.
void print_line(QString line)
{
    line.replace('\r', "\\r").replace('\n', "\\n");
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// A record is one log line, encrypted: nothing near this long. Past it without a separator, the input is
// no encrypted log (a plain log, /dev/zero) and reading stops instead of gathering it.
constexpr qsizetype max_record_bytes = 16 * 1024 * 1024;
constexpr qint64 chunk_bytes = 256 * 1024;

// Reads the input chunk by chunk and prints each record as its separator arrives: memory stays at one
// record and one chunk, whatever the input's size.
class record_stream
{
  public:
    explicit record_stream(QFile* input) : input(input) {}

    int run()
    {
        QByteArray chunk(chunk_bytes, Qt::Uninitialized);
        for (;;)
        {
            const qint64 got = input->read(chunk.data(), chunk.size());
            if (got <= 0)
                break;
            pending.append(chunk.constData(), got);
            take_records();
            if (pending.size() - from > max_record_bytes)
            {
                std::fprintf(
                    stderr,
                    "gcal-log-decrypt: record %d: no separator in %lld bytes: the input is no encrypted "
                    "log from here on, reading stops\n",
                    number + 1, static_cast<long long>(max_record_bytes));
                ++failed;
                return records == 0 ? exit_no_record : exit_some_failed;
            }
        }
        // Text after the last separator is a record cut short: the log was cut off mid-write.
        const QByteArray rest = pending.mid(from);
        if (records > 0 && !rest.trimmed().isEmpty())
            print(rest, false);
        if (records == 0)
            return exit_no_record;
        return failed ? exit_some_failed : exit_all_read;
    }

  private:
    void take_records()
    {
        for (qsizetype at = pending.indexOf(separator, searched); at >= 0;
             at = pending.indexOf(separator, from))
        {
            print(pending.mid(from, at - from), true);
            from = at + separator.size();
        }
        // A separator may straddle the next chunk: search again from just before the end.
        searched = std::max(from, pending.size() - separator.size() + 1);
        if (from > chunk_bytes)
        {
            pending.remove(0, from);
            searched -= from;
            from = 0;
        }
    }

    void print(const QByteArray& base64, bool terminated)
    {
        ++records;
        ++number;
        QString line;
        QString reason = read_record(base64, &line);
        if (reason.isEmpty())
        {
            print_line(line);
            return;
        }
        if (!terminated)
            reason = "no separator after it, the log is cut short: " + reason;
        ++failed;
        std::fprintf(stderr, "gcal-log-decrypt: record %d: %s\n", number, qPrintable(reason));
    }

    QFile* input;
    QByteArray pending;
    qsizetype from = 0;     // where the next record starts in `pending`
    qsizetype searched = 0; // where the search for the next separator goes on
    int records = 0;
    int number = 0;
    int failed = 0;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 1 && (arguments.at(0) == "--help" || arguments.at(0) == "-h"))
    {
        std::fputs(usage_text, stdout);
        return exit_all_read;
    }
    if (arguments.size() == 1 && arguments.at(0) == "--version")
    {
        std::printf("gcal-log-decrypt %s\n", GCAL_VERSION);
        return exit_all_read;
    }
    if (arguments.size() > 1)
    {
        std::fputs(usage_text, stderr);
        return exit_no_input;
    }
    const QString path = arguments.value(0);
    QFile input;
    const bool opened = path.isEmpty() ? input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)
                                       : (input.setFileName(path), input.open(QIODevice::ReadOnly));
    if (!opened)
    {
        std::fprintf(stderr, "gcal-log-decrypt: cannot read %s\n",
                     qPrintable(arguments.value(0, "standard input")));
        return exit_no_input;
    }
    const int status = record_stream(&input).run();
    if (status == exit_no_record)
        std::fputs("gcal-log-decrypt: no encrypted record in the input\n", stderr);
    return status;
}
