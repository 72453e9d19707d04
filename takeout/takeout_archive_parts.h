#ifndef TAKEOUT_ARCHIVE_PARTS_H
#define TAKEOUT_ARCHIVE_PARTS_H

#include <QString>
#include <QStringList>

// Takeout splits a large export into parts named one after another, takeout-20250912T060118Z-1-001.zip,
// -1-002.zip... (older exports takeout-20190101T000000Z-001.tgz): the parts of one export share the name
// but for the part's number.
class takeout_archive_parts
{
  public:
    // Every part of the export `archive` belongs to that lies beside it (regular files, not links), in
    // the order of their numbers, `archive` among them; `archive` alone when its name is no part name.
    static QStringList parts_of(const QString& archive);
    // The archive's name but for its part's number (takeout-20250912T060118Z-1 and its suffix): the parts of
    // one export share it. Empty when the name is no part name.
    static QString export_name(const QString& archive);
    // True when `other` is a part of the export `archive` belongs to.
    static bool same_export(const QString& archive, const QString& other);
};

#endif
