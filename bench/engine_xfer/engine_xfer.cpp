// The engine's transfers of a 1 MB device against the in-process simulator,
// side by side with a bare loop of the same 4096 requests; prints the ratio
// engine / bare of each.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/pld_setup.h"
#include "buffers/plm_table.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "devdb/config_desc.h"
#include "engine/compare.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "engine/transfers.h"
#include "link/link_context.h"
#include "link/request_queue.h"
#include "tests/engine/device_profiles.h"
#include "tests/engine/sim_port.h"
#include "tests/progsim/profile.h"

namespace {

constexpr uint32_t kSize = 0x100000;

std::unique_ptr<enginetest::SimPort> g_port;

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_consoleMode = true;
    optSound = 0;
    hooks().conPrint = [](const std::string&) {};
    installLinkHooks();
    installEngineHooks();
    initPacketPool();
    reserveSpare(0);
    linkUsbCom = 1;
    g_link.comListBuilt = true;
    g_link.comPorts = {"COM7"};
    const progsim::Profile* profile = enginetest::selectProfile("flash-range");  // 1 MB
    progsim::Config cfg;
    cfg.link = progsim::LinkKind::Com;
    g_port = std::make_unique<enginetest::SimPort>(cfg);
    g_link.ser = g_port.get();
    for (uint32_t i = 0; i < kSize; ++i)
        devCtx().mainBuf[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    g_port->core.memory(profile->module).main =
        std::vector<uint8_t>(devCtx().mainBuf.begin(), devCtx().mainBuf.begin() + kSize);
    g_port->written.reserve(1 << 14);
}

void forgetFrames()
{
    g_port->written.clear();
}

void BM_EngineRead(benchmark::State& state)
{
    setUp();
    std::string title;
    for (auto _ : state) {
        TIP_ADDR(-1);
        if (rrom(0, kSize, title) != 0)
            state.SkipWithError("read failed");
        forgetFrames();
    }
}

void BM_BareRead(benchmark::State& state)
{
    setUp();
    uint8_t buf[256];
    for (auto _ : state) {
        TIP_ADDR(-1);
        for (uint32_t a = 0; a < kSize; a += 256)
            if (request(a, CM_REA, 0, buf, 256) != 0)
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buf);
        Abort();
        forgetFrames();
    }
}

void BM_EngineCompare(benchmark::State& state)
{
    setUp();
    std::string title;
    for (auto _ : state) {
        TIP_ADDR(-1);
        DiffList dl;
        if (compareMain(dl, 0, kSize, title) != 0 || dl.total != 0)
            state.SkipWithError("compare failed");
        forgetFrames();
    }
}

void BM_BareCompare(benchmark::State& state)
{
    setUp();
    uint8_t buf[256];
    for (auto _ : state) {
        TIP_ADDR(-1);
        unsigned long diffs = 0;
        for (uint32_t a = 0; a < kSize; a += 256) {
            if (request(a, CM_REA, 0, buf, 256) != 0)
                state.SkipWithError("read failed");
            for (int i = 0; i < 256; ++i)
                diffs += buf[i] != devCtx().mainBuf[a + static_cast<uint32_t>(i)];
        }
        benchmark::DoNotOptimize(diffs);
        Abort();
        forgetFrames();
    }
}

void BM_EngineProgram(benchmark::State& state)
{
    setUp();
    std::string title;
    for (auto _ : state) {
        if (writeMain(0, kSize, title) != 0)
            state.SkipWithError("program failed");
        forgetFrames();
    }
}

void BM_BareProgram(benchmark::State& state)
{
    setUp();
    uint8_t buf[256];
    for (auto _ : state) {
        TIP_ADDR(-1);
        for (uint32_t a = 0; a < kSize; a += 256) {
            std::copy_n(devCtx().mainBuf.begin() + a, 256, buf);
            if (request(a, CM_WR, 0, buf, 256) != 0)
                state.SkipWithError("program failed");
        }
        Abort();
        forgetFrames();
    }
}

BENCHMARK(BM_EngineRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineProgram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareProgram)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"Read", "Compare", "Program"}) {
        const auto e = reporter.times.find(std::string("BM_Engine") + op);
        const auto b = reporter.times.find(std::string("BM_Bare") + op);
        if (e != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("%s ratio engine/bare: %.3f\n", op, e->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
