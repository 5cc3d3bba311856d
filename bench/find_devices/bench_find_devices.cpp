// The chip dialog's type-ahead search over a large library: findDevices
// (search and sort) for each keystroke of "28C64", 200 runs each, with the
// median set against one display frame of 16 ms (target: at most 0.25).
//
//   mkdevlib.py --devices 20000 --out DIR && bench_find_devices --lib DIR
#include <benchmark/benchmark.h>


#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_library.h"
#include "devdb/dev_library.h"
#include "devdb/device_list.h"

namespace {

constexpr double kFrameSeconds = 0.016;
const char* const kKeystrokes[] = {"2", "28", "28C", "28C6", "28C64"};

// Only the span from building the empty vector to the end of the search is reported, through
// SetIterationTime. Allocating the result therefore counts, while freeing it at the end of the
// loop body does not.
void BM_findDevices(benchmark::State& state, const char* text)
{
    std::size_t hits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<DeviceHit> found;
        findDevices(found, text);
        benchmark::DoNotOptimize(found.data());
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        hits = found.size();
    }
    state.counters["hits"] = static_cast<double>(hits);
}

// The console output, then one line per keystroke from the medians.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With aggregates requested, the repetitions of one keystroke arrive as rows such as mean,
        // median and stddev. Only the median row is kept for Finalize.
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medians.push_back(r);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        bool ok = true;
        for (const Run& r : medians) {
            // The adjusted time is in the run's own unit, so the multiplier turns it back into
            // seconds: 800 us / 1e6 = 0.0008 s, and 0.0008 / 0.016 gives a frame ratio of 0.05.
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const double ratio = seconds / kFrameSeconds;
            auto hits = r.counters.find("hits");
            std::printf("%-22s hits=%6.0f median=%9.1f us frame ratio=%.4f\n", r.run_name.function_name.c_str(),
                        hits == r.counters.end() ? 0.0 : double(hits->second), seconds * 1e6, ratio);
            ok = ok && ratio <= 0.25;
        }
        std::printf("target (every ratio <= 0.25): %s\n", ok ? "met" : "missed");
    }
    std::vector<Run> medians;
};

} // namespace

int main(int argc, char** argv)
{
    std::string lib = ".";
    std::vector<char*> args;
    // The --lib pair is taken out here so that the benchmark library sees just its own flags. A
    // final --lib with no value after it stays in args.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lib") == 0 && i + 1 < argc)
            lib = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (!loadBenchLibrary(lib))
        return 1;
    // One iteration per repetition makes each sample a single search, so the median is taken over
    // 200 separate searches and not over averages.
    for (const char* text : kKeystrokes)
        benchmark::RegisterBenchmark(("findDevices/" + std::string(text)).c_str(), BM_findDevices, text)
            ->Iterations(1)
            ->Repetitions(200)
            ->ReportAggregatesOnly(true)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
