/*
 * Streams the graph to a QSaveFile in a fixed order: open writes the context and opens the
 * "@graph" array, add appends one compact node per line, and commit closes the array. A write
 * error is only recorded in failed, so open still returns empty after a failed header and commit
 * is what reports it.
 */
#include "case_export/case_graph_writer.h"

#include <QJsonDocument>

case_graph_writer::case_graph_writer(const QString& path) : file(path) {}

QJsonObject case_graph_writer::context()
{
    return {
        {"kb", "http://example.org/kb/"},
        {"gcal", "http://example.org/ontology/gcal-tools/"},
        {"case-investigation", "https://ontology.caseontology.org/case/investigation/"},
        {"action", "https://ontology.unifiedcyberontology.org/uco/action/"},
        {"core", "https://ontology.unifiedcyberontology.org/uco/core/"},
        {"identity", "https://ontology.unifiedcyberontology.org/uco/identity/"},
        {"location", "https://ontology.unifiedcyberontology.org/uco/location/"},
        {"observable", "https://ontology.unifiedcyberontology.org/uco/observable/"},
        {"tool", "https://ontology.unifiedcyberontology.org/uco/tool/"},
        {"types", "https://ontology.unifiedcyberontology.org/uco/types/"},
        {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    };
}

QString case_graph_writer::open()
{
    if (!file.open(QIODevice::WriteOnly))
        return "cannot write " + file.fileName() + ": " + file.errorString();
    const QByteArray context_text = QJsonDocument(context()).toJson(QJsonDocument::Compact);
    failed = file.write("{\"@context\":" + context_text + ",\n\"@graph\":[\n") < 0;
    return QString();
}

void case_graph_writer::add(const QJsonObject& node)
{
    const QByteArray text = QJsonDocument(node).toJson(QJsonDocument::Compact);
    // Every node but the first is preceded by ",\n", hence the two extra bytes expected; once
    // failed is set, the short-circuit skips all further writes while nodes still count.
    failed =
        failed || file.write((node_count > 0 ? ",\n" : "") + text) != text.size() + (node_count > 0 ? 2 : 0);
    ++node_count;
}

QString case_graph_writer::commit()
{
    failed = failed || file.write("\n]}\n") != 4;
    // When failed is set, file.commit() is never reached, so the save file discards its partial
    // output and any earlier file at the path stays.
    if (failed || !file.commit())
        return "cannot write " + file.fileName() + ": " + file.errorString();
    return QString();
}
