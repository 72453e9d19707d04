#ifndef TAKEOUT_SOURCE_LAYOUT_H
#define TAKEOUT_SOURCE_LAYOUT_H

#include "takeout/takeout_source_root.h"

#include <QString>

// The folders an examiner may hold a Takeout export in: the Takeout folder (the one holding Calendar/
// or the calendar folder of the account's language), the folder of an unpacked archive that holds
// Takeout/, or the calendar folder itself (its parent becomes the root).
class takeout_source_layout
{
  public:
    // False when none holds a calendar export; `looked` then says where it looked and for what.
    static bool locate(const QString& folder, takeout_source_root* found, QString* looked);
};

#endif
