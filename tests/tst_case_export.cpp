// gcal-case: the CASE/UCO graph of a result database. Its export of the sample, of archive parts holding
// guests, series and alarms, and of hostile evidence conforms to the SHACL shapes of CASE 1.4 and UCO 1.4
// (tests/data/ontology, checked by tests/case_validator with npm's rdf-validate-shacl on Node.js); a broken
// graph does not; the graph says what the database says; its identifiers do not change between exports.

#include "tests/test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
using test_support::run_program;

QString case_program()
{
    // Path of the CASE exporter in the build directory.
    return QStringLiteral(GCAL_BINARY_DIR "/gcal-case");
}

QString database_of(const QString& result_dir)
{
    // Fixed place of the result database inside an extractor result folder. Every case name maps
    // to one of these paths.
    return result_dir + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite";
}

// Every node of a graph by its identifier, nested ones (facets, hashes) included.
void collect(const QJsonValue& value, QHash<QString, QJsonObject>* nodes)
{
    // Walks arrays and objects to any depth. Only objects with both @type and @id are recorded,
    // and a repeated @id keeps the last object found.
    if (value.isArray())
    {
        for (const QJsonValue& item : value.toArray())
            collect(item, nodes);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    if (object.contains("@type") && object.contains("@id"))
        nodes->insert(object.value("@id").toString(), object);
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        // @context is skipped so that vocabulary definitions are never taken for graph nodes.
        if (it.key() != "@context")
            collect(it.value(), nodes);
    }
}

QStringList types_of(const QJsonObject& node)
{
    // A single type string becomes a one-item list. A missing @type gives a list holding one empty
    // string, which matches no type.
    const QJsonValue type = node.value("@type");
    if (type.isArray())
    {
        QStringList list;
        for (const QJsonValue& item : type.toArray())
            list << item.toString();
        return list;
    }
    return {type.toString()};
}

// The identifiers a property refers to, whether one or a list.
QStringList references(const QJsonObject& node, const QString& property)
{
    QJsonArray items;
    const QJsonValue value = node.value(property);
    // A missing or scalar property yields no identifiers. An item without @id contributes an empty
    // string.
    if (value.isArray())
        items = value.toArray();
    else if (value.isObject())
        items.append(value);
    QStringList ids;
    for (const QJsonValue& item : items)
        ids << item.toObject().value("@id").toString();
    return ids;
}

QJsonObject facet_of(const QHash<QString, QJsonObject>& nodes, const QJsonObject& node, const QString& type)
{
    // Returns the first facet of the given type. With none it returns an empty object, so callers
    // reading its fields get empty values rather than failing here.
    for (const QString& id : references(node, "core:hasFacet"))
    {
        if (types_of(nodes.value(id)).contains(type))
            return nodes.value(id);
    }
    return QJsonObject();
}

QString literal(const QJsonValue& value)
{
    // Reads both typed literals, written as {"@value": ...}, and plain JSON values as the same
    // string, so comparisons ignore how the graph typed a value.
    return value.isObject() ? value.toObject().value("@value").toString() : value.toVariant().toString();
}

QString iso_utc(const QVariant& stored)
{
    bool ok = false;
    const qint64 seconds = stored.toString().toLongLong(&ok);
    // The database stores seconds as text. A value that is not a number gives an empty string,
    // which matches a time the graph left out.
    return ok ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate) : QString();
}

// RFC 5545's text escapes undone, as a reader of the entry expects the subject.
QString unescaped(QString text)
{
    // Applied only to the database's title, since the graph's subject is compared as already
    // unescaped text.
    return text.replace("\\,", ",")
        .replace("\\;", ";")
        .replace("\\n", "\n")
        .replace("\\N", "\n")
        .replace("\\\\", "\\");
}

// A Takeout folder of hostile evidence: markup and script in every text, JSON's own quote and backslash,
// control characters, a file name that is not UTF-8, times outside what xsd:dateTime can show, a guest
// with no address, a hidden file and a file that is no calendar beside them.
bool write_hostile(const QString& root)
{
    // Beyond markup, the data holds: a UID made of JSON syntax; non-numeric SEQUENCE and CREATED
    // values; a guest with a non-mail address; an organizer in capitals; alarms; a series with
    // extreme dates; and two events sharing one UID.
    const QByteArray calendar =
        "BEGIN:VCALENDAR\r\nPRODID:-//Evil\"Corp\\//Cal</script>//EN\r\nVERSION:2.0\r\n"
        "X-WR-CALNAME:\"},{\"@id\":\"kb:x\"}]} <script>alert(1)</script>\r\n"
        "BEGIN:VEVENT\r\nUID:\"@id\":\"_:blank\"\r\nDTSTART:20240301T100000Z\r\nDTEND:20240301T110000Z\r\n"
        "SUMMARY:<script>alert('x')</script> \\\\ \" \x01\x1f \xE2\x80\xA8 end\r\n"
        "LOCATION:\"><svg onload=alert(1)>\r\nURL;VALUE=URI:javascript:alert(1)\r\n"
        "CLASS:PRIVATE\r\nSEQUENCE:not a number\r\n"
        "ORGANIZER;CN=\"<img src=x onerror=alert(1)>\":mailto:EVE@Example.com\r\n"
        "ATTENDEE;PARTSTAT=ACCEPTED;CN=\"Mallory \\\"M\\\"\":mailto:mallory@example.com\r\n"
        "ATTENDEE;CN=No Address;PARTSTAT=TENTATIVE:urn:uuid:1234\r\n"
        "ATTENDEE;CUTYPE=ROOM;CN=Room 1:mailto:eve@example.com\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER;RELATED=END:PT5M\r\nEND:VALARM\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:far@example.com\r\nDTSTART:99991231T235959Z\r\nDTEND:00010101T000000Z\r\n"
        "CREATED:garbage\r\nRRULE:FREQ=SECONDLY\r\nEXDATE:99991231T235959Z,20240101T000000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:same@example.com\r\nSUMMARY:twice\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:same@example.com\r\nSUMMARY:twice\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // The non-UTF-8 name goes through write_raw with an encoded byte path, because a QString
    // cannot carry those bytes. All four writes must succeed for the folder to count as written.
    return test_support::write_file(root + "/Calendar/hostile \"q\" <b>.ics", calendar) &&
           test_support::write_raw(QFile::encodeName(root + "/Calendar/") + "caf\xe9.ics",
                                   test_support::google_export("latin1-", 2)) &&
           test_support::write_file(root + "/Calendar/.hidden.ics",
                                    test_support::google_export("hidden-", 1)) &&
           test_support::write_file(root + "/Calendar/meet_settings.json", "{\"a\": 1}");
}

// The parts of one Takeout export, as Google names them: guests, series and alarms in the first, two
// calendars with moved and cancelled occurrences in the second.
bool write_archive_parts(const QString& work, QStringList* parts)
{
    const QString first = work + "/part1";
    const QString second = work + "/part2";
    // ok is chained, so after the first failure no further copy or tar runs.
    bool ok = QDir().mkpath(first + "/Takeout/Calendar") && QDir().mkpath(second + "/Takeout/Calendar");
    ok = ok && QFile::copy(test_support::test_data("people/Calendar/meetings.ics"),
                           first + "/Takeout/Calendar/meetings.ics");
    for (const char* name : {"Work.ics", "Family.ics"})
        ok = ok && QFile::copy(test_support::test_data("timeline/Calendar/") + name,
                               second + "/Takeout/Calendar/" + name);
    *parts =
        QStringList{work + "/takeout-20240501T080000Z-001.tgz", work + "/takeout-20240501T080000Z-002.tgz"};
    // Packing from each part folder puts Takeout/ at the root of both archives.
    ok = ok && run_program("tar", {"-czf", parts->at(0), "-C", first, "Takeout"}).exit_code == 0;
    return ok && run_program("tar", {"-czf", parts->at(1), "-C", second, "Takeout"}).exit_code == 0;
}
} // namespace

// initTestCase builds three result databases and exports each to a graph. The later slots only
// read databases and export_of, and never write over them.
class tst_case_export : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void graph_conforms_data();
    void graph_conforms();
    void graph_says_what_the_database_says_data();
    void graph_says_what_the_database_says();
    void identifiers_are_stable();
    void broken_graph_is_reported_data();
    void broken_graph_is_reported();
    void refusals_data();
    void refusals();
    void usage();

  private:
    // Empty when the validator can run, else why not.
    QString validator_missing() const;
    test_support::program_run validate(const QString& graph) const;
    // The graph file for a case name. Names with commas and spaces are used as they are.
    QString export_of(const QString& name) const { return work.filePath(name + ".jsonld"); }

    QTemporaryDir work;
    // Keyed by the names in initTestCase's sources; each value is a result database path.
    QHash<QString, QString> databases; // by case name
    // Empty when neither node nor nodejs is on PATH; validator_missing then reports it.
    QString node;
    QString validator_dir = QStringLiteral(GCAL_BINARY_DIR "/case-validator");
};

void tst_case_export::initTestCase()
{
    QVERIFY(work.isValid());
    const QString hostile = work.filePath("hostile-source");
    QVERIFY(write_hostile(hostile));
    QStringList parts;
    QVERIFY(write_archive_parts(work.filePath("archives"), &parts));
    // The archive case passes its two parts as two source arguments to one extraction.
    const QList<QPair<QString, QStringList>> sources{{"sample", {test_support::test_data("sample_takeout")}},
                                                     {"guests, series, archives", parts},
                                                     {"hostile", {hostile}}};
    for (const auto& [name, source] : sources)
    {
        // Numbering by the current count gives each case a fresh folder (case-0, case-1, case-2).
        const QString result_dir = work.filePath("case-" + QString::number(databases.size()));
        const test_support::program_run run =
            run_program(test_support::host_program(),
                        QStringList{"-q", "--zone", "Europe/Berlin"} + source + QStringList{result_dir});
        QVERIFY2(run.exit_code == 0, qPrintable(name + ": " + run.err));
        databases.insert(name, database_of(result_dir));
        const test_support::program_run exported =
            run_program(case_program(), {databases.value(name), export_of(name)});
        QVERIFY2(exported.exit_code == 0, qPrintable(name + ": " + exported.err));
        // The extractor and exporter must both succeed before any graph test can use this case.
        QVERIFY(exported.out.startsWith("CASE graph written to " + export_of(name) + ": "));
    }
    node = QStandardPaths::findExecutable("node");
    if (node.isEmpty())
        node = QStandardPaths::findExecutable("nodejs");
}

void tst_case_export::cleanupTestCase()
{
    // A name that is not UTF-8 is one QTemporaryDir cannot remove.
    ::unlink((QFile::encodeName(work.filePath("hostile-source/Calendar/")) + "caf\xe9.ics").constData());
}

QString tst_case_export::validator_missing() const
{
    // A non-empty reason makes the SHACL-dependent tests skip instead of fail.
    if (node.isEmpty())
        return "Node.js is not installed (./dev test installs Debian's nodejs)";
    if (!QFileInfo::exists(validator_dir + "/node_modules/rdf-validate-shacl/package.json"))
        return "the SHACL validator is not installed in " + validator_dir +
               " (./dev test installs it with npm ci from tests/case_validator; npm could not reach its "
               "registry?)";
    return QString();
}

test_support::program_run tst_case_export::validate(const QString& graph) const
{
    // The script resolves its packages beside itself: it runs from the folder npm installed them in.
    const QString script = validator_dir + "/validate.mjs";
    // QFile::copy does not overwrite, so the old copy is removed first. The test then always runs
    // the current script.
    QFile::remove(script);
    // If the copy fails, a default-constructed outcome is returned without running node.
    if (!QFile::copy(QStringLiteral(GCAL_SOURCE_DIR "/tests/case_validator/validate.mjs"), script))
        return {};
    // The validator gets the script, the CASE and UCO shapes, and the graph to check.
    return run_program(node, {script, test_support::test_data("ontology"), graph});
}

void tst_case_export::graph_conforms_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"sample", "guests, series, archives", "hostile"})
        QTest::newRow(name) << name;
}

void tst_case_export::graph_conforms()
{
    QFETCH(QString, name);
    if (!validator_missing().isEmpty())
        QSKIP(qPrintable(validator_missing()));
    const test_support::program_run result = validate(export_of(name));
    QVERIFY2(result.exit_code == 0, qPrintable(result.out + result.err));
    // MultilineOption lets ^ and $ match one line of the output. That line must report zero
    // identifiers not ending in a UUID.
    QVERIFY2(result.out.contains(
                 QRegularExpression("^conforms: \\d+ triples .* 0 identifiers not ending in a UUID\\)$",
                                    QRegularExpression::MultilineOption)),
             qPrintable(result.out));
}

void tst_case_export::graph_says_what_the_database_says_data()
{
    // Uses the same three case names as graph_conforms.
    graph_conforms_data();
}

// Entries, files, archives and people of the graph against the database's own rows.
void tst_case_export::graph_says_what_the_database_says()
{
    QFETCH(QString, name);
    const QString db = databases.value(name);
    QJsonParseError parse_error;
    const QJsonDocument document =
        QJsonDocument::fromJson(test_support::read_file(export_of(name)), &parse_error);
    QVERIFY2(document.isObject(), qPrintable(parse_error.errorString()));
    QHash<QString, QJsonObject> nodes;
    collect(document.object().value("@graph"), &nodes);
    // A node with several types is listed under each of them.
    QMultiHash<QString, QString> by_type;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
    {
        for (const QString& type : types_of(it.value()))
            by_type.insert(type, it.key());
    }

    // Every event row is one calendar entry: its UID, subject, start and end.
    const QList<QVariantMap> events = test_support::table_rows(db, "calendar_events");
    // Each row becomes "uid | subject | start | end". The graph side is built in the same shape so
    // the two lists can be compared as a whole.
    QStringList expected;
    for (const QVariantMap& event : events)
        expected << event.value("event_uid").toString() + " | " + unescaped(event.value("title").toString()) +
                        " | " + iso_utc(event.value("event_start_date")) + " | " +
                        iso_utc(event.value("event_end_date"));
    QStringList found;
    QHash<QString, QString> uid_of_entry;
    for (const QString& id : by_type.values("observable:CalendarEntry"))
    {
        const QJsonObject facet = facet_of(nodes, nodes.value(id), "observable:CalendarEntryFacet");
        const QString start = literal(facet.value("observable:startTime"));
        const QString end = literal(facet.value("observable:endTime"));
        // The UID comes from gcal:uid, not from the node's @id. A missing start or end gives an
        // empty field.
        found << facet.value("gcal:uid").toString() + " | " + facet.value("observable:subject").toString() +
                     " | " + start + " | " + end;
        uid_of_entry.insert(id, facet.value("gcal:uid").toString());
    }
    // Times outside the four-digit years are no xsd:dateTime: the graph leaves them out.
    for (QString& line : expected)
        line.replace(QRegularExpression("\\| [+-]?\\d{5,}[^|]*"), "| ");
    // Both lists are sorted because graph order and row order differ. The two rows sharing one UID
    // stay as two lines and must both appear.
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);

    // Every custody row is a file with its SHA-256, and each from an archive is contained in it.
    const QList<QVariantMap> files = test_support::table_rows(db, "calendar_source_files");
    const QList<QVariantMap> archives = test_support::table_rows(db, "calendar_source_archives");
    QStringList stored_hashes;
    for (const QVariantMap& file : files + archives)
        stored_hashes << file.value("sha256").toString();
    QStringList graph_hashes;
    for (const QString& id : by_type.values("observable:File") + by_type.values("observable:ArchiveFile"))
    {
        // The result database is itself a File node but has no custody row, so its hash is not
        // counted.
        if (id.startsWith("kb:result-database-"))
            continue;
        const QJsonObject content = facet_of(nodes, nodes.value(id), "observable:ContentDataFacet");
        // Only the first hash reference is read. A missing one gives an empty object.
        const QJsonObject hash = nodes.value(references(content, "observable:hash").value(0));
        // When a hash node exists, its method must be SHA256. When it is missing, both sides are
        // empty.
        QCOMPARE(hash.value("types:hashMethod").toString(), hash.isEmpty() ? QString() : "SHA256");
        graph_hashes << literal(hash.value("types:hashValue"));
    }
    stored_hashes.sort();
    graph_hashes.sort();
    QCOMPARE(graph_hashes, stored_hashes);
    // One archive node per archive row.
    QCOMPARE(by_type.values("observable:ArchiveFile").size(), archives.size());
    int contained = 0;
    // Counts Contained_Within relations that point at an archive. The count must equal the number
    // of file rows carrying an archive_path.
    for (const QString& id : by_type.values("observable:ObservableRelationship"))
    {
        const QJsonObject relation = nodes.value(id);
        if (relation.value("core:kindOfRelationship").toString() != "Contained_Within")
            continue;
        const QString target = references(relation, "core:target").value(0);
        contained += types_of(nodes.value(target)).contains("observable:ArchiveFile") ? 1 : 0;
    }
    int from_archives = 0;
    for (const QVariantMap& file : files)
        from_archives += file.value("archive_path").toString().isEmpty() ? 0 : 1;
    QCOMPARE(contained, from_archives);

    // Each entry lies in one provenance record, with the file of its path.
    QHash<QString, QString> path_of_file;
    for (const QString& id : by_type.values("observable:File"))
        path_of_file.insert(
            id,
            literal(facet_of(nodes, nodes.value(id), "observable:FileFacet").value("observable:filePath")));
    QHash<QString, int> records_of_entry;
    for (const QString& id : by_type.values("case-investigation:ProvenanceRecord"))
    {
        const QStringList objects = references(nodes.value(id), "core:object");
        QString file_path;
        // path_of_file.value falls back to the current value, so an object that is not a file
        // leaves file_path as it was. The last file object in the record wins.
        for (const QString& object : objects)
            file_path = path_of_file.value(object, file_path);
        for (const QString& object : objects)
        {
            // Only objects that are calendar entries are checked; the file and other objects in
            // the record are passed over.
            if (!uid_of_entry.contains(object))
                continue;
            ++records_of_entry[object];
            const QJsonObject facet = facet_of(nodes, nodes.value(object), "observable:CalendarEntryFacet");
            // The entry's gcal:sourceFile must equal the path of the file in the same record.
            QCOMPARE(file_path, facet.value("gcal:sourceFile").toString());
        }
    }
    // Every entry appears in some record, and the next loop requires exactly one each.
    QCOMPARE(records_of_entry.size(), events.size());
    for (const int records : records_of_entry)
        QCOMPARE(records, 1);

    // The guests of each entry: their addresses and answers as calendar_event_people holds them.
    QHash<QString, QString> address_of_identity;
    // Each relationship links an email address (source) to an identity (target). Addresses are
    // lowercased on both sides, so an organizer written in capitals still matches.
    for (const QString& id : by_type.values("core:Relationship"))
    {
        const QJsonObject relation = nodes.value(id);
        const QJsonObject address = nodes.value(references(relation, "core:source").value(0));
        address_of_identity.insert(references(relation, "core:target").value(0),
                                   facet_of(nodes, address, "observable:EmailAddressFacet")
                                       .value("observable:addressValue")
                                       .toString()
                                       .toLower());
    }
    QStringList stored_guests;
    for (const QVariantMap& person : test_support::table_rows(db, "calendar_event_people"))
    {
        // Only attendees with an email are compared. The guest with a non-mail address has no
        // email and is left out here, as on the graph side.
        if (person.value("role").toString() == "attendee" && !person.value("email").toString().isEmpty())
            stored_guests << QString::number(person.value("event_int").toLongLong()) + " " +
                                 person.value("email").toString().toLower() + " " +
                                 person.value("participation_status").toString();
    }
    QStringList graph_guests;
    for (const QString& id : by_type.values("gcal:Attendance"))
    {
        const QJsonObject attendance = nodes.value(id);
        const QString address = address_of_identity.value(references(attendance, "gcal:identity").value(0));
        if (attendance.value("gcal:role").toString() != "attendee" || address.isEmpty())
            continue;
        // The entry holding this attendance: its row number.
        for (const QString& entry : by_type.values("observable:CalendarEntryFacet"))
        {
            if (references(nodes.value(entry), "gcal:attendance").contains(id))
                graph_guests << QString::number(nodes.value(entry).value("gcal:resultRow").toInteger()) +
                                    " " + address + " " +
                                    attendance.value("gcal:participationStatus").toString();
        }
    }
    stored_guests.sort();
    graph_guests.sort();
    QCOMPARE(graph_guests, stored_guests);

    // The run: its programs and its outcome.
    const QList<QVariantMap> runs = test_support::table_rows(db, "calendar_extraction_runs");
    // One action per run row. Each database here comes from a single extraction, so one action is
    // checked against the first run.
    QCOMPARE(by_type.values("case-investigation:InvestigativeAction").size(), runs.size());
    const QJsonObject action = nodes.value(by_type.value("case-investigation:InvestigativeAction"));
    QCOMPARE(action.value("action:actionStatus").toString(), "Success");
    // The start literal must equal the stored started_utc text exactly.
    QCOMPARE(literal(action.value("action:startTime")), runs.first().value("started_utc").toString());
    QStringList versions;
    for (const QString& tool : references(action, "action:instrument"))
        versions << nodes.value(tool).value("tool:version").toString();
    QVERIFY(versions.contains(runs.first().value("program_version").toString()));
    QString database;
    for (const QString& id : by_type.values("observable:File"))
        database = id.startsWith("kb:result-database-") ? id : database;
    QVERIFY(!database.isEmpty());
    QVERIFY(references(action, "action:result").contains(database));
}

// The same database gives the same graph; a copy elsewhere the same identifiers.
void tst_case_export::identifiers_are_stable()
{
    const QString db = databases.value("guests, series, archives");
    const QString again = work.filePath("again.jsonld");
    // A second export of the same database must be byte-identical to the first, not just
    // equivalent.
    QCOMPARE(run_program(case_program(), {db, again}).exit_code, 0);
    QCOMPARE(test_support::read_file(again), test_support::read_file(export_of("guests, series, archives")));

    // A copy in another folder must keep every identifier, so they may not depend on where the
    // database lies.
    const QString copy = work.filePath("elsewhere/Google_Calendar.sqlite");
    QVERIFY(QDir().mkpath(work.filePath("elsewhere")) && QFile::copy(db, copy));
    const QString moved = work.filePath("elsewhere.jsonld");
    QCOMPARE(run_program(case_program(), {copy, moved}).exit_code, 0);
    // Returns the sorted identifiers of every node, nested ones included.
    const auto ids = [](const QString& path)
    {
        QHash<QString, QJsonObject> nodes;
        collect(QJsonDocument::fromJson(test_support::read_file(path)).object().value("@graph"), &nodes);
        QStringList list = nodes.keys();
        list.sort();
        return list;
    };
    // This guards against two empty lists comparing equal.
    QVERIFY(!ids(moved).isEmpty());
    QCOMPARE(ids(moved), ids(again));
}

void tst_case_export::broken_graph_is_reported_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reported"); // the constraint the validator must name
    // Each fault name is matched by the if chain in broken_graph_is_reported. The second column is
    // the text the validator's report must contain.
    QTest::newRow("a time as plain text") << "start time"
                                          << "DatatypeConstraintComponent";
    QTest::newRow("an attendant that is a file") << "attendant"
                                                 << "ClassConstraintComponent";
    QTest::newRow("a hash without its value") << "hash"
                                              << "MinCountConstraintComponent";
    QTest::newRow("a facet as a blank node") << "blank facet"
                                             << "UcoThings are required to not be blank nodes";
    QTest::newRow("one facet of two objects") << "shared facet"
                                              << "hasFacet must not be used to link two objects";
}

// The check can fail: each fault, put into the sample's graph, is reported.
void tst_case_export::broken_graph_is_reported()
{
    QFETCH(QString, fault);
    QFETCH(QString, reported);
    if (!validator_missing().isEmpty())
        QSKIP(qPrintable(validator_missing()));
    QJsonObject document = QJsonDocument::fromJson(test_support::read_file(export_of("sample"))).object();
    QJsonArray graph = document.value("@graph").toArray();
    const auto first_index = [&graph](const QString& type)
    {
        for (qsizetype i = 0; i < graph.size(); ++i)
        {
            if (graph.at(i).toObject().value("@type").toString() == type)
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype entry_at = first_index("observable:CalendarEntry");
    const qsizetype file_at = first_index("observable:File");
    QVERIFY(entry_at >= 0 && file_at >= 0);
    QJsonObject entry = graph.at(entry_at).toObject();
    // The entry's first facet is the one altered. The shared-facet fault reuses its @id.
    QJsonArray facets = entry.value("core:hasFacet").toArray();
    QJsonObject facet = facets.at(0).toObject();
    if (fault == "start time")
        facet.insert("observable:startTime", "2024-03-01 09:00");
    else if (fault == "attendant")
        facet.insert("observable:attendant", QJsonObject{{"@id", graph.at(file_at).toObject().value("@id")}});
    else if (fault == "blank facet")
        facet.remove("@id");
    else if (fault == "shared facet")
    {
        QJsonObject other = graph.at(first_index("observable:Calendar")).toObject();
        // The calendar's facet list is replaced by the entry facet's @id, so one facet belongs to
        // two objects.
        other.insert("core:hasFacet", QJsonArray{QJsonObject{{"@id", facet.value("@id")}}});
        graph.replace(first_index("observable:Calendar"), other);
    }
    else if (fault == "hash")
    {
        QJsonObject file = graph.at(file_at).toObject();
        QJsonArray file_facets = file.value("core:hasFacet").toArray();
        // Every ContentDataFacet of the first file loses its hash value, leaving the hash node
        // without it.
        for (qsizetype i = 0; i < file_facets.size(); ++i)
        {
            QJsonObject content = file_facets.at(i).toObject();
            if (content.value("@type").toString() != "observable:ContentDataFacet")
                continue;
            QJsonObject hash = content.value("observable:hash").toObject();
            hash.remove("types:hashValue");
            content.insert("observable:hash", hash);
            file_facets.replace(i, content);
        }
        file.insert("core:hasFacet", file_facets);
        graph.replace(file_at, file);
    }
    // The entry is written back for every fault. Where the facet was not changed, this leaves the
    // graph as it was.
    facets.replace(0, facet);
    entry.insert("core:hasFacet", facets);
    graph.replace(entry_at, entry);
    document.insert("@graph", graph);
    const QString broken = work.filePath("broken.jsonld");
    QVERIFY(test_support::write_file(broken, QJsonDocument(document).toJson()));

    const test_support::program_run result = validate(broken);
    // Exit 1 means the graph does not conform, as opposed to the 0 of a conforming graph.
    QCOMPARE(result.exit_code, 1);
    QVERIFY2(result.out.contains(reported), qPrintable(result.out + result.err));
    QVERIFY(result.out.contains("does not conform: "));
}

void tst_case_export::refusals_data()
{
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no database") << "missing.sqlite"
                                 << "g.jsonld" << false << "no database file at";
    QTest::newRow("not a result database") << "other.sqlite"
                                           << "g.jsonld" << false << "no calendar_events table in";
    QTest::newRow("not a database") << "notes.txt"
                                    << "g.jsonld" << false << "cannot read database";
    QTest::newRow("another suffix") << "sample"
                                    << "g.ttl" << false << "OUT must end in .jsonld or .json";
    QTest::newRow("OUT exists") << "sample"
                                << "existing.jsonld" << false << "OUT exists, --force replaces it";
    // A copy of the sample under a .json name serves as both DB and OUT, with --force. Only the
    // self-check can refuse it.
    QTest::newRow("OUT is the database") << "db.json"
                                         << "db.json" << true << "OUT is the database itself";
    QTest::newRow("no output folder") << "sample"
                                      << "no/such/g.jsonld" << false << "output folder does not exist";
}

// Each refusal is one line, exit 1, and leaves an earlier OUT as it was.
void tst_case_export::refusals()
{
    QFETCH(QString, db);
    QFETCH(QString, out);
    QFETCH(bool, force);
    QFETCH(QString, reason);
    // Each row gets a fresh folder, so an earlier row's files cannot affect it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(test_support::write_file(dir.filePath("notes.txt"), "not a database\n"));
    QVERIFY(test_support::write_file(dir.filePath("existing.jsonld"), "earlier\n"));
    QVERIFY(QFile::copy(databases.value("sample"), dir.filePath("db.json")));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(dir.filePath("other.sqlite"));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec("CREATE TABLE unrelated(a INTEGER)"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    // "sample" means the real sample database. Every other name is resolved in the row's folder,
    // where missing.sqlite is never created.
    const QString db_path = db == "sample" ? databases.value("sample") : dir.filePath(db);
    // Read before the run so the database can be shown unchanged afterwards.
    const QByteArray db_before = test_support::read_file(db_path);
    QStringList arguments{db_path, dir.filePath(out)};
    if (force)
        arguments.prepend("--force");
    const test_support::program_run result = run_program(case_program(), arguments);
    QCOMPARE(result.exit_code, 1);
    // The message must be one line with the program-name prefix, and nothing may go to standard
    // output.
    QVERIFY2(result.err.startsWith("gcal-case: " + reason) && result.err.count('\n') == 1,
             qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(test_support::read_file(dir.filePath("existing.jsonld")), QByteArray("earlier\n"));
    QCOMPARE(test_support::read_file(db_path), db_before);
}

void tst_case_export::usage()
{
    // No arguments, one argument, and an unknown option are each bad usage.
    for (const QStringList& arguments :
         {QStringList(), QStringList{"a.sqlite"}, QStringList{"--unknown", "a", "b"}})
    {
        const test_support::program_run result = run_program(case_program(), arguments);
        QCOMPARE(result.exit_code, 2);
        QVERIFY(result.err.contains("usage: gcal-case [--force] DB OUT.jsonld\n"));
    }
    // --help prints the same usage line, but to standard output and with exit 0.
    const test_support::program_run help = run_program(case_program(), {"--help"});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.startsWith("usage: gcal-case [--force] DB OUT.jsonld\n"));
    const test_support::program_run version = run_program(case_program(), {"--version"});
    QCOMPARE(version.exit_code, 0);
    QVERIFY(version.out.startsWith("gcal-case "));
}

QTEST_MAIN(tst_case_export)
#include "tst_case_export.moc"
