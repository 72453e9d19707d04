#ifndef CASE_LITERALS_H
#define CASE_LITERALS_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The values of the graph as JSON-LD writes them: typed literals, references to other nodes, and the
// stored times of the result database read as the timeline reads them.
class case_literals
{
  public:
    // A stored time (epoch seconds as decimal text) that can be shown: a whole number of seconds, years 1
    // to 9999; anything else is no value.
    static std::optional<qint64> stored_seconds(const QString& text);
    // {"@type": "xsd:dateTime", "@value": "2024-03-01T09:00:00Z"}
    static QJsonObject date_time(qint64 seconds);
    // The same of ISO 8601 text in UTC as the run rows keep it; nothing where it is not one.
    static std::optional<QJsonObject> date_time_text(const QString& iso_utc);
    static QJsonObject typed(const QString& datatype, const QString& value);
    // {"@id": id}, and a list of them.
    static QJsonObject reference(const QString& id);
    static QJsonArray references(const QStringList& ids);
    // A whole number as stored, where the text is one.
    static std::optional<qint64> whole_number(const QString& text);
};

#endif
