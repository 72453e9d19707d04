/*
 * Turns stored database text into JSON-LD values. whole_number and stored_seconds decide whether a
 * stored time can be shown, and date_time formats it through the timeline's ISO UTC writer.
 * date_time_text reparses ISO text and sends it through the same bound, so run times and event
 * times come out in one form.
 */
#include "case_export/case_literals.h"

#include "timeline/timeline_message.h"

#include <QDateTime>

#include <string>

namespace
{
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the span an xsd:dateTime of four-digit years shows.
constexpr qint64 earliest_seconds = -62135596800LL;
constexpr qint64 latest_seconds = 253402300799LL;
} // namespace

std::optional<qint64> case_literals::whole_number(const QString& text)
{
    const qsizetype first = text.startsWith('-') ? 1 : 0;
    // A lone "-" or empty text fails here (size ≤ first); the 19-character cap keeps the digit
    // loop short.
    if (text.size() <= first || text.size() > 19)
        return std::nullopt;
    for (qsizetype i = first; i < text.size(); ++i)
    {
        // Only ASCII digits after an optional leading minus: "+5", " 12" and "1.5" give no value.
        if (text.at(i) < '0' || text.at(i) > '9')
            return std::nullopt;
    }
    bool ok = false;
    // 19 digits can still exceed qint64, e.g. "9999999999999999999"; toLongLong's ok flag rejects
    // it.
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> case_literals::stored_seconds(const QString& text)
{
    const std::optional<qint64> seconds = whole_number(text);
    // Example: 253402300800, one second past 9999-12-31T23:59:59Z, gives no value.
    if (!seconds || *seconds < earliest_seconds || *seconds > latest_seconds)
        return std::nullopt;
    return seconds;
}

QJsonObject case_literals::date_time(qint64 seconds)
{
    std::string text;
    timeline_message::append_iso_utc(&text, seconds);
    return typed("xsd:dateTime", QString::fromStdString(text));
}

std::optional<QJsonObject> case_literals::date_time_text(const QString& iso_utc)
{
    const QDateTime time = QDateTime::fromString(iso_utc.trimmed(), Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    // Going through the seconds reuses the year 1 to 9999 bound; toSecsSinceEpoch drops any
    // fraction of a second.
    const std::optional<qint64> seconds = stored_seconds(QString::number(time.toSecsSinceEpoch()));
    return seconds ? std::optional<QJsonObject>(date_time(*seconds)) : std::nullopt;
}

QJsonObject case_literals::typed(const QString& datatype, const QString& value)
{
    return {{"@type", datatype}, {"@value", value}};
}

QJsonObject case_literals::reference(const QString& id)
{
    return {{"@id", id}};
}

QJsonArray case_literals::references(const QStringList& ids)
{
    QJsonArray list;
    for (const QString& id : ids)
        list.append(reference(id));
    return list;
}
