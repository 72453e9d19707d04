/*
 * Turns a source path into calendar folders to read. A folder is first searched in place and
 * otherwise has its archives unpacked; an archive, or a list of parts, is unpacked into a new
 * scratch folder. unpack hashes each archive so byte-identical copies are skipped, unpacks the
 * rest, locates the calendar folders in the scratch, then has the unpacker hash the other wanted
 * members and indexes each unpacked path to its report and member. origins keeps indices into
 * reports, and the structs handed out point into reports, so they hold only while reports stay as
 * unpack left them.
 */
#include "takeout/takeout_source.h"

#include "evidence/evidence_path.h"
#include "evidence/hashing_file_device.h"
#include "takeout/takeout_archive_parts.h"
#include "takeout/takeout_source_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>

namespace
{
// The examiner's own naming of a source: its links are followed, once, here.
QString where_it_leads(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is used
    // then so messages still name it.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool has_archive_name(const QByteArray& name)
{
    // This judges names only, to pick which links to record; regular files are judged by
    // archive_unpacker::is_archive instead.
    static const QRegularExpression archive_name("\\.(zip|tar|tgz|tar\\.gz|tbz|tbz2|tar\\.bz2|txz|tar\\.xz)$",
                                                 QRegularExpression::CaseInsensitiveOption);
    return archive_name.match(QString::fromUtf8(name)).hasMatch();
}
} // namespace

bool takeout_source::open(const QString& path, const QStringList& parts, const QString& scratch_parent,
                          const archive_unpacker::limits& limits, const std::atomic<bool>* cancel_flag)
{
    *this = takeout_source();
    // Explicit parts replace whatever `path` holds; each part is resolved through its links as the
    // path itself is.
    if (!parts.isEmpty())
    {
        QStringList given;
        for (const QString& part : parts)
            given << where_it_leads(part);
        return unpack(given, scratch_parent, limits, cancel_flag);
    }
    const QString source = where_it_leads(path);
    const QFileInfo given(source);
    if (given.isDir())
    {
        // A folder holding the unpacked export is read in place; its archives are tried only when
        // none is found.
        if (takeout_source_layout::locate(source, &found, &looked_text))
            return true;
        QStringList links;
        const QStringList archives = archives_in(source, &links);
        record_links(links);
        // Links are recorded even when no archive is found; with no archives, open fails with
        // locate's message still in looked_text.
        return !archives.isEmpty() && unpack(archives, scratch_parent, limits, cancel_flag);
    }
    if (!given.isFile() || !archive_unpacker::is_archive(source))
    {
        looked_text = path + " is no folder and no zip or tar archive";
        return false;
    }
    // A single archive brings the sibling parts of its export along, in part-number order.
    return unpack(takeout_archive_parts::parts_of(source), scratch_parent, limits, cancel_flag);
}

QStringList takeout_source::archives_in(const QString& folder, QStringList* links)
{
    QStringList archives;
    // cleanPath drops a final slash, so one is appended here for joining entry names.
    const QByteArray prefix = QFile::encodeName(QDir::cleanPath(folder)) + '/';
    for (const evidence_path::entry& entry : evidence_path::list_folder(prefix))
    {
        const QString path = QFile::decodeName(prefix + entry.name);
        // Only regular files are taken as archives; a link is noted only when the caller asked for
        // links and its name looks like an archive, and other entries are ignored.
        if (entry.kind == evidence_path::entry_kind::regular_file && archive_unpacker::is_archive(path))
            archives << path;
        else if (entry.kind == evidence_path::entry_kind::link && links && has_archive_name(entry.name))
            *links << path;
    }
    return archives;
}

// A link among the archives is evidence of its own, never read: its row says where it leads.
void takeout_source::record_links(const QStringList& links)
{
    for (const QString& link : links)
    {
        archive_report report;
        report.path = link;
        report.problems << "link, not followed: it names " +
                               evidence_path::display_form(
                                   evidence_path::link_target(QFile::encodeName(link)));
        reports << report;
    }
}

bool takeout_source::unpack(const QStringList& archives, const QString& scratch_parent,
                            const archive_unpacker::limits& limits, const std::atomic<bool>* cancel_flag)
{
    scratch_owner = std::make_shared<scratch_folder>(scratch_parent, "unpacked-");
    // Failing to make the scratch folder fails open with that folder's own error.
    if (!scratch_owner->is_made())
    {
        looked_text = scratch_owner->error();
        return false;
    }
    scratch_path = scratch_owner->path();
    archive_unpacker unpacker(scratch_path, limits, cancel_flag);
    // Each archive is hashed first: one with the bytes of an archive read before (an export given twice)
    // is recorded as its copy and not read again.
    QHash<QByteArray, QString> first_with;
    for (const QString& archive : archives)
    {
        part_paths << archive;
        qint64 size = -1;
        // An archive that cannot be hashed gets an empty digest; it is then unpacked, and no other
        // archive is ever matched as its copy.
        const QByteArray sha256 = hashing_file_device::sha256_of_file(archive, &size);
        const QString earlier = sha256.isEmpty() ? QString() : first_with.value(sha256);
        if (!earlier.isEmpty())
        {
            // A copy appears in part_paths and reports but is not unpacked: parts A, B, C with C's
            // bytes equal to A's give two unpacked reports and a copy row for C.
            reports << copy_report(archive, earlier, sha256, size);
            continue;
        }
        if (!sha256.isEmpty())
            first_with.insert(sha256, archive);
        archive_report report = unpacker.unpack_file(archive, sha256, size);
        report.path = archive;
        reports << report;
    }
    // A full disk stops the open before locating, and the unpacker's reason becomes both the space
    // problem and the looked text.
    if (unpacker.out_of_space())
    {
        space_problem = unpacker.out_of_space_reason();
        looked_text = space_problem;
        return false;
    }
    // The scratch is searched by the same rules as a folder source; locate's own message is
    // replaced with one naming the parts read.
    if (!takeout_source_layout::locate(QFile::decodeName(scratch_path), &found, &looked_text))
    {
        looked_text =
            "looked in " + part_paths.join(", ") +
            " for .ics members under Takeout/Calendar/ or a folder of Google Calendar exports (PRODID "
            "names Google Calendar)";
        return false;
    }
    // Members of the calendar folders can be marked only once locate has found those folders, so
    // this second pass must come after it.
    for (archive_report& report : reports)
    {
        mark_others_to_hash(&report);
        unpacker.hash_wanted_others(&report);
    }
    // The second pass writes too, so space is checked again.
    if (unpacker.out_of_space())
    {
        space_problem = unpacker.out_of_space_reason();
        looked_text = space_problem;
        return false;
    }
    // Indices rather than pointers are stored; origin_of turns them into pointers on each call.
    for (int a = 0; a < reports.size(); ++a)
    {
        const archive_report& report = reports.at(a);
        for (int m = 0; m < report.members.size(); ++m)
        {
            if (!report.members.at(m).unpacked_to.isEmpty())
                origins.insert(report.members.at(m).unpacked_to, {a, m});
        }
    }
    return true;
}

archive_report takeout_source::copy_report(const QString& archive, const QString& earlier, const QByteArray& sha256,
                                           qint64 size)
{
    archive_report copy;
    copy.path = archive;
    copy.sha256 = sha256;
    copy.size_bytes = size;
    // opened is set and copy_of names the earlier archive, so the row reads as a copy rather than
    // a failure to open.
    copy.opened = true;
    copy.copy_of = earlier;
    struct stat info;
    // When stat fails, modified_time keeps the report's default.
    if (::stat(QFile::encodeName(archive).constData(), &info) == 0)
        copy.modified_time = info.st_mtim.tv_sec;
    copy.problems << "the same bytes (SHA-256) as " + earlier + ": a copy, read once";
    return copy;
}

// True when the member path (below the archive's root) lies in a calendar folder found in the scratch.
bool takeout_source::in_calendar_folder(const QByteArray& relative) const
{
    for (const QByteArray& folder : found.calendar_folders)
    {
        // Calendar folders are absolute paths in the scratch; dropping the scratch path and its
        // slash leaves the member prefix. With scratch "/tmp/u" and folder
        // "/tmp/u/Takeout/Calendar" this gives "Takeout/Calendar/", and the final slash keeps
        // "Takeout/Calendar2/x" out.
        const QByteArray prefix = folder.mid(scratch_path.size() + 1) + '/';
        if (relative.startsWith(prefix))
            return true;
    }
    return false;
}

// The regular members of the calendar folders that are no calendar files: evidence too, hashed. Those in
// hidden folders are not, as a hidden folder of a folder source is not entered.
void takeout_source::mark_others_to_hash(archive_report* report) const
{
    for (archive_member& member : report->other_members)
    {
        QByteArray relative;
        // Other kinds, names safe_member_path refuses and members outside the calendar folders
        // keep their hash_wanted unchanged.
        if (member.member_kind != archive_member::kind::regular ||
            !archive_unpacker::safe_member_path(member.name, &relative) || !in_calendar_folder(relative))
            continue;
        const QByteArrayList parts = relative.split('/');
        // Every component but the last, the file name, is tested: "Takeout/Calendar/.x/a.txt" is
        // left out, but "Takeout/Calendar/.a.txt" is still hashed.
        member.hash_wanted =
            std::none_of(parts.begin(), parts.end() - 1,
                         [](const QByteArray& part) { return evidence_path::is_hidden(part); });
    }
}

void takeout_source::add_streamed_files(QList<evidence_file>* files) const
{
    // Counting first lets the list grow once; a member whose name safe_member_path refuses below
    // only leaves part of the reserve unused.
    qsizetype count = 0;
    for (const archive_report& report : reports)
        count += std::count_if(report.other_members.begin(), report.other_members.end(),
                               [](const archive_member& member) { return member.hash_wanted; });
    files->reserve(files->size() + count);
    for (const archive_report& report : reports)
    {
        for (const archive_member& member : report.other_members)
        {
            QByteArray relative;
            if (!member.hash_wanted || !archive_unpacker::safe_member_path(member.name, &relative))
                continue;
            evidence_file file;
            file.path = relative; // below the scratch folder: hundreds of thousands of them are kept
            file.calendar = false;
            // These pointers lead into reports, so the files stay valid only while this source and
            // its reports live unchanged.
            file.archive = &report;
            file.member = &member;
            files->append(file);
        }
    }
}

QList<takeout_source::member_left_out> takeout_source::calendar_folder_members_left_out() const
{
    QList<member_left_out> left;
    for (const archive_report& report : reports)
    {
        for (const archive_member& member : report.other_members)
        {
            QByteArray relative;
            // These are the members of calendar folders that were not hashed; members outside them
            // and names safe_member_path refuses are not listed.
            if (member.hash_wanted || !archive_unpacker::safe_member_path(member.name, &relative) ||
                !in_calendar_folder(relative))
                continue;
            QString reason = member.reason;
            if (reason.isEmpty())
            {
                // A reason from the unpacker wins. Otherwise the kind gives one; a regular member
                // here was left unwanted by mark_others_to_hash, which in a calendar folder means
                // a hidden folder on its path.
                switch (member.member_kind)
                {
                case archive_member::kind::link:
                    reason = "link in the archive, not followed";
                    break;
                case archive_member::kind::hard_link:
                    reason = "hard link in the archive, not followed";
                    break;
                case archive_member::kind::other:
                    reason = "not a regular file";
                    break;
                case archive_member::kind::regular:
                    reason = "inside a hidden folder, not read";
                    break;
                }
            }
            left << member_left_out{&report, &member, reason};
        }
    }
    return left;
}

takeout_source::origin takeout_source::origin_of(const QByteArray& path) const
{
    const auto found_origin = origins.constFind(path);
    // Unknown paths, including every path of a folder source, give an origin with both pointers
    // null.
    if (found_origin == origins.constEnd())
        return origin();
    const archive_report& report = reports.at(found_origin->first);
    const int m = found_origin->second;
    return {&report, &report.members.at(m)};
}
