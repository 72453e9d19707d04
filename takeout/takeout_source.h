#ifndef TAKEOUT_SOURCE_H
#define TAKEOUT_SOURCE_H

// A Takeout source as the examiner has it: a folder holding the export (takeout_source_layout); a
// downloaded archive, with the other parts of its export beside it (takeout_archive_parts); the archives a
// host names itself as the parts of one export; or a folder holding no export but archives, each read as a
// part of one export, in the order of their names. The path given is the examiner's own choice and is
// taken where its links lead; nothing inside it is followed through a link: a link among the archives of
// a folder is recorded, not read. From archives only the calendar files, and then the other files of the
// calendar folders found among them, are unpacked into a scratch folder made new for this source (and
// removed with it), so that a walk of it meets what the export unpacked by hand holds; each unpacked file
// remembers the archive and member it came from.

#include "evidence/archive_report.h"
#include "evidence/archive_unpacker.h"
#include "evidence/evidence_file.h"
#include "evidence/scratch_folder.h"
#include "takeout/takeout_source_root.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class takeout_source
{
  public:
    // Where an unpacked file came from.
    struct origin
    {
        const archive_report* archive = nullptr;
        const archive_member* member = nullptr;
    };

    // A member of an archive's calendar folders that is not on disk to be walked, with why.
    struct member_left_out
    {
        const archive_report* archive = nullptr;
        const archive_member* member = nullptr;
        QString reason;
    };

    // False when `path` holds no calendar export (looked() says where it looked), is neither a folder nor
    // an archive, or its archives could not be unpacked (out_of_space()). `parts`, when not empty, are the
    // archives to read instead of what `path` holds, in their order. Archives are unpacked into a folder
    // made new below `scratch_parent`, within `limits`.
    bool open(const QString& path, const QStringList& parts, const QString& scratch_parent,
              const archive_unpacker::limits& limits, const std::atomic<bool>* cancel_flag = nullptr);

    const takeout_source_root& root() const { return found; }
    QString looked() const { return looked_text; }
    bool from_archives() const { return !reports.isEmpty(); }
    // The archives read, each as given or as found beside the one given.
    QStringList parts() const { return part_paths; }
    const QList<archive_report>& archives() const { return reports; }
    // The archive and member the unpacked file `path` came from; none for a folder source.
    origin origin_of(const QByteArray& path) const;
    // The members of the calendar folders in the archives that are not unpacked: links, hard links, other
    // kinds, those in hidden folders; the calendar (.ics) members left out anywhere come with each report.
    QList<member_left_out> calendar_folder_members_left_out() const;
    // The other files of the calendar folders in the archives, hashed as they streamed past, each with
    // its path below the scratch folder, where it would lie among the files walked there.
    void add_streamed_files(QList<evidence_file>* files) const;
    // The scratch folder the archives were unpacked into; empty for a folder source.
    const QByteArray& scratch() const { return scratch_path; }
    // True when the disk of the scratch folder filled (or would have) while unpacking.
    bool out_of_space() const { return !space_problem.isEmpty(); }
    QString out_of_space_reason() const { return space_problem; }

    // The archives directly in `folder` (regular files that are zip or tar archives), in the order of
    // their names; `links`, when given, receives the links there whose names are those of archives.
    static QStringList archives_in(const QString& folder, QStringList* links = nullptr);

  private:
    bool unpack(const QStringList& archives, const QString& scratch_parent,
                const archive_unpacker::limits& limits, const std::atomic<bool>* cancel_flag);
    void record_links(const QStringList& links);
    static archive_report copy_report(const QString& archive, const QString& earlier, const QByteArray& sha256,
                                      qint64 size);
    bool in_calendar_folder(const QByteArray& relative) const;
    void mark_others_to_hash(archive_report* report) const;

    takeout_source_root found;
    QString looked_text;
    QString space_problem;
    QStringList part_paths;
    QList<archive_report> reports;
    QHash<QByteArray, QPair<int, int>> origins; // unpacked path: archive, member
    QByteArray scratch_path;
    std::shared_ptr<scratch_folder> scratch_owner; // shared by copies, removed with the last of them
};

#endif
