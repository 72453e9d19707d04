// The result database: its paths, its exact schema, idempotent creation and the clear by
// engine type and table list.

#include "result_database/result_schema.h"
#include "result_database/result_writer.h"
#include "result_database/source_file_row.h"
#include "tests/extraction_fixture.h"

#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const char* const calendar_events_sql =
    "CREATE TABLE calendar_events(INT INTEGER PRIMARY KEY,bookmark  INTEGER,system_user  "
    "VARCHAR(1024),domain_user  "
    "VARCHAR(1024),takeout_email_id  VARCHAR(1024),title  VARCHAR(1024),event_start_date  "
    "VARCHAR(1024),location  "
    "VARCHAR(1024),event_notes  VARCHAR(1024),url  VARCHAR(1024),alert  VARCHAR(1024),event_end_date  "
    "VARCHAR(1024),event_creation_date  INTEGER,event_update_date  INTEGER,event_last_modified "
    "INTEGER,alarm_uid  "
    "VARCHAR(1024),event_uid  VARCHAR(1024),repeat_detail  VARCHAR(1024),end_repeat_on_date  "
    "INTEGER,alert_on_date  "
    "INTEGER,sound  VARCHAR(1024),alarm_action  VARCHAR(1024),previous_pro_id  VARCHAR(1024),timezone  "
    "VARCHAR(1024),ics_file_path  VARCHAR(1024),status VARCHAR(1024),attachment_detail "
    "VARCHAR(1024),conference_added "
    "VARCHAR(1024),calendar_name  VARCHAR(1024),account_name  VARCHAR(1024),LINKFILENAME "
    "VARCHAR(1024),preview_file_path "
    "varchar(1024),export_file_paths varchar(1024),bookmarked_extended_attributes "
    "VARCHAR,bookmarked_exif_data  "
    "VARCHAR(1024),extended_attributes_key_value  VARCHAR(1024),extended_attributes_value_for_search  "
    "VARCHAR(1024),vorix_tag_value VARCHAR(1024),notes_icon VARCHAR(1024),tags_icon "
    "VARCHAR(1024),os_scheme_display  "
    "VARCHAR(1024),source_count_name  VARCHAR(1024),source_file  "
    "VARCHAR(1024),artifacts_relation_source_file "
    "VARCHAR(1024),notes  VARCHAR(1024))";
const char* const exportfilelist_sql =
    "CREATE TABLE exportfilelist(INT INTEGER PRIMARY KEY,record VARCHAR(150),table_name "
    "VARCHAR(100),filepath "
    "VARCHAR(100),exp_newpath VARCHAR(100),exp_relativepath VARCHAR(100),exp_size INTEGER,exp_hashmd5 "
    "VARCHAR(100),exp_hashsha1 VARCHAR(100),exp_LINKFILENAME varchar(500),exp_time INTEGER)";

QString schema_of(const QString& db, const QString& table)
{
    for (const QVariantMap& row : test_support::table_rows(db, "sqlite_master"))
    {
        if (row.value("name").toString() == table)
            return row.value("sql").toString();
    }
    return QString();
}

int count_rows(const QString& db, const QString& table)
{
    return int(test_support::table_rows(db, table).size());
}

// Opens the same path through the QSQLITE driver on its own connection to get the exact error text
// the plugin is expected to log, or empty text if the open succeeds. The inner block destroys the
// handle before removeDatabase, which Qt requires to drop a connection without a still-in-use
// warning.
QString driver_open_error(const QString& path)
{
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "expected");
        db.setDatabaseName(path);
        if (!db.open())
            text = db.lastError().text();
    }
    QSqlDatabase::removeDatabase("expected");
    return text;
}

// Runs a single statement on the database file through the plugin's shared helper, with "test" as
// the third argument; true means the statement succeeded.
bool run_sql(const QString& db, const QString& command)
{
    return plugin_static_function::execute_db_command_by_dbpath(command, db, "test");
}

// A plug-in object with its result directory laid out and its tables created.
struct prepared_plugin
{
    google_calendar plugin;
    QString db;

    prepared_plugin(const QString& result_dir, int engine, const QStringList& tables)
    {
        plugin.pub_set_essentials();
        plugin.pub_set_engine_type(engine);
        plugin.pub_set_essential_for_vorix_desk_extraction(tables, {});
        plugin.pub_set_result_directory(result_dir);
        plugin.pub_create_db_tables();
        db = extraction_fixture::database_of(result_dir);
    }
};
} // namespace

class tst_result_database : public QObject
{
    Q_OBJECT

  private slots:
    void paths_with_and_without_final_slash();
    void schema_is_exact_and_creation_idempotent();
    // QtTest runs clear_by_engine_and_tables once for each row added by this _data slot of the
    // same name.
    void clear_by_engine_and_tables_data();
    void clear_by_engine_and_tables();
    void clear_before_create_only_logs();
    void clear_false_does_nothing();
    void failed_open_logs_three_lines();
    void creation_and_location_log_lines();
    void failed_table_statement_goes_on();
    void failed_commit_is_logged();
    void clear_runs_each_name_as_one_identifier_data();
    void clear_runs_each_name_as_one_identifier();
    void failed_clear_empties_nothing();
    void cancel_before_the_run_empties_nothing();
    void writer_stores_each_row_its_own_values();
};

// The two directories differ only in a trailing slash, and both must end up with the same layout.
// Setting the directory creates the tmp folder but does not create the database yet.
void tst_result_database::paths_with_and_without_final_slash()
{
    QTemporaryDir a;
    QTemporaryDir b;
    google_calendar plugin;
    plugin.pub_set_result_directory(a.path());
    plugin.pub_set_result_directory(b.path() + "/");
    for (const QString& dir : {a.path(), b.path()})
    {
        QVERIFY(QFileInfo(dir + "/Artifacts_Result/Google_Calendar/tmp").isDir());
        QVERIFY(!QFileInfo::exists(dir + "/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"));
    }
}

void tst_result_database::schema_is_exact_and_creation_idempotent()
{
    QTemporaryDir result;
    prepared_plugin prepared(result.path(), 0, {"calendar_events"});
    QCOMPARE(schema_of(prepared.db, "calendar_events"), QString(calendar_events_sql));
    QCOMPARE(schema_of(prepared.db, "exportfilelist"), QString(exportfilelist_sql));

    // A row inserted before the second creation call must survive it, so creation neither drops
    // nor rebuilds existing tables.
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('kept')"));
    prepared.plugin.pub_create_db_tables();
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1);
    // After two creation calls, sqlite_master holds exactly one entry per schema table and derived
    // object, so repeated creation adds no duplicates.
    QCOMPARE(count_rows(prepared.db, "sqlite_master"),
             int(result_schema::tables().size() + result_schema::derived_objects().size()));
    // The plugin's statements carry IF NOT EXISTS, which SQLite leaves out of the text it stores,
    // so the expected text is the statement with that clause removed.
    for (const result_table& companion : result_schema::companion_tables())
        QCOMPARE(schema_of(prepared.db, companion.name),
                 QString(companion.create_statement).replace("IF NOT EXISTS ", ""));
}

// Only engine 0 with calendar_events in the list empties its one row. Engines 1, 2 and -1, an
// empty list, or a list naming only exportfilelist all leave rows_left at 1.
void tst_result_database::clear_by_engine_and_tables_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("rows_left");
    QTest::newRow("desktop, listed") << 0 << QStringList{"calendar_events"} << 0;
    QTest::newRow("field edition") << 1 << QStringList{"calendar_events"} << 1;
    QTest::newRow("relay edition") << 2 << QStringList{"calendar_events"} << 1;
    QTest::newRow("engine unset") << -1 << QStringList{"calendar_events"} << 1;
    QTest::newRow("desktop, empty list") << 0 << QStringList{} << 1;
    QTest::newRow("desktop, other table") << 0 << QStringList{"exportfilelist"} << 1;
    // A listed table that does not exist holds no rows to delete.
    QTest::newRow("missing table first") << 0 << QStringList{"no_such_table", "calendar_events"} << 0;
}

void tst_result_database::clear_by_engine_and_tables()
{
    QFETCH(int, engine);
    QFETCH(QStringList, tables);
    QFETCH(int, rows_left);
    QTemporaryDir result;
    // The row's table list goes into the plugin, so the list itself decides what the clear may
    // touch.
    prepared_plugin prepared(result.path(), engine, tables);
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('old')"));
    const QString log = result.path() + "/debug.log";
    test_support::log_into(log, engine);
    for (const result_table& companion : result_schema::companion_tables())
        QVERIFY(run_sql(prepared.db, "INSERT INTO " + companion.name + "(" + companion.columns.first().name +
                                         ") VALUES('old')"));
    // With clear_db set, the delete happens inside pub_extract_artifacts and not at this call, as
    // the count just below proves.
    prepared.plugin.pub_set_clear_db(true);
    // The clear belongs to the run: nothing goes before it starts.
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1);
    prepared.plugin.pub_extract_artifacts();
    QCOMPARE(count_rows(prepared.db, "calendar_events"), rows_left);
    // Companion rows go and stay with the events they are tied to.
    for (const result_table& companion : result_schema::companion_tables())
        QCOMPARE(count_rows(prepared.db, companion.name), rows_left);
    // No failure line may appear, not even for the row that lists no_such_table first.
    QVERIFY(!test_support::read_file(log).contains("tables not emptied"));
    plugin_static_function::close_debug_file();
}

// Asks for a clear before pub_create_db_tables has ever run. The only effect must be the single
// log line below; no database file may be created.
void tst_result_database::clear_before_create_only_logs()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    google_calendar plugin;
    plugin.pub_set_essentials();
    test_support::log_into(log);
    plugin.pub_set_engine_type(0);
    plugin.pub_set_essential_for_vorix_desk_extraction({"calendar_events"}, {});
    plugin.pub_set_result_directory(result.path());
    // The log is counted first, so the comparison sees only the lines written by pub_set_clear_db.
    const int before = int(test_support::log_texts(log).size());
    plugin.pub_set_clear_db(true);
    QCOMPARE(test_support::log_texts(log).mid(before),
             QStringList{"[clear_db_tables]DB not exists and so returning..."});
    QVERIFY(!QFileInfo::exists(extraction_fixture::database_of(result.path())));
}

// Clearing with false must remove no rows and write not a single log line.
void tst_result_database::clear_false_does_nothing()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    prepared_plugin prepared(result.path(), 0, {"calendar_events"});
    test_support::log_into(log);
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('kept')"));
    const int before = int(test_support::log_texts(log).size());
    prepared.plugin.pub_set_clear_db(false);
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1);
    QCOMPARE(int(test_support::log_texts(log).size()), before);
}

// A directory at the database path makes the open fail. After "Starts", create_db_tables writes
// exactly three lines: the failure, the driver's text and the path. It then returns without its
// "Ends" line, and only the ends line of create_destination_database follows.
void tst_result_database::failed_open_logs_three_lines()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    google_calendar plugin;
    plugin.pub_set_essentials();
    test_support::log_into(log);
    plugin.pub_set_engine_type(0);
    plugin.pub_set_result_directory(result.path());
    // A folder where the database file should be cannot be opened as a database.
    QVERIFY(QDir().mkpath(extraction_fixture::database_of(result.path())));
    const qsizetype before = test_support::log_calls(log).size();
    plugin.pub_create_db_tables();
    // driver_open_error runs while the directory still blocks the path, so it yields the same
    // driver text the plugin got.
    const QString db = extraction_fixture::database_of(result.path());
    const QString fn = "[google_calendar::create_db_tables] ";
    QCOMPARE(
        test_support::log_calls(log).mid(before),
        (QStringList{"[google_calendar::create_destination_database] [create_destination_database] starts",
                     fn + "[create_db_tables] Starts",
                     fn + "[create_db_tables]Destination Db opening  for table creation------FAILED--------",
                     fn + driver_open_error(db), fn + db,
                     "[google_calendar::create_destination_database] [create_destination_database] ends"}));
}

// The whole log is compared from its first line. Setting the directory writes the
// set_destination_location pair, and creation writes the rest; the missing "case" subfolder is
// created on the way.
void tst_result_database::creation_and_location_log_lines()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    google_calendar plugin;
    plugin.pub_set_essentials();
    test_support::log_into(log);
    plugin.pub_set_engine_type(0);
    plugin.pub_set_result_directory(result.path() + "/case");
    plugin.pub_create_db_tables();
    const QString location = "[google_calendar::set_destination_location] ";
    const QString create = "[google_calendar::create_db_tables] ";
    QCOMPARE(test_support::log_calls(log),
             (QStringList{
                 location + "[set_destination_location] starts", location + "[set_destination_location] ends",
                 "[google_calendar::create_destination_database] [create_destination_database] starts",
                 create + "[create_db_tables] Starts", create + "[create_db_tables] Ends",
                 "[google_calendar::create_destination_database] [create_destination_database] ends"}));
    QVERIFY(
        QFileInfo::exists(result.path() + "/case/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite"));
    // The second argument false stops QSqlDatabase::database from opening the connection. The
    // check therefore passes only if the plugin's connection, named after the function signature,
    // is no longer open.
    QVERIFY(!QSqlDatabase::database("void google_calendar::create_db_tables()", false).isOpen());
}

void tst_result_database::failed_table_statement_goes_on()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    google_calendar plugin;
    plugin.pub_set_essentials();
    test_support::log_into(log);
    plugin.pub_set_engine_type(0);
    plugin.pub_set_result_directory(result.path());
    // run_sql below creates the database file before the plugin does.
    const QString db = extraction_fixture::database_of(result.path());
    // An index already holds the name: the calendar_events statement cannot run.
    QVERIFY(run_sql(db, "CREATE TABLE other(v)"));
    QVERIFY(run_sql(db, "CREATE INDEX calendar_events ON other(v)"));
    const qsizetype before = test_support::log_calls(log).size();
    plugin.pub_create_db_tables();

    const QStringList calls = test_support::log_calls(log).mid(before);
    const QString helper = "[plugin_static_function::execute_db_command_by_dbreference] ";
    const QString create = "[google_calendar::create_db_tables] ";
    // indexOf gives -1 when the line is missing. Requiring at > 0 also demands earlier lines, and
    // on failure every call is printed.
    const int at = int(calls.indexOf(helper + " query  --------FAILED------ db file - " + db));
    QVERIFY2(at > 0, qPrintable(calls.join('\n')));
    // The helper writes the caller, the command and the driver error on the three lines right
    // after its failure line, in that order.
    QCOMPARE(calls.at(at + 1), helper + " CALLER FUNCTION -  -  void google_calendar::create_db_tables()");
    QVERIFY(calls.at(at + 2).startsWith(helper + " command -  CREATE TABLE IF NOT EXISTS calendar_events("));
    QVERIFY2(
        calls.at(at + 3).startsWith(helper + " error -  there is already an index named calendar_events"),
        qPrintable(calls.at(at + 3)));
    // After the failed statement the plugin logs one table failure and ends normally, without
    // aborting the remaining statements.
    QCOMPARE(calls.mid(at + 4), (QStringList{create + " table creation -----FAILED---- calendar_events",
                                             create + "[create_db_tables] Ends",
                                             "[google_calendar::create_destination_database] "
                                             "[create_destination_database] ends"}));
    QCOMPARE(schema_of(db, "exportfilelist"), QString(exportfilelist_sql)); // the other statement still ran
}

void tst_result_database::failed_commit_is_logged()
{
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    google_calendar plugin;
    plugin.pub_set_essentials();
    test_support::log_into(log);
    plugin.pub_set_engine_type(0);
    plugin.pub_set_result_directory(result.path());
    const QString db = extraction_fixture::database_of(result.path());
    // Gives the reader something to select so it can hold an open read.
    QVERIFY(run_sql(db, "CREATE TABLE other(v)"));

    // A reader in the middle of a transaction keeps its shared lock: the writer's commit cannot
    // take the exclusive lock it needs and fails once the driver's busy timeout runs out.
    const qsizetype before = test_support::log_calls(log).size();
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName(db);
        QVERIFY(reader.open());
        // The transaction plus a SELECT stepped onto a row keeps a shared lock until finish and
        // rollback. Creation runs while that lock is held.
        QVERIFY(reader.transaction());
        QSqlQuery read(reader);
        QVERIFY(read.exec("SELECT count(*) FROM other"));
        QVERIFY(read.next());
        plugin.pub_create_db_tables();
        read.finish();
        reader.rollback();
    }
    QSqlDatabase::removeDatabase("reader");

    const QStringList calls = test_support::log_calls(log).mid(before);
    const QString create = "[google_calendar::create_db_tables] ";
    // The trailing space separates the fixed text from the driver's error text that follows it.
    const QString failed = create + "[create_db_tables] commit --------FAILED-------- ";
    const QStringList commit_lines = calls.filter(failed);
    QCOMPARE(commit_lines.size(), 1);
    QVERIFY2(commit_lines.first().size() > failed.size(), "the driver's error text follows");
    QCOMPARE(
        calls.mid(calls.indexOf(commit_lines.first()) + 1),
        (QStringList{create + "[create_db_tables] Ends",
                     "[google_calendar::create_destination_database] [create_destination_database] ends"}));
    QCOMPARE(schema_of(db, "calendar_events"), QString()); // nothing was committed, and the log says so
}

// Each name must be treated as a single quoted identifier, whatever quotes, semicolons or comment
// marks it holds.
void tst_result_database::clear_runs_each_name_as_one_identifier_data()
{
    QTest::addColumn<QString>("table");
    // Names the host's list may hold; the test creates each as a real table with one row.
    QTest::newRow("quote inside") << "it's";
    QTest::newRow("double quote inside") << "odd\"name";
    QTest::newRow("semicolon inside") << "a;b";
    // Between plain single quotes this one would empty calendar_events.
    QTest::newRow("ends the quote early") << "calendar_events' --";
    QTest::newRow("tries a second statement") << "x'; DROP TABLE calendar_events; --";
}

void tst_result_database::clear_runs_each_name_as_one_identifier()
{
    QFETCH(QString, table);
    QTemporaryDir result;
    // Only the odd name is listed, so calendar_events must keep its row.
    prepared_plugin prepared(result.path(), 0, {table});
    // Standard SQL identifier quoting: inner double quotes are doubled and the whole name is
    // wrapped. For example, odd"name becomes "odd""name".
    const QString quoted = "\"" + QString(table).replace("\"", "\"\"") + "\"";
    QVERIFY(run_sql(prepared.db, "CREATE TABLE " + quoted + "(v)"));
    QVERIFY(run_sql(prepared.db, "INSERT INTO " + quoted + " VALUES(1)"));
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('kept')"));
    prepared.plugin.pub_set_clear_db(true);
    prepared.plugin.pub_extract_artifacts();
    QCOMPARE(count_rows(prepared.db, quoted), 0);
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1); // nothing but the named table
    QCOMPARE(count_rows(prepared.db, "exportfilelist"), 0);
    QVERIFY(!schema_of(prepared.db, "exportfilelist").isEmpty());
}

void tst_result_database::failed_clear_empties_nothing()
{
    // A table that refuses the delete (here a trigger; a damaged page or another process's lock alike)
    // leaves every listed table as it was: never the old case's rows beside a new run's.
    QTemporaryDir result;
    const QString log = result.path() + "/debug.log";
    // exportfilelist is listed first, yet it keeps its row, so the deletes are all-or-nothing
    // rather than table by table.
    prepared_plugin prepared(result.path(), 0, {"exportfilelist", "calendar_events"});
    QVERIFY(run_sql(prepared.db, "INSERT INTO exportfilelist(record) VALUES('old')"));
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('old')"));
    QVERIFY(run_sql(prepared.db, "CREATE TRIGGER keep BEFORE DELETE ON calendar_events "
                                 "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    test_support::log_into(log);
    prepared.plugin.pub_set_clear_db(true);
    prepared.plugin.pub_extract_artifacts();
    QCOMPARE(count_rows(prepared.db, "exportfilelist"), 1);
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1);
    const QStringList calls = test_support::log_calls(log);
    // The logged command shows the name wrapped in double quotes.
    QVERIFY(calls.contains("[google_calendar::clear_db_tables]  command -  delete from \"calendar_events\""));
    QVERIFY(calls.contains("[google_calendar::clear_db_tables] [clear_db_tables] tables not emptied "
                           "--------FAILED--------"));
    plugin_static_function::close_debug_file();
}

void tst_result_database::cancel_before_the_run_empties_nothing()
{
    QTemporaryDir result;
    prepared_plugin prepared(result.path(), 0, {"calendar_events"});
    QVERIFY(run_sql(prepared.db, "INSERT INTO calendar_events(title) VALUES('old')"));
    // With the cancel set before the run, the armed clear never executes and the old row stays.
    prepared.plugin.pub_cancel_extraction();
    prepared.plugin.pub_set_clear_db(true);
    prepared.plugin.pub_extract_artifacts();
    QCOMPARE(count_rows(prepared.db, "calendar_events"), 1);
    // This is called without an object, so it clears state not held by this plugin; left set, it
    // would carry into the tests that follow.
    plugin_static_function::set_cancel_extraction(false);
}

// The writer keeps a text bound while the next row holds the same bytes: each row must still get its own
// values, through NULL, empty text and a value changed in place between two rows.
void tst_result_database::writer_stores_each_row_its_own_values()
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer values");
        db.setDatabaseName(dir.filePath("values.sqlite"));
        QVERIFY(db.open());
        // The table is created directly from the schema's statement, so the writer is tested
        // without a plugin.
        QVERIFY(QSqlQuery(db).exec(result_schema::calendar_source_files().create_statement));
        QVERIFY(db.transaction());
        QStringList expected;
        {
            result_writer writer(db);
            source_file_row row;
            // outcome stays "read" for every row; only reason, sha256 and size_bytes change.
            row.outcome = "read";
            const auto insert = [&](const QString& reason, const QString& sha256, const QString& size)
            {
                QVERIFY2(writer.insert(row), qPrintable(writer.last_error()));
                expected << reason + "|" + sha256 + "|" + size;
            };
            // Each value changes on its own, so that a value kept bound from the row before shows.
            QByteArray shared("x1");
            row.reason = QByteArray("a");
            row.sha256 = shared;
            row.size_bytes = 5;
            insert("a", "x1", "5");
            row.reason.reset();
            insert("NULL", "x1", "5");
            (*row.sha256)[0] = 'y';
            row.size_bytes.reset();
            insert("NULL", "y1", "NULL");
            row.reason = QByteArray("");
            insert("''", "y1", "NULL");
            row.reason = QByteArray();
            row.size_bytes = 0;
            insert("''", "y1", "0");
            // Resetting the optional is what makes a column NULL, as in the row expecting
            // "b|NULL|0".
            row.sha256.reset();
            row.reason = QByteArray("b");
            insert("b", "NULL", "0");
            row.sha256 = shared;
            row.size_bytes = 7;
            insert("b", "x1", "7");
            row.reason = QByteArray("");
            row.sha256 = QByteArray("");
            insert("''", "''", "7");
            row.reason.reset();
            row.size_bytes = 5;
            insert("NULL", "''", "5");
            // Texts short and long, each in a new block, the block of the row before freed: equal to the
            // one before and then unlike it. A writer that skipped a text equal to the one it bound must
            // not read the freed block to tell.
            for (const int length : {1, 40, 600})
            {
                for (const char letter : {'b', 'b', 'c', 'b'})
                {
                    row.reason = QByteArray(length, letter);
                    insert(QString(length, QLatin1Char(letter)), "''", "5");
                }
            }
            // A short text again after the 600-character ones, equal to letters already bound
            // earlier.
            row.reason = QByteArray("b");
            insert("b", "''", "5");
        }
        QVERIFY(db.commit());
        QSqlQuery query(db);
        // INT is the integer primary key, so ordering by it returns the rows in insert order.
        QVERIFY(query.exec("select reason, sha256, size_bytes from calendar_source_files order by INT"));
        QStringList stored;
        // NULL shows as "NULL" and empty text as "''", so the two stay distinct in the comparison.
        const auto shown = [](const QVariant& value) {
            return value.isNull() ? QString("NULL") : value.toString().isEmpty() ? "''" : value.toString();
        };
        while (query.next())
            stored << shown(query.value(0)) + "|" + shown(query.value(1)) + "|" + shown(query.value(2));
        QCOMPARE(stored, expected);
        db.close();
    }
    QSqlDatabase::removeDatabase("writer values");
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_result_database)
#include "tst_result_database.moc"
