#include "extractors/google_calendar_gtakeoutos.h"
#include "plugin/google_calendar.h"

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

// Not looked up by the suite either: a command-line host names the case (its number, the examiner, the
// exhibit's reference and a note; UTF-8, a null pointer for one not given), and every later run records
// it in its row of calendar_extraction_runs.
extern "C" void gcal_set_case_details(const char* number, const char* examiner, const char* exhibit_reference,
                                      const char* note)
{
    google_calendar_gtakeoutos::case_record = {number, examiner, exhibit_reference, note};
}
