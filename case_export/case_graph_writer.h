#ifndef CASE_GRAPH_WRITER_H
#define CASE_GRAPH_WRITER_H

#include <QJsonObject>
#include <QSaveFile>
#include <QString>

// Writes one JSON-LD document: the context of the CASE and UCO namespaces (and ours), then "@graph", one
// node to a line, in the order given. Through a save file: a failed export leaves an earlier file as it
// was. JSON's own escaping keeps every text of the evidence a string, whatever it holds.
class case_graph_writer
{
  public:
    explicit case_graph_writer(const QString& path);

    // Empty on success, else the reason in one line.
    QString open();
    void add(const QJsonObject& node);
    QString commit();
    qint64 nodes() const { return node_count; }

    // The namespaces the graph uses, by prefix.
    static QJsonObject context();

  private:
    QSaveFile file;
    qint64 node_count = 0;
    bool failed = false;
};

#endif
