#ifndef EVIDENCE_WALK_H
#define EVIDENCE_WALK_H

#include "evidence/evidence_file.h"

#include <QByteArray>
#include <QList>

// Every file below the calendar folders, depth first, in the order of their path bytes; links are never
// followed. Each file is kept, those not to be read with their reason: a hidden file, a link (with its
// target), something that is no regular file, and a calendar file inside an .icbu backup (looked for below
// the source root only: the examiner's own folders above it may be named anything). A folder the walk does
// not enter is kept too, with its reason: a hidden one, or one that cannot be listed.
class evidence_walk
{
  public:
    static QList<evidence_file> files_below(const QList<QByteArray>& folders, const QByteArray& source_root);
};

#endif
