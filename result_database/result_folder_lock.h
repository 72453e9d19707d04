#ifndef RESULT_FOLDER_LOCK_H
#define RESULT_FOLDER_LOCK_H

// One run at a time in a result folder: an exclusive flock on a file in it, held from the claim to the
// last release, or to the end of the process. The kernel drops the lock with the process, so a killed run
// never leaves a lock behind. A process that claims a folder it already holds gets it again (counted), so
// a host may claim the folder for all its work and the plug-in for its run. The lock file names its
// holder, for the run that is refused.

#include <QString>

class result_folder_lock
{
  public:
    enum class claim_result
    {
        claimed,
        held_by_another, // `why` says who, as that process wrote it
        unusable         // the folder or its lock file cannot be made: `why` says why
    };
    // The lock file in `folder` (created with the folder where missing).
    static claim_result try_claim(const QString& folder, QString* why);
    // True when claimed; else `why` says who holds it or why it cannot be held.
    static bool claim(const QString& folder, QString* why);
    static void release(const QString& folder);
    static bool held(const QString& folder);

    static QString lock_file_name() { return QStringLiteral("Google_Calendar.lock"); }
};

#endif
