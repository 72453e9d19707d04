#ifndef TAKEOUT_SOURCE_LAYOUT_H
#define TAKEOUT_SOURCE_LAYOUT_H

#include "takeout/takeout_source_root.h"

#include <QList>
#include <QString>

// The folders an examiner may hold a Takeout export in: the Takeout folder (the one holding Calendar/
// or the calendar folder of the account's language), the folder of an unpacked archive that holds
// Takeout/, the calendar folder itself (its parent becomes the root), or any of the first two wrapped in
// up to max_wrapping folders of the examiner's or a re-packer's own (custodian/Takeout/Calendar,
// export/Calendar). Wrapping is looked into level by level, the shallowest found taken: three levels
// cover a custodian's, a case's and a date's folder, and keep a mistaken source (a whole disk) from
// being searched to its end.
class takeout_source_layout
{
  public:
    static constexpr int max_wrapping = 3;

    // The first export found; false when none holds a calendar export (`looked` then says where it looked
    // and for what).
    static bool locate(const QString& folder, takeout_source_root* found, QString* looked);
    // Every export found at the shallowest level that holds any, in the order of their folders' names:
    // a folder may hold the exports of several accounts side by side.
    static QList<takeout_source_root> locate_all(const QString& folder, QString* looked);
};

#endif
