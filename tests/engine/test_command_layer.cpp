// The command layer over an engine double that records the operations it
// is asked to run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/devdb_context.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/misc_write.h"
#include "engine/selections.h"
#include "link/device_fields.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "tests/support/fake_prg_command.h"

namespace {

// Takes the place of the engine: an operation adds a line of text to calls and returns a result
// the test has preset, so a test can compare the order and the arguments of a whole run as one
// list. The clamp, the selection reset and the link reset also do their work, since the command
// layer goes on with what they leave behind.
class RecordingEngine : public ICommandEngine {
public:
    int programDevice(long from, long to) override { return log("program", from, to, programResult); }
    int readDevice(long from, long to) override { return log("read", from, to, 0); }
    int compareDevice(long from, long to) override { return log("compare", from, to, compareResult); }
    int blankCheck() override { return log("blank", 0, 0, 0); }
    int dataFitCheckDevice() override { return log("fit", 0, 0, 0); }
    int checkTestVectors() override { return log("vectors", 0, 0, 0); }
    int readIdents() override { return log("idents", 0, 0, 0); }
    int miscwr(int op, const uint8_t* data, bool interactive) override
    {
        // The selections are 128 bytes; the fixed writes hand over one.
        const std::size_t n = op == MISC_ERASE ? 4 : 1;
        // Copies the bytes at the time of the call, four for MISC_ERASE and one otherwise, and
        // leaves the vector empty for a null pointer. The pointer itself is kept too, so that a
        // test can tell which selection was handed over and not just what it held.
        miscData = data ? std::vector<uint8_t>(data, data + n) : std::vector<uint8_t>{};
        miscPtr = data;
        moduleAtMisc = linkDeviceFields().moduleName;
        return log("miscwr " + std::to_string(op) + (interactive ? " i" : ""), 0, 0, miscResult);
    }
    void editSecretParams() override { log("editSecret", 0, 0, 0); }
    void editProtectParams() override { log("editProtect", 0, 0, 0); }
    void resetSelections(int kind) override
    {
        log("resetSelections " + std::to_string(kind), 0, 0, 0);
        ::resetSelections(kind);
    }
    // Logs the range before changing it, so an open range shows as "clamp -1..-1" and the call
    // after it shows the absolute values. A negative start becomes 0 and a negative end 0x7FFF.
    void clampMain(long& from, long& to) override
    {
        log("clamp", from, to, 0);
        from = from < 0 ? 0 : from;
        to = to < 0 ? 0x7FFF : to;
    }
    int fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset, const std::string& path,
                     const char* mode, uint32_t format) override
    {
        // The start and end are printed in hex but the offset in decimal: "file 1 0 10 18 256
        // a.s19 rb 2" means 0x10 to 0x18 with offset 256.
        char text[200];
        std::snprintf(text, sizeof text, "file %u %d %X %X %u %s %s %u", memType, init, from, end, offset, path.c_str(),
                      mode, format);
        return log(text, 0, 0, fileResult);
    }
    int saveFuseFile(const std::string& name, const FileRange& range) override
    {
        return log("fuse " + name + (range.pof ? " pof" : " jed"), 0, 0, 0);
    }
    int loadEepromFile(const std::string& name) override { return log("eeprom " + name, 0, 0, 0); }
    void applyDataMask() override { log("mask", 0, 0, 0); }
    void resetLink() override
    {
        log("resetLink", 0, 0, 0);
        ::resetLink();  // no port: the identity is forgotten and nothing answers
    }

    // The range is added only when one end is not zero, so operations without a range, which pass
    // 0 and 0, log just their name. An open range still appears as "-1..-1".
    int log(const std::string& what, long from, long to, int r)
    {
        calls.push_back(from || to ? what + " " + std::to_string(from) + ".." + std::to_string(to) : what);
        return r;
    }

    std::vector<std::string> calls;
    std::vector<uint8_t> miscData;
    const uint8_t* miscPtr = nullptr;
    std::string moduleAtMisc;
    int programResult = 0;
    int compareResult = 0;
    int miscResult = 0;
    int fileResult = 0;
};

// Puts the command layer, the engine, database and link state back to their defaults, then
// installs the recording engine and hooks that collect what the user and the main frame would get.
// The resets come first so that the test's own hooks are the last ones set. TearDown resets the
// hooks as well, because their lambdas capture this fixture.
class CommandLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCommandLayer();
        resetEngineContext();
        resetDevdbState();
        resetLinkContext();
        setCommandEngine(&engine);
        hooks().showBox = [this](const std::string& t, unsigned) { shown.push_back(t); };
        hooks().postMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            frame.push_back(code);
            return 0;
        };
        // Sent and posted messages go into the same list, so a test sees their codes in one
        // sequence.
        hooks().sendMainFrame = hooks().postMainFrame;
        // The ids in ticked play the part of the autoprogram actions the user has switched on.
        commandHooks().isAutoprogActionOn = [this](int id) { return ticked.count(id) != 0; };
    }
    void TearDown() override
    {
        resetCommandLayer();
        resetEngineContext();
        resetDevdbState();
        resetLinkContext();
        resetHooks();
    }
    // Parameters left out are written as 0, so a call also clears what an earlier case set in
    // these fields. The test vector count is not among them and must be set separately.
    void device(int cls, int option = 0, uint8_t inio = 0, uint32_t eeprSz = 0, uint32_t encUnits = 0,
                uint32_t config = 0, uint32_t pal = 0)
    {
        DeviceContext& d = devCtx();
        d.devClass = static_cast<uint32_t>(cls);
        d.optionWord = option;
        d.inio = inio;
        d.eeprSz = eeprSz;
        d.encUnits = encUnits;
        d.hasConfig = config;
        d.isPalDevice = pal;
    }
    int& code() { return engineCtx().opResultCode; }

    RecordingEngine engine;
    std::set<int> ticked;
    std::vector<std::string> shown;
    std::vector<unsigned> frame;
};

// Goes through device descriptions and checks which menu commands each one allows. An id in
// neither list of a row is simply not checked for it.
TEST_F(CommandLayer, MenuCommandStates)
{
    struct Case {
        const char* what;
        int cls, option;
        uint8_t inio;
        uint32_t eeprSz, encUnits, config, pal;
        std::vector<unsigned> enabled;
        std::vector<unsigned> disabled;
    };
    // Some rows differ in one field to show what decides. For class 7 the option bit 0x20 turns
    // 32778 on and 32817 off. Command 32829 is on with EEPROM or with encryption units, but off
    // when there is only a configuration.
    const Case cases[] = {
        {"class 4", 4, 0, 0, 0, 0, 0, 0, {32779, 32819}, {32776, 32777, 32778, 32780, 32784, 32811, 32812, 32820, 32829}},
        {"class 1, protection and secret bits", 1, 0x0603, 0x01, 0, 0, 0, 0, {32776, 32777, 32780, 32812}, {32815, 32817}},
        {"class 2", 2, 0x20, 0, 0, 0, 0, 0, {32778, 32815, 32816}, {32812, 32817}},
        {"class 7 without erase", 7, 0, 0, 0, 0, 0, 0, {32817}, {32778, 32815}},
        {"class 7 with erase", 7, 0x20, 0, 0, 0, 0, 0, {32778}, {32817}},
        {"class 9 PAL", 9, 0, 0, 0, 0, 0, 1, {32819}, {}},
        {"class 9 without PAL", 9, 0, 0, 0, 0, 0, 0, {}, {32819}},
        {"class 10", 10, 0, 0, 0, 0, 0, 0, {}, {32819}},
        {"inio bit 6", 0, 0, 0x40, 0, 0, 0, 0, {}, {32819}},
        {"EEPROM", 0, 0, 0, 512, 0, 0, 0, {32784, 32785, 32829}, {32811}},
        {"encrypt array", 6, 0, 0, 0, 4, 0, 0, {32811, 32813, 32814, 32829}, {32784}},
        {"configuration", 6, 0, 0, 0, 0, 1, 0, {32820}, {32829}},
    };
    for (const Case& c : cases) {
        device(c.cls, c.option, c.inio, c.eeprSz, c.encUnits, c.config, c.pal);
        for (unsigned id : c.enabled)
            EXPECT_TRUE(isCmdEnabled(id)) << c.what << " " << id;
        for (unsigned id : c.disabled)
            EXPECT_FALSE(isCmdEnabled(id)) << c.what << " " << id;
        // Outside the range everything is enabled.
        EXPECT_TRUE(isCmdEnabled(32775)) << c.what;
        // The ids 32775 and 32830 lie just outside the checked range on either side and must stay
        // enabled for each device.
        EXPECT_TRUE(isCmdEnabled(32830)) << c.what;
    }
}

// Tells apart two questions: whether the device supports an action, and whether its availability
// flag is set. The two agree for most ids here, but action 7 is available even on a device without
// test vectors.
TEST_F(CommandLayer, ActionsAndAvailability)
{
    struct Case {
        const char* what;
        int cls, option;
        uint32_t encUnits, config;
        int vectors;
        std::vector<int> supported;  // of 0, 3, 5, 7, 8, 9, 10, 14
    };
    const Case cases[] = {
        {"plain EPROM", 0, 0, 0, 0, 0, {3}},
        {"class 4 with erase", 4, 0x20, 0, 0, 0, {0}},
        {"class 1, everything", 1, 0x0623, 2, 1, 3, {0, 3, 5, 7, 8, 9, 10, 14}},
    };
    // Holds the ids whose support depends on the device. Each case is checked against the whole
    // list, so an action that is wrongly supported fails as well as a missing one.
    const int ids[] = {0, 3, 5, 7, 8, 9, 10, 14};
    for (const Case& c : cases) {
        device(c.cls, c.option, 0, 0, c.encUnits, c.config);
        devCtx().testVectorCount = c.vectors;
        // Must run after the device fields are set, since it derives the availability flags from
        // them. Without it the flags would still describe the previous case.
        initDeviceCmds();
        for (int id : ids) {
            const bool want = std::find(c.supported.begin(), c.supported.end(), id) != c.supported.end();
            EXPECT_EQ(isActionSupported(id), want) << c.what << " " << id;
            // The flags follow the device, except test vectors, which start-up sets.
            if (id <= 10 && id != 7) {
                EXPECT_EQ(isActionAvailable(id), want) << c.what << " " << id;
            }
        }
        EXPECT_TRUE(isActionSupported(4)) << c.what;
        EXPECT_TRUE(isActionAvailable(7)) << c.what;
    }
}

TEST_F(CommandLayer, RangeEraseUsesItsOwnSelection)
{
    device(0, 0x40);
    initDeviceCmds();
    // The logged 64 is 0x40, the same value as the option bit given to the device.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"resetSelections 64"}));
    EXPECT_EQ(engineCtx().secretSel[0], 0xFF) << "the secret selection stays all 0xFF";
    ticked = {0};
    runAutoprog();
    EXPECT_EQ(engine.calls.back(), "miscwr 1 i");
    // Compares addresses, not contents, so handing over a copy or another selection with equal
    // bytes would fail.
    EXPECT_EQ(engine.miscPtr, engineCtx().rangeEraseSel.data());
    EXPECT_EQ(engine.miscData, (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x00}));
}

// Uses one fixture for a failing and a passing run, to show that only success raises the pass
// count and refreshes the main frame.
TEST_F(CommandLayer, FailingProgramStopsTheRun)
{
    device(0);
    initDeviceCmds();
    // Drops what the device setup has logged, so that the exact list below holds the run alone.
    engine.calls.clear();
    ticked = {4, 6};
    engine.programResult = -1;
    // Switches the programming confirmation off, so the run does not depend on an answer.
    optPrgConf = 0;
    runSimpleAutoprog();
    // Action 6, the compare, is ticked too but must not appear after the failed programming. The
    // clamp has turned -1..-1 into 0..32767 before the engine is asked to program.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"clamp -1..-1", "program 0..32767"}));
    EXPECT_NE(code(), 0);
    EXPECT_EQ(g_autoprogPassCount, 0);
    // A passing run counts and refreshes.
    engine.programResult = 0;
    engine.calls.clear();
    runSimpleAutoprog();
    // The compare still gets the open range, although programming got the clamped one.
    EXPECT_EQ(engine.calls.back(), "compare -1..-1");
    EXPECT_EQ(g_autoprogPassCount, 1);
    // The list was not cleared between the two runs, so this pair is all that both sent together
    // and the failing run added nothing to it.
    EXPECT_EQ(frame, (std::vector<unsigned>{UM_UPDATE_STATUSBAR, UM_REFRESH_VIEWS}));
}

// A compare result of -1 has to end up in the operation code and keep the later, ticked action 7
// from starting.
TEST_F(CommandLayer, CompareDifferenceStopsAScript)
{
    device(0);
    initDeviceCmds();
    ticked = {4, 6, 7};
    engine.compareResult = -1;
    runAutoprog();
    EXPECT_EQ(code(), -1);
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "vectors"), 0);
}

TEST_F(CommandLayer, WithAListActionsAreAppendedNotRun)
{
    device(0);
    initDeviceCmds();
    engine.calls.clear();
    // Each command made here carries the id it was asked for, which lets the test read the order
    // back through the descriptor.
    hooks().createPrgCommand = [](int id) -> IPrgCommand* { return new FakePrgCommand(id); };
    // The set is sorted, so writing 5 last has no effect on the order. It is left out because the
    // device lacks it.
    ticked = {1, 4, 6, 5};  // 5 is not available on this device
    ptrlist<IPrgCommand> list;
    runAutoprog(&list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->descriptor()->id, 1);
    EXPECT_EQ(list[1]->descriptor()->id, 4);
    EXPECT_EQ(list[2]->descriptor()->id, 6);
    // With a list given, the run only collects commands; the engine must not have been touched.
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(CommandLayer, AdvancedListGivesTheOrder)
{
    device(0);
    initDeviceCmds();
    engine.calls.clear();
    optAutoprogAdv = 1;
    // The order 6, 1 is the reverse of the numeric one, so the test would fail if the list were
    // ignored. The ids must be ticked as well.
    const std::vector<int> adv = {6, 1};
    commandHooks().advancedCount = [&] { return static_cast<int>(adv.size()); };
    commandHooks().advancedId = [&](int i) { return adv[static_cast<std::size_t>(i)]; };
    ticked = {1, 6};
    runAutoprog();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"compare -1..-1", "blank"}));
}

// Loads a file, reads the device and then asks for a reload. The read clears the main file name,
// so the reload has nothing to go by: it sets the code to -1 and shows a message.
TEST_F(CommandLayer, ReloadAfterReadHasNoFile)
{
    FileRange r;
    r.memType = FILE_MEM_ALL;
    r.from = 0;
    r.to = 0x7FFF;
    r.format = FMT_HEX;
    ASSERT_EQ(loadFile("/x/a.hex", r), 0);
    EXPECT_EQ(getMainFileName(), "/x/a.hex");
    cmdReadDevice();
    EXPECT_EQ(getMainFileName(), "");
    EXPECT_EQ(frame, (std::vector<unsigned>{UM_REFRESH_VIEWS}));
    cmdReload(-1, -1);
    EXPECT_EQ(code(), -1);
    EXPECT_EQ(shown, (std::vector<std::string>{"File to reload not selected"}));
}

// A reload repeats the earlier load with its own settings, and a range end given as -1 is taken
// from the kept range.
TEST_F(CommandLayer, ReloadUsesTheKeptLoad)
{
    device(6, 0, 0, 64);
    FileRange r;
    r.memType = FILE_MEM_ALL;
    r.init = 0;
    r.from = 0x10;
    r.to = 0x1F;
    r.offset = 0x100;
    r.format = FMT_SREC;
    ASSERT_EQ(loadFile("a.s19", r), 0);
    // The second memory's file is remembered apart from the main one. This load therefore leaves
    // "a.s19" in place, and the reload brings back both.
    FileRange e;
    e.memType = FILE_MEM_SECOND;
    ASSERT_EQ(loadFile("e.bin", e), 0);
    EXPECT_EQ(getEepromFileName(), "e.bin");
    engine.calls.clear();
    cmdReload(-1, 0x17);
    EXPECT_EQ(code(), 0);
    // The start -1 becomes the kept 0x10. The end 0x17 is inclusive in the command but exclusive
    // for the engine, so it is logged as 18. The kept offset 0x100 shows as 256.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"file 1 0 10 18 256 a.s19 rb 2", "eeprom e.bin"}));
}

// The engine's -2 comes back to the caller as -1, and the name and range of the last good load
// stay: still "a.hex" from 0, not "b.hex" from 5. A null name is refused with -1 as well.
TEST_F(CommandLayer, FailedLoadChangesNothing)
{
    FileRange r;
    r.memType = FILE_MEM_ALL;
    r.to = 9;
    ASSERT_EQ(loadFile("a.hex", r), 0);
    engine.fileResult = -2;
    FileRange other = r;
    other.from = 5;
    EXPECT_EQ(loadAll("b.hex", other), -1);
    EXPECT_EQ(engine.calls.back(), "mask") << "the data mask is applied whatever the result";
    EXPECT_EQ(getMainFileName(), "a.hex");
    EXPECT_EQ(keptLoadRange().from, 0u);
    EXPECT_EQ(loadFile(nullptr, r), -1);
}

// Class 0 saves through the general file routine and class 10 through the fuse file routine, where
// the pof field picks the format. The inclusive end 0xFF reaches the engine as 100 hex, and its -3
// is reported as -1.
TEST_F(CommandLayer, SaveGoesByDeviceKind)
{
    FileRange r;
    r.from = 0;
    r.to = 0xFF;
    r.format = FMT_AUTO;
    device(0);
    EXPECT_EQ(saveFile("a.bin", r), 0);
    device(10);
    r.pof = 1;
    EXPECT_EQ(saveFile("a.pof", r), 0);
    engine.fileResult = -3;
    device(0);
    EXPECT_EQ(saveFile("b.bin", r), -1);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"file 1 0 0 100 0 a.bin wb 1", "fuse a.pof pof",
                                                      "file 1 0 0 100 0 b.bin wb 1"}));
}

TEST_F(CommandLayer, SelfTestWithoutTheLibraryFails)
{
    devCtx().devIndex = 3;
    EXPECT_EQ(cmdSelfTest(), -1);
    EXPECT_TRUE(engine.calls.empty());
    // The failed self test must leave the user's selected device as it was.
    EXPECT_EQ(devCtx().devIndex, 3);
}

// These commands supply their own single data byte: 1 for power off, 0xFF for the unprotect and
// secret writes. The engine fails from the middle on, to show which of them pass its result on to
// the operation code.
TEST_F(CommandLayer, WritesWithFixedData)
{
    cmdPowerOff();
    EXPECT_EQ(engine.miscData[0], 1);
    cmdUnprotectAll();
    EXPECT_EQ(engine.miscData[0], 0xFF);
    engine.miscResult = -1;
    code() = 0;
    doProgramSecretAll();
    EXPECT_EQ(engine.miscData[0], 0xFF);
    EXPECT_EQ(code(), 0) << "the secret write keeps no result";
    doUnprotectAll();
    EXPECT_EQ(code(), -1);
    // None of the lines ends in " i", so the writes are not interactive. Both unprotect commands
    // end in the same operation 5.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"miscwr 2", "miscwr 5", "miscwr 0", "miscwr 5"}));
}

TEST_F(CommandLayer, AboutResetsTheLinkFirst)
{
    std::string text;
    hooks().sendMainFrame = [&](unsigned code, uintptr_t w, intptr_t) -> intptr_t {
        // The record arrives as a pointer in the message's first parameter. Its text is copied out
        // here, so the record need not outlive the send.
        if (code == UM_ABOUT)
            text = reinterpret_cast<const AboutRecord*>(w)->text;
        return 0;
    };
    cmdAbout();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"resetLink"}));
    // Follows from the reset: with no port the link has forgotten the programmer's identity.
    EXPECT_EQ(text, "Not connected");
    const std::string links = aboutText().links;
    EXPECT_EQ(std::count(links.begin(), links.end(), ';'), 8);
}

} // namespace
