// libFuzzer target: every input is one .ics file whose rows are written into an in-memory result
// database, as the extraction writes them. A row the database refuses aborts like a crash.

#include "tests/fuzz/ics_fuzz_entry.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // the SQL driver is a plug-in Qt loads for an application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString fault = ics_fuzz::store_one_file(data, size);
    if (!fault.isEmpty())
    {
        std::fprintf(stderr, "ics_store_fuzzer: %s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
