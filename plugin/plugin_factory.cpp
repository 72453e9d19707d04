#include "extractors/google_calendar_gtakeoutos.h"
#include "plugin/google_calendar.h"
#include "result_database/result_folder_lock.h"

// The one symbol the host looks up when it loads the library.
extern "C" void* create_object()
{
    return new google_calendar(nullptr);
}

// Not looked up by the suite, whose defaults apply: a command-line host narrows how far a member of a
// Takeout archive may expand when it unpacks (per member and for all members of a run, in bytes).
extern "C" void gcal_set_archive_limits(long long member_bytes, long long total_bytes)
{
    google_calendar_gtakeoutos::archive_limits = {member_bytes, total_bytes};
}

// Not looked up by the suite: a command-line host claims the result folder for all its work (the run,
// then the timeline and report it writes from the database), before the plug-in claims it again for the
// run. 1 when claimed; 0 when another process holds it, -1 when the folder cannot hold the lock at all;
// `text` then names that process, or says what went wrong.
extern "C" int gcal_claim_result_folder(const char* result_directory, char* text, int text_size)
{
    QString why;
    const result_folder_lock::claim_result claimed = result_folder_lock::try_claim(
        google_calendar::result_directory_of(QString::fromUtf8(result_directory)), &why);
    if (claimed == result_folder_lock::claim_result::claimed)
        return 1;
    if (text && text_size > 0)
        qstrncpy(text, why.toUtf8().constData(), size_t(text_size));
    return claimed == result_folder_lock::claim_result::held_by_another ? 0 : -1;
}

// Not looked up by the suite: the archives a command-line host was given, read in this order as the
// parts of one export (none of their links inside the evidence, no folder of links to make).
extern "C" void gcal_set_source_archives(const char* const* paths, int count)
{
    QStringList archives;
    for (int i = 0; i < count; ++i)
        archives << QString::fromUtf8(paths[i]);
    google_calendar_gtakeoutos::source_archives = archives;
}

// Not looked up by the suite either: a command-line host names the case (its number, the examiner, the
// exhibit's reference and a note; UTF-8, a null pointer for one not given), and every later run records
// it in its row of calendar_extraction_runs.
extern "C" void gcal_set_case_details(const char* number, const char* examiner, const char* exhibit_reference,
                                      const char* note)
{
    google_calendar_gtakeoutos::case_record = {number, examiner, exhibit_reference, note};
}
