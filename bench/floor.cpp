// The floor: the least work that reads Google-shaped .ics files into the rows the extraction stores.
// Plain C++ with the sqlite3 C API, statements prepared once, one transaction; no Qt, no conversions,
// no zones. By default it stores what the extraction stores: 30 text columns of each event, a row per
// ORGANIZER and ATTENDEE line of an event, a series row per event, a row per VALARM, and the SHA-256
// of every file (OpenSSL's EVP, as the extraction hashes). With --one-table only the 30 columns.
//   floor SOURCE_DIR DB_PATH [--one-table]

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace
{
// Prefixes tried in this order by line(), and the first match wins. Each prefix's index is its
// column in the events row. A prefix without a colon, such as DTEND or DTSTART, also matches
// parameterised lines, and the stored text keeps whatever follows the prefix. So
// "DTSTART;TZID=X:20240101T090000" stores ";TZID=X:20240101T090000", and a plain "DTSTART:2024…"
// stores text beginning with the colon.
const char* const properties[] = {"SUMMARY:",
                                  "DESCRIPTION:",
                                  "STATUS:",
                                  "LOCATION:",
                                  "URL;VALUE=URI:",
                                  "X-WR-ALARMUID:",
                                  "X-GOOGLE-CONFERENCE:",
                                  "UID:",
                                  "DTEND",
                                  "DTSTAMP:",
                                  "CREATED:",
                                  "LAST-MODIFIED:",
                                  "DTSTART",
                                  "PRODID:",
                                  "ATTACH;FILENAME=",
                                  "RRULE:",
                                  "TRIGGER:",
                                  "ACTION:",
                                  "ATTACH;VALUE=URI:",
                                  "X-WR-CALNAME:"};
// Taken from the array, so adding a prefix moves the point in store() where columns switch to the
// path. It must stay at most 30, the size of values.
constexpr int property_count = sizeof properties / sizeof *properties;
// The series row: RRULE, DTSTART as written, SEQUENCE, TRANSP.
const char* const series_properties[] = {"RRULE:", "DTSTART", "SEQUENCE:", "TRANSP:"};
// The alarm row: ACTION, TRIGGER, DESCRIPTION, SUMMARY.
const char* const alarm_properties[] = {"ACTION:", "TRIGGER", "DESCRIPTION:", "SUMMARY:"};

// A line shorter than the prefix compares unequal instead of reading past its end, so an empty
// line matches nothing.
bool starts_with(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Walks the folder depth first and appends each non-folder entry whose name ends in .ics. A folder
// that cannot be opened is passed over silently. Files come in readdir order, not sorted.
void list_ics(const std::string& dir, std::vector<std::string>* files)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        // Skipping every dot-name also skips . and .., which would otherwise recurse without end.
        if (name[0] == '.')
            continue;
        const std::string path = dir + "/" + name;
        if (e->d_type == DT_DIR)
            list_ics(path, files);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ics") == 0)
            files->push_back(path);
    }
    closedir(d);
}

// Binds count texts to parameters 1..count and steps once. SQLITE_STATIC leaves the texts
// uncopied, so they only need to live until the reset here, which also readies the statement for
// the next row.
void bind_all(sqlite3_stmt* statement, const std::string* values, int count)
{
    for (int i = 0; i < count; ++i)
        sqlite3_bind_text(statement, i + 1, values[i].data(), int(values[i].size()), SQLITE_STATIC);
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

// Holds one event's parse state at a time. line() fills values and, with companions on, the
// series, alarm and people buffers. END:VEVENT flushes all of them as rows and clears them. main
// sets db and the statements before any line arrives.
struct scanner
{
    // False under --one-table, when only the events statement is prepared.
    bool companions = true;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* person = nullptr;
    sqlite3_stmt* series = nullptr;
    sqlite3_stmt* alarm = nullptr;
    sqlite3_stmt* custody = nullptr;
    // Indexed like properties; slots from property_count up are never filled, since store() binds
    // the path there.
    std::string values[30];
    // Slot 0 takes the event's rowid in store_companions; slots 1 to 4 follow series_properties.
    std::string series_values[5];
    std::string alarm_values[5];
    std::vector<std::string> people;
    // One four-slot vector per BEGIN:VALARM of the current event, in alarm_properties order.
    std::vector<std::vector<std::string>> alarms;
    bool in_alarm = false;
    std::string path;
    // Counts only inserts that finished with SQLITE_DONE.
    long rows = 0;

    // Lines before a file's first VEVENT, such as PRODID or X-WR-CALNAME, land in values too.
    // Because store() clears values afterwards, only that file's first event carries them.
    void line(const std::string& l)
    {
        if (starts_with(l, "END:VEVENT"))
            return store();
        // Series and in-alarm lines return false and fall through, so an alarm's TRIGGER or ACTION
        // also fills the event's own columns.
        if (companions && event_companion_line(l))
            return;
        for (int i = 0; i < property_count; ++i)
        {
            if (starts_with(l, properties[i]))
            {
                values[i] = l.substr(std::strlen(properties[i]));
                return;
            }
        }
    }

    // True when the line belongs to a companion row alone.
    bool event_companion_line(const std::string& l)
    {
        // Each alarm starts as four empty texts, so an alarm missing some properties still stores
        // a full row.
        if (starts_with(l, "BEGIN:VALARM"))
        {
            in_alarm = true;
            alarms.emplace_back(4);
            return true;
        }
        if (starts_with(l, "END:VALARM"))
        {
            in_alarm = false;
            return true;
        }
        // Alarm values keep only what follows the first colon, so "TRIGGER;RELATED=END:-PT5M"
        // stores "-PT5M".
        if (in_alarm)
        {
            for (int i = 0; i < 4; ++i)
                if (starts_with(l, alarm_properties[i]))
                    alarms.back()[size_t(i)] = l.substr(l.find(':') + 1);
            return false;
        }
        // The whole line, parameters included, becomes one people row. Returning true keeps it out
        // of the event columns.
        if (starts_with(l, "ORGANIZER") || starts_with(l, "ATTENDEE"))
        {
            people.push_back(l);
            return true;
        }
        // A line with no colon makes find give npos. npos + 1 wraps to 0, so the whole line is
        // stored.
        for (int i = 0; i < 4; ++i)
            if (starts_with(l, series_properties[i]))
                series_values[i + 1] = l.substr(l.find(':') + 1);
        return false;
    }

    // Binds 30 columns, with the path filling every one past the properties. It inserts, then
    // writes the companions under the new row's id. values is cleared only after the reset, so the
    // SQLITE_STATIC binds point at live text during the step.
    void store()
    {
        for (int i = 0; i < 30; ++i)
        {
            const std::string& v = i < property_count ? values[i] : path;
            sqlite3_bind_text(insert, i + 1, v.data(), int(v.size()), SQLITE_STATIC);
        }
        if (sqlite3_step(insert) == SQLITE_DONE)
            ++rows;
        sqlite3_reset(insert);
        if (companions)
            store_companions(std::to_string(sqlite3_last_insert_rowid(db)));
        for (auto& v : values)
            v.clear();
    }

    // Writes a people row per ORGANIZER or ATTENDEE line and an alarm row per VALARM. A series row
    // is written for every event, even when all four series texts are empty.
    void store_companions(const std::string& event)
    {
        for (const std::string& line : people)
        {
            const std::string row[2] = {event, line};
            bind_all(person, row, 2);
        }
        series_values[0] = event;
        bind_all(series, series_values, 5);
        for (const std::vector<std::string>& a : alarms)
        {
            const std::string row[5] = {event, a[0], a[1], a[2], a[3]};
            bind_all(alarm, row, 5);
        }
        people.clear();
        alarms.clear();
        for (auto& v : series_values)
            v.clear();
        // Reset here as well, so a VALARM left open does not capture the next event's lines.
        in_alarm = false;
    }
};

// The file's SHA-256 from the chunks read; stored with its path.
struct file_hash
{
    // One context serves every file. start() re-initialises it, so hex() must follow that file's
    // last add() and precede the next start().
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~file_hash() { EVP_MD_CTX_free(context); }
    void start() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    void add(const char* data, size_t size) { EVP_DigestUpdate(context, data, size); }
    // Finalises the digest and writes each byte as two lowercase hex digits, high nibble first;
    // 0xA7 becomes "a7". SHA-256 yields 32 bytes, which gives 64 characters.
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context, digest, &size);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < size; ++i)
            text += {digits[digest[i] >> 4], digits[digest[i] & 15]};
        return text;
    }
};

// Reads in 256 KiB chunks, unfolds continuation lines and passes each logical line, without its
// CR, to the scanner. The same bytes feed the hash, and the files row follows the last chunk. A
// file that will not open produces no rows at all.
void read_file(const std::string& path, scanner* s, file_hash* hash)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    // Set before any line, so store() binds this file's path.
    s->path = path;
    hash->start();
    std::string line;
    std::string pending;
    std::vector<char> chunk(256 * 1024);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
    {
        if (s->companions)
            hash->add(chunk.data(), got);
        pending.append(chunk.data(), got);
        size_t start = 0;
        for (;;)
        {
            const size_t lf = pending.find('\n', start);
            // A newline that is the buffer's last byte stays pending. Whether it ends the line
            // depends on the next byte, which the next chunk brings.
            if (lf == std::string::npos || lf + 1 >= pending.size())
                break;
            line.append(pending, start, lf - start);
            start = lf + 1;
            // A following space or tab marks a fold. The line break and that single whitespace
            // character are dropped, so "DESCRIPTION:ab\r\n cd" becomes "DESCRIPTION:abcd".
            if (pending[start] == ' ' || pending[start] == '\t')
            {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                ++start;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            s->line(line);
            line.clear();
        }
        // Only the unconsumed tail is kept. line may still hold a folded start that the next chunk
        // continues.
        pending.erase(0, start);
    }
    // At end of file the tail goes out as one last line, line ending included; the prefix tests
    // still see its start.
    line += pending;
    s->line(line);
    std::fclose(f);
    if (s->companions)
    {
        const std::string row[2] = {path, hash->hex()};
        bind_all(s->custody, row, 2);
    }
}

// Creates the table with TEXT columns c0 to c(n-1) if it is missing, and prepares an insert with
// one placeholder per column. With 2 columns this gives "people(c0 TEXT,c1 TEXT)" and
// "VALUES(?,?)". An existing table is kept, and rows are added to it.
sqlite3_stmt* table(sqlite3* db, const std::string& name, int columns)
{
    std::string create = "CREATE TABLE IF NOT EXISTS " + name + "(";
    std::string insert = "INSERT INTO " + name + " VALUES(";
    for (int i = 0; i < columns; ++i)
    {
        create += (i ? ",c" : "c") + std::to_string(i) + " TEXT";
        insert += i ? ",?" : "?";
    }
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
    return statement;
}
} // namespace

int main(int argc, char** argv)
{
    // Exactly two arguments, or three with the third being --one-table. Anything else prints the
    // usage line and exits with 2.
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--one-table") != 0))
    {
        std::fputs("usage: floor SOURCE_DIR DB_PATH [--one-table]\n", stderr);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK)
        return 1;
    scanner s;
    s.db = db;
    s.companions = argc == 3;
    // Opened before the tables are created, so every create and insert commits together at the
    // end.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    s.insert = table(db, "events", 30);
    if (s.companions)
    {
        s.person = table(db, "people", 2);
        s.series = table(db, "series", 5);
        s.alarm = table(db, "alarms", 5);
        s.custody = table(db, "files", 2);
    }
    std::vector<std::string> files;
    // Only the Calendar folder under SOURCE_DIR is searched.
    list_ics(std::string(argv[1]) + "/Calendar", &files);
    file_hash hash;
    for (const auto& file : files)
        read_file(file, &s, &hash);
    // In one-table mode four of these are null, and sqlite3_finalize on a null statement does
    // nothing.
    for (sqlite3_stmt* statement : {s.insert, s.person, s.series, s.alarm, s.custody})
        sqlite3_finalize(statement);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::printf("%ld events\n", s.rows);
    return 0;
}
