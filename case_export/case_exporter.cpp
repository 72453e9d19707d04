/*
 * Turns a result database into a CASE/UCO JSON-LD graph. export_graph checks the paths, loads the
 * tables into data, runs link_rows to build the index vectors the writers read, then calls the
 * write_ methods on a case_graph_writer in a fixed order before commit. The order matters because
 * writers look up identifiers that earlier writers recorded: database_id from write_database,
 * archive_ids from write_archives, identity_ids from write_people. Rows are read by column name,
 * so a column the database lacks gives empty text and its property is left out.
 */
#include "case_export/case_exporter.h"

#include "case_export/case_graph_writer.h"
#include "case_export/case_identifiers.h"
#include "case_export/case_literals.h"
#include "gcal_version.h"
#include "ics/ics_duration.h"
#include "result_database/result_schema.h"
#include "timeline/timeline_message.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace
{
using lit = case_literals;

// Sets `key` to `value` where there is one: a property the evidence does not give is left out.
void put(QJsonObject* node, const QString& key, const QString& value)
{
    if (!value.isEmpty())
        node->insert(key, value);
}

void put_time(QJsonObject* node, const QString& key, const QString& stored)
{
    // Writes an xsd:dateTime only when lit::stored_seconds reads an instant from the stored text;
    // otherwise the key is absent.
    if (const std::optional<qint64> seconds = lit::stored_seconds(stored))
        node->insert(key, lit::date_time(*seconds));
}

void put_number(QJsonObject* node, const QString& key, const QString& stored)
{
    // A whole number goes in as a JSON number, which is a double; text that is not a whole number
    // leaves the key out.
    if (const std::optional<qint64> number = lit::whole_number(stored))
        node->insert(key, double(*number));
}

// The instants of a stored list ("1700000000,1700086400"), as xsd:dateTime values.
QJsonArray time_list(const QString& stored)
{
    QJsonArray list;
    // Empty pieces are skipped and pieces that do not read as instants are dropped, so
    // "1700000000,,x" gives one value. An empty result lets callers omit the key.
    for (const QString& text : stored.split(',', Qt::SkipEmptyParts))
    {
        if (const std::optional<qint64> seconds = lit::stored_seconds(text.trimmed()))
            list.append(lit::date_time(*seconds));
    }
    return list;
}

QString file_name_of(const QString& path)
{
    // Text after the last '/', or the whole text when there is none: "a/b/c.ics" gives "c.ics".
    // Backslashes do not count as separators.
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// The product a PRODID names ("-//Google Inc//Google Calendar 70.9054//EN": "Google Calendar 70.9054"),
// else the text itself.
QString product_of(const QString& prodid)
{
    const QStringList parts = prodid.split("//");
    // With fewer than three //-separated parts, or a blank third part, the whole text is returned
    // trimmed, so "MyApp" stays "MyApp".
    return parts.size() >= 3 && !parts.at(2).trimmed().isEmpty() ? parts.at(2).trimmed() : prodid.trimmed();
}

// CLASS as UCO's isPrivate: only where the event says so.
std::optional<bool> privacy_of(const QString& classification)
{
    // Trimmed and compared without case, so " private " counts. Empty or other values give no
    // answer, and the caller leaves the key out.
    const QString value = classification.trimmed().toUpper();
    if (value == "PRIVATE" || value == "CONFIDENTIAL")
        return true;
    if (value == "PUBLIC")
        return false;
    return std::nullopt;
}

// The run outcomes as UCO's action status vocabulary words.
QString action_status(const QString& outcome)
{
    if (outcome == "completed")
        return "Success";
    if (outcome == "cancelled" || outcome == "disk full")
        return "Fail";
    // Any other outcome, empty text included.
    return "Unknown";
}

// An address compared without regard to case, as mail systems compare them.
QString address_key(const QString& email)
{
    return email.trimmed().toLower();
}

QString sha256_of_file(const QString& path)
{
    // Gives empty text when the file cannot be opened or read; write_database then names the
    // database by its path instead.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

QString case_exporter::row::operator[](const char* column) const
{
    // Looks the column up by name on every call. A name the table lacks gives empty text, not an
    // error.
    const int at = int(table->columns().indexOf(QLatin1String(column)));
    return at < 0 ? QString() : table->at(index, at);
}

bool case_exporter::fail(const QString& text)
{
    // simplified() folds newlines and runs of spaces into single spaces, keeping the message on
    // one line. Returning false lets callers write return fail(...).
    error_text = text.simplified();
    return false;
}

bool case_exporter::check_paths(const QString& db_path, const QString& out_path, bool force)
{
    // The checks run in this order so the message names the first problem found.
    const QFileInfo out(out_path);
    const QString suffix = out.suffix().toLower();
    if (suffix != "jsonld" && suffix != "json")
        return fail("OUT must end in .jsonld or .json: " + out_path);
    if (!out.absoluteDir().exists())
        return fail("output folder does not exist: " + out.absolutePath());
    const QFileInfo db(db_path);
    if (!db.isFile())
        return fail("no database file at " + db_path);
    // canonicalFilePath is empty for a path that does not exist, hence the exists() guard. This
    // test comes before the --force test, so --force can never let OUT replace the database.
    if (out.exists() && out.canonicalFilePath() == db.canonicalFilePath())
        return fail("OUT is the database itself: " + out_path);
    // A folder named like x.json passes the suffix test, so it is caught here.
    if (out.isDir())
        return fail("OUT is a folder: " + out_path);
    if (out.exists() && !force)
        return fail("OUT exists, --force replaces it: " + out_path);
    return true;
}

bool case_exporter::export_graph(const QString& db_path, const QString& out_path, bool force)
{
    // On any failure this returns false with error_text set and leaves summary_text unchanged.
    if (!check_paths(db_path, out_path, force))
        return false;
    const QString error = data.read(db_path);
    if (!error.isEmpty())
        return fail(error);
    // Must come before the writers, which index file_ids, entry_ids, calendar_ids and the
    // per-event vectors it fills.
    link_rows();

    case_graph_writer graph(out_path);
    const QString opened = graph.open();
    if (!opened.isEmpty())
        return fail(opened);
    write_database(graph, db_path);
    write_archives(graph);
    write_files(graph);
    write_runs(graph);
    // Applications and locations are written before the entries whose facets refer to them by
    // identifiers built from the same text.
    write_applications(graph);
    write_people(graph);
    write_locations(graph);
    write_calendars(graph);
    write_entries(graph);
    write_provenance(graph);
    const QString committed = graph.commit();
    if (!committed.isEmpty())
        return fail(committed);
    // calendars and identities were counted by the writers. The events figure is every row of the
    // events table, placed or not.
    summary_text = QString("CASE graph written to %1: %2 nodes; %3 runs, %4 evidence files, %5 archives, %6 "
                           "calendars, %7 calendar entries, %8 people")
                       .arg(out_path)
                       .arg(graph.nodes())
                       .arg(data.runs.rows())
                       .arg(data.files.rows())
                       .arg(data.archives.rows())
                       .arg(calendars)
                       .arg(data.events.rows())
                       .arg(identities);
    return true;
}

// Which run stored each event and which evidence file it came from. Runs store their events one after
// another, so where the runs' counts add up to the table's rows each run owns its block of rows in INT
// order; otherwise (rows deleted since, a database of an older version) an event is tied to the latest
// custody row of its file.
void case_exporter::link_rows()
{
    const qsizetype events = data.events.rows();
    for (qsizetype r = 0; r < data.runs.rows(); ++r)
    {
        const row run(data.runs, r);
        // Five fields joined by newlines form a run's key. It seeds the run's identifier and
        // prefixes the keys of its archives, files and entries.
        const QString key = run["program"] + "\n" + run["program_version"] + "\n" + run["started_utc"] +
                            "\n" + run["process_id"] + "\n" + run["source"];
        run_keys.push_back(key);
        run_ids.push_back(case_identifiers::of("investigative-action", key));
        // Maps the run's INT text to its row index; this is how archives and files name their run.
        run_of_int.insert(run["INT"], int(r));
    }

    // -1 means no run. Every event keeps it when the counts do not add up.
    run_of_event.assign(size_t(events), -1);
    qint64 stored = 0;
    for (qsizetype r = 0; r < data.runs.rows(); ++r)
        stored += lit::whole_number(row(data.runs, r)["events_stored"]).value_or(-1);
    if (stored == events)
    {
        // Rows are handed out in order. Runs recording 3 and 2 events over a 5-row table give rows
        // 0 to 2 to run 0 and rows 3 and 4 to run 1.
        qsizetype next = 0;
        for (qsizetype r = 0; r < data.runs.rows(); ++r)
        {
            const qint64 count = *lit::whole_number(row(data.runs, r)["events_stored"]);
            for (qint64 i = 0; i < count && next < events; ++i)
                run_of_event[size_t(next++)] = int(r);
        }
    }
    else if (events > 0)
        notes_list << QString("the runs recorded %1 events, the table holds %2: each event is tied to the "
                              "latest evidence file of its path")
                          .arg(stored)
                          .arg(events);

    // Custody rows by run and path, and by path alone; identifiers unique even for a repeated member.
    QHash<QString, qsizetype> by_run_and_path;
    QHash<QString, qsizetype> by_path;
    QHash<QString, int> seen;
    for (qsizetype f = 0; f < data.files.rows(); ++f)
    {
        const row file(data.files, f);
        // -1 when run_int names no run; the key then starts with an empty run part.
        const int run = run_of_int.value(file["run_int"], -1);
        const QString run_key = run < 0 ? QString() : run_keys[size_t(run)];
        QString key = run_key + "\n" + file["archive_path"] + "\n" + file["archive_member"] + "\n" +
                      file["ics_file_path"] + "\n" + file["ics_file_path_bytes"];
        // Identical keys are numbered. The second such row's key ends in "\n1" and the third's in
        // "\n2", so each row gets its own identifier.
        const int repeat = seen[key]++;
        if (repeat > 0)
            key += "\n" + QString::number(repeat);
        file_ids.push_back(case_identifiers::of("file", key));
        const QString path = file["ics_file_path"];
        // A row without a path still gets an identifier but cannot be matched to events.
        if (path.isEmpty())
            continue;
        // Keyed by run index and path. A later row with the same pair replaces the earlier one.
        by_run_and_path.insert(QString::number(run) + "\n" + path, f);
        // A later row for a path replaces an earlier one unless the earlier stored events and this
        // one stored none. A path read with 4 events and then again with 0 stays tied to the first
        // row.
        const auto earlier = by_path.constFind(path);
        const bool had_events = earlier != by_path.constEnd() &&
                                lit::whole_number(row(data.files, *earlier)["events_stored"]).value_or(0) > 0;
        if (!had_events || lit::whole_number(file["events_stored"]).value_or(0) > 0)
            by_path.insert(path, f);
    }

    for (qsizetype e = 0; e < events; ++e)
    {
        const row event(data.events, e);
        const int run = run_of_event[size_t(e)];
        // The key joins the run's key, the event's INT, its path and its UID. The same event
        // stored by two runs therefore gives two entries.
        entry_ids.push_back(case_identifiers::of(
            "calendar-entry", (run < 0 ? QString() : run_keys[size_t(run)]) + "\n" + event["INT"] + "\n" +
                                  event["ics_file_path"] + "\n" + event["event_uid"]));
    }

    file_of_event.assign(size_t(events), -1);
    qint64 unplaced = 0;
    for (qsizetype e = 0; e < events; ++e)
    {
        const QString path = row(data.events, e)["ics_file_path"];
        const int run = run_of_event[size_t(e)];
        // Tries an exact match on run and path first, then the path alone; failing both, the event
        // is unplaced. The run >= 0 test is needed because files with no run are also keyed under
        // "-1".
        const auto exact = by_run_and_path.constFind(QString::number(run) + "\n" + path);
        if (run >= 0 && exact != by_run_and_path.constEnd())
            file_of_event[size_t(e)] = *exact;
        else if (by_path.contains(path))
            file_of_event[size_t(e)] = by_path.value(path);
        else
            ++unplaced;
    }
    if (unplaced > 0)
        notes_list << QString("%1 events name a file no custody row holds: their calendars are tied to the "
                              "path alone")
                          .arg(unplaced);

    // Calendars: every calendar file read, and every file events came from.
    calendar_ids.assign(size_t(data.files.rows()), QString());
    // Files read fully or in part get a calendar even when no events came from them.
    for (qsizetype f = 0; f < data.files.rows(); ++f)
    {
        const QString outcome = row(data.files, f)["outcome"];
        if (outcome == "read" || outcome == "read in part")
            calendar_ids[size_t(f)] = case_identifiers::part(file_ids[size_t(f)], "calendar");
    }
    for (qsizetype e = 0; e < events; ++e)
    {
        const int f = int(file_of_event[size_t(e)]);
        // A file tied to events gets a calendar whatever its outcome was.
        if (f >= 0 && calendar_ids[size_t(f)].isEmpty())
            calendar_ids[size_t(f)] = case_identifiers::part(file_ids[size_t(f)], "calendar");
        // Unplaced events share one calendar per path, kept in path_calendars and keyed by the
        // path alone.
        if (f < 0)
        {
            const QString path = row(data.events, e)["ics_file_path"];
            path_calendars.insert(path, case_identifiers::of("calendar", "path\n" + path));
        }
    }

    // Companion rows by event, in the table's order.
    QHash<QString, qsizetype> event_of_int;
    // Keyed by INT text; a repeated INT maps to its last row.
    for (qsizetype e = 0; e < events; ++e)
        event_of_int.insert(row(data.events, e)["INT"], e);
    people_of_event.assign(size_t(events), {});
    // People and alarms keep every matching row in table order. Rows naming no stored event are
    // dropped.
    for (qsizetype p = 0; p < data.people.rows(); ++p)
    {
        const auto found = event_of_int.constFind(row(data.people, p)["event_int"]);
        if (found != event_of_int.constEnd())
            people_of_event[size_t(*found)].push_back(p);
    }
    alarms_of_event.assign(size_t(events), {});
    for (qsizetype a = 0; a < data.alarms.rows(); ++a)
    {
        const auto found = event_of_int.constFind(row(data.alarms, a)["event_int"]);
        if (found != event_of_int.constEnd())
            alarms_of_event[size_t(*found)].push_back(a);
    }
    series_of_event.assign(size_t(events), -1);
    for (qsizetype s = 0; s < data.series.rows(); ++s)
    {
        const auto found = event_of_int.constFind(row(data.series, s)["event_int"]);
        // Only an event's first series row is kept.
        if (found != event_of_int.constEnd() && series_of_event[size_t(*found)] < 0)
            series_of_event[size_t(*found)] = s;
    }
}

QJsonObject case_exporter::relationship(const QString& source, const QString& kind, const QString& target)
{
    // The identifier comes from source, kind and target, so the same triple always gives the same
    // key text. Callers may retype the node after it is built.
    return {{"@id", case_identifiers::of("relationship", source + "\n" + kind + "\n" + target)},
            {"@type", "observable:ObservableRelationship"},
            {"core:source", lit::reference(source)},
            {"core:target", lit::reference(target)},
            {"core:kindOfRelationship", kind},
            {"core:isDirectional", true}};
}

QJsonObject case_exporter::file_facet(const QString& owner, const QString& name, const QString& path,
                                      const QString& size, const QString& modified)
{
    // Facet identifiers are derived from the owner's identifier. Empty or unreadable values leave
    // their keys out.
    QJsonObject facet{{"@id", case_identifiers::part(owner, "file-facet")},
                      {"@type", "observable:FileFacet"}};
    put(&facet, "observable:fileName", name);
    put(&facet, "observable:filePath", path);
    put_number(&facet, "observable:sizeInBytes", size);
    put_time(&facet, "observable:modifiedTime", modified);
    return facet;
}

QJsonObject case_exporter::content_facet(const QString& owner, const QString& size, const QString& sha256)
{
    QJsonObject facet{{"@id", case_identifiers::part(owner, "content-data-facet")},
                      {"@type", "observable:ContentDataFacet"}};
    put_number(&facet, "observable:sizeInBytes", size);
    const QString hex = sha256.trimmed().toLower();
    // Only 64 hex digits after trimming and lowering count, so an upper-case hash is accepted. An
    // empty or malformed value gives a facet holding only the size.
    static const QRegularExpression sha256_text("^[0-9a-f]{64}$");
    if (sha256_text.match(hex).hasMatch())
        facet.insert("observable:hash", QJsonObject{{"@id", case_identifiers::part(owner, "hash")},
                                                    {"@type", "types:Hash"},
                                                    {"types:hashMethod", "SHA256"},
                                                    {"types:hashValue", lit::typed("xsd:hexBinary", hex)}});
    return facet;
}

// The database the runs wrote, as it is now: its name, size and SHA-256 name it.
void case_exporter::write_database(case_graph_writer& graph, const QString& db_path)
{
    const QFileInfo info(db_path);
    const QString sha256 = sha256_of_file(db_path);
    // Named by content when the hash could be taken, otherwise by the absolute path.
    database_id =
        case_identifiers::of("result-database", sha256.isEmpty() ? info.absoluteFilePath() : sha256);
    const QString size = QString::number(info.size());
    graph.add({{"@id", database_id},
               {"@type", "observable:File"},
               {"core:name", "result database"},
               {"core:hasFacet",
                QJsonArray{file_facet(database_id, info.fileName(), info.absoluteFilePath(), size, QString()),
                           content_facet(database_id, size, sha256)}}});
}

void case_exporter::write_archives(case_graph_writer& graph)
{
    for (qsizetype a = 0; a < data.archives.rows(); ++a)
    {
        const row archive(data.archives, a);
        // The run's index, or -1 when the archive's run is unknown; the run key is then empty.
        const int run = run_of_int.value(archive["run_int"], -1);
        const QString run_key = run < 0 ? QString() : run_keys[size_t(run)];
        const QString path = archive["archive_path"];
        const QString id =
            case_identifiers::of("archive-file", run_key + "\n" + path + "\n" + archive["sha256"]);
        // Keyed by run index and path, the form that write_files and write_runs look up. The
        // identifier itself also includes the SHA-256 text.
        archive_ids.insert(QString::number(run) + "\n" + path, id);
        QJsonObject node{{"@id", id},
                         {"@type", "observable:ArchiveFile"},
                         {"core:hasFacet",
                          QJsonArray{file_facet(id, file_name_of(path), path, archive["size_bytes"],
                                                archive["modified_time"]),
                                     content_facet(id, archive["size_bytes"], archive["sha256"]),
                                     QJsonObject{{"@id", case_identifiers::part(id, "archive-file-facet")},
                                                 {"@type", "observable:ArchiveFileFacet"}}}}};
        put(&node, "gcal:custodyOutcome", archive["outcome"]);
        put(&node, "gcal:custodyProblems", archive["problems"]);
        put_number(&node, "gcal:membersUnpacked", archive["members_unpacked"]);
        put_number(&node, "gcal:membersLeftOut", archive["members_left_out"]);
        graph.add(node);
    }
}

void case_exporter::write_files(case_graph_writer& graph)
{
    for (qsizetype f = 0; f < data.files.rows(); ++f)
    {
        const row file(data.files, f);
        const QString& id = file_ids[size_t(f)];
        const QString path = file["ics_file_path"];
        const QString member = file["archive_member"];
        QJsonObject node{
            {"@id", id},
            {"@type", "observable:File"},
            {"core:hasFacet", QJsonArray{file_facet(id, file_name_of(path.isEmpty() ? member : path), path,
                                                    file["size_bytes"], file["modified_time"]),
                                         content_facet(id, file["size_bytes"], file["sha256"])}}};
        put(&node, "gcal:custodyOutcome", file["outcome"]);
        put(&node, "gcal:custodyReason", file["reason"]);
        put_number(&node, "gcal:eventsStored", file["events_stored"]);
        put(&node, "gcal:pathBytes", file["ics_file_path_bytes"]);
        put(&node, "gcal:archiveMember", member);
        put(&node, "gcal:linkTarget", file["link_target"]);
        graph.add(node);

        const int run = run_of_int.value(file["run_int"], -1);
        // The archive is found by this file's run and archive_path. If none is found, no
        // containment relationship is written.
        const QString archive = archive_ids.value(QString::number(run) + "\n" + file["archive_path"]);
        if (archive.isEmpty())
            continue;
        QJsonObject contained = relationship(id, "Contained_Within", archive);
        // For a file inside an archive, the member path goes on the relationship as a
        // path-relation facet.
        if (!member.isEmpty())
            contained.insert(
                "core:hasFacet",
                QJsonArray{QJsonObject{
                    {"@id", case_identifiers::part(contained["@id"].toString(), "path-relation-facet")},
                    {"@type", "observable:PathRelationFacet"},
                    {"observable:path", member}}});
        graph.add(contained);
    }
}

// Each run: the programs as instruments, the evidence as given as its object, the database and the
// provenance records of what it read as its result.
void case_exporter::write_runs(case_graph_writer& graph)
{
    QSet<QString> tools_written;
    // Adds each tool node once per call, keyed by name and version, and returns its identifier
    // either way.
    const auto tool = [&](const QString& name, const QString& version, const QString& type)
    {
        const QString id = case_identifiers::of("tool", name + "\n" + version);
        if (!tools_written.contains(id))
        {
            tools_written.insert(id);
            QJsonObject node{
                {"@id", id}, {"@type", "tool:Tool"}, {"core:name", name}, {"tool:toolType", type}};
            put(&node, "tool:version", version);
            graph.add(node);
        }
        return id;
    };
    for (qsizetype r = 0; r < data.runs.rows(); ++r)
    {
        const row run(data.runs, r);
        const QString& id = run_ids[size_t(r)];
        // Two instruments per run: the host program, or a placeholder name when none is stored,
        // and the plug-in with its version.
        const QStringList instruments{
            tool(run["program"].isEmpty() ? "unnamed host program" : run["program"], run["program_version"],
                 "Extraction"),
            tool("Google Calendar plug-in (libgoogle_calendar)", run["plugin_version"], "Extraction")};

        // The evidence as given: the archives the run read, and each source that is none of them.
        QStringList objects;
        QStringList archive_names;
        for (qsizetype a = 0; a < data.archives.rows(); ++a)
        {
            const row archive(data.archives, a);
            if (run_of_int.value(archive["run_int"], -1) != r)
                continue;
            objects << archive_ids.value(QString::number(r) + "\n" + archive["archive_path"]);
            archive_names << file_name_of(archive["archive_path"]);
        }
        // Sources are separated by newlines. A source whose file name matches one of this run's
        // archives is that archive, so only the other sources become directory nodes.
        for (const QString& source : run["source"].split('\n', Qt::SkipEmptyParts))
        {
            if (archive_names.contains(file_name_of(source)))
                continue;
            const QString folder = case_identifiers::of("source-folder", run_keys[size_t(r)] + "\n" + source);
            graph.add({{"@id", folder},
                       {"@type", "observable:Directory"},
                       {"core:hasFacet",
                        QJsonArray{QJsonObject{{"@id", case_identifiers::part(folder, "file-facet")},
                                               {"@type", "observable:FileFacet"},
                                               {"observable:filePath", source},
                                               {"observable:isDirectory", true}}}}});
            objects << folder;
        }

        // The database plus one provenance record per calendar file of this run. write_provenance
        // writes those records under the same derived identifiers.
        QStringList results{database_id};
        for (qsizetype f = 0; f < data.files.rows(); ++f)
        {
            if (run_of_int.value(row(data.files, f)["run_int"], -1) == r &&
                !calendar_ids[size_t(f)].isEmpty())
                results << case_identifiers::part(file_ids[size_t(f)], "provenance-record");
        }

        QJsonObject node{{"@id", id},
                         {"@type", "case-investigation:InvestigativeAction"},
                         {"core:name", "calendar extraction"},
                         {"action:actionStatus", action_status(run["outcome"])},
                         {"action:instrument", lit::references(instruments)},
                         {"action:object", lit::references(objects)},
                         {"action:result", lit::references(results)}};
        // Times that date_time_text cannot read are left out.
        if (const auto start = lit::date_time_text(run["started_utc"]))
            node.insert("action:startTime", *start);
        if (const auto end = lit::date_time_text(run["ended_utc"]))
            node.insert("action:endTime", *end);
        put(&node, "core:description", run["settings"]);
        put(&node, "gcal:runOutcome", run["outcome"]);
        put(&node, "gcal:outcomeDetail", run["outcome_detail"]);
        put(&node, "gcal:sourceAsGiven", run["source"]);
        put(&node, "gcal:clock", run["machine_time_zone"]);
        put(&node, "gcal:calendarFolders", run["calendar_folders"]);
        put_number(&node, "gcal:eventsStored", run["events_stored"]);
        put_number(&node, "gcal:filesRead", run["files_read"]);
        put_number(&node, "gcal:filesLeftOut", run["files_left_out"]);
        put_number(&node, "gcal:processId", run["process_id"]);
        graph.add(node);
    }
}

void case_exporter::write_applications(case_graph_writer& graph)
{
    QSet<QString> written;
    for (qsizetype e = 0; e < data.events.rows(); ++e)
    {
        const QString prodid = row(data.events, e)["previous_pro_id"];
        // Applications are unique by exact PRODID text. The same text later yields the same
        // identifier in calendars and entries.
        if (prodid.isEmpty() || written.contains(prodid))
            continue;
        written.insert(prodid);
        const QString id = case_identifiers::of("application", prodid);
        graph.add({{"@id", id},
                   {"@type", "observable:Application"},
                   {"core:name", product_of(prodid)},
                   {"core:hasFacet",
                    QJsonArray{QJsonObject{{"@id", case_identifiers::part(id, "application-facet")},
                                           {"@type", "observable:ApplicationFacet"},
                                           {"observable:applicationIdentifier", prodid}}}}});
    }
}

// A person is known by the address the calendar names (compared without regard to case), else by the
// name, else by the text as written.
QString case_exporter::identity_key(const QString& email, const QString& name, const QString& written) const
{
    if (!address_key(email).isEmpty())
        return "mailto:" + address_key(email);
    if (!name.trimmed().isEmpty())
        return "name:" + name.trimmed();
    return written.trimmed().isEmpty() ? QString() : "written:" + written.trimmed();
}

// Every organizer, guest and account: an identity (a person unless its CUTYPE says a room, a resource or
// a group), the name the calendar first gives it, its e-mail address as an observable of its own.
void case_exporter::write_people(case_graph_writer& graph)
{
    struct identity
    {
        QString email;
        QString name;
        QString kind;
    };
    std::map<QString, identity> found; // by key
    QStringList order;                 // as first met, so the graph's order is the data's
    const auto meet =
        [&](const QString& email, const QString& name, const QString& kind, const QString& written)
    {
        const QString key = identity_key(email, name, written);
        if (key.isEmpty())
            return;
        // A key met again keeps the first row's email, so the address value is spelled as first
        // written.
        auto [at, inserted] = found.try_emplace(key, identity{email.trimmed(), name, kind});
        if (inserted)
            order << key;
        // The first name given; the kind (CUTYPE) of the first row, as written there.
        if (at->second.name.isEmpty())
            at->second.name = name;
    };
    for (qsizetype p = 0; p < data.people.rows(); ++p)
    {
        const row person(data.people, p);
        meet(person["email"], timeline_message::unescaped(person["display_name"]), person["kind"],
             person["address_as_written"]);
    }
    // Each event's Takeout account joins as an identity that has only an address, so calendars can
    // name it as their owner.
    for (qsizetype e = 0; e < data.events.rows(); ++e)
        meet(row(data.events, e)["takeout_email_id"], QString(), QString(), QString());

    for (const QString& key : std::as_const(order))
    {
        const identity& who = found.at(key);
        const QString id = case_identifiers::of("identity", key);
        identity_ids.insert(key, id);
        const QString kind = who.kind.trimmed().toUpper();
        // No CUTYPE, or INDIVIDUAL, makes a Person; any other kind makes an Identity.
        const bool person = kind.isEmpty() || kind == "INDIVIDUAL";
        QJsonObject node{{"@id", id}, {"@type", person ? "identity:Person" : "identity:Identity"}};
        put(&node, "core:name", who.name);
        put(&node, "gcal:calendarUserType", kind);
        graph.add(node);
        ++identities;
        if (who.email.isEmpty())
            continue;
        // The address identifier is built from the lowered address, while addressValue keeps the
        // first spelling.
        const QString address = case_identifiers::of("email-address", address_key(who.email));
        QJsonObject facet{{"@id", case_identifiers::part(address, "email-address-facet")},
                          {"@type", "observable:EmailAddressFacet"},
                          {"observable:addressValue", who.email}};
        put(&facet, "observable:displayName", who.name);
        graph.add(
            {{"@id", address}, {"@type", "observable:EmailAddress"}, {"core:hasFacet", QJsonArray{facet}}});
        QJsonObject used = relationship(address, "Used_By", id);
        used.insert("@type", "core:Relationship"); // a person is no observable
        graph.add(used);
    }
}

void case_exporter::write_locations(case_graph_writer& graph)
{
    QSet<QString> written;
    for (qsizetype e = 0; e < data.events.rows(); ++e)
    {
        const QString text = row(data.events, e)["location"];
        // Blank text is skipped; otherwise locations are unique by exact untrimmed text.
        // entry_facet derives the same identifier from that same text.
        if (text.trimmed().isEmpty() || written.contains(text))
            continue;
        written.insert(text);
        graph.add({{"@id", case_identifiers::of("location", text)},
                   {"@type", "location:Location"},
                   {"core:name", text}});
    }
}

// One calendar per calendar file: the name its file gives (X-WR-CALNAME), the account as owner, the
// producing application, and the file it was read from.
void case_exporter::write_calendars(case_graph_writer& graph)
{
    // The first event of each calendar, in table order, supplies its name, owner, account and
    // application.
    QHash<QString, qsizetype> first_event; // by calendar identifier
    for (qsizetype e = 0; e < data.events.rows(); ++e)
    {
        const int f = int(file_of_event[size_t(e)]);
        const QString id =
            f >= 0 ? calendar_ids[size_t(f)] : path_calendars.value(row(data.events, e)["ics_file_path"]);
        if (!first_event.contains(id))
            first_event.insert(id, e);
    }
    const auto write = [&](const QString& id, const QString& file_id)
    {
        QJsonObject facet{{"@id", case_identifiers::part(id, "calendar-facet")},
                          {"@type", "observable:CalendarFacet"}};
        QJsonObject node{{"@id", id}, {"@type", "observable:Calendar"}};
        // A calendar whose file gave no events gets only its facet and, for a file calendar, the
        // Extracted_From link.
        if (first_event.contains(id))
        {
            const row event(data.events, first_event.value(id));
            put(&node, "core:name", timeline_message::unescaped(event["calendar_name"]));
            // Looks the owner up with the key write_people built for the account, so write_people
            // must run first.
            const QString owner =
                identity_ids.value(identity_key(event["takeout_email_id"], QString(), QString()));
            if (!owner.isEmpty())
                facet.insert("observable:owner", lit::reference(owner));
            if (!event["previous_pro_id"].isEmpty())
                facet.insert("observable:application",
                             lit::reference(case_identifiers::of("application", event["previous_pro_id"])));
            put(&node, "gcal:takeoutAccount", event["takeout_email_id"]);
            put(&node, "gcal:sourceFile", event["ics_file_path"]);
        }
        node.insert("core:hasFacet", QJsonArray{facet});
        graph.add(node);
        ++calendars;
        if (!file_id.isEmpty())
            graph.add(relationship(id, "Extracted_From", file_id));
    };
    // File calendars come first, in custody order. Path-only calendars follow, sorted by path, and
    // have no file to link.
    for (qsizetype f = 0; f < data.files.rows(); ++f)
    {
        if (!calendar_ids[size_t(f)].isEmpty())
            write(calendar_ids[size_t(f)], file_ids[size_t(f)]);
    }
    QStringList paths = path_calendars.keys();
    paths.sort();
    for (const QString& path : std::as_const(paths))
        write(path_calendars.value(path), QString());
}

QJsonObject case_exporter::entry_facet(qsizetype e, const QString& entry_id) const
{
    // Builds an entry's single facet from the event's columns, then its first series row, its
    // people and its alarms, as link_rows matched them.
    const row event(data.events, e);
    QJsonObject facet{{"@id", case_identifiers::part(entry_id, "calendar-entry-facet")},
                      {"@type", "observable:CalendarEntryFacet"}};
    put(&facet, "observable:subject", timeline_message::unescaped(event["title"]));
    put_time(&facet, "observable:startTime", event["event_start_date"]);
    put_time(&facet, "observable:endTime", event["event_end_date"]);
    put_time(&facet, "observable:modifiedTime", event["event_last_modified"]);
    put_time(&facet, "observable:observableCreatedTime", event["event_creation_date"]);
    put(&facet, "observable:eventStatus", event["status"]);
    // These references rebuild the identifiers that write_locations and write_applications derived
    // from the same text.
    if (!event["location"].trimmed().isEmpty())
        facet.insert("observable:location",
                     lit::reference(case_identifiers::of("location", event["location"])));
    if (!event["previous_pro_id"].isEmpty())
        facet.insert("observable:application",
                     lit::reference(case_identifiers::of("application", event["previous_pro_id"])));

    // UCO's words first; what it has no word for in our namespace.
    put(&facet, "gcal:uid", event["event_uid"]);
    put_number(&facet, "gcal:resultRow", event["INT"]);
    put(&facet, "gcal:account", event["takeout_email_id"]);
    put_time(&facet, "gcal:timeStamp", event["event_update_date"]);
    put(&facet, "gcal:timeZone", event["timezone"]);
    put(&facet, "gcal:url", event["url"]);
    put(&facet, "gcal:conference", event["conference_added"]);
    put(&facet, "gcal:attachments", event["attachment_detail"]);
    put(&facet, "gcal:notes", event["event_notes"]);
    put(&facet, "gcal:sourceFile", event["ics_file_path"]);

    const qsizetype s = series_of_event[size_t(e)];
    if (s >= 0)
    {
        const row series(data.series, s);
        put(&facet, "observable:recurrence", series["rrule"]);
        if (const std::optional<bool> hidden = privacy_of(series["class"]))
            facet.insert("observable:isPrivate", *hidden);
        const QString start = series["dtstart_as_written"];
        if (!start.isEmpty())
        {
            // True when the written DTSTART parses as a plain date rather than a date-time.
            facet.insert("gcal:allDay",
                         ics_date_time::parse(start.toUtf8()).value_type() == ics_date_time::kind::date);
            facet.insert("gcal:startAsWritten", start);
        }
        // Replaces the gcal:timeZone set above with the series' TZID when it has one, otherwise
        // the event's timezone again.
        put(&facet, "gcal:timeZone",
            series["dtstart_tzid"].isEmpty() ? event["timezone"] : series["dtstart_tzid"]);
        // A whole number goes in as a number; anything else goes in as written.
        if (const std::optional<qint64> sequence = lit::whole_number(series["sequence"]))
            facet.insert("gcal:sequence", double(*sequence));
        else
            put(&facet, "gcal:sequence", series["sequence"]);
        put(&facet, "gcal:exrule", series["exrule"]);
        if (const QJsonArray rdates = time_list(series["rdate"]); !rdates.isEmpty())
            facet.insert("gcal:rdate", rdates);
        if (const QJsonArray exdates = time_list(series["exdate"]); !exdates.isEmpty())
            facet.insert("gcal:exdate", exdates);
        put_time(&facet, "gcal:recurrenceId", series["recurrence_id"]);
        put(&facet, "gcal:recurrenceIdAsWritten", series["recurrence_id_as_written"]);
        put(&facet, "gcal:transparency", series["transp"]);
        put(&facet, "gcal:classification", series["class"]);
    }

    // The organizer as owner, the guests as attendants; each one's answer as an attendance of ours.
    QStringList attendants;
    QJsonArray attendances;
    bool owner_set = false;
    for (const qsizetype p : people_of_event[size_t(e)])
    {
        const row person(data.people, p);
        const QString identity = identity_ids.value(
            identity_key(person["email"], timeline_message::unescaped(person["display_name"]),
                         person["address_as_written"]));
        const bool organizer = person["role"].compare("organizer", Qt::CaseInsensitive) == 0;
        // Only the first organizer with an identity becomes owner. Organizers never join the
        // attendants, and a guest listed twice appears once.
        if (!identity.isEmpty() && organizer && !owner_set)
        {
            facet.insert("observable:owner", lit::reference(identity));
            owner_set = true;
        }
        if (!identity.isEmpty() && !organizer && !attendants.contains(identity))
            attendants << identity;
        // Every person row gets an attendance, with or without an identity, numbered by its
        // position in this entry: 0, 1, 2 and so on.
        QJsonObject attendance{
            {"@id",
             case_identifiers::of("attendance", entry_id + "\n" + QString::number(attendances.size()))},
            {"@type", "gcal:Attendance"}};
        if (!identity.isEmpty())
            attendance.insert("gcal:identity", lit::reference(identity));
        put(&attendance, "gcal:role", person["role"]);
        put(&attendance, "gcal:participationStatus", person["participation_status"]);
        put(&attendance, "gcal:attendeeRole", person["attendee_role"]);
        put(&attendance, "gcal:calendarUserType", person["kind"]);
        put(&attendance, "gcal:extraGuests", person["extra_guests"]);
        put(&attendance, "gcal:responseComment", person["comment"]);
        put(&attendance, "gcal:displayName", person["display_name"]);
        put(&attendance, "gcal:addressAsWritten", person["address_as_written"]);
        attendances.append(attendance);
    }
    if (!attendants.isEmpty())
        facet.insert("observable:attendant", lit::references(attendants));
    if (!attendances.isEmpty())
        facet.insert("gcal:attendance", attendances);

    // The alarms; UCO's remindTime is the earliest moment one of them fires that the row fixes exactly: an
    // absolute trigger, or one a time (no days) before or after the stored start or end.
    QJsonArray alarms;
    // Starts from the event's own alert column when it reads as an instant.
    std::optional<qint64> earliest = lit::stored_seconds(event["alert_on_date"]);
    for (const qsizetype a : alarms_of_event[size_t(e)])
    {
        const row alarm(data.alarms, a);
        QJsonObject node{
            {"@id", case_identifiers::of("alarm", entry_id + "\n" + QString::number(alarms.size()))},
            {"@type", "gcal:Alarm"}};
        put_number(&node, "gcal:alarmNumber", alarm["alarm_number"]);
        put(&node, "gcal:action", alarm["action"]);
        put(&node, "gcal:trigger", alarm["trigger_as_written"]);
        put(&node, "gcal:triggerInWords", alarm["offset_text"]);
        put_time(&node, "gcal:triggerTime", alarm["trigger_time"]);
        put(&node, "gcal:related", alarm["related"]);
        put(&node, "gcal:repeat", alarm["repeat"]);
        put(&node, "gcal:repeatDuration", alarm["duration"]);
        put(&node, "gcal:description", alarm["description"]);
        put(&node, "gcal:summary", alarm["summary"]);
        put(&node, "gcal:emailAttendees", alarm["attendees"]);
        put(&node, "gcal:sound", alarm["sound"]);
        put(&node, "gcal:alarmUid", alarm["alarm_uid"]);
        alarms.append(node);

        // An absolute trigger_time is used as it stands. Otherwise the text after the trigger's
        // last colon, or the whole text when there is no colon, is parsed as a duration.
        std::optional<qint64> fires = lit::stored_seconds(alarm["trigger_time"]);
        qint64 days = 0;
        qint64 seconds = 0;
        const QString trigger = alarm["trigger_as_written"];
        const qsizetype colon = trigger.lastIndexOf(':');
        const QByteArray duration = trigger.mid(colon + 1).trimmed().toUtf8();
        // If the parse gives 0 days and -900 seconds, a stored start of 1700000000 makes the alarm
        // fire at 1699999100.
        if (!fires && ics_duration::parse(duration, &days, &seconds) && days == 0)
        {
            // RELATED of end, in any case, anchors on the stored end; anything else anchors on the
            // start.
            const bool from_end = alarm["related"].compare("end", Qt::CaseInsensitive) == 0;
            const std::optional<qint64> anchor =
                lit::stored_seconds(event[from_end ? "event_end_date" : "event_start_date"]);
            // The sum goes back through stored_seconds, so it is read the same way as a stored
            // instant.
            if (anchor)
                fires = lit::stored_seconds(QString::number(*anchor + seconds));
        }
        if (fires && (!earliest || *fires < *earliest))
            earliest = fires;
    }
    if (earliest)
        facet.insert("observable:remindTime", lit::date_time(*earliest));
    if (!alarms.isEmpty())
        facet.insert("gcal:alarm", alarms);
    return facet;
}

void case_exporter::write_entries(case_graph_writer& graph)
{
    for (qsizetype e = 0; e < data.events.rows(); ++e)
    {
        const row event(data.events, e);
        const QString& id = entry_ids[size_t(e)];
        graph.add({{"@id", id},
                   {"@type", "observable:CalendarEntry"},
                   {"core:hasFacet", QJsonArray{entry_facet(e, id)}}});
        const int f = int(file_of_event[size_t(e)]);
        // Every entry lies in a calendar: its file's, or else the one link_rows made for its path.
        const QString calendar =
            f >= 0 ? calendar_ids[size_t(f)] : path_calendars.value(event["ics_file_path"]);
        graph.add(relationship(id, "Contained_Within", calendar));
    }
}

// Per calendar file: a provenance record of the file, its calendar and the entries read from it.
void case_exporter::write_provenance(case_graph_writer& graph)
{
    // Groups entry identifiers by custody row, or by path for unplaced events, keeping table
    // order.
    std::vector<QStringList> entries_of_file(size_t(data.files.rows()));
    QHash<QString, QStringList> entries_of_path;
    for (qsizetype e = 0; e < data.events.rows(); ++e)
    {
        const row event(data.events, e);
        const QString& id = entry_ids[size_t(e)];
        const int f = int(file_of_event[size_t(e)]);
        if (f >= 0)
            entries_of_file[size_t(f)] << id;
        else
            entries_of_path[event["ics_file_path"]] << id;
    }
    for (qsizetype f = 0; f < data.files.rows(); ++f)
    {
        // A record is written only for files with a calendar, matching the results write_runs
        // listed. Its objects are the file, the calendar, then the entries.
        if (calendar_ids[size_t(f)].isEmpty())
            continue;
        const row file(data.files, f);
        const QString path = file["ics_file_path"];
        graph.add(
            {{"@id", case_identifiers::part(file_ids[size_t(f)], "provenance-record")},
             {"@type", "case-investigation:ProvenanceRecord"},
             {"core:description", QString("calendar entries read from %1 (%2)").arg(path, file["outcome"])},
             {"core:object", lit::references(QStringList{file_ids[size_t(f)], calendar_ids[size_t(f)]} +
                                             entries_of_file[size_t(f)])}});
    }
    // Path-only records in sorted path order, named after their path calendar.
    QStringList paths = entries_of_path.keys();
    paths.sort();
    for (const QString& path : std::as_const(paths))
        graph.add({{"@id", case_identifiers::part(path_calendars.value(path), "provenance-record")},
                   {"@type", "case-investigation:ProvenanceRecord"},
                   {"core:description", "calendar entries of " + path + ", a file no custody row holds"},
                   {"core:object",
                    lit::references(QStringList{path_calendars.value(path)} + entries_of_path.value(path))}});
}
