// libFuzzer target: every input is one .ics file for the real reader, in memory: the iCalendar
// library and the suite's rows, no database. A wrong result aborts like a crash, so libFuzzer keeps
// the input.

#include "tests/fuzz/ics_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void check(const ics_fuzz::outcome& result)
{
    if (result.fault.isEmpty())
        return;
    std::fprintf(stderr, "ics_reader_fuzzer: %s\n", qPrintable(result.fault));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(ics_fuzz::rows_of(bytes));
    // The rows come from lines read in one chunk; folds and lines across many chunk edges must give the
    // same lines (the regression test compares the rows too). Tiny chunks only for small inputs, where a
    // read per byte costs little.
    const qint64 chunk = size < 512 ? 1 + qint64(size % 13) : 16 + qint64(size % 449);
    check(ics_fuzz::outcome{0, {}, ics_fuzz::lines_fault(bytes, chunk)});
    return 0;
}
