#ifndef ICS_FUZZ_ENTRY_H
#define ICS_FUZZ_ENTRY_H

// Feeds bytes to the real reader as one .ics file: chunked unfolding, the iCalendar library's events and
// the suite's rows made of them, all in memory; and, for the store's target, those rows written into an
// in-memory result database. Shared by the libFuzzer targets and the regression test that replays the
// seeds and every kept crash input.
//
// Besides crashes it looks for wrong results: the chunked reader must give the same lines as
// unfolding the whole file at once, at any chunk size, and every row value must be UTF-8 text, every
// time a decimal number or empty.

#include "ics/ics_unfolding_reader.h"
#include "result_database/result_schema.h"
#include "result_database/result_writer.h"
#include "tests/takeout_reading.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ics_fuzz
{
// The lines of the whole file unfolded at once: a line feed followed by a blank or tab is a
// fold and goes with that blank and one carriage return before it; no line feed, no lines. A UTF-16 file
// is turned into UTF-8 whole first.
inline QByteArrayList reference_lines(QByteArrayView written)
{
    QByteArray decoded;
    if (const auto encoding = ics_unfolding_reader::utf16_encoding_of(written))
        decoded = QString(QStringDecoder(*encoding).decode(written)).toUtf8();
    const QByteArrayView bytes = decoded.isNull() ? written : QByteArrayView(decoded);
    QByteArray text;
    text.reserve(bytes.size());
    const char* at = bytes.begin();
    const char* const end = bytes.end();
    while (at < end)
    {
        const char* line_feed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!line_feed)
        {
            text.append(at, end - at);
            break;
        }
        const bool fold = line_feed + 1 < end && (line_feed[1] == ' ' || line_feed[1] == '\t');
        text.append(at, line_feed - at + (fold ? 0 : 1));
        if (fold && text.endsWith('\r'))
            text.chop(1);
        at = line_feed + (fold ? 2 : 1);
    }
    if (!text.contains('\n'))
        return {};
    return text.split('\n');
}

inline QByteArrayList reader_lines(QByteArrayView bytes, qint64 chunk)
{
    QByteArrayList lines;
    QBuffer file;
    file.setData(bytes.data(), bytes.size());
    file.open(QIODevice::ReadOnly);
    ics_unfolding_reader reader(&file, chunk);
    QByteArrayView line;
    while (reader.next_line(&line))
        lines << line.toByteArray();
    return lines;
}

inline bool is_time_text(const QByteArray& value)
{
    qsizetype at = value.startsWith('-') && value.size() > 1 ? 1 : 0;
    for (; at < value.size(); ++at)
    {
        if (value[at] < '0' || value[at] > '9')
            return false;
    }
    return true;
}

// What is wrong with a row; empty when nothing is.
inline QString row_fault(const takeout_rows& rows)
{
    const calendar_event_row& row = rows.event;
    QList<const QByteArray*> texts = {&row.previous_pro_id,
                                      &row.title,
                                      &row.location,
                                      &row.status,
                                      &row.conference_added,
                                      &row.timezone,
                                      &row.url,
                                      &row.attachment_detail,
                                      &row.event_uid,
                                      &row.repeat_detail,
                                      &row.alert,
                                      &row.alarm_action,
                                      &row.sound,
                                      &row.alarm_uid,
                                      &row.event_notes,
                                      &row.calendar_name};
    for (const event_person_row& person : rows.people)
        texts << &person.display_name << &person.email << &person.comment;
    for (const event_alarm_row& alarm : rows.alarms)
        texts << &alarm.description << &alarm.offset_text << &alarm.attendees;
    for (const QByteArray* text : texts)
    {
        if (!QByteArrayView(*text).isValidUtf8())
            return "a value is not UTF-8: " + QString::fromLatin1(text->toHex().left(80));
    }
    QList<const QByteArray*> times = {
        &row.event_start_date,    &row.event_end_date,     &row.event_creation_date, &row.event_update_date,
        &row.event_last_modified, &row.end_repeat_on_date, &row.alert_on_date};
    if (rows.series)
        times << &rows.series->recurrence_id;
    for (const event_alarm_row& alarm : rows.alarms)
        times << &alarm.trigger_time;
    for (const QByteArray* time : times)
    {
        if (!is_time_text(*time))
            return "a time is not epoch seconds: " + QString::fromLatin1(time->left(80));
    }
    return QString();
}

struct outcome
{
    int rows = 0;
    QByteArrayList stored; // each row's values, joined
    QString fault;         // empty when the reader behaved
};

// What is wrong with the lines read in chunks of `chunk`; empty when they are those of the whole file
// unfolded at once.
inline QString lines_fault(QByteArrayView bytes, qint64 chunk)
{
    if (reader_lines(bytes, chunk) == reference_lines(bytes))
        return QString();
    return QString("chunk size %1: the lines differ from the whole file unfolded").arg(chunk);
}

// The rows of `bytes` read as one file, in memory, with the given chunk size for the line reader.
inline outcome rows_of(QByteArrayView bytes, qint64 chunk = ics_unfolding_reader::chunk_size)
{
    outcome result;
    for (const takeout_rows& rows : test_support::read_takeout_rows(bytes.toByteArray(), chunk).rows)
    {
        if (result.fault.isEmpty())
            result.fault = row_fault(rows);
        const calendar_event_row& row = rows.event;
        ++result.rows;
        result.stored << (QByteArrayList{row.title, row.location, row.event_notes, row.event_uid,
                                         row.event_start_date, row.event_end_date, row.repeat_detail,
                                         row.alert, row.timezone})
                             .join('\x1f');
    }
    return result;
}

// Reads `size` bytes at `data` as one file: its lines at the given chunk size, then its rows.
inline outcome read_one_file(const uint8_t* data, size_t size,
                             qint64 chunk = ics_unfolding_reader::chunk_size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString fault = lines_fault(bytes, chunk);
    if (!fault.isEmpty())
        return outcome{0, {}, fault};
    return rows_of(bytes, chunk);
}

inline QSqlDatabase& database()
{
    static QSqlDatabase db = []
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "ics fuzz");
        d.setDatabaseName(":memory:");
        d.open();
        for (const result_table& table : result_schema::tables())
            QSqlQuery(d).exec(table.create_statement);
        return d;
    }();
    return db;
}

// The rows of one file written into an in-memory result database, as the extraction writes them, and
// rolled back: every row must be taken, with all its companions.
inline QString store_one_file(const uint8_t* data, size_t size)
{
    QSqlDatabase& db = database();
    QSqlQuery(db).exec("BEGIN");
    QString fault;
    {
        result_writer writer(db);
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        for (const takeout_rows& rows : test_support::read_takeout_rows(bytes).rows)
        {
            bool stored = writer.insert(rows.event);
            const qint64 event_int = writer.last_row_int();
            const auto companion = [&](auto row)
            {
                row.event_int = event_int;
                return writer.insert(row);
            };
            for (const event_person_row& person : rows.people)
                stored = stored && companion(person);
            if (rows.series)
                stored = stored && companion(*rows.series);
            for (const event_alarm_row& alarm : rows.alarms)
                stored = stored && companion(alarm);
            if (!stored && fault.isEmpty())
                fault = "insert failed: " + writer.last_error();
        }
    }
    QSqlQuery(db).exec("ROLLBACK");
    return fault;
}
} // namespace ics_fuzz

#endif
