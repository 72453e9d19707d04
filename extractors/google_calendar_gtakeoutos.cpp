/*
 * Plugin object for the calendar extraction. The host fills the run state through the setters,
 * then calls find_source_file to locate the calendar folders and extract_plugin_artifacts to read
 * them. find_source_file first refuses a source that contains the result folder, then opens the
 * source folder or archives and logs archive problems and the folders found. Events are read only
 * when no refusal was recorded, the engine type is 0 and calendar_events is among the tables. The
 * record and tab counts are then reported through signals.
 */
#include "extractors/google_calendar_gtakeoutos.h"

#include "evidence/evidence_path.h"
#include "support/plugin_static_function.h"

#include <QFile>
#include <QFileInfo>

google_calendar_gtakeoutos::google_calendar_gtakeoutos(QWidget* parent) : QWidget(parent) {}

void google_calendar_gtakeoutos::gtakeoutos_set_plugin_helper_obj(plugin_helper_functions* obj)
{
    run.helper_obj = obj;
}

void google_calendar_gtakeoutos::gtakeoutos_set_record_count(qint64 count)
{
    run.records_extracted_qint64 = count;
}

void google_calendar_gtakeoutos::gtakeoutos_set_tab_processed_count(int count)
{
    run.tabs_processed_int = count;
}

// Desktop and general info are accepted and ignored.
void google_calendar_gtakeoutos::gtakeoutos_set_desktop_info(
    struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_desktop_info)
{
}

void google_calendar_gtakeoutos::gtakeoutos_set_general_info(
    struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info)
{
}

// Only the source path, its type, the takeout email id and the shown scheme are kept.
void google_calendar_gtakeoutos::gtakeoutos_set_source_info(
    struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info)
{
    run.source_path = info.source_path;
    run.source_type_internal = info.source_type_internal;
    takeout_email_id = info.takeout_email_id;
    run.os_scheme_display = info.os_scheme_display;
}

void google_calendar_gtakeoutos::gtakeoutos_set_plugin_name(QString name)
{
    // The name is trimmed of surrounding white space before it is kept.
    run.plugin_name_QString = name.trimmed();
}

void google_calendar_gtakeoutos::gtakeoutos_set_destination_location(QString result_dir, QString tmp_dir,
                                                                     QString db_file)
{
    run.result_directory_QString = result_dir;
    run.tmp_directory_QString = tmp_dir;
    run.destination_db_file_QString = db_file;
}

void google_calendar_gtakeoutos::gtakeoutos_set_essential_for_vorix_desk_extraction(QStringList tables)
{
    run.tables_QStringList = tables;
}

void google_calendar_gtakeoutos::gtakeoutos_set_engine_type(int type)
{
    run.type_engine_int = type;
}

void google_calendar_gtakeoutos::gtakeoutos_set_essentials()
{
    // Clears the cancel flag that gtakeoutos_cancel_extraction sets and whose address is handed to
    // source.open.
    run.bool_cancel_extraction = false;
}

void google_calendar_gtakeoutos::gtakeoutos_cancel_extraction()
{
    run.bool_cancel_extraction = true;
}

void google_calendar_gtakeoutos::gtakeoutos_set_source_count(int count)
{
    run.source_count_int = count;
}

void google_calendar_gtakeoutos::gtakeoutos_find_artifacts_source()
{
    find_source_file();
}

void google_calendar_gtakeoutos::gtakeoutos_extract_artifacts()
{
    // The timer starts before extraction, so its elapsed time covers the whole run.
    run.elapsed_timer.start();
    extract_plugin_artifacts();
    // Emitted here in every case; extract_plugin_artifacts emits the count as well, but only when
    // events were read.
    emit signal_extracted_records_of_plugin_gtakeoutos(run.records_extracted_qint64);
}

// Static, so shared by every instance in the process: the archive limits, case details and archive
// list apply to each run.
archive_unpacker::limits google_calendar_gtakeoutos::archive_limits;
google_calendar_gtakeoutos::case_details google_calendar_gtakeoutos::case_record;
QStringList google_calendar_gtakeoutos::source_archives;

void google_calendar_gtakeoutos::gtakeoutos_set_tables_to_clear(QStringList tables)
{
    tables_to_clear = tables;
}

QString google_calendar_gtakeoutos::calendar_directory() const
{
    const QStringList folders = calendar_directories();
    // The first of the calendar folders, or empty when no source was found.
    return folders.isEmpty() ? QString() : folders.first();
}

QStringList google_calendar_gtakeoutos::calendar_directories() const
{
    // Empty until find_source_file has opened a source.
    return source_found ? source.root().shown_folders() : QStringList();
}

// The source as the examiner has it (takeout_source.h): a Takeout folder, the folder holding Takeout/, the
// calendar folder itself, or an archive with the other parts of its export, unpacked into the scratch
// folder. In it, the folder named Calendar first; without it, every folder directly under the root whose
// own .ics files are Google Calendar exports, all of them, in the order of their name bytes.
void google_calendar_gtakeoutos::find_source_file()
{
    const QString caller = "void google_calendar_gtakeoutos::find_source_file()";
    plugin_static_function::app_debug("[find_source_file] starts", caller);

    // No source path means no files: an empty path would be the current directory, and the examiner's
    // own files are not evidence. A result folder inside the source would be read as evidence.
    source = takeout_source();
    // The refusal is worked out before anything is opened; when it is set, source_found stays
    // false and source.open is never called.
    source_refusal = result_folder_inside_source();
    if (!source_refusal.isEmpty())
        plugin_static_function::app_debug("[find_source_file] " + source_refusal + " --------FAILED--------",
                                          caller);
    // By short-circuit, open runs only with no refusal and with a source path or at least one
    // archive.
    source_found = source_refusal.isEmpty() && (!run.source_path.isEmpty() || !source_archives.isEmpty()) &&
                   source.open(run.source_path, source_archives, run.tmp_directory_QString, archive_limits,
                               &run.bool_cancel_extraction);
    // Out-of-space is checked and logged whether or not open succeeded.
    if (source.out_of_space())
        plugin_static_function::app_debug(
            "[find_source_file] " + source.out_of_space_reason() + " --------FAILED--------", caller);
    // Each archive problem gets its own line prefixed by the archive's path, e.g. two problems in
    // one archive give two lines.
    for (const archive_report& archive : source.archives())
    {
        for (const QString& problem : archive.problems)
            plugin_static_function::app_debug("[find_source_file] " + archive.path + ": " + problem, caller);
    }
    // by_content marks the case with no folder named Calendar, where folders were chosen by their
    // .ics contents.
    if (source_found && source.root().by_content)
        plugin_static_function::app_debug(
            QString("[find_source_file] no Calendar folder: %1 folder(s) whose own .ics files are Google "
                    "Calendar exports (PRODID names Google Calendar), all taken in byte order")
                .arg(source.root().calendar_folders.size()),
            caller);
    for (const QString& folder : calendar_directories())
        plugin_static_function::app_debug("[find_source_file] Source file found at path-->>" + folder,
                                          caller);

    plugin_static_function::app_debug("[find_source_file] end", caller);
}

// The result folder (with its database, journal and scratch) must lie outside the evidence: where it lies
// inside the source, the run would read what it writes.
QString google_calendar_gtakeoutos::result_folder_inside_source() const
{
    QStringList sources = source_archives;
    if (!run.source_path.isEmpty())
        sources.prepend(run.source_path);
    // canonicalFilePath resolves links and dot segments and is empty for a path that does not
    // exist; in that case nothing is refused.
    const QString result = QFileInfo(run.result_directory_QString).canonicalFilePath();
    for (const QString& source : std::as_const(sources))
    {
        const QFileInfo given(source);
        const QString canonical = given.canonicalFilePath();
        // Only a source that is a folder can hold the result folder, so an archive file is passed
        // over. Paths are compared as bytes by components: result /ev/case/out lies within source
        // /ev/case.
        if (!result.isEmpty() && given.isDir() && !canonical.isEmpty() &&
            evidence_path::is_within(QFile::encodeName(result), QFile::encodeName(canonical)))
            return "the result folder " + run.result_directory_QString + " lies inside the source " + source +
                   ": nothing is read";
    }
    return QString();
}

void google_calendar_gtakeoutos::extract_plugin_artifacts()
{
    const QString caller = "void google_calendar_gtakeoutos::extract_plugin_artifacts()";
    plugin_static_function::app_debug("[extract_plugin_artifacts] starts", caller);

    // A refusal found by find_source_file stops extraction here too, and only its reason is logged
    // again.
    if (!source_refusal.isEmpty())
        plugin_static_function::app_debug("[extract_plugin_artifacts] " + source_refusal, caller);
    else if (run.type_engine_int == 0 && run.tables_QStringList.contains("calendar_events"))
    {
        extract_ics_calendar_events();
        emit signal_extracted_records_of_plugin_gtakeoutos(run.records_extracted_qint64);
        // The tab count grows by one only when events were extracted, and both signals carry the
        // updated counts.
        ++run.tabs_processed_int;
        emit signal_total_tabs_processed_gtakeoutos(run.tabs_processed_int);
    }

    plugin_static_function::app_debug("[extract_plugin_artifacts] ends", caller);
}
