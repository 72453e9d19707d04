#ifndef RESULT_DATABASE_CHECK_H
#define RESULT_DATABASE_CHECK_H

#include <QString>

// Whether an existing result database may be written by a run: SQLite's quick_check of it must say "ok".
// A damaged database is never appended to (its old rows could not be told from the new ones, nor all be
// cleared), and one that cannot even be checked (another process holds it locked) is not written either.
class result_database_check
{
  public:
    // True when `path` is no file (yet), is empty, or passes the check; else `problem` says why.
    static bool fit_for_a_run(const QString& path, QString* problem);
};

#endif
