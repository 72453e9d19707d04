#ifndef CASE_IDENTIFIERS_H
#define CASE_IDENTIFIERS_H

#include <QString>
#include <QUuid>

// Identifiers of the graph's nodes: "kb:KIND-UUID", the UUID a version 5 (name-based, SHA-1) UUID of the
// kind and a key made of what the database stores about the thing. The same database therefore gives
// the same identifiers on every export, and two cases that hold the same person or file content name
// them alike; nothing is random.
class case_identifiers
{
  public:
    // "kb:calendar-entry-8c5e...": `kind` in lower case with dashes, `key` any text.
    static QString of(const QString& kind, const QString& key);
    // A node that belongs to another (a facet, a hash): the owner's identifier and the part's kind.
    static QString part(const QString& owner, const QString& kind);

  private:
    static const QUuid& name_space();
};

#endif
