// Module directory, module upload and the monitor check, against the
// generated libraries and the programmer simulator on a virtual clock.

#include <gtest/gtest.h>

#include <cstring>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/prg_message.h"
#include "link/request_queue.h"
#include "tests/link/sim_port.h"
#include "tests/link/startup_fixture.h"

using namespace linktest;
using namespace starttest;

namespace {

// Plays the host side of the link against two partners: a simulated programmer, whose log lines
// are counted, and a scripted port, whose raw frames are compared byte by byte. A test loads a
// library, or a copy with changed bytes, attaches a port and then calls the upload, the selection
// or the monitor check. The result code is checked together with the traffic, so a right code
// reached through wrong frames still fails. The second fixture builds on the first and adds hooks
// that record progress scopes and main frame messages.
progsim::Config simConfig(const char* fw = "7.01a", int model = 401)
{
    progsim::Config cfg;
    cfg.link = progsim::LinkKind::Com;
    cfg.identity.model = model;
    cfg.identity.serial = 1234;
    cfg.identity.fw = fw;
    // These three characters are the bytes 34 30 31, which the simulator logs as id=343031 when
    // the module of this variant arrives.
    cfg.identity.variantId = {'4', '0', '1'};  // the fixture's module id
    // Fills 14 identity bytes with the distinct values 0x30 to 0x3D.
    for (int i = 0; i < 14; ++i)
        cfg.identity.data[static_cast<size_t>(i)] = static_cast<uint8_t>(0x30 + i);
    // The simulator is told the same image length that the monitor tests count blocks for: 20000 =
    // 78 * 256 + 32.
    cfg.manifest.monitorImageLen = 20000;
    return cfg;
}

class ModuleUpload : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        useCom(true);
        linkPort = "COM7";
        // Frame counts below rest on this value: an upload block or a boot selection that gets no
        // answer is sent three times.
        linkRetry = 3;
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
        prefVerify = 0;
        // A fatal failure here makes gtest skip the test body, so no test runs without its packet
        // pool.
        ASSERT_EQ(initPacketPool(), 2);
        reserveSpare(0);
    }
    // Puts a fresh simulator in place, so log counts start at zero and rules added earlier are
    // gone. The assignment destroys the previous simulator, which is why attach has to follow at
    // once.
    void useSim(progsim::Config cfg)
    {
        sim = std::make_unique<SimPort>(std::move(cfg));
        attach(*sim);
    }
    // Writes the changed image to the temporary directory and returns its path, ready for
    // loadLibrary or openDevLibrary. The fixture library itself stays as it is.
    std::string mutant(const ModuleLibImage& img, const char* name)
    {
        const std::string path = tmp.write(name, img.bytes);
        return path;
    }

    // Owned by the fixture, so the attached port still exists during TearDown, when the locals of
    // the test body are gone.
    std::unique_ptr<SimPort> sim;
};

TEST_F(ModuleUpload, MarksDevicesWhoseModuleIsInTheDirectory)
{
    loadFixture();
    // 87C52 carries 0x20 (never marked); the module of 28C64 is not in the directory.
    EXPECT_EQ(flagsOf("87C52") & DEV_FLAG_MODULE, 0);
    EXPECT_EQ(flagsOf("28C64") & DEV_FLAG_MODULE, 0);
    for (const char* name : {"27C256", "155RE3", "PIC16F84A", "GAL16V8", "AT28C256", "X28C010"})
        EXPECT_NE(flagsOf(name) & DEV_FLAG_MODULE, 0) << name;
    // Being above the 7.01a that simConfig reports by default, this version is what makes the
    // monitor tests upload.
    EXPECT_EQ(monitorVersionText(), "7.02a");
}

// A library may list modules and still have no monitor. The version is then an empty text, and the
// marking of devices works as before.
TEST_F(ModuleUpload, SecondModelLibraryHasNoMonitor)
{
    loadFixture("qm505.mlb");
    EXPECT_EQ(monitorVersionText(), "");
    EXPECT_NE(flagsOf("27C256") & DEV_FLAG_MODULE, 0);
}

TEST_F(ModuleUpload, UploadBlockAnswers)
{
    struct Case {
        const char* what;
        std::vector<Bytes> answers;  // one per try, empty: silence
        int result;
        int frames;
    };
    const uint32_t ad = 0x001200;  // offset 0x1200 as the header bytes 1-3 carry it
    // An ack that carries another block's offset ends the call after one frame, while silence uses
    // up the three tries. A go-on status leads to the block being sent again, hence two frames in
    // that row.
    const Case cases[] = {
        {"ack", {progFrame(0x80, 0, ad, {0})}, 0, 1},
        {"ack of another block", {progFrame(0x80, 0, 0x001300, {0})}, 0x0400, 1},
        {"no ack", {{}, {}, {}}, S_NOCONN, 3},
        {"go-on status, then ack", {progFrame(0x20, 0, 0, {}), progFrame(0x80, 0, ad, {0})}, 0, 2},
        {"status 3", {progFrame(0x20, 3, 0, {})}, 0x0500, 1},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        attach(port);
        Programmer prg(port);
        // Queues one answer for each expected try; an empty entry lets that try run into its
        // time-out.
        for (const Bytes& a : c.answers)
            prg.answer(0x80, a);
        const uint8_t data[3] = {1, 2, 3};
        EXPECT_EQ(upldpk(0x1200, data, 3), c.result) << c.what;
        ASSERT_EQ(prg.count(0x80), c.frames) << c.what;
        const Bytes& f = prg.frames.front();
        // Leaves out the first three bytes and the last one. What remains is a zero, the offset
        // 0x1200 with its low byte first (00 12 00) and the three data bytes.
        EXPECT_EQ(Bytes(f.begin() + 3, f.end() - 1), (Bytes{0, 0x00, 0x12, 0, 1, 2, 3})) << c.what;
    }
    ScriptedPort dead;
    // A failed write is not repeated: despite three allowed tries, one frame is recorded and the
    // call reports no connection. The null data pointer goes with a length of zero.
    dead.failWrites = true;
    attach(dead);
    EXPECT_EQ(upldpk(0, nullptr, 0), S_NOCONN);
    EXPECT_EQ(dead.written.size(), 1u);
}

TEST_F(ModuleUpload, UploadsTheModuleOfTheProgrammerVariant)
{
    loadFixture();
    useSim(simConfig());
    // Names are passed padded with blanks to ten characters, the width they have on the wire.
    EXPECT_EQ(uploadModule("EPROM27   "), 0);
    EXPECT_EQ(sim->logCount("RX 30 SEL opt=00 name=\"system    \""), 1);
    // The module is 80 bytes long, below the 256 of a full block, so a single frame at offset 0
    // carries all of it.
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD off=0000 len=80"), 1);
    EXPECT_EQ(sim->logCount("UPLOAD module name=\"EPROM27   \" id=343031 len=80 dups=0"), 1);
    // The guard has to be released after a success as well, or the next upload would be taken for
    // a nested one.
    EXPECT_FALSE(moduleDir().uploadGuard);
}

TEST_F(ModuleUpload, WrongVariantIsModuleNotFound)
{
    loadFixture();
    useSim(simConfig());
    // Rules belong to the simulator object, so they are added after useSim and before the call
    // they should affect.
    ASSERT_TRUE(sim->addRule("wrongvariant"));
    linkDeviceFields().moduleName = "EPROM27";
    const int r = uploadModule("EPROM27   ");
    EXPECT_EQ(r, 0x0600);
    // The four blanks after the name are its three padding blanks and the one of the sentence.
    EXPECT_EQ(linkErrorText(r), "Module EPROM27    not found in module library");
    // The lookup fails before the first block goes out, so the programmer never gets part of a
    // module.
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD"), 0);
}

TEST_F(ModuleUpload, LibraryWithoutTrailer)
{
    ModuleLibImage img(fixtureDir() + "/qm401.mlb");
    // Overwrites the four bytes that start 12 before the end of the file, which is enough for the
    // directory not to be found.
    put32(img.bytes, img.bytes.size() - 12, 0x00784C4D);
    // The device base cannot be found either: only the file is open.
    ASSERT_TRUE(openDevLibrary(mutant(img, "qm401.mlb")));
    // Set by hand because the expected error text names this path.
    linkDeviceFields().moduleLibraryPath = tmp.file("qm401.mlb");
    useSim(simConfig());
    const int r = uploadModule("EPROM27   ");
    EXPECT_EQ(r, 0x0700);
    EXPECT_EQ(linkErrorText(r), "Module library " + tmp.file("qm401.mlb") + " not found");
    // Not one frame of any type was received: the missing directory is noticed before the
    // programmer is addressed.
    EXPECT_EQ(sim->logCount("RX"), 0);
}

TEST_F(ModuleUpload, NestedUploadIsRefused)
{
    // The loader type itself reported missing: its upload would run inside this one.
    loadFixture();
    ScriptedPort port;
    attach(port);
    Programmer prg(port);
    // Gives the same answer to each selection, so an upload that did start another one would show
    // up as further 0x30 frames.
    prg.answerAlways(0x30, selAnswer(2));
    EXPECT_EQ(uploadModule("EPROM27   "), S_NOCONN);
    // One selection and no upload block: the refusal comes straight after the first answer, and
    // the three tries are not spent.
    EXPECT_EQ(prg.count(0x30), 1);
    EXPECT_EQ(prg.count(0x80), 0);
}

TEST_F(ModuleUpload, ModuleStillMissingAfterItsUploadEndsTheSelection)
{
    loadFixture();
    progsim::Config cfg = simConfig();
    cfg.identity.unknownInstalled = false;
    useSim(cfg);
    // With this rule the module is still reported missing after its upload. A selection that
    // simply tried again would upload it over and over.
    ASSERT_TRUE(sim->addRule("stillmissing"));
    linkDeviceFields().moduleName = "EPROM27";
    const int r = sndtyp(linkRetry, 0);
    // Masking off the low byte accepts any code from -256 to -1. For example -3 is 0xFFFFFFFD,
    // which becomes 0xFFFFFF00.
    EXPECT_EQ(static_cast<unsigned>(r) & ~0xFFu, 0xFFFFFF00u) << std::hex << r;
    EXPECT_EQ(sim->logCount("UPLOAD module name=\"EPROM27   \""), 1);
    EXPECT_FALSE(isProgrammerIdentified());
}

TEST_F(ModuleUpload, SelBootTpNeverSucceedsWithoutASelection)
{
    struct Case {
        const char* what;
        Bytes answer;
        int result;
    };
    // The first row answers a selection with an upload ack, a frame of the wrong type. It must not
    // pass for success, and its code differs from that of plain silence.
    const Case cases[] = {
        {"upload acks only", progFrame(0x80, 0, 0, {0}), S_NOCONN},
        {"silence", {}, S_TMO},
        {"code 1", selAnswer(1), 0},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        attach(port);
        Programmer prg(port);
        if (!c.answer.empty())
            prg.answerAlways(0x30, c.answer);
        EXPECT_EQ(SelBootTp("QM401MON  "), c.result) << c.what;
        // Success ends after one frame; both failures use up the linkRetry tries.
        EXPECT_EQ(prg.count(0x30), c.result == 0 ? 1 : linkRetry) << c.what;
    }
}

TEST_F(ModuleUpload, BootSelectionsCarryTheDevicesSizeAndIdents)
{
    linkDeviceFields().hasIdentDescr = true;
    linkDeviceFields().size = 0x8000;
    linkDeviceFields().idents = {0x1E, 0x8C};
    const struct {
        const char* name;
        // Byte 16 is 22, the length of the whole frame. The size 0x8000 travels low byte first as
        // 00 80 00, then come the ident count 02 and the idents 1E 8C. In the first row the bytes
        // before the last add up to 0x519; with the carry added back that is 0x1E, and 0x1E + 0xE2
        // = 0x100.
        const char* wire;
    } rows[] = {
        {"system    ", "7F 30 16 00 73 79 73 74 65 6D 20 20 20 20 03 00 80 00 02 1E 8C E2"},
        {"QM401MON  ", "7F 30 16 00 51 4D 34 30 31 4D 4F 4E 20 20 03 00 80 00 02 1E 8C AB"},
    };
    for (const auto& r : rows) {
        ScriptedPort port;
        attach(port);
        Programmer prg(port);
        prg.answer(0x30, selAnswer(1));
        EXPECT_EQ(SelBootTp(r.name), 0) << r.name;
        ASSERT_EQ(port.written.size(), 1u) << r.name;
        EXPECT_EQ(hex(port.written[0]), r.wire) << r.name;
        EXPECT_EQ(port.purges, 1) << r.name;
    }
}

// Directory mutants: each ends in a clean code, never a hang or a stray read.
TEST_F(ModuleUpload, BrokenDirectoriesGiveCleanCodes)
{
    const std::string good = fixtureDir() + "/qm401.mlb";
    {
        ModuleLibImage img(good);
        // A walk that steps by the entry length would stay on this entry, and the count of
        // 0xFFFFFFFF set next would not stop it in reasonable time.
        put16(img.bytes, img.dirStart, 0);
        img.setCount(0xFFFFFFFFu);
        loadLibrary(mutant(img, "len0.mlb"));
        EXPECT_EQ(flagsOf("27C256") & DEV_FLAG_MODULE, 0);
        EXPECT_EQ(monitorVersionText(), "");
        useSim(simConfig());
        // The same code as for a module that is absent: a directory that cannot be walked holds
        // nothing to find.
        EXPECT_EQ(uploadModule("EPROM27   "), 0x0600);
    }
    {
        ModuleLibImage img(good);
        const std::size_t at = img.entry("EPROM27");
        ASSERT_NE(at, std::string::npos);
        // The two bytes at offset 54 of an entry are its image size, here raised to 65535. The
        // entry is still found, so the result is a read error and not the not-found code.
        put16(img.bytes, at + 54, 0xFFFF);
        loadLibrary(mutant(img, "oversize.mlb"));
        useSim(simConfig());
        const int r = uploadModule("EPROM27   ");
        EXPECT_EQ(r, 0x0B00);
        EXPECT_EQ(linkErrorText(r), "Error reading library");
        EXPECT_EQ(sim->logCount("RX 80 UPLOAD"), 0);
    }
    {
        // An entry that runs past the directory ends the walk there.
        ModuleLibImage img(good);
        // One byte more than the whole directory is long, so the entry runs over the end wherever
        // it starts.
        put16(img.bytes, img.entry("system"), static_cast<uint32_t>(img.dirEnd - img.dirStart + 1));
        loadLibrary(mutant(img, "pastdir.mlb"));
        EXPECT_EQ(monitorVersionText(), "");
    }
}

class Monitor : public ModuleUpload {
protected:
    void SetUp() override
    {
        ModuleUpload::SetUp();
        // Reads the member at the time of the call, so a test can change frameCreated after SetUp
        // and the next check sees it.
        startHooks().frameCreated = [this] { return frameCreated; };
        // Stores a scope as one line and adds " loading" if the monitor flag was already set when
        // the scope began. The order of flag and scope is thus part of the comparison.
        startHooks().beginUploadScope = [this](long long from, long long to, const char* title, const char* text) {
            scopes.push_back(std::to_string(from) + ".." + std::to_string(to) + " " + title + " " + text +
                             (isMonitorLoading() ? " loading" : ""));
        };
        hooks().sendMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            sent.push_back(code);
            return 0;
        };
        linkDeviceFields().moduleName = "EPROM27";
    }
    // The identification of a link reset, which runs the monitor check.
    int identify(const char* fw = "7.01a", int model = 401)
    {
        useSim(simConfig(fw, model));
        // Has to agree with the model the simulator reports: 1 for 401 and 0 for the other one.
        g_link.g_programmerModel = model == 401 ? 1 : 0;
        return sndtyp(linkRetry, OPT_END);
    }
    // Counts blocks, not images: one complete monitor gives 129.
    int uploads() const { return sim->logCount("RX 80 UPLOAD"); }

    bool frameCreated = true;
    std::vector<std::string> scopes;
    std::vector<unsigned> sent;
};

TEST_F(Monitor, NewerLibraryMonitorIsUploadedOnce)
{
    loadFixture();
    EXPECT_EQ(identify("7.01a"), 0);
    // 20000 bytes: 78 blocks of 256 and one of 32, then 0xFF up to 32768.
    EXPECT_EQ(sim->logCount("RX 30 SEL opt=00 name=\"QM401MON  \""), 1);
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD off=4E00 len=32"), 1);
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD off=4E20 len=256"), 1);
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD off=7F20 len=224"), 1);
    // The filler covers 32768 - 20000 = 12768 bytes, which is 49 blocks of 256 and one of 224.
    // That last one starts at 32544, or 0x7F20.
    EXPECT_EQ(uploads(), 79 + 50);
    EXPECT_EQ(sim->logCount("MONITOR complete 0..32767 pers=ok fw=7.02a tail=ok"), 1);
    EXPECT_EQ(versionBanner().substr(0, 13), "QM-401 v7.02a");
    EXPECT_EQ(scopes, (std::vector<std::string>{"0..32768 Uploading MONITOR... QM-401 loading"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), UM_UPDATE_UI), 1);
    EXPECT_FALSE(isMonitorLoading());
    EXPECT_FALSE(moduleDir().guard);
    // The next identification finds the new version.
    checkPrgId(1);
    EXPECT_EQ(sndtyp(linkRetry, OPT_END), 0);
    // The simulator is still the same one, so an unchanged total means that the second
    // identification sent no block.
    EXPECT_EQ(uploads(), 129);
}

TEST_F(Monitor, OnlyANewerVersionOfTheFirstModelIsUploaded)
{
    struct Case {
        const char* fw;
        int model;
    };
    // An equal version, a higher one, and an older one on the other model. The last shows that the
    // model alone is enough to prevent the upload.
    for (const Case& c : {Case{"7.02a", 401}, Case{"7.10a", 401}, Case{"7.01a", 505}}) {
        loadFixture();
        EXPECT_EQ(identify(c.fw, c.model), 0) << c.fw << " " << c.model;
        EXPECT_EQ(uploads(), 0) << c.fw << " " << c.model;
        EXPECT_EQ(sim->logCount("RX 30 SEL opt=00 name=\"QM401MON  \""), 0);
        // Closes the library so that the next pass loads it anew.
        closeDevLibrary();
    }
}

TEST_F(Monitor, CheckWaitsForTheMainFrame)
{
    loadFixture();
    frameCreated = false;
    EXPECT_EQ(identify(), 0);
    // A postponed check is not an error: the identification returns 0 and leaves a flag for later.
    EXPECT_TRUE(isMonitorPending());
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(traced("chk4mon() lazy loading\n"));
    // The frame's take-up after its creation.
    frameCreated = true;
    ASSERT_TRUE(isMonitorPending());
    // The flag is cleared by the caller before the check runs, and the check must not set it again
    // now that the frame exists.
    clearMonitorPending();
    EXPECT_EQ(runChk4mon(), 0);
    EXPECT_FALSE(isMonitorPending());
    EXPECT_EQ(sim->logCount("MONITOR complete"), 1);
}

TEST_F(Monitor, MonitorKeepingTheOldVersionIsUploadedOnceAnExchange)
{
    loadFixture();
    useSim(simConfig());
    // The simulator goes on reporting 7.01a after a complete upload, so a comparison of versions
    // would ask for another one at once. One upload in the exchange shows that the repeat is held
    // back.
    ASSERT_TRUE(sim->addRule("keepversion"));
    g_link.g_programmerModel = 1;
    EXPECT_EQ(sndtyp(linkRetry, OPT_END), 0);
    EXPECT_EQ(sim->logCount("MONITOR complete"), 1);
    EXPECT_EQ(uploads(), 129);
    EXPECT_FALSE(moduleDir().guard);
    // A later identification tries again, with the same image length.
    checkPrgId(1);
    EXPECT_EQ(sndtyp(linkRetry, OPT_END), 0);
    EXPECT_EQ(sim->logCount("MONITOR complete"), 2);
    // The short block appears again at 0x4E00, so the second pass started from 20000 bytes. Had it
    // taken the padded 32768 as the length, a full block would stand there.
    EXPECT_EQ(sim->logCount("RX 80 UPLOAD off=4E00 len=32"), 2);
}

// A programmer that stops answering once its new monitor is complete.
class SilentAfterMonitor : public SimPort {
public:
    using SimPort::SimPort;
    // Once the completion is logged, a frame is dropped and 0 returned, so the host sees no write
    // error and waits for an answer that does not come. The last block still goes through, because
    // its own handling writes that log line.
    int writePacket(const std::vector<unsigned char>& frame) override
    {
        return logCount("MONITOR complete") ? 0 : SimPort::writePacket(frame);
    }
};

// After a monitor upload the programmer runs new firmware: the selection's
// parameter request and checks come from its answer, not from whatever
// frame the upload left behind.
TEST_F(Monitor, SelectionAfterAMonitorUploadTakesTheNewFirmwaresAnswer)
{
    const int notConnected = 1;  // any code of the not-connected class
    struct Case {
        const char* what;
        std::vector<const char*> rules;
        bool silentAfterMonitor;
        int result;
        int params;    // parameter frames the selection sent
        // Four in one row means the first pass and the three repeats that linkRetry allows.
        int monitors;  // complete monitor uploads
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"reset silent", {}, true, notConnected, 0, 1, {}},
        {"reset answered with par=1", {}, false, 0, 1, 1, {}},
        {"old answer par=0, version kept", {"keepversion"}, false, 0, 1, 1, {}},
        // Each repeat identifies again and uploads again: only the first is free.
        {"version kept, reset never answered", {"keepversion", "silence on=sel opt=04"}, false, notConnected, 0, 4, {}},
        {"code 2, boot selection fails", {"missing name=EPROM27 count=1", "silence name=QM401MON"}, false, S_SHOWN, 0,
         0, {" Device not supported 02"}},
    };
    for (const Case& c : cases) {
        loadFixture();
        if (c.silentAfterMonitor) {
            sim = std::make_unique<SilentAfterMonitor>(simConfig());
            attach(*sim);
        } else {
            useSim(simConfig());
        }
        for (const char* rule : c.rules)
            ASSERT_TRUE(sim->addRule(rule)) << rule;
        g_link.g_programmerModel = 1;
        checkPrgId(1);
        // The programmer holds the parameters: its first answer asks for none.
        ASSERT_EQ(bootpar(), 0) << c.what;
        // Drops texts shown during the preparation, so the comparison below covers the selection
        // alone.
        shown.clear();
        const int r = sndtyp(linkRetry, OPT_FIRST);
        if (c.result == notConnected) {
            EXPECT_EQ(static_cast<unsigned>(r) & ~0xFFu, 0xFFFFFF00u) << c.what << " " << r;
        } else {
            EXPECT_EQ(r, c.result) << c.what;
        }
        // Takes off the one parameter frame that bootpar sent above.
        EXPECT_EQ(sim->logCount("RX 40 PAR") - 1, c.params) << c.what;
        EXPECT_EQ(sim->logCount("MONITOR complete"), c.monitors) << c.what;
        EXPECT_EQ(shown, c.texts) << c.what;
        EXPECT_FALSE(moduleDir().guard) << c.what;
        closeDevLibrary();
    }
}

TEST_F(Monitor, RefusedMonitorSelectionResetsTheLink)
{
    loadFixture();
    useSim(simConfig());
    ASSERT_TRUE(sim->addRule("refusemon"));
    g_link.g_programmerModel = 1;
    ASSERT_EQ(sndtyp(linkRetry, OPT_END), S_SHOWN);
    EXPECT_EQ(uploads(), 0);
    EXPECT_FALSE(isMonitorLoading());
    EXPECT_FALSE(moduleDir().guard);
    // The refusal comes before any progress display is opened, so there is none to close.
    EXPECT_TRUE(scopes.empty());
    // The reset: the device type again with option 4, and the UI refresh.
    const auto& log = sim->core.log();
    // The search for the reset starts at the refused selection; an option 4 selection from before
    // it would prove nothing.
    auto refused = std::find_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("QM401MON") != std::string::npos; });
    ASSERT_NE(refused, log.end());
    EXPECT_NE(std::find_if(refused, log.end(),
                           [](const std::string& l) { return l.rfind("RX 30 SEL opt=04 name=\"EPROM27   \"", 0) == 0; }),
              log.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), UM_UPDATE_UI), 1);
}

TEST_F(Monitor, BadMonitorSizesAreRefused)
{
    // 40000 is more than the 32768 bytes that an upload fills, and 16 is the case of an image that
    // is too small. Both fit the 16-bit field, so the value is stored unchanged.
    for (uint32_t size : {16u, 40000u}) {
        ModuleLibImage img(fixtureDir() + "/qm401.mlb");
        const std::size_t at = img.entry("MONITOR");
        ASSERT_NE(at, std::string::npos);
        put16(img.bytes, at + 54, size);
        loadLibrary(mutant(img, "mon.mlb"));
        // The identification still succeeds with a bad monitor in the library; the error code
        // shows when the check is called directly.
        EXPECT_EQ(identify(), 0) << size;
        EXPECT_EQ(chk4mon(), 0x0B00) << size;
        EXPECT_EQ(uploads(), 0) << size;
        EXPECT_FALSE(isMonitorLoading());
        closeDevLibrary();
    }
}

TEST_F(Monitor, ShortMonitorEntryHasNoVersion)
{
    ModuleLibImage img(fixtureDir() + "/qm401.mlb");
    const std::size_t at = img.entry("MONITOR");
    ASSERT_NE(at, std::string::npos);
    // Its length below 710, the rest of the directory moved up to the trailer.
    const uint32_t len = get16(img.bytes, at);
    // Keeps the first 600 bytes of the entry and cuts the rest, so an entry of 1000 bytes would
    // lose 400.
    img.bytes.erase(at + 600, len - 600);
    put16(img.bytes, at, 600);
    // The 32-bit value 8 bytes before the end has to shrink by the same amount. It is located from
    // the new file size, so this must come after the erase.
    put32(img.bytes, img.bytes.size() - 8, get32(img.bytes, img.bytes.size() - 8) - (len - 600));
    loadLibrary(mutant(img, "short.mlb"));
    EXPECT_EQ(monitorVersionText(), "");
    EXPECT_EQ(identify(), 0);
    EXPECT_EQ(uploads(), 0);
}

} // namespace
