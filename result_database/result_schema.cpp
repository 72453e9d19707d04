#include "result_database/result_schema.h"

#include <QRegularExpression>

namespace
{
const char* const calendar_events_statement =
    "CREATE TABLE IF NOT EXISTS calendar_events(INT INTEGER PRIMARY KEY,bookmark  INTEGER,system_user  "
    "VARCHAR(1024),domain_user  VARCHAR(1024),takeout_email_id  VARCHAR(1024),title  "
    "VARCHAR(1024),event_start_date  "
    "VARCHAR(1024),location  VARCHAR(1024),event_notes  VARCHAR(1024),url  VARCHAR(1024),alert  "
    "VARCHAR(1024),event_end_date  VARCHAR(1024),event_creation_date  INTEGER,event_update_date  "
    "INTEGER,event_last_modified INTEGER,alarm_uid  VARCHAR(1024),event_uid  VARCHAR(1024),repeat_detail  "
    "VARCHAR(1024),end_repeat_on_date  INTEGER,alert_on_date  INTEGER,sound  VARCHAR(1024),alarm_action  "
    "VARCHAR(1024),previous_pro_id  VARCHAR(1024),timezone  VARCHAR(1024),ics_file_path  "
    "VARCHAR(1024),status "
    "VARCHAR(1024),attachment_detail VARCHAR(1024),conference_added VARCHAR(1024),calendar_name  "
    "VARCHAR(1024),account_name  VARCHAR(1024),LINKFILENAME VARCHAR(1024),preview_file_path "
    "varchar(1024),export_file_paths varchar(1024),bookmarked_extended_attributes "
    "VARCHAR,bookmarked_exif_data  "
    "VARCHAR(1024),extended_attributes_key_value  VARCHAR(1024),extended_attributes_value_for_search  "
    "VARCHAR(1024),vorix_tag_value VARCHAR(1024),notes_icon VARCHAR(1024),tags_icon "
    "VARCHAR(1024),os_scheme_display  "
    "VARCHAR(1024),source_count_name  VARCHAR(1024),source_file  "
    "VARCHAR(1024),artifacts_relation_source_file "
    "VARCHAR(1024),notes  VARCHAR(1024))";

// The suite's own statement for a row of calendar_events, and the calendar's name after it.
const char* const calendar_events_insert =
    "insert into calendar_events(bookmark,system_user,takeout_email_id "
    ",previous_pro_id,title,location,status, "
    "conference_added,timezone, url, attachment_detail, event_end_date,event_start_date, "
    "event_creation_date, "
    "event_update_date,event_uid,repeat_detail, alert,alarm_action,event_last_modified, end_repeat_on_date, "
    "sound,alert_on_date, alarm_uid,event_notes, ics_file_path,export_file_paths, source_file "
    ",source_count_name, "
    "os_scheme_display, calendar_name)values(?,?,?,?,?,  ?,?,?,?,?,  ?,?,?,?,?,  ?,?,?,?,?,  ?,?,?,?,?, "
    "?,?,?,?,?, ?)";

const char* const exportfilelist_statement =
    "CREATE TABLE IF NOT EXISTS exportfilelist(INT INTEGER PRIMARY KEY,record VARCHAR(150),table_name "
    "VARCHAR(100),filepath VARCHAR(100),exp_newpath VARCHAR(100),exp_relativepath VARCHAR(100),exp_size "
    "INTEGER,exp_hashmd5 VARCHAR(100),exp_hashsha1 VARCHAR(100),exp_LINKFILENAME varchar(500),exp_time "
    "INTEGER)";

// The columns of one of the suite's fixed statements, read back from its text.
QList<result_column> columns_of(const QString& statement)
{
    const qsizetype open = statement.indexOf('(');
    const QString body = statement.mid(open + 1, statement.lastIndexOf(')') - open - 1);
    QList<result_column> columns;
    static const QRegularExpression column_pattern("^\\s*(\\S+)\\s+(.*?)\\s*$");
    // Commas inside VARCHAR(n) never occur, so a plain split is exact.
    for (const QString& definition : body.split(','))
    {
        const QRegularExpressionMatch match = column_pattern.match(definition);
        if (match.hasMatch() && match.captured(1) != "INT")
            columns.append({match.captured(1), match.captured(2)});
    }
    return columns;
}

// The columns an insert statement names, in its order.
QStringList inserted_columns(const QString& statement)
{
    const qsizetype open = statement.indexOf('(');
    QStringList names = statement.mid(open + 1, statement.indexOf(')') - open - 1).split(',');
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

result_table fixed_table(const QString& name, const char* statement, const char* insert = nullptr)
{
    result_table table{
        name, columns_of(QString::fromLatin1(statement)), QString::fromLatin1(statement), {}, {}};
    table.insert_statement = insert ? QString::fromLatin1(insert) : table.generated_insert_statement();
    table.insert_columns = inserted_columns(table.insert_statement);
    return table;
}

result_table companion_table(const QString& name, const QList<result_column>& columns)
{
    QStringList definitions{"INT INTEGER PRIMARY KEY"};
    for (const result_column& column : columns)
        definitions.append(column.name + " " + column.type);
    result_table table{
        name, columns, "CREATE TABLE IF NOT EXISTS " + name + "(" + definitions.join(",") + ")", {}, {}};
    table.insert_statement = table.generated_insert_statement();
    table.insert_columns = table.column_names();
    return table;
}
} // namespace

QStringList result_table::column_names() const
{
    QStringList names;
    for (const result_column& column : columns)
        names.append(column.name);
    return names;
}

QString result_table::generated_insert_statement() const
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append("?");
    return "insert into " + name + "(" + column_names().join(",") + ")values(" + marks.join(",") + ")";
}

QStringList result_table::added_column_statements(const QStringList& stored) const
{
    QStringList statements;
    for (const result_column& column : columns)
    {
        if (!stored.contains(column.name, Qt::CaseInsensitive))
            statements.append("ALTER TABLE " + name + " ADD COLUMN " + column.name + " " + column.type);
    }
    return statements;
}

const result_table& result_schema::calendar_events()
{
    static const result_table table =
        fixed_table("calendar_events", calendar_events_statement, calendar_events_insert);
    return table;
}

const result_table& result_schema::exportfilelist()
{
    static const result_table table = fixed_table("exportfilelist", exportfilelist_statement);
    return table;
}

// One row per ORGANIZER or ATTENDEE line of an event (never of an alarm).
const result_table& result_schema::calendar_event_people()
{
    static const result_table table =
        companion_table("calendar_event_people", {{"event_int", "INTEGER"},
                                                  {"role", "TEXT"}, // organizer or attendee
                                                  {"display_name", "TEXT"},
                                                  {"email", "TEXT"}, // without mailto:
                                                  {"participation_status", "TEXT"},
                                                  {"attendee_role", "TEXT"},
                                                  {"kind", "TEXT"},
                                                  {"extra_guests", "TEXT"},
                                                  {"comment", "TEXT"},
                                                  {"address_as_written", "TEXT"},
                                                  // DELEGATED-TO and DELEGATED-FROM as written,
                                                  // several joined by ","; added last
                                                  {"delegated_to", "TEXT"},
                                                  {"delegated_from", "TEXT"}});
    return table;
}

// What a later expansion of a series needs, and what tells a moved occurrence from its series.
// Lists of instants are epoch seconds joined by ",", in the order written.
const result_table& result_schema::calendar_event_series()
{
    static const result_table table =
        companion_table("calendar_event_series",
                        {{"event_int", "INTEGER"},
                         {"rrule", "TEXT"}, // the raw rule texts, one per line
                         {"rdate", "TEXT"},
                         {"exdate", "TEXT"},
                         {"recurrence_id", "TEXT"},
                         {"recurrence_id_as_written", "TEXT"},
                         {"dtstart_as_written", "TEXT"},
                         {"dtstart_tzid", "TEXT"},
                         {"zone_definition", "TEXT"}, // the file's VTIMEZONE when it defined the zone
                         {"sequence", "TEXT"},
                         {"transp", "TEXT"},
                         {"class", "TEXT"},
                         {"exrule", "TEXT"}}); // EXRULE, RFC 2445, one per line
    return table;
}

// One row per VALARM of an event, in the order of the file.
const result_table& result_schema::calendar_event_alarms()
{
    static const result_table table =
        companion_table("calendar_event_alarms", {{"event_int", "INTEGER"},
                                                  {"alarm_number", "INTEGER"},
                                                  {"action", "TEXT"},
                                                  {"trigger_as_written", "TEXT"},
                                                  {"offset_text", "TEXT"},
                                                  {"trigger_time", "TEXT"},
                                                  {"related", "TEXT"}, // start or end
                                                  {"repeat", "TEXT"},
                                                  {"duration", "TEXT"},
                                                  {"description", "TEXT"},
                                                  {"summary", "TEXT"},
                                                  {"attendees", "TEXT"}, // e-mail addresses joined by ", "
                                                  {"sound", "TEXT"},
                                                  {"alarm_uid", "TEXT"}});
    return table;
}

// Chain of custody: one row per .ics entry the walk met, read or left out, in the order read.
const result_table& result_schema::calendar_source_files()
{
    static const result_table table =
        companion_table("calendar_source_files",
                        {{"run_int", "INTEGER"},          // INT of its calendar_extraction_runs row
                         {"ics_file_path", "TEXT"},       // as in calendar_events.ics_file_path
                         {"ics_file_path_bytes", "TEXT"}, // hex of the exact bytes when not UTF-8
                         {"archive_path", "TEXT"},        // the archive it was unpacked from
                         {"archive_member", "TEXT"},      // its member name in that archive
                         {"size_bytes", "INTEGER"},
                         {"modified_time", "INTEGER"}, // epoch seconds
                         {"sha256", "TEXT"},           // lower-case hex, of the bytes read
                         {"events_stored", "INTEGER"},
                         {"outcome", "TEXT"}, // read, read in part, left out, not read, not a calendar file
                         {"reason", "TEXT"},
                         {"link_target", "TEXT"}, // what a link names, as written in it, never followed
                         {"account", "TEXT"},     // the account of the source, as on its run's row
                         // a calendar file's X-WR-CALNAME and X-WR-TIMEZONE, as written; added last, so
                         // a database of an earlier version gains them when a later run opens it
                         {"calendar_name", "TEXT"},
                         {"calendar_time_zone", "TEXT"}});
    return table;
}

// One row per Takeout archive the calendar was unpacked from.
const result_table& result_schema::calendar_source_archives()
{
    static const result_table table = companion_table(
        "calendar_source_archives", {{"run_int", "INTEGER"},
                                     {"archive_path", "TEXT"},
                                     {"size_bytes", "INTEGER"},
                                     {"modified_time", "INTEGER"},
                                     {"sha256", "TEXT"},
                                     {"members_unpacked", "INTEGER"},
                                     {"members_left_out", "INTEGER"},
                                     {"outcome", "TEXT"}, // read, read in part, not read, copy
                                     {"problems", "TEXT"},
                                     {"account", "TEXT"}});
    return table;
}

// One row per run, so a database left by a cancelled run never passes for a complete one.
const result_table& result_schema::calendar_extraction_runs()
{
    static const result_table table =
        companion_table("calendar_extraction_runs", {{"program", "TEXT"},
                                                     {"program_version", "TEXT"},
                                                     {"plugin_version", "TEXT"},
                                                     {"started_utc", "TEXT"},
                                                     {"ended_utc", "TEXT"},
                                                     {"source", "TEXT"},
                                                     {"machine_time_zone", "TEXT"},
                                                     {"settings", "TEXT"},
                                                     {"events_stored", "INTEGER"},
                                                     {"files_read", "INTEGER"},
                                                     {"files_left_out", "INTEGER"},
                                                     // started, completed, cancelled, disk full
                                                     {"outcome", "TEXT"},
                                                     {"process_id", "INTEGER"},
                                                     // the calendar folders taken, below the source root,
                                                     // one per line
                                                     {"calendar_folders", "TEXT"},
                                                     // why a run did not complete
                                                     {"outcome_detail", "TEXT"},
                                                     // the account its rows carry (takeout_email_id), and
                                                     // how it was told: given, named by the export, or not
                                                     {"account", "TEXT"},
                                                     {"account_source", "TEXT"},
                                                     // the case as the host named it (gcal-extract
                                                     // --case-number, --examiner, --exhibit, --case-note)
                                                     {"case_number", "TEXT"},
                                                     {"examiner", "TEXT"},
                                                     {"exhibit_reference", "TEXT"},
                                                     {"case_note", "TEXT"}});
    return table;
}

const QList<result_table>& result_schema::companion_tables()
{
    static const QList<result_table> tables{calendar_event_people(),    calendar_event_series(),
                                            calendar_event_alarms(),    calendar_source_files(),
                                            calendar_source_archives(), calendar_extraction_runs()};
    return tables;
}

const QList<result_table>& result_schema::tables()
{
    static const QList<result_table> tables = []
    {
        QList<result_table> all{calendar_events(), exportfilelist()};
        all.append(companion_tables());
        return all;
    }();
    return tables;
}

const result_table* result_schema::table_named(const QString& name)
{
    for (const result_table& table : tables())
    {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// A meeting several accounts of the case hold: one row per copy of an event (by UID, and RECURRENCE-ID for a
// moved occurrence) whose UID an event of another account carries too; what the copy says, the organizer
// it names, the account's own answer as its copy holds it and as the other accounts' copies hold it, and
// which of its fields differ from some other account's copy (start, end, status, title, location,
// sequence, last modified). Accounts are compared without regard to case.
static const char* const shared_meetings_statement =
    R"sql(CREATE VIEW IF NOT EXISTS calendar_shared_meetings AS
WITH copies AS MATERIALIZED (
    SELECT e.INT AS event_int, e.event_uid AS event_uid, coalesce(s.recurrence_id, '') AS occurrence,
           e.takeout_email_id AS account, lower(e.takeout_email_id) AS account_key,
           e.source_count_name AS source_count_name, e.ics_file_path AS ics_file_path, e.title AS title,
           e.event_start_date AS event_start_date, e.event_end_date AS event_end_date, e.status AS status,
           e.location AS location, s.sequence AS sequence, e.event_last_modified AS event_last_modified
    FROM calendar_events e LEFT JOIN calendar_event_series s ON s.event_int = e.INT
    WHERE coalesce(e.event_uid, '') <> '' AND coalesce(e.takeout_email_id, '') <> ''),
compared AS (
    SELECT c.event_int AS event_int, group_concat(DISTINCT o.account) AS other_accounts,
           max(o.event_start_date IS NOT c.event_start_date) AS start_differs,
           max(o.event_end_date IS NOT c.event_end_date) AS end_differs,
           max(o.status IS NOT c.status) AS status_differs,
           max(o.title IS NOT c.title) AS title_differs,
           max(o.location IS NOT c.location) AS location_differs,
           max(o.sequence IS NOT c.sequence) AS sequence_differs,
           max(o.event_last_modified IS NOT c.event_last_modified) AS last_modified_differs
    FROM copies c JOIN copies o
      ON o.event_uid = c.event_uid AND o.occurrence = c.occurrence AND o.account_key <> c.account_key
    GROUP BY c.event_int)
SELECT c.event_uid AS event_uid, nullif(c.occurrence, '') AS recurrence_id, c.account AS account,
       p.other_accounts AS other_accounts, c.event_int AS event_int, c.source_count_name AS source_count_name,
       c.ics_file_path AS ics_file_path, c.title AS title, c.event_start_date AS event_start_date,
       c.event_end_date AS event_end_date, c.status AS status, c.location AS location, c.sequence AS sequence,
       c.event_last_modified AS event_last_modified,
       (SELECT g.email FROM calendar_event_people g
         WHERE g.event_int = c.event_int AND g.role = 'organizer' ORDER BY g.INT LIMIT 1) AS organizer,
       (SELECT g.participation_status FROM calendar_event_people g
         WHERE g.event_int = c.event_int AND g.role = 'attendee' AND lower(g.email) = c.account_key
         ORDER BY g.INT LIMIT 1) AS own_answer,
       (SELECT group_concat(DISTINCT g.participation_status) FROM copies o
          JOIN calendar_event_people g ON g.event_int = o.event_int
         WHERE o.event_uid = c.event_uid AND o.occurrence = c.occurrence AND o.account_key <> c.account_key
           AND g.role = 'attendee' AND lower(g.email) = c.account_key) AS own_answer_in_other_copies,
       substr(iif(p.start_differs, ', start', '') || iif(p.end_differs, ', end', '') ||
              iif(p.status_differs, ', status', '') || iif(p.title_differs, ', title', '') ||
              iif(p.location_differs, ', location', '') || iif(p.sequence_differs, ', sequence', '') ||
              iif(p.last_modified_differs, ', last modified', ''), 3) AS differs
FROM copies c JOIN compared p ON p.event_int = c.event_int)sql";

const QList<result_schema::derived_object>& result_schema::derived_objects()
{
    static const QList<derived_object> objects{
        {"calendar_event_people_event",
         "CREATE INDEX IF NOT EXISTS calendar_event_people_event ON calendar_event_people(event_int)"},
        {"calendar_event_series_event",
         "CREATE INDEX IF NOT EXISTS calendar_event_series_event ON calendar_event_series(event_int)"},
        {"calendar_shared_meetings", shared_meetings_statement}};
    return objects;
}
