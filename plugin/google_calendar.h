/*
 * Declares the plug-in class that the host drives: virtual pub_ operations to configure and run an
 * extraction, two overall progress signals, and slots that the four extractors feed. The private
 * members hold per-run state: the chosen scheme and engine type, the result and scratch paths, the
 * result-folder claim, any refusal text that blocks writing, and a pending clear request. The
 * operations depend on one another: pub_set_result_directory must come before
 * pub_create_db_tables, pub_set_clear_db, pub_find_source_file and pub_extract_artifacts, because
 * all of them use the paths and refusal it sets. pub_set_engine_type and
 * pub_set_essential_for_vorix_desk_extraction must come before pub_set_clear_db, because a clear
 * is recorded only for engine type 0 with a non-empty table list.
 */
#ifndef GOOGLE_CALENDAR_H
#define GOOGLE_CALENDAR_H

// The plug-in object the host creates through create_object and drives through its virtual
// pub_ operations. The order of those operations is the host's calling interface.

#include "plugin/host_records.h"
#include "plugin/ios_uid_backup_parser.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <atomic>

class Ui_google_calendar;
class plugin_helper_functions;
class google_calendar_macos;
class google_calendar_ios_uid;
class google_calendar_winos;
class google_calendar_gtakeoutos;

class google_calendar : public QFrame
{
    Q_OBJECT

  public:
    explicit google_calendar(QWidget* parent = nullptr);
    ~google_calendar() override;

    virtual void pub_set_engine_type(int type);
    virtual QString pub_get_artifact_name();
    virtual void pub_set_essentials();
    virtual void pub_set_source_count(int count);
    virtual void pub_set_ios_uid_backup_pointer(ios_uid_backup_parser* parser);
    virtual void pub_set_desktop_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_desktop_info info);
    virtual void pub_set_general_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info info);
    virtual void pub_set_source_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info);
    virtual void pub_set_essential_for_vorix_desk_extraction(QStringList tables, QStringList other);
    virtual void pub_set_result_directory(QString dir);
    virtual void pub_create_db_tables();
    virtual void pub_set_clear_db(bool clear);
    virtual void pub_cancel_extraction();
    virtual void pub_find_source_file();
    virtual void pub_set_extended_attributes_list(QStringList list);
    virtual void pub_extract_artifacts();
    virtual void pub_generate_chat_html_pages();
    virtual void pub_remove_temporary_asthetics();

    // Where the plug-in keeps its results below the host's result directory `dir`.
    static QString result_directory_of(QString dir);

  signals:
    // Carries the running record total; pub_extract_artifacts emits 0 on entry and the stored
    // total on exit.
    void signal_extracted_records_of_plugin_overall(qint64 records);
    void signal_tab_processed_of_plugin_overall(int tab_count);

  public slots:
    void slot_m_process_finished(int status);
    void slot_extracted_records_of_plugin(qint64 records);
    void slot_total_tabs_processed(int count);

  private:
    void set_destination_location(QString dir);
    void create_destination_database();
    void create_db_tables();
    void clear_db_tables();
    void clear_requested_tables_now();
    QStringList tables_with_companions() const;
    bool takeout_reader_runs() const;
    bool result_folder_usable(const QString& caller) const;
    void release_result_folder();
    void log_unmatched_scheme(const QString& caller);

    Ui_google_calendar* ui;
    bool bool_process_finished;
    qint64 records_extracted_qint64;
    int tabs_processed_int;
    // The result folder plus "tmp/"; it is removed when the folder is claimed and again when the
    // run tears down while it still holds the claim.
    QString tmp_directory_QString;
    QString destination_db_file_QString;
    QString result_directory_QString;
    // -1 until the host sets it; only 0 allows a clear or lets the Takeout reader do one.
    int type_engine_int;
    // Written by pub_cancel_extraction and reset by pub_set_essentials.
    std::atomic<bool> bool_cancel_extraction;
    // Compared exactly against "macOS", "iOS_UID", "winOS" and "gTakeoutOS"; any other value only
    // logs a failure.
    QString os_scheme_internal_QString;
    // The host's table list; a clear also needs calendar_events in it before the companion tables
    // are added.
    QStringList tables_to_clear_QStringList;
    // Set by clear_db_tables, then used once and reset by pub_extract_artifacts, and reset by
    // every pub_set_clear_db call.
    bool bool_clear_requested = false;
    // Why nothing may be written in the result folder (another run holds it, its database is refused);
    // empty while it may.
    QString result_folder_refusal_QString;
    // Non-empty only while this object holds a claim; the release uses this path, so a later
    // result directory still releases the earlier folder.
    QString claimed_result_directory_QString;
    plugin_helper_functions* helper_obj;
    google_calendar_macos* macos_obj;
    google_calendar_ios_uid* ios_uid_obj;
    google_calendar_winos* winos_obj;
    google_calendar_gtakeoutos* gtakeoutos_obj;
};

#endif
