#ifndef GOOGLE_CALENDAR_GTAKEOUTOS_H
#define GOOGLE_CALENDAR_GTAKEOUTOS_H

#include "evidence/archive_unpacker.h"
#include "extractors/extractor_run_settings.h"
#include "plugin/host_records.h"
#include "plugin/ios_uid_backup_parser.h"
#include "takeout/takeout_source.h"

#include <QStringList>
#include <QWidget>

class plugin_helper_functions;

class google_calendar_gtakeoutos : public QWidget
{
    Q_OBJECT

  public:
    explicit google_calendar_gtakeoutos(QWidget* parent = nullptr);

    void gtakeoutos_set_plugin_helper_obj(plugin_helper_functions* obj);
    void gtakeoutos_set_record_count(qint64 count);
    void gtakeoutos_set_tab_processed_count(int count);
    void gtakeoutos_set_desktop_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_desktop_info info);
    void gtakeoutos_set_general_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_general_info info);
    void gtakeoutos_set_source_info(struct_GLOBAL_COMMON_VORIX_AND_ARTIFACT_source_info info);
    void gtakeoutos_set_plugin_name(QString name);
    void gtakeoutos_set_destination_location(QString result_dir, QString tmp_dir, QString db_file);
    void gtakeoutos_set_essential_for_vorix_desk_extraction(QStringList tables);
    void gtakeoutos_set_engine_type(int type);
    void gtakeoutos_set_essentials();
    void gtakeoutos_cancel_extraction();
    void gtakeoutos_set_source_count(int count);
    void gtakeoutos_find_artifacts_source();
    void gtakeoutos_extract_artifacts();

    // The tables to empty inside the run's own transaction before its first row (none: keep them).
    void gtakeoutos_set_tables_to_clear(QStringList tables);

    // The first calendar folder found (empty when none), and all of them, as shown in the log.
    QString calendar_directory() const;
    QStringList calendar_directories() const;

    // How far an archive member may expand when a source is unpacked; a host may narrow them.
    static archive_unpacker::limits archive_limits;
    // The archives a host names as the parts of one export, read in this order instead of the source
    // path's own; empty: the source path decides.
    static QStringList source_archives;
    // The case a command-line host names, recorded in the run row as given (UTF-8; empty: not given).
    struct case_details
    {
        QByteArray number;
        QByteArray examiner;
        QByteArray exhibit_reference;
        QByteArray note;
    };
    static case_details case_record;

  signals:
    void signal_extracted_records_of_plugin_gtakeoutos(qint64 records);
    void signal_total_tabs_processed_gtakeoutos(int count);

  private:
    void find_source_file();
    void extract_plugin_artifacts();
    void extract_ics_calendar_events();
    QString run_settings() const;
    void tell_account();
    QString result_folder_inside_source() const;
    QStringList calendar_folders_below_root() const;

    extractor_run_settings run;
    QString takeout_email_id; // as the host gave it
    QString account;          // the account the rows carry: given, else as the export names it
    QString account_source;   // how it was told
    QStringList tables_to_clear;
    // Why the source is not read at all (the result folder lies inside it); empty when it may be.
    QString source_refusal;
    // The source as find_source_file() found it: its root, calendar folders and archives.
    takeout_source source;
    bool source_found = false;
};

#endif
