/*
 * Sets up where results go and whether this run may write there, builds or upgrades the result
 * database, and handles clearing. pub_set_result_directory claims the result folder through
 * result_folder_lock and records a refusal text when another run holds it; pub_create_db_tables
 * may add a refusal when the database is not fit for a run. result_folder_usable reads that text
 * to block every later write. pub_set_clear_db only records a request; the tables are emptied
 * later, inside the run's transaction or in clear_requested_tables_now, so nothing is emptied
 * before extraction begins.
 */
#include "plugin/google_calendar.h"

#include "evidence/evidence_path.h"
#include "extractors/google_calendar_gtakeoutos.h"
#include "extractors/google_calendar_ios_uid.h"
#include "extractors/google_calendar_macos.h"
#include "extractors/google_calendar_winos.h"
#include "result_database/result_database_check.h"
#include "result_database/result_folder_lock.h"
#include "result_database/result_schema.h"
#include "result_database/result_writer.h"
#include "support/plugin_helper_functions.h"
#include "support/plugin_static_function.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

void google_calendar::pub_set_essential_for_vorix_desk_extraction(QStringList tables, QStringList other)
{
    Q_UNUSED(other);
    // Kept because takeout_reader_runs and tables_with_companions both read it.
    tables_to_clear_QStringList = tables;
    macos_obj->macos_set_essential_for_vorix_desk_extraction(tables);
    ios_uid_obj->ios_uid_set_essential_for_vorix_desk_extraction(tables);
    winos_obj->winos_set_essential_for_vorix_desk_extraction(tables);
    gtakeoutos_obj->gtakeoutos_set_essential_for_vorix_desk_extraction(tables);
}

void google_calendar::pub_set_result_directory(QString dir)
{
    set_destination_location(dir);
}

void google_calendar::pub_create_db_tables()
{
    create_destination_database();
}

void google_calendar::pub_set_clear_db(bool clear)
{
    // The request is reset first, so a call with false withdraws a request made by an earlier
    // call.
    bool_clear_requested = false;
    if (clear)
        clear_db_tables();
}

// Nothing is written into a result folder another run holds, nor into a database that is refused.
bool google_calendar::result_folder_usable(const QString& caller) const
{
    // An empty text means writing is allowed; once set, the refusal lasts until a later
    // set_destination_location claims the folder and clears it.
    if (result_folder_refusal_QString.isEmpty())
        return true;
    plugin_static_function::app_debug("nothing written: " + result_folder_refusal_QString, caller);
    return false;
}

void google_calendar::release_result_folder()
{
    if (claimed_result_directory_QString.isEmpty())
        return;
    result_folder_lock::release(claimed_result_directory_QString);
    // Clearing the path makes a second release a no-op, as when the destructor follows
    // pub_remove_temporary_asthetics.
    claimed_result_directory_QString.clear();
}

QString google_calendar::result_directory_of(QString dir)
{
    // For example, "out" and "out/" both give "out/Artifacts_Result/Google_Calendar/" when the
    // English name is in use.
    if (!dir.endsWith("/"))
        dir.append("/");
    const QString artifact = QObject::tr("Google Calendar").replace(" ", "_");
    return dir + "Artifacts_Result/" + artifact + "/";
}

void google_calendar::set_destination_location(QString dir)
{
    const QString caller = "void google_calendar::set_destination_location(QString)";
    plugin_static_function::app_debug("[set_destination_location] starts", caller);

    result_directory_QString = result_directory_of(dir);
    // The folder is made before it is claimed, because the claim names this path.
    QDir().mkpath(result_directory_QString);
    tmp_directory_QString = result_directory_QString + "tmp/";

    // One run at a time in a result folder; the holder keeps it to the end of its run.
    release_result_folder();
    QString holder;
    // On failure, holder names the run that holds the folder, and that name goes into the refusal
    // text.
    if (result_folder_lock::claim(result_directory_QString, &holder))
    {
        claimed_result_directory_QString = result_directory_QString;
        result_folder_refusal_QString.clear();
        // Whatever a killed run left in the scratch folder goes before anything could read it.
        evidence_path::remove_tree(QFile::encodeName(QDir::cleanPath(tmp_directory_QString)));
    }
    else
    {
        result_folder_refusal_QString =
            "the result folder " + result_directory_QString + " is in use by " + holder;
        plugin_static_function::app_debug(
            "[set_destination_location] result folder in use --------FAILED-------- " + holder, caller);
    }
    // The scratch folder is made even when the claim fails; in that case result_folder_usable
    // blocks the writes.
    QDir().mkpath(tmp_directory_QString);
    helper_obj->set_adhoc_parent_path(tmp_directory_QString);

    // For example, "out/Artifacts_Result/Google_Calendar/Google_Calendar.sqlite".
    destination_db_file_QString =
        result_directory_QString + pub_get_artifact_name().replace(" ", "_") + ".sqlite";

    // All four extractors get the same three paths, whichever scheme runs.
    macos_obj->macos_set_destination_location(result_directory_QString, tmp_directory_QString,
                                              destination_db_file_QString);
    ios_uid_obj->ios_uid_set_destination_location(result_directory_QString, tmp_directory_QString,
                                                  destination_db_file_QString);
    winos_obj->winos_set_destination_location(result_directory_QString, tmp_directory_QString,
                                              destination_db_file_QString);
    gtakeoutos_obj->gtakeoutos_set_destination_location(result_directory_QString, tmp_directory_QString,
                                                        destination_db_file_QString);

    plugin_static_function::app_debug("[set_destination_location] ends", caller);
}

void google_calendar::create_destination_database()
{
    const QString caller = "void google_calendar::create_destination_database()";
    plugin_static_function::app_debug("[create_destination_database] starts", caller);
    create_db_tables();
    plugin_static_function::app_debug("[create_destination_database] ends", caller);
}

void google_calendar::create_db_tables()
{
    const QString caller = "void google_calendar::create_db_tables()";
    plugin_static_function::app_debug("[create_db_tables] Starts", caller);
    if (!result_folder_usable(caller))
        return;
    QString problem;
    // A refusal here stops table creation and, because the refusal text is set, also stops the
    // later find and extract calls.
    if (!result_database_check::fit_for_a_run(destination_db_file_QString, &problem))
    {
        result_folder_refusal_QString =
            "the result database " + destination_db_file_QString + " is refused: " + problem;
        plugin_static_function::app_debug(
            "[create_db_tables] result database refused --------FAILED-------- " + problem, caller);
        return;
    }

    // The connection is named after the caller and removed before it is added, so a repeated call
    // does not collide with the connection of an earlier call.
    QSqlDatabase::removeDatabase(caller);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", caller);
    db.setDatabaseName(destination_db_file_QString);
    if (!db.open())
    {
        plugin_static_function::app_debug(
            "[create_db_tables]Destination Db opening  for table creation------FAILED--------", caller);
        plugin_static_function::app_debug(db.lastError().text(), caller);
        plugin_static_function::app_debug(destination_db_file_QString, caller);
        return;
    }

    // All creation steps share one transaction; a failing statement is logged and the rest still
    // run before the commit.
    db.transaction();
    for (const result_table& table : result_schema::tables())
    {
        if (!plugin_static_function::execute_db_command_by_dbreference(table.create_statement, db, caller))
            plugin_static_function::app_debug(" table creation -----FAILED---- " + table.name, caller);
    }
    // A database an older version made keeps its rows and gains the companion columns added since.
    for (const result_table& table : result_schema::companion_tables())
    {
        QStringList stored;
        // An empty record means no field names could be read, so the table gets no added columns.
        const QSqlRecord record = db.record(table.name);
        for (int i = 0; i < record.count(); ++i)
            stored.append(record.fieldName(i));
        // A table that cannot be read (a database another process holds locked) is left alone.
        if (stored.isEmpty())
            continue;
        // Only the statements for columns missing from the stored names are returned and run.
        for (const QString& statement : table.added_column_statements(stored))
        {
            if (!plugin_static_function::execute_db_command_by_dbreference(statement, db, caller))
                plugin_static_function::app_debug(" column addition -----FAILED---- " + statement, caller);
        }
    }
    // Derived objects are created last, after the tables and the added columns exist.
    for (const result_schema::derived_object& object : result_schema::derived_objects())
    {
        if (!plugin_static_function::execute_db_command_by_dbreference(object.create_statement, db, caller))
            plugin_static_function::app_debug(" creation -----FAILED---- " + object.name, caller);
    }
    if (!db.commit())
        plugin_static_function::app_debug(
            "[create_db_tables] commit --------FAILED-------- " + db.lastError().text(), caller);
    db.close();
    plugin_static_function::app_debug("[create_db_tables] Ends", caller);
}

// The listed tables, with the companions of calendar_events: their event_int refers to calendar_events
// INT, which starts again at 1 after a clear, so an old guest row must never meet a new event.
QStringList google_calendar::tables_with_companions() const
{
    // A copy of the host's list; for example, ["calendar_events"] becomes calendar_events followed
    // by the name of each companion table.
    QStringList tables = tables_to_clear_QStringList;
    if (tables.contains(result_schema::calendar_events().name))
    {
        for (const result_table& companion : result_schema::companion_tables())
            tables.append(companion.name);
    }
    return tables;
}

// The clear is asked for here and done inside the run's own transaction (or, where no calendar reader
// runs, by pub_extract_artifacts in one transaction of its own): a run that fails or is cancelled before
// it starts leaves the old rows as they were, never a half-emptied database.
void google_calendar::clear_db_tables()
{
    const QString caller = "void google_calendar::clear_db_tables()";
    // With no database there are no rows to clear, so no request is recorded.
    if (!QFileInfo::exists(destination_db_file_QString))
    {
        plugin_static_function::app_debug("[clear_db_tables]DB not exists and so returning...", caller);
        return;
    }
    // A clear is recorded only for engine type 0 and a non-empty table list; otherwise the request
    // stays false.
    if (type_engine_int != 0 || tables_to_clear_QStringList.isEmpty())
        return;
    bool_clear_requested = true;
}

// The clear where no calendar reader runs to do it: every table or none.
void google_calendar::clear_requested_tables_now()
{
    const QString caller = "void google_calendar::clear_db_tables()";
    // A connection name separate from the one create_db_tables uses.
    const QString connection = caller + " now";
    QSqlDatabase::removeDatabase(connection);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(destination_db_file_QString);
        QSqlQuery begin(db);
        // BEGIN IMMEDIATE takes SQLite's write lock before any row is touched, so a busy database
        // fails here with nothing deleted.
        if (!db.open() || !begin.exec("BEGIN IMMEDIATE"))
        {
            plugin_static_function::app_debug("[clear_db_tables] begin transaction --------FAILED-------- " +
                                                  db.lastError().text() + " " + begin.lastError().text(),
                                              caller);
            // The connection stays registered; the removeDatabase at the start of the next call
            // disposes of it.
            return;
        }
        bool cleared = true;
        {
            // The writer's scope ends before the commit or rollback below.
            result_writer writer(db);
            for (const QString& table : tables_with_companions())
            {
                // The first table that fails stops the loop; the remaining tables are not
                // attempted.
                if (!writer.clear_table(table))
                {
                    plugin_static_function::app_debug(" command -  " + writer.last_statement(), caller);
                    plugin_static_function::app_debug(" error -  " + writer.last_error(), caller);
                    cleared = false;
                    break;
                }
            }
        }
        // A failed clear or a failed commit rolls everything back, so the tables are all emptied
        // or none are.
        if (!cleared || !db.commit())
        {
            db.rollback();
            plugin_static_function::app_debug("[clear_db_tables] tables not emptied --------FAILED--------",
                                              caller);
        }
        db.close();
    }
    // The inner block has already destroyed the database handle and the query, which Qt requires
    // before removeDatabase.
    QSqlDatabase::removeDatabase(connection);
}
