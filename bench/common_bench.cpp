// The cost of a trace record on a log that is off, against an out-of-line
// call that does nothing with the same arguments.
#include <benchmark/benchmark.h>

#include "common/trace_log.h"

namespace {

// Out of line and opaque to the optimiser: the price of the call itself.
__attribute__((noinline)) void emptyCall(CLogFile* log, const char* format, int a, const char* b, int c)
{
    asm volatile("" : : "r"(log), "r"(format), "r"(a), "r"(b), "r"(c) : "memory");
}

void BM_TraceOff(benchmark::State& state)
{
    CLogFile log("bench.log", 1);  // never enabled
    int i = 0;
    for (auto _ : state) {
        log.printf("step %d of %s: %d\n", i, "bench", i + 1);
        ++i;
    }
    benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_TraceOff);

void BM_CallBaseline(benchmark::State& state)
{
    CLogFile log("bench.log", 1);
    int i = 0;
    for (auto _ : state) {
        emptyCall(&log, "step %d of %s: %d\n", i, "bench", i + 1);
        ++i;
    }
    benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_CallBaseline);

} // namespace

BENCHMARK_MAIN();
