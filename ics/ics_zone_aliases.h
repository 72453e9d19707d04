#ifndef ICS_ZONE_ALIASES_H
#define ICS_ZONE_ALIASES_H

#include <QString>

// The tz database's one name for a zone among its aliases: US/Eastern is America/New_York, Asia/Calcutta
// Asia/Kolkata, and UTC, Etc/UTC, Zulu and Etc/Universal are all UTC. Read from the links the
// database lists (tzdata.zi's "L TARGET LINK" lines) and, for any other name, from the link its file is
// on disk; a name that is no alias is its own.
class ics_zone_aliases
{
  public:
    static QString canonical(const QString& zone);
};

#endif
