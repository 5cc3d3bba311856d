// The generator's damaged module directories (broken-modules/): each one
// loads as the start-up loads it, then a module upload and a monitor check
// run against the simulator.  Lengths, sizes and the directory size come
// from the file, so each case runs in a child: a walk that never ends or a
// stray read shows up as that case's failure, not as a hung or dead binary.

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "link/framing.h"
#include "link/link_control.h"
#include "link/request_queue.h"
#include "tests/link/sim_port.h"
#include "tests/link/startup_fixture.h"
#include "tests/support/capture.h"

using namespace starttest;

namespace {

struct Mutant {
    const char* file;  // under the generator's output
    bool baseLoads;
    // Module marks of three devices whose modules lie early, in the middle
    // and late in the directory (PROM155, EPROM27, EEPROM28).
    bool marked155RE3, marked27C256, markedAT28C256;
    const char* version;  // the monitor version text kept
    const char* module;   // the module uploaded
    int upload;           // uploadModule's result
    int monitor;          // chk4mon's result after an identification
    bool monitorSent;     // a complete monitor upload happened
};

void PrintTo(const Mutant& m, std::ostream* os) { *os << m.file; }

std::string caseName(const ::testing::TestParamInfo<Mutant>& info)
{
    std::string n = info.param.file;
    n = n.substr(n.rfind('/') + 1);
    return n.substr(0, n.find('.'));
}

const char kEprom[] = "EPROM27   ";
const char kAbsent[] = "EE28C64   ";  // in the device base, not in the directory

const Mutant kMutants[] = {
    // The sound library, so that every check below can tell the difference.
    {"qm401.mlb", true, true, true, true, "7.02a", kEprom, 0, 0, true},
    {"broken-modules/entry_len0.mlb", true, false, false, false, "", kEprom, 0x0600, 0, false},
    {"broken-modules/entry_short.mlb", true, true, false, false, "", kEprom, 0x0600, 0, false},
    {"broken-modules/entry_past_dir.mlb", true, true, true, true, "", kEprom, 0, 0, false},
    {"broken-modules/count_past_entries.mlb", true, true, true, true, "7.02a", kAbsent, 0x0600, 0, true},
    {"broken-modules/dir_before_file.mlb", false, false, false, false, "", kEprom, 0x0700, 0, false},
    {"broken-modules/module_oversize.mlb", true, true, true, true, "7.02a", kEprom, 0x0B00, 0, true},
    {"broken-modules/monitor_size16.mlb", true, true, true, true, "7.02a", kEprom, 0, 0x0B00, false},
    {"broken-modules/monitor_size31.mlb", true, true, true, true, "7.02a", kEprom, 0, 0x0B00, false},
    {"broken-modules/monitor_size32801.mlb", true, true, true, true, "7.02a", kEprom, 0, 0x0B00, false},
    {"broken-modules/monitor_size40000.mlb", true, true, true, true, "7.02a", kEprom, 0, 0x0B00, false},
    {"broken-modules/monitor_entry709.mlb", true, true, true, true, "", kEprom, 0, 0, false},
};

class BrokenModuleLibrary : public StartTest, public ::testing::WithParamInterface<Mutant> {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        useCom(true);
        linkPort = "COM7";
        linkRetry = 3;
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
        prefVerify = 0;
        ASSERT_EQ(initPacketPool(), 2);
        reserveSpare(0);
        startHooks().frameCreated = [] { return true; };
        linkDeviceFields().moduleName = "EPROM27";
    }

    // A first-model programmer with older firmware than the library's
    // monitor; an uploaded module is checked against the sound library.
    static progsim::Config simConfig()
    {
        progsim::Config cfg;
        cfg.link = progsim::LinkKind::Com;
        cfg.identity.model = 401;
        cfg.identity.serial = 1234;
        cfg.identity.fw = "7.01a";
        cfg.identity.variantId = {'4', '0', '1'};
        cfg.manifest.monitorImageLen = 20000;
        const ModuleLibImage good(fixtureDir() + "/qm401.mlb");
        const std::size_t at = good.entry("EPROM27");
        if (at != std::string::npos) {
            const std::string image = good.bytes.substr(at + 24, get16(good.bytes, at + 54));
            cfg.manifest.moduleImages[kEprom] = std::vector<uint8_t>(image.begin(), image.end());
        }
        return cfg;
    }

    void check(const Mutant& m)
    {
        const std::string path = fixtureDir() + "/" + m.file;
        ASSERT_TRUE(openDevLibrary(path)) << path;
        const int loaded = loadDevBase();
        if (m.baseLoads) {
            ASSERT_EQ(loaded, 0);
            buildNameTables();
        } else {
            EXPECT_NE(loaded, 0);
        }
        markModules();
        linkDeviceFields().moduleLibraryPath = path;
        if (m.baseLoads) {
            EXPECT_EQ((flagsOf("155RE3") & DEV_FLAG_MODULE) != 0, m.marked155RE3);
            EXPECT_EQ((flagsOf("27C256") & DEV_FLAG_MODULE) != 0, m.marked27C256);
            EXPECT_EQ((flagsOf("AT28C256") & DEV_FLAG_MODULE) != 0, m.markedAT28C256);
        }
        EXPECT_EQ(monitorVersionText(), m.version);

        SimPort up(simConfig());
        attach(up);
        EXPECT_EQ(uploadModule(m.module), m.upload);
        if (m.upload == 0)
            EXPECT_EQ(up.logCount(std::string("UPLOAD module name=\"") + m.module + "\" id=343031 len=80 dups=0 check=ok"),
                      1);
        else
            EXPECT_EQ(up.logCount("RX 80 UPLOAD"), 0);
        EXPECT_FALSE(moduleDir().uploadGuard);

        // The identification runs the monitor check; a second one gives its code.
        SimPort mon(simConfig());
        attach(mon);
        g_link.g_programmerModel = 1;
        EXPECT_EQ(sndtyp(linkRetry, OPT_END), 0);
        EXPECT_EQ(chk4mon(), m.monitor);
        EXPECT_EQ(mon.logCount("MONITOR complete 0..32767 pers=ok fw=7.02a tail=ok"), m.monitorSent ? 1 : 0);
        if (!m.monitorSent) {
            EXPECT_EQ(mon.logCount("RX 30 SEL opt=00 name=\"QM401MON  \""), 0);
            EXPECT_EQ(mon.logCount("RX 80 UPLOAD"), 0);
        }
        EXPECT_FALSE(isMonitorLoading());
        EXPECT_FALSE(moduleDir().guard);
    }
};

TEST_P(BrokenModuleLibrary, GivesCleanCodes)
{
    const Mutant& m = GetParam();
    ASSERT_FALSE(fixtureDir().empty());
    ChildOptions opt;
    opt.timeoutMs = 20000;
    const ChildResult r = runInChild(
        [&] {
            check(m);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        opt);
    ASSERT_TRUE(r.exited) << m.file << ": ended by signal " << r.signal
                          << (r.signal == SIGKILL ? " (still running at the time-out)" : "") << "\n"
                          << r.out;
    EXPECT_EQ(r.exitCode, 0) << m.file << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(ModuleUpload, BrokenModuleLibrary, ::testing::ValuesIn(kMutants), caseName);

} // namespace
