#ifndef TAKEOUT_ACCOUNT_H
#define TAKEOUT_ACCOUNT_H

#include "takeout/takeout_source_root.h"

#include <QString>

// The account a Takeout export belongs to, as the export itself names it: its primary calendar is the one
// file of its calendar folders named after an address (alex@example.com.ics) whose calendar name
// (X-WR-CALNAME) is that same address. Never guessed: with no such file, or with several naming different
// addresses (calendars of others the account follows can look alike), the account is not told, and why.
struct takeout_account
{
    QString address;  // empty when the export does not tell it
    QString evidence; // the file that names it, below the source root; else why it is not told

    static takeout_account of(const takeout_source_root& root);
};

#endif
