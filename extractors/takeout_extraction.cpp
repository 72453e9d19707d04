#include "extractors/takeout_extraction.h"

#include "evidence/evidence_path.h"
#include "evidence/evidence_walk.h"
#include "evidence/hashing_file_device.h"
#include "result_database/result_schema.h"
#include "takeout/takeout_calendar_discovery.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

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
    explicit evidence_descriptor(const QByteArray& path) : fd(evidence_path::open_evidence(path, O_NONBLOCK))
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

// A file's custody row names this many cuts of its content; the rest are counted.
constexpr int max_cuts_named = 20;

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

// A run that cannot keep its record keeps nothing: its transaction is rolled back, the old rows stay.
takeout_extraction::end takeout_extraction::fail(QSqlDatabase& db, const QString& what, const QString& error)
{
    log("[extract_ics_calendar_events] " + what + " --------FAILED-------- " + error);
    db.rollback();
    db.close();
    return end::failed;
}

// Every listed table or none: a table that cannot be emptied ends the run with its rows untouched.
bool takeout_extraction::clear_tables(result_writer& writer)
{
    for (const QString& table : std::as_const(setup.tables_to_clear))
    {
        if (!writer.clear_table(table))
        {
            log("[extract_ics_calendar_events] " + writer.last_statement() + " --------FAILED-------- " +
                writer.last_error());
            return false;
        }
    }
    return true;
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
            // The run row says what was done, from what happened: a run cancelled before it began
            // empties nothing.
            cancelled_at_start = cancelled();
            const bool clear = !setup.tables_to_clear.isEmpty() && !cancelled_at_start;
            if (clear && !clear_tables(writer))
                return fail(db, "empty the tables before the run", writer.last_error());
            setup.run.settings += "; tables emptied before the run ";
            setup.run.settings += clear ? "yes"
                                  : setup.tables_to_clear.isEmpty()
                                      ? "no"
                                      : "no (the run was cancelled before it began)";
            outcome = record(writer);
            if (outcome == end::failed)
                return fail(db, "record the run", writer.last_error());
        }
        // The commit decides whether the run's rows exist at all: its failure must be seen.
        if (!db.commit())
            return fail(db, "commit", db.lastError().text());
        db.close();
    }
    return outcome;
}

// The run's row, its files and archives; failed when the record cannot be kept whole.
takeout_extraction::end takeout_extraction::record(result_writer& writer)
{
    custody_ledger ledger(writer);
    if (!ledger.start_run(setup.run))
    {
        log("[extract_ics_calendar_events] insert calendar_extraction_runs --------FAILED-------- " +
            ledger.last_error());
        return end::failed;
    }
    end outcome = setup.source->out_of_space() ? end::disk_full : walk(writer, ledger);
    if (outcome == end::completed && cancelled_at_start)
        outcome = end::cancelled; // a source with no file to mark as not read
    if (writer.transaction_lost())
    {
        // Rows written one by one outside the run's transaction would leave an arbitrary subset.
        log("[extract_ics_calendar_events] transaction rolled back --------FAILED-------- " +
            writer.last_error());
        return end::failed;
    }
    record_archives(ledger);
    std::optional<QByteArray> detail;
    QByteArray outcome_text = custody_ledger::run_completed;
    if (outcome == end::cancelled)
        outcome_text = custody_ledger::run_cancelled;
    else if (outcome == end::disk_full)
    {
        outcome_text = custody_ledger::run_disk_full;
        detail = setup.source->out_of_space_reason().toUtf8();
    }
    if (!ledger.finish_run(stored, outcome_text, utc_now(), detail) || writer.transaction_lost())
    {
        log("[extract_ics_calendar_events] update calendar_extraction_runs --------FAILED-------- " +
            ledger.last_error());
        return end::failed;
    }
    return outcome;
}

takeout_extraction::end takeout_extraction::walk(result_writer& writer, custody_ledger& ledger)
{
    const takeout_source_root& root = setup.source->root();
    ics_calendar_file calendar(setup.cancel_flag);
    bool stopped = false;
    QList<evidence_file> files =
        evidence_walk::files_below(root.calendar_folders, QFile::encodeName(root.root));
    add_saved_messages(root, &files);
    const qsizetype walked = files.size();
    setup.source->add_streamed_files(&files);
    if (files.size() > walked)
    {
        // All in the order of their paths below the scratch folder, as walked from an unpacked export.
        const qsizetype below_scratch = setup.source->scratch().size() + 1;
        const auto key = [below_scratch](const evidence_file& file)
        { return file.member ? QByteArrayView(file.path) : QByteArrayView(file.path).sliced(below_scratch); };
        std::sort(files.begin(), files.end(),
                  [&key](const evidence_file& a, const evidence_file& b) { return key(a) < key(b); });
    }
    for (const evidence_file& file : std::as_const(files))
    {
        source_file_row record = custody_row(file);
        if (!file.left_out_reason.isEmpty())
        {
            struct stat info;
            if (::lstat(file.path.constData(), &info) == 0)
                fill_times(info, &record);
            if (file.folder)
                record.size_bytes.reset(); // a folder's size says nothing of what it holds
            record.outcome = custody_ledger::left_out;
            append_reason(&record, file.left_out_reason);
            if (!file.link_target.isEmpty())
                record.link_target = evidence_path::display_form(file.link_target).toUtf8();
        }
        else if (stopped || cancelled())
        {
            stopped = true;
            record.outcome = custody_ledger::not_read;
            append_reason(&record, "run cancelled before this file");
        }
        else if (file.member)
            record_streamed(*file.member, &record);
        else if (!file.message_reason.isEmpty())
        {
            hash_other(file, &record);
            record.outcome = custody_ledger::left_out;
            append_reason(&record, file.message_reason);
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

// Google messages saved from mail, met where calendar folders were looked for by content: recorded and
// hashed as evidence, never read as calendars (a saved invitation would count its meeting twice).
void takeout_extraction::add_saved_messages(const takeout_source_root& root, QList<evidence_file>* files)
{
    for (const QByteArray& path : root.saved_messages)
    {
        evidence_file message;
        message.path = path;
        message.calendar = false;
        const QByteArray method = takeout_calendar_discovery::header_of_file(path).method;
        message.message_reason = "a message saved from mail (METHOD:" + QString::fromLatin1(method) +
                                 "), not a calendar export: not read";
        files->append(message);
    }
}

// The file's custody row as far as its path and origin tell.
source_file_row takeout_extraction::custody_row(const evidence_file& file) const
{
    source_file_row record;
    const QByteArray path = file.member ? setup.source->scratch() + '/' + file.path : file.path;
    const QByteArray relative = evidence_path::below(path, QFile::encodeName(setup.source->root().root));
    record.ics_file_path = evidence_path::display_form(relative).toUtf8();
    if (!evidence_path::is_valid_utf8(relative))
        record.ics_file_path_bytes = relative.toHex();
    takeout_source::origin origin = setup.source->origin_of(file.path);
    if (file.member)
        origin = {file.archive, file.member};
    if (origin.archive)
    {
        record.archive_path = origin.archive->path.toUtf8();
        record.archive_member = evidence_path::display_form(origin.member->name).toUtf8();
    }
    return record;
}

// The custody row of an archive member that was not unpacked to be walked.
source_file_row takeout_extraction::member_row(const archive_report& archive, const archive_member& member,
                                               const QString& reason) const
{
    source_file_row record;
    if (!evidence_path::is_valid_utf8(member.name))
        record.ics_file_path_bytes = member.name.toHex();
    record.archive_path = archive.path.toUtf8();
    record.archive_member = evidence_path::display_form(member.name).toUtf8();
    if (member.size_bytes >= 0)
        record.size_bytes = member.size_bytes;
    if (member.modified_time >= 0)
        record.modified_time = member.modified_time;
    if (member.hashed)
        record.sha256 = member.sha256_hex();
    if (!member.link_target.isEmpty())
        record.link_target = evidence_path::display_form(member.link_target).toUtf8();
    record.outcome = custody_ledger::left_out;
    append_reason(&record, reason);
    return record;
}

// The members each archive left out, then the archive itself.
void takeout_extraction::record_archives(custody_ledger& ledger)
{
    const auto write = [&](const source_file_row& record)
    {
        if (!ledger.write_file(record))
            log("[extract_ics_calendar_events] insert calendar_source_files --------FAILED-------- " +
                ledger.last_error());
    };
    for (const archive_report& archive : setup.source->archives())
    {
        for (const archive_member& member : archive.members)
        {
            if (member.unpacked_to.isEmpty())
                write(member_row(archive, member, member.reason));
        }
    }
    for (const takeout_source::member_left_out& left : setup.source->calendar_folder_members_left_out())
        write(member_row(*left.archive, *left.member, left.reason));
    for (const archive_report& archive : setup.source->archives())
    {
        source_archive_row row;
        row.archive_path = archive.path.toUtf8();
        row.size_bytes = archive.size_bytes;
        row.modified_time = archive.modified_time;
        if (!archive.sha256.isEmpty())
            row.sha256 = archive.sha256;
        row.members_unpacked = archive.unpacked();
        row.members_left_out = archive.left_out();
        row.outcome = !archive.copy_of.isEmpty() ? "copy"
                      : !archive.opened          ? "not read"
                      : archive.damaged          ? "read in part"
                                                 : "read";
        row.problems = archive.problems.join("\n").toUtf8();
        if (!ledger.write_archive(row))
            log("[extract_ics_calendar_events] insert calendar_source_archives --------FAILED-------- " +
                ledger.last_error());
    }
}

// A file of an archive's calendar folder that is no calendar: hashed as it streamed past.
void takeout_extraction::record_streamed(const archive_member& member, source_file_row* record) const
{
    record->outcome = custody_ledger::not_a_calendar;
    if (member.modified_time >= 0)
        record->modified_time = member.modified_time;
    if (member.size_bytes >= 0)
        record->size_bytes = member.size_bytes;
    if (member.hashed)
        record->sha256 = member.sha256_hex();
    if (!member.reason.isEmpty())
        append_reason(record, member.reason);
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
    // What was not kept of the file belongs to its custody row too: the first cuts named, then counted.
    int cuts = 0;
    const auto take_note = [&](const ics_note& note)
    {
        log("[extract_ics_calendar_events] " + path + ": " + QString::fromUtf8(note.text));
        if (note.cut && ++cuts <= max_cuts_named)
            append_reason(record, QString::fromUtf8(note.text));
    };
    // An event's rows are stored only when they were built whole, and a failed row that took the run's
    // transaction with it ends the file.
    const auto take_item = [&](event_row_queue::item& item)
    {
        for (const ics_note& note : std::as_const(item.notes))
            take_note(note);
        return !item.rows || (item.complete && store(*item.rows, writer));
    };
    const ics_calendar_file::result read =
        descriptor.info.st_size >= min_bytes_on_two_threads
            ? read_on_two_threads(&device, calendar, take_item)
            : read_rows(&device, calendar,
                        [&take_item](event_row_queue::item&& item, qsizetype) { return take_item(item); });
    if (cuts > max_cuts_named)
        append_reason(
            record,
            QString("%1 more values or lines cut (the debug log names each)").arg(cuts - max_cuts_named));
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
    // Read whole all the same: its row says in what form.
    if (!calendar.utf16_form().isEmpty())
        append_reason(record, "read as " + calendar.utf16_form() + ", turned into UTF-8");
    record->size_bytes = device.bytes_hashed();
    const QByteArray sha256 = device.sha256_hex();
    if (!sha256.isEmpty())
        record->sha256 = sha256;
    return true;
}

// Reads the file and builds its rows: each event's, after the notes of building them, and the file's
// own notes, given in file order with an estimate of their bytes to `give`, which returns false to stop.
ics_calendar_file::result takeout_extraction::read_rows(QIODevice* device, ics_calendar_file& calendar,
                                                        const item_taker& give)
{
    const auto take_event =
        [&](ics_event& event, const ics_calendar& calendar_properties, ics_zone_resolver& zones)
    {
        // Measured before the rows take the event's values.
        const qsizetype bytes = ics_calendar_file::approximate_size(event);
        event_row_queue::item item;
        item.rows.emplace();
        item.complete = rows.build(event, calendar_properties, zones, &*item.rows, &item.notes);
        const bool complete = item.complete;
        return give(std::move(item), bytes) && complete;
    };
    const auto take_note = [&](const ics_note& note)
    {
        event_row_queue::item item;
        item.notes.append(note);
        give(std::move(item), qsizetype(sizeof(ics_note)) + note.text.size());
    };
    return calendar.read(device, take_event, take_note);
}

// The file read, hashed and its rows built on a second thread while this one stores them: SQLite's
// inserts take about as long as all the rest.
ics_calendar_file::result
takeout_extraction::read_on_two_threads(QIODevice* device, ics_calendar_file& calendar,
                                        const std::function<bool(event_row_queue::item&)>& take_item)
{
    event_row_queue queue;
    ics_calendar_file::result read = ics_calendar_file::result::read;
    // A std::thread, not a QThread: ThreadSanitizer sees its join.
    std::thread reader(
        [&]
        {
            read = read_rows(device, calendar,
                             [&queue](event_row_queue::item&& item, qsizetype bytes)
                             { return queue.add(std::move(item), bytes); });
            queue.close();
        });
    bool going = true;
    event_row_queue::batch batch;
    while (going && queue.take(&batch))
    {
        // A cancellation stops the storing at once, as it stops the reading where one thread does both.
        for (event_row_queue::item& item : batch.items)
        {
            going = !cancelled() && take_item(item);
            if (!going)
                break;
        }
        queue.stored(std::move(batch));
        batch = event_row_queue::batch();
    }
    if (!going)
        queue.stop();
    reader.join();
    // Stopped here as where one thread does both: whatever the reader read past it is not stored.
    if (!going)
        return cancelled() ? ics_calendar_file::result::cancelled : ics_calendar_file::result::stopped;
    return read;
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
