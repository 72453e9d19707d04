/*
 * Routes the host's find and extract requests to the extractor that matches the stored OS scheme,
 * after checking that nothing blocks writing to the result folder. Before extraction it decides
 * who carries out a pending clear: the Takeout calendar reader, inside its own transaction, when
 * takeout_reader_runs holds, and clear_requested_tables_now otherwise. The clear request is used
 * up in either case. Progress counts are given to every extractor first, so whichever one runs
 * continues from the totals that the plug-in holds.
 */
#include "plugin/google_calendar.h"

#include "extractors/google_calendar_gtakeoutos.h"
#include "extractors/google_calendar_ios_uid.h"
#include "extractors/google_calendar_macos.h"
#include "extractors/google_calendar_winos.h"
#include "result_database/result_schema.h"
#include "support/plugin_static_function.h"

void google_calendar::log_unmatched_scheme(const QString& caller)
{
    plugin_static_function::app_debug(
        "------FAILED------- supported os scheme internal not matched, received os scheme internal =  " +
            os_scheme_internal_QString + ", plugin name is " + pub_get_artifact_name(),
        caller);
}

bool google_calendar::takeout_reader_runs() const
{
    // All three conditions must hold: for example, a winOS source with calendar_events listed
    // gives false, so pub_extract_artifacts clears the tables itself.
    return os_scheme_internal_QString == "gTakeoutOS" && type_engine_int == 0 &&
           tables_to_clear_QStringList.contains(result_schema::calendar_events().name);
}

void google_calendar::pub_find_source_file()
{
    const QString caller = "virtual void google_calendar::pub_find_source_file()";
    // Archives are unpacked into the result folder's scratch: never into one another run holds.
    if (!result_folder_usable(caller))
        return;
    // Exact, case-sensitive comparisons; an unknown scheme finds nothing and is logged.
    if (os_scheme_internal_QString == "macOS")
        macos_obj->macos_find_artifacts_source();
    else if (os_scheme_internal_QString == "iOS_UID")
        ios_uid_obj->ios_uid_find_artifacts_source();
    else if (os_scheme_internal_QString == "winOS")
        winos_obj->winos_find_artifacts_source();
    else if (os_scheme_internal_QString == "gTakeoutOS")
        gtakeoutos_obj->gtakeoutos_find_artifacts_source();
    else
        log_unmatched_scheme(caller);
}

void google_calendar::pub_set_extended_attributes_list(QStringList list)
{
    // Only the macOS extractor receives the extended-attribute list.
    macos_obj->macos_set_extended_attributes_list(list);
}

void google_calendar::pub_extract_artifacts()
{
    const QString caller = "virtual void google_calendar::pub_extract_artifacts()";
    plugin_static_function::app_debug("[pub_extract_artifacts] - START", caller);
    // The host sees the count reset to 0 before any extractor reports.
    emit signal_extracted_records_of_plugin_overall(0);

    // Each extractor continues counting from the plug-in's totals, which are 0 after
    // pub_set_essentials.
    macos_obj->macos_set_plugin_helper_obj(helper_obj);
    macos_obj->macos_set_record_count(records_extracted_qint64);
    macos_obj->macos_set_tab_processed_count(tabs_processed_int);
    ios_uid_obj->ios_uid_set_plugin_helper_obj(helper_obj);
    ios_uid_obj->ios_uid_set_record_count(records_extracted_qint64);
    ios_uid_obj->ios_uid_set_tab_processed_count(tabs_processed_int);
    winos_obj->winos_set_plugin_helper_obj(helper_obj);
    winos_obj->winos_set_record_count(records_extracted_qint64);
    winos_obj->winos_set_tab_processed_count(tabs_processed_int);
    gtakeoutos_obj->gtakeoutos_set_plugin_helper_obj(helper_obj);
    gtakeoutos_obj->gtakeoutos_set_record_count(records_extracted_qint64);
    gtakeoutos_obj->gtakeoutos_set_tab_processed_count(tabs_processed_int);

    if (!result_folder_usable(caller))
        return;
    // The calendar reader empties the tables inside its own transaction; without it, they are emptied
    // here, all or none.
    const bool reader_runs = takeout_reader_runs();
    // The reader receives the tables, with the calendar_events companions added, only when it is
    // the one to clear them; otherwise it receives an empty list.
    gtakeoutos_obj->gtakeoutos_set_tables_to_clear(
        bool_clear_requested && reader_runs ? tables_with_companions() : QStringList());
    // A cancelled run skips the clear, so the old rows stay as they were.
    if (bool_clear_requested && !reader_runs && !bool_cancel_extraction)
        clear_requested_tables_now();
    bool_clear_requested = false; // asked once, for the next run

    // A cancelled Takeout run still records itself (as cancelled, the tables as they were); the other
    // extractors have nothing to record.
    const bool known_scheme = os_scheme_internal_QString == "macOS" ||
                              os_scheme_internal_QString == "iOS_UID" ||
                              os_scheme_internal_QString == "winOS";
    // For the three named schemes a cancel returns before extraction and before the closing emit;
    // gTakeoutOS and unknown schemes carry on.
    if (known_scheme && bool_cancel_extraction)
        return;

    if (os_scheme_internal_QString == "macOS")
        macos_obj->macos_extract_artifacts();
    else if (os_scheme_internal_QString == "iOS_UID")
        ios_uid_obj->ios_uid_extract_artifacts();
    else if (os_scheme_internal_QString == "winOS")
        winos_obj->winos_extract_artifacts();
    else if (os_scheme_internal_QString == "gTakeoutOS")
        gtakeoutos_obj->gtakeoutos_extract_artifacts();
    else
        log_unmatched_scheme(caller);

    // records_extracted_qint64 holds the last total that an extractor reported through
    // slot_extracted_records_of_plugin.
    emit signal_extracted_records_of_plugin_overall(records_extracted_qint64);
    plugin_static_function::app_debug("[pub_extract_artifacts] - END", caller);
}
