// The trace loader's fuzz target: any bytes at all go to uTraceLoad::Read.
// It must return, never crash, overrun or leak (the sanitizers watch), and
// whatever it accepts must be what it says: saved again and read again, the
// runs come back equal. Driven by libFuzzer where the compiler has it, or by
// the seeded mutation loop of mutation_driver.cpp, which the test suite runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "present/Trace.h"
#include "present/TraceLoad.h"

// Inputs accepted so far: how deep the inputs reach, for the driver to tell.
std::size_t traceLoadFuzzAccepted = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uTraceRuns::TSavedRun> runs;
    const std::string problem = uTraceLoad::Read(text, runs);
    if (problem.empty() == runs.empty()) {
        std::fprintf(stderr, "trace_load_fuzz: runs given back although refused, or none although accepted\n");
        std::abort();
    }
    if (!problem.empty()) return 0;
    ++traceLoadFuzzAccepted;
    std::vector<uTraceRuns::TSavedRun> again;
    const std::string json = uTrace::TraceJson({}, {}, runs);
    const std::string second = uTraceLoad::Read(json, again);
    if (!second.empty() || again != runs) {
        std::fprintf(stderr, "trace_load_fuzz: accepted runs do not come back equal once saved again: %s\n", second.c_str());
        std::abort();
    }
    return 0;
}
