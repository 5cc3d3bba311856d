// The engine's transfers of a 1 MB device against the in-process simulator,
// side by side with a bare loop of the same 4096 requests, timed in
// alternating pairs; prints the median ratio engine / bare of each.  The
// simulator runs in this thread on a virtual clock, so the thread's CPU time
// is the whole of the work, without the time other processes take.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/paired.h"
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
constexpr int kPairs = 41;

std::unique_ptr<enginetest::SimPort> g_port;

void setUp()
{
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

// After each run: the frames written and the simulator's log of them, which
// would otherwise grow for the whole benchmark and make some runs pay for
// its reallocations.
void forgetFrames()
{
    g_port->written.clear();
    g_port->core.clearLog();
}

bool engineRead()
{
    std::string title;
    TIP_ADDR(-1);
    const bool ok = rrom(0, kSize, title) == 0;
    forgetFrames();
    return ok;
}

bool bareRead()
{
    uint8_t buf[256];
    bool ok = true;
    TIP_ADDR(-1);
    for (uint32_t a = 0; a < kSize; a += 256)
        ok = request(a, CM_REA, 0, buf, 256) == 0 && ok;
    benchmark::DoNotOptimize(buf);
    Abort();
    forgetFrames();
    return ok;
}

bool engineCompare()
{
    std::string title;
    TIP_ADDR(-1);
    DiffList dl;
    const bool ok = compareMain(dl, 0, kSize, title) == 0 && dl.total == 0;
    forgetFrames();
    return ok;
}

bool bareCompare()
{
    uint8_t buf[256];
    bool ok = true;
    TIP_ADDR(-1);
    unsigned long diffs = 0;
    for (uint32_t a = 0; a < kSize; a += 256) {
        ok = request(a, CM_REA, 0, buf, 256) == 0 && ok;
        for (int i = 0; i < 256; ++i)
            diffs += buf[i] != devCtx().mainBuf[a + static_cast<uint32_t>(i)];
    }
    benchmark::DoNotOptimize(diffs);
    Abort();
    forgetFrames();
    return ok;
}

bool engineProgram()
{
    std::string title;
    const bool ok = writeMain(0, kSize, title) == 0;
    forgetFrames();
    return ok;
}

bool bareProgram()
{
    uint8_t buf[256];
    bool ok = true;
    TIP_ADDR(-1);
    for (uint32_t a = 0; a < kSize; a += 256) {
        std::copy_n(devCtx().mainBuf.begin() + a, 256, buf);
        ok = request(a, CM_WR, 0, buf, 256) == 0 && ok;
    }
    Abort();
    forgetFrames();
    return ok;
}

} // namespace

int main()
{
    setUp();
    struct Op {
        const char* name;
        bool (*engine)();
        bool (*bare)();
    } ops[] = {{"Read", engineRead, bareRead}, {"Compare", engineCompare, bareCompare},
               {"Program", engineProgram, bareProgram}};
    int rc = 0;
    for (const Op& op : ops) {
        const paired::Result r = paired::run(kPairs, op.engine, op.bare, paired::Clock::ThreadCpu);
        std::printf("%-8s engine %7.2f ms, bare %7.2f ms (median CPU times)\n", op.name, r.medianA * 1e3,
                    r.medianB * 1e3);
        std::printf("%s ratio engine/bare: %.3f %s\n", op.name, r.ratio, paired::spread(r).c_str());
        if (!r.ok) {
            std::printf("%s failed\n", op.name);
            rc = 1;
        }
    }
    return rc;
}
