#ifndef TAKEOUT_SOURCE_H
#define TAKEOUT_SOURCE_H

// A Takeout source as the examiner has it: a folder holding the export (takeout_source_layout); a
// downloaded archive, with the other parts of its export beside it (takeout_archive_parts); or a folder
// holding no export but archives, each read as a part of one export, in the order of their names (a
// link to an archive counts as the archive it names). From archives only the calendar files, and then
// the other files of the calendar folders found among them, are unpacked into a scratch folder
// (archive_unpacker), so that a walk of it meets what the export unpacked by hand holds; each unpacked
// file remembers the archive and member it came from.

#include "evidence/archive_report.h"
#include "evidence/archive_unpacker.h"
#include "takeout/takeout_source_root.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class takeout_source
{
  public:
    // Where an unpacked file came from.
    struct origin
    {
        const archive_report* archive = nullptr;
        const archive_member* member = nullptr;
    };

    // False when `path` holds no calendar export (looked() says where it looked) or is neither a folder
    // nor an archive. Archives are unpacked below `scratch`, within `limits`.
    bool open(const QString& path, const QString& scratch, const archive_unpacker::limits& limits,
              const std::atomic<bool>* cancel_flag = nullptr);

    const takeout_source_root& root() const { return found; }
    QString looked() const { return looked_text; }
    bool from_archives() const { return !reports.isEmpty(); }
    // The archives read, each as given or as found beside the one given.
    QStringList parts() const { return part_paths; }
    const QList<archive_report>& archives() const { return reports; }
    // The archive and member the unpacked file `path` came from; none for a folder source.
    origin origin_of(const QByteArray& path) const;

    // The archives directly in `folder` (regular files, or links to them, that are zip or tar archives),
    // in the order of their names.
    static QStringList archives_in(const QString& folder);

  private:
    bool unpack(const QStringList& archives, const QString& scratch, const archive_unpacker::limits& limits,
                const std::atomic<bool>* cancel_flag);
    QList<QByteArray> others_in_calendar_folders(const archive_report& report,
                                                 const QByteArray& scratch) const;

    takeout_source_root found;
    QString looked_text;
    QStringList part_paths;
    QList<archive_report> reports;
    QHash<QByteArray, QPair<int, int>> origins; // unpacked path: archive, member (others after members)
};

#endif
