#ifndef CASE_EXPORTER_H
#define CASE_EXPORTER_H

#include "report/report_column_table.h"
#include "report/report_database.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

class case_graph_writer;

// Writes a result database as one CASE/UCO 1.4 graph in JSON-LD: each run of the extraction as an
// investigative action (its tools, the evidence it read, the database it wrote), every evidence file and
// archive with its size, times and SHA-256 and what holds it, one calendar per calendar file, one calendar
// entry per event row with its people, place and application, and a provenance record per file tying its
// entries to it. What UCO has no property for goes into our own namespace (gcal:). The database is opened
// read-only, its tables read by column name; identifiers are derived from what it stores, so the same
// database gives the same graph.
class case_exporter
{
  public:
    // False when nothing was written; error() then says why in one line.
    bool export_graph(const QString& db_path, const QString& out_path, bool force);

    QString error() const { return error_text; }
    // "CASE graph written to OUT: N nodes; R runs, F evidence files, A archives, C calendars, E calendar
    // entries, P people"
    QString summary_line() const { return summary_text; }
    // Rows the graph could not tie to their evidence file, and times it could not show, one line each.
    const QStringList& notes() const { return notes_list; }

  private:
    // A row of one of the tables, its values by column name.
    class row
    {
      public:
        row(const report_column_table& table, qsizetype index) : table(&table), index(index) {}
        QString operator[](const char* column) const;

      private:
        const report_column_table* table;
        qsizetype index;
    };

    bool fail(const QString& text);
    bool check_paths(const QString& db_path, const QString& out_path, bool force);

    void link_rows();
    void write_database(case_graph_writer& graph, const QString& db_path);
    void write_runs(case_graph_writer& graph);
    void write_archives(case_graph_writer& graph);
    void write_files(case_graph_writer& graph);
    void write_applications(case_graph_writer& graph);
    void write_people(case_graph_writer& graph);
    void write_locations(case_graph_writer& graph);
    void write_calendars(case_graph_writer& graph);
    void write_entries(case_graph_writer& graph);
    void write_provenance(case_graph_writer& graph);

    QJsonObject entry_facet(qsizetype event, const QString& entry_id) const;
    QString identity_key(const QString& email, const QString& name, const QString& written) const;
    static QJsonObject relationship(const QString& source, const QString& kind, const QString& target);
    static QJsonObject file_facet(const QString& owner, const QString& name, const QString& path,
                                  const QString& size, const QString& modified);
    static QJsonObject content_facet(const QString& owner, const QString& size, const QString& sha256);

    report_database data;
    // What ties the rows together, found once.
    std::vector<QString> run_ids;
    std::vector<QString> run_keys;
    QHash<QString, int> run_of_int;         // run INT to its position
    std::vector<int> run_of_event;          // -1: not known
    std::vector<int> file_of_event;         // the custody row of its file, -1: none found
    std::vector<QString> entry_ids;         // per event
    std::vector<QString> file_ids;          // per custody row
    std::vector<QString> calendar_ids;      // per custody row of a calendar file, else empty
    QHash<QString, QString> path_calendars; // calendars of event files without a custody row, by path
    QHash<QString, QString> archive_ids;    // by run position and archive path
    std::vector<std::vector<qsizetype>> people_of_event;
    std::vector<std::vector<qsizetype>> alarms_of_event;
    std::vector<qsizetype> series_of_event; // -1: none
    QHash<QString, QString> identity_ids;   // by identity key
    QString database_id;

    QString error_text;
    QString summary_text;
    QStringList notes_list;
    qint64 identities = 0;
    qint64 calendars = 0;
};

#endif
