/*
 * Builds and starts one extraction run: it settles which account the rows carry, fills
 * takeout_extraction's settings from the run state, and writes a provenance row naming the
 * program, the source, the machine's time zone, the run settings and the case details. The display
 * helpers calendar_folders_below_root() and run_settings() feed text into that row. tell_account()
 * has to run before the account fields are read. Progress reaches the host through a signal at
 * most about once a second.
 */
#include "extractors/google_calendar_gtakeoutos.h"

#include "evidence/evidence_path.h"
#include "extractors/takeout_extraction.h"
#include "gcal_version.h"
#include "support/plugin_static_function.h"
#include "takeout/takeout_account.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

namespace
{
// Names the logging caller, and also serves as the database connection name for the run.
const QString reader_caller = "void google_calendar_gtakeoutos::extract_ics_calendar_events()";

void log_line(const QString& text)
{
    plugin_static_function::app_debug(text, reader_caller);
}

// The clock dates and floating times are placed on: the rows depend on it.
QByteArray machine_time_zone()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Example: an offset of -18000 seconds gives "-" and QTime(0,0).addSecs(18000), which is
    // "05:00", so the text reads "UTC-05:00".
    const int offset = now.offsetFromUtc();
    return (QString::fromUtf8(QTimeZone::systemTimeZoneId()) + " (UTC" + (offset < 0 ? "-" : "+") +
            QTime(0, 0).addSecs(qAbs(offset)).toString("hh:mm") + " at the start of the run)")
        .toUtf8();
}
} // namespace

QStringList google_calendar_gtakeoutos::calendar_folders_below_root() const
{
    QStringList folders;
    // With no source found there are no folders, so the log and the run row show an empty list.
    if (!source_found)
        return folders;
    // Encoded with QFile::encodeName so the root is in the same byte form as the folders it is cut
    // from.
    const QByteArray root = QFile::encodeName(source.root().root);
    for (const QByteArray& folder : source.root().calendar_folders)
        folders << evidence_path::display_form(evidence_path::below(folder, root));
    return folders;
}

QString google_calendar_gtakeoutos::run_settings() const
{
    const QStringList folders = calendar_folders_below_root();
    QString layout = source_found ? source.root().layout
                     : source.out_of_space()
                         ? QString("archives not unpacked, the result folder's disk is full")
                         : QString("no calendar export found");
    if (source.from_archives())
        layout += QString(", unpacked from %1 archive(s), member limit %2 MiB")
                      .arg(source.archives().size())
                      .arg(archive_limits.member_bytes >> 20);
    // One line of "name value" parts joined by "; ", stored in the run row's settings column.
    return QStringList{"engine type " + QString::number(run.type_engine_int),
                       "tables " + run.tables_QStringList.join(","),
                       "source " + plugin_static_function::get_source_count_name(),
                       "source type " + run.source_type_internal,
                       "scheme display " + run.os_scheme_display,
                       "takeout e-mail " + account,
                       "calendar folders " + folders.join(","),
                       "source layout " + layout}
        .join("; ");
}

// The account every row of the run carries: the host's, else the one the export names itself (its primary
// calendar), never a guess.
void google_calendar_gtakeoutos::tell_account()
{
    // Without a source there is no export to ask, and the evidence text says why.
    const takeout_account named = source_found ? takeout_account::of(source.root())
                                               : takeout_account{QString(), "no calendar export found"};
    if (!takeout_email_id.isEmpty())
    {
        account = takeout_email_id;
        account_source = "given";
        // The host's address always wins; a different address named by the export (compared
        // case-insensitively) is only noted beside it.
        if (!named.address.isEmpty() && named.address.compare(account, Qt::CaseInsensitive) != 0)
            account_source += " (the export names " + named.address + ": " + named.evidence + ")";
    }
    else if (!named.address.isEmpty())
    {
        account = named.address;
        account_source = "named by the export: " + named.evidence;
    }
    else
    {
        account.clear();
        account_source = "not told: " + named.evidence;
    }
}

void google_calendar_gtakeoutos::extract_ics_calendar_events()
{
    log_line("[extract_ics_calendar_events] -START");
    takeout_extraction::settings settings;
    settings.database_path = run.destination_db_file_QString;
    settings.connection_name = reader_caller;
    // Without a calendar the run still records the archives it read, with their hashes.
    settings.source = &source;
    settings.tables_to_clear = tables_to_clear;
    settings.cancel_flag = &run.bool_cancel_extraction;
    settings.log = log_line;
    // Must come before the provenance and run-row fields below, which read account and
    // account_source.
    tell_account();
    settings.provenance.takeout_email_id = account.toUtf8();
    settings.provenance.source_count_name = plugin_static_function::get_source_count_name().toUtf8();
    settings.provenance.os_scheme_display = run.os_scheme_display.toUtf8();
    settings.source_file_of = [this](const QString& relative_path)
    {
        return plugin_static_function::get_final_artifact_source_file(relative_path, "",
                                                                      run.source_type_internal)
            .first.toUtf8();
    };
    // Counts from an earlier source are kept: with 40 records before this run and 5 rows stored,
    // the total becomes 45.
    const qint64 records_at_start = run.records_extracted_qint64;
    settings.on_row_stored = [this, records_at_start](qint64 stored)
    {
        run.records_extracted_qint64 = records_at_start + stored;
        // Throttles the signal to roughly once per second; restarting the timer starts the next
        // interval.
        if (run.elapsed_timer.elapsed() > 1000)
        {
            emit signal_extracted_records_of_plugin_gtakeoutos(run.records_extracted_qint64);
            run.elapsed_timer.start();
        }
    };

    extraction_run_row& record = settings.run;
    record.program = QCoreApplication::applicationName().toUtf8();
    record.program_version = QCoreApplication::applicationVersion().toUtf8();
    record.plugin_version = GCAL_VERSION;
    record.started_utc = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    // Archive-based sources list every part, one per line, in the order they were read.
    record.source = (source.from_archives() ? source.parts().join('\n') : run.source_path).toUtf8();
    record.machine_time_zone = machine_time_zone();
    record.settings = run_settings().toUtf8();
    // The row's initial outcome.
    record.outcome = "started";
    record.process_id = QCoreApplication::applicationPid();
    record.calendar_folders = calendar_folders_below_root().join('\n').toUtf8();
    record.account = account.toUtf8();
    record.account_source = account_source.toUtf8();
    record.case_number = case_record.number;
    record.examiner = case_record.examiner;
    record.exhibit_reference = case_record.exhibit_reference;
    record.case_note = case_record.note;

    // The END line is logged only for a completed run; any other ending leaves no END line.
    if (takeout_extraction(settings).run() == takeout_extraction::end::completed)
        log_line("[extract_ics_calendar_events] -END");
}
