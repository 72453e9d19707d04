#include "extractors/takeout_extraction.h"

#include "evidence/evidence_path.h"
#include "evidence/evidence_walk.h"
#include "evidence/hashing_file_device.h"
#include "result_database/result_schema.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QByteArray utc_now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
}

QString system_error()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An evidence file opened by the file system's own bytes, read-only, never through a link put there since
// the walk, and only when it is a regular file.
class evidence_descriptor
{
  public:
    explicit evidence_descriptor(const QByteArray& path)
        : fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK))
    {
        if (fd < 0)
            error = system_error();
        else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            error = "not a regular file";
    }
    ~evidence_descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    evidence_descriptor(const evidence_descriptor&) = delete;
    evidence_descriptor& operator=(const evidence_descriptor&) = delete;

    bool opened() const { return fd >= 0; }
    bool usable() const { return fd >= 0 && error.isEmpty(); }
    // The descriptor for a QFile that closes it from now on.
    int release()
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }

    QString error;
    struct stat info = {};

  private:
    int fd;
};

void fill_times(const struct stat& info, source_file_row* record)
{
    record->modified_time = qint64(info.st_mtim.tv_sec);
    record->size_bytes = qint64(info.st_size);
}

void append_reason(source_file_row* record, const QString& reason)
{
    const QByteArray text = reason.toUtf8();
    record->reason = record->reason ? *record->reason + "; " + text : text;
}
} // namespace

takeout_extraction::takeout_extraction(const settings& settings) : setup(settings), rows(settings.cancel_flag)
{
}

// Takes the write lock up front: a database another process holds locked fails here once, after the
// driver's busy wait, instead of at every row.
bool takeout_extraction::begin(QSqlDatabase& db)
{
    QSqlQuery begin(db);
    if (begin.exec("BEGIN IMMEDIATE"))
        return true;
    log("[extract_ics_calendar_events] begin transaction --------FAILED-------- " + begin.lastError().text());
    db.close();
    return false;
}

takeout_extraction::end takeout_extraction::run()
{
    end outcome = end::failed;
    QSqlDatabase::removeDatabase(setup.connection_name);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", setup.connection_name);
        db.setDatabaseName(setup.database_path);
        if (!db.open())
        {
            log("[extract_ics_calendar_events]open destination DB------ FAILED ------");
            log(db.lastError().text());
            return end::failed;
        }
        if (!begin(db))
            return end::failed;
        {
            result_writer writer(db);
            custody_ledger ledger(writer);
            if (!ledger.start_run(setup.run))
                log("[extract_ics_calendar_events] insert calendar_extraction_runs --------FAILED-------- " +
                    ledger.last_error());
            outcome = walk(writer, ledger);
            if (writer.transaction_lost())
            {
                // Rows written one by one outside the run's transaction would leave an arbitrary subset.
                log("[extract_ics_calendar_events] transaction rolled back --------FAILED-------- " +
                    writer.last_error());
                db.close();
                return end::failed;
            }
            record_archives(ledger);
            if (!ledger.finish_run(stored, outcome == end::cancelled ? "cancelled" : "completed", utc_now()))
                log("[extract_ics_calendar_events] update calendar_extraction_runs --------FAILED-------- " +
                    ledger.last_error());
        }
        // The commit decides whether the run's rows exist at all: its failure must be seen.
        if (!db.commit())
            log("[extract_ics_calendar_events] commit --------FAILED-------- " + db.lastError().text());
        db.close();
    }
    return outcome;
}

takeout_extraction::end takeout_extraction::walk(result_writer& writer, custody_ledger& ledger)
{
    const takeout_source_root& root = setup.source->root();
    ics_calendar_file calendar(setup.cancel_flag);
    bool stopped = false;
    for (const evidence_file& file :
         evidence_walk::files_below(root.calendar_folders, QFile::encodeName(root.root)))
    {
        source_file_row record = custody_row(file);
        if (!file.left_out_reason.isEmpty())
        {
            struct stat info;
            if (::lstat(file.path.constData(), &info) == 0)
                fill_times(info, &record);
            record.outcome = custody_ledger::left_out;
            append_reason(&record, file.left_out_reason);
        }
        else if (stopped || cancelled())
        {
            stopped = true;
            record.outcome = custody_ledger::not_read;
            append_reason(&record, "run cancelled before this file");
        }
        else if (!file.calendar)
            hash_other(file, &record);
        else
        {
            const qint64 before = stored;
            stopped = !read_calendar(file, calendar, writer, &record);
            record.events_stored = stored - before;
            if (writer.transaction_lost())
                break;
        }
        if (!ledger.write_file(record))
            log("[extract_ics_calendar_events] insert calendar_source_files --------FAILED-------- " +
                ledger.last_error());
    }
    return stopped ? end::cancelled : end::completed;
}

// The file's custody row as far as its path and origin tell.
source_file_row takeout_extraction::custody_row(const evidence_file& file) const
{
    source_file_row record;
    const QByteArray relative = evidence_path::below(file.path, QFile::encodeName(setup.source->root().root));
    record.ics_file_path = evidence_path::display_form(relative).toUtf8();
    if (!evidence_path::is_valid_utf8(relative))
        record.ics_file_path_bytes = relative.toHex();
    const takeout_source::origin origin = setup.source->origin_of(file.path);
    if (origin.archive)
    {
        record.archive_path = origin.archive->path.toUtf8();
        record.archive_member = evidence_path::display_form(origin.member->name).toUtf8();
    }
    return record;
}

// The members each archive left out, then the archive itself.
void takeout_extraction::record_archives(custody_ledger& ledger)
{
    for (const archive_report& archive : setup.source->archives())
    {
        for (const QList<archive_member>* list : {&archive.members, &archive.others})
            for (const archive_member& member : *list)
            {
                if (!member.unpacked_to.isEmpty())
                    continue;
                source_file_row record;
                if (!evidence_path::is_valid_utf8(member.name))
                    record.ics_file_path_bytes = member.name.toHex();
                record.archive_path = archive.path.toUtf8();
                record.archive_member = evidence_path::display_form(member.name).toUtf8();
                record.outcome = custody_ledger::left_out;
                append_reason(&record, member.reason);
                if (member.size_bytes >= 0)
                    record.size_bytes = member.size_bytes;
                if (!member.sha256.isEmpty())
                    record.sha256 = member.sha256;
                if (member.modified_time >= 0)
                    record.modified_time = member.modified_time;
                if (!ledger.write_file(record))
                    log("[extract_ics_calendar_events] insert calendar_source_files --------FAILED-------- " +
                        ledger.last_error());
            }
        source_archive_row row;
        row.archive_path = archive.path.toUtf8();
        row.size_bytes = archive.size_bytes;
        row.modified_time = archive.modified_time;
        if (!archive.sha256.isEmpty())
            row.sha256 = archive.sha256;
        row.members_unpacked = archive.unpacked();
        row.members_left_out = archive.left_out();
        row.outcome = !archive.opened ? "not read" : archive.damaged ? "read in part" : "read";
        row.problems = archive.problems.join("\n").toUtf8();
        if (!ledger.write_archive(row))
            log("[extract_ics_calendar_events] insert calendar_source_archives --------FAILED-------- " +
                ledger.last_error());
    }
}

// A file of a calendar folder that is no calendar: hashed for its custody row, never parsed.
void takeout_extraction::hash_other(const evidence_file& file, source_file_row* record)
{
    evidence_descriptor descriptor(file.path);
    if (!descriptor.usable())
    {
        record->outcome = custody_ledger::left_out;
        append_reason(record,
                      descriptor.opened() ? descriptor.error : "cannot be opened: " + descriptor.error);
        return;
    }
    fill_times(descriptor.info, record);
    record->outcome = custody_ledger::not_a_calendar;
    QFile opened;
    hashing_file_device device(&opened);
    if (!opened.open(descriptor.release(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle) ||
        !device.open_for_reading())
    {
        append_reason(record, "cannot be read: " + opened.errorString());
        return;
    }
    device.read_to_end();
    record->size_bytes = device.bytes_hashed();
    const QByteArray sha256 = device.sha256_hex();
    if (!sha256.isEmpty())
        record->sha256 = sha256;
}

// Returns false when the run must end inside the file: cancelled, or its transaction lost.
bool takeout_extraction::read_calendar(const evidence_file& file, ics_calendar_file& calendar,
                                       result_writer& writer, source_file_row* record)
{
    const QString path = evidence_path::display_form(file.path);
    evidence_descriptor descriptor(file.path);
    if (!descriptor.usable())
    {
        if (descriptor.opened())
            log("[extract_ics_calendar_events] not a regular file, left out: " + path);
        else
        {
            log("[extract_ics_calendar_events] ics file not exist" + path);
            log(descriptor.error);
        }
        record->outcome = custody_ledger::left_out;
        append_reason(record,
                      descriptor.opened() ? descriptor.error : "cannot be opened: " + descriptor.error);
        return true;
    }
    fill_times(descriptor.info, record);
    QFile opened;
    hashing_file_device device(&opened);
    if (!opened.open(descriptor.release(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle) ||
        !device.open_for_reading())
    {
        log("[extract_ics_calendar_events] ics file not exist" + path);
        log(opened.errorString());
        record->outcome = custody_ledger::left_out;
        append_reason(record, "cannot be opened: " + opened.errorString());
        return true;
    }
    record->outcome = custody_ledger::read_in_part; // until the reader reaches the end

    takeout_provenance provenance = setup.provenance;
    provenance.relative_path = *record->ics_file_path;
    provenance.source_file = setup.source_file_of(QString::fromUtf8(provenance.relative_path));
    rows.start_file(provenance);
    const auto take_note = [&](const QString& note)
    {
        log("[extract_ics_calendar_events] " + path + ": " + note);
        // What was not read of the file belongs to its custody row too.
        if (note.startsWith("line longer than") || note.startsWith("read error"))
            append_reason(record, note);
    };
    const auto take_event =
        [&](const ics_event& event, const ics_calendar& calendar_properties, ics_zone_resolver& zones)
    {
        takeout_rows built;
        QList<QByteArray> notes;
        const bool complete = rows.build(event, calendar_properties, zones, &built, &notes);
        for (const QByteArray& note : std::as_const(notes))
            take_note(QString::fromUtf8(note));
        return complete && store(built, writer);
    };
    const ics_calendar_file::result read = calendar.read(&device, take_event, take_note);
    if (read == ics_calendar_file::result::cancelled)
        append_reason(record, "run cancelled inside this file");
    // The calendar's own name and zone, as far as the file was read: the report finds the account's
    // primary calendar and its zone by them.
    record->calendar_name = calendar.calendar().name;
    record->calendar_time_zone = calendar.calendar().zone;
    if (read != ics_calendar_file::result::read)
        return false;
    // The hash must cover the whole file, whatever the reader left unread at its end.
    device.read_to_end();
    record->outcome = record->reason ? custody_ledger::read_in_part : custody_ledger::read;
    record->size_bytes = device.bytes_hashed();
    const QByteArray sha256 = device.sha256_hex();
    if (!sha256.isEmpty())
        record->sha256 = sha256;
    return true;
}

// An event row with its companions, or none of them: no event without its guests, no guest without its
// event. Returns false when the failed row took the run's transaction with it.
bool takeout_extraction::store(takeout_rows& built, result_writer& writer)
{
    bool stored_all = writer.insert(built.event);
    const qint64 event_int = writer.last_row_int();
    if (stored_all)
    {
        const auto insert_for_event = [&](auto& row)
        {
            row.event_int = event_int;
            return writer.insert(row);
        };
        for (event_person_row& person : built.people)
            stored_all = stored_all && insert_for_event(person);
        if (built.series)
            stored_all = stored_all && insert_for_event(*built.series);
        for (event_alarm_row& alarm : built.alarms)
            stored_all = stored_all && insert_for_event(alarm);
        if (!stored_all)
        {
            const QString reason = writer.last_error();
            for (const result_table& table :
                 {result_schema::calendar_event_people(), result_schema::calendar_event_series(),
                  result_schema::calendar_event_alarms()})
                writer.remove_rows(table.name, "event_int", event_int);
            writer.remove_rows(result_schema::calendar_events().name, "INT", event_int);
            log("[extract_ics_calendar_events] execute query_insert--------FAILED-------" +
                setup.database_path);
            log(reason);
        }
    }
    else
    {
        log("[extract_ics_calendar_events] execute query_insert--------FAILED-------" + setup.database_path);
        log(writer.last_error());
    }
    if (stored_all)
    {
        ++stored;
        setup.on_row_stored(stored);
    }
    else
        log(result_schema::calendar_events().insert_statement);
    return !writer.transaction_lost();
}
