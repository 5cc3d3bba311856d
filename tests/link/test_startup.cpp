// Programmer start-up against a simulated programmer on a pseudo-terminal
// (COM7), and the library reload when another model answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "buffers/device_context.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/devdb_hooks.h"
#include "devdb/settip.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "platform/settings_backend.h"
#include "tests/link/sim_port.h"
#include "tests/link/startup_fixture.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/sim_server.h"
#include "tests/support/pipe_listener.h"

using namespace linktest;
using namespace starttest;

namespace {

// Puts the program name in front and passes pointers into the strings of args, which must not
// change once the pointers are taken. The result is always 0; tests read the outcome from the exit
// hook, the recorded calls and the start-up state.
int runStart(std::vector<std::string> args)
{
    args.insert(args.begin(), "zel");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    startUp(static_cast<int>(argv.size()), argv.data());
    return 0;
}

TEST(PseudoOptions, Table)
{
    struct Case {
        const char* arg;
        int tmMul;
        const char* html;  // the resolved model, "" none
        const char* script;
        int exitCode;  // -1: no process end
    };
    // A tm_mul of zero or below leaves the default 80, and a word in front of the option name
    // makes it no option at all. For html the text after a known model is dropped, so 401/../x
    // resolves to 401, while an unknown model ends the process with 1.
    const Case cases[] = {
        {"tm_mul:10", 10, "", "", -1},
        {"tm_mul:0", 80, "", "", -1},
        {"tm_mul:-5", 80, "", "", -1},
        {"xtm_mul:10", 80, "", "", -1},
        {"html:401", 80, "401", "", -1},
        {"html:505", 80, "505", "", -1},
        {"html:401/../x", 80, "401", "", -1},
        {"html:999", 80, "", "", 1},
        {"script:a.js", 80, "", "a.js", -1},
    };
    for (const Case& c : cases) {
        // Without a fresh context the 10 of the first row would still stand in the tm_mul:0 row,
        // where 80 is expected. The hooks are reset before the row installs its own.
        resetLinkContext();
        resetStartUpState();
        resetStartHooks();
        int exitCode = -1;
        std::vector<std::string> boxes;
        // The hook only notes the code and returns, so parsing comes back here and the row can be
        // checked even after an exit.
        startHooks().exitProcess = [&](int code) { exitCode = code; };
        hooks().showBox = [&](const std::string& t, unsigned) { boxes.push_back(t); };
        std::string arg = c.arg;
        char* argv[] = {const_cast<char*>("zel"), arg.data()};
        parsePseudoOptions(2, argv);
        EXPECT_EQ(g_link.tm_mul, c.tmMul) << c.arg;
        EXPECT_EQ(startUpState().htmlModel, c.html) << c.arg;
        EXPECT_EQ(startUpState().scriptText, c.script) << c.arg;
        EXPECT_EQ(exitCode, c.exitCode) << c.arg;
        if (c.exitCode == 1) {
            EXPECT_EQ(boxes, (std::vector<std::string>{"html: param error (html:401 or html:505 )"}));
        }
        // Recognition goes by the option name alone: tm_mul:0 and html:999 count as pseudo options
        // although their values are refused.
        EXPECT_EQ(isPseudoOption(c.arg), std::string(c.arg) != "xtm_mul:10") << c.arg;
    }
    resetStartHooks();
    resetHooks();
    EXPECT_FALSE(isPseudoOption("a.hex"));
}

// Runs startUp with its surroundings replaced by recorders: calls keeps the order of the steps,
// printed gathers console and box texts alike, and exitCode holds the last exit. A test starts the
// simulator or leaves it out, adjusts the globals, calls runStart and then compares the records.
class StartUp : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        g_consoleMode = true;
        libDir = std::make_unique<TempDir>();
        // Tests delete and overwrite libraries and write html files, so they work on a copy. The
        // /. copies the contents of the fixture directory, not the directory itself.
        ASSERT_EQ(std::system(("cp -r '" + fixtureDir() + "'/. '" + libDir->path() + "'").c_str()), 0);
        devdbCtx().libDir = libDir->path();
        // COM7 points to a path that startSim fills. A test that skips startSim has a mapped port
        // with nothing behind it.
        ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", ("COM7=" + dir.file("COM7")).c_str());
        usbEnv = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + dir.path()).c_str());
        linkUsbCom = 1;
        linkPort = "COM7";
        // A stored link type makes the link count as chosen. The detection tests swap in an empty
        // backend to lose it.
        settings.write("", "linkUsbCom", "1");
        setStartUpSettings(&settings);
        hooks().conPrint = [this](const std::string& t) { printed.push_back(t); };
        hooks().showBox = [this](const std::string& t, unsigned) { printed.push_back(t); };
        // Only UM_RUN_AUTOPROG is recorded; other messages would disturb the exact comparison of
        // calls.
        hooks().sendMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            if (code == UM_RUN_AUTOPROG)
                calls.push_back("send " + std::to_string(code));
            return 0;
        };
        // Runs the operation at once on the calling thread and hands back its result. The entry is
        // made first, so whatever the operation records comes after its "op".
        linkHooks().RunOperationSync = [this](const std::function<int()>& fn) {
            calls.push_back("op");
            return fn();
        };
        StartHooks& h = startHooks();
        // Reads frame at the time of the call, so a test can clear it after SetUp.
        h.frameExists = [this] { return frame; };
        h.loadPortOptions = [this] { calls.push_back("loadPortOptions"); };
        // The process goes on: startUp returns to the test, which then checks the code.
        h.exitProcess = [this](int code) {
            calls.push_back("exit " + std::to_string(code));
            exitCode = code;
        };
        h.setActionAvailable = [this](int id, bool on) {
            calls.push_back("action " + std::to_string(id) + "=" + std::to_string(on));
        };
        h.appendAdvancedAction = [this](int id) { calls.push_back("append " + std::to_string(id)); };
    }
    void TearDown() override
    {
        resetLinkContext();
        if (server) {
            // The simulator is stopped before its log is searched. An error there fails the test
            // even when its own checks passed.
            server->stop();
            for (const std::string& line : progsim::unexpectedErrorsOf(*server, {}))
                ADD_FAILURE() << "simulator: " << line;
        }
        // The pipe made by gang() is owned here. Without gang() the pointer is null and the delete
        // does nothing; clearing it keeps the next test off a freed pipe.
        delete g_pipe;
        g_pipe = nullptr;
        resetRunMode();
        resetSettingsVars();
        StartTest::TearDown();
    }
    // Has to run before runStart, as start-up talks to the port at once. The serial 1234 returns
    // in the expected texts, and the variant id stays 401 even for model 505. Rules are texts in
    // the simulator's own syntax; a bad one stops this helper, not the calling test.
    void startSim(int model = 401, const std::vector<std::string>& rules = {})
    {
        progsim::Config cfg;
        cfg.identity.model = model;
        cfg.identity.serial = 1234;
        cfg.identity.variantId = {'4', '0', '1'};
        cfg.tmMulMs = 5;
        for (const std::string& text : rules) {
            progsim::Rule r;
            std::string err;
            ASSERT_TRUE(progsim::parseRule(text, &r, &err)) << err;
            cfg.rules.push_back(r);
        }
        server = std::make_unique<progsim::SimServer>(cfg);
        std::string err;
        ASSERT_TRUE(server->startCom(dir.file("COM7"), &err)) << err;
    }
    // Copies the log lines that begin with RX, the frames the simulator received, in order of
    // arrival. The server must have been started.
    std::vector<std::string> simRx()
    {
        std::vector<std::string> out;
        server->withCore([&](progsim::Core& c) {
            for (const std::string& l : c.log())
                if (l.rfind("RX", 0) == 0)
                    out.push_back(l);
        });
        return out;
    }
    // The directory is set and the listener is running before the pipe object is made, so the pipe
    // has a reader from the start. Index 0 matches the 0 at the end of the pipe name.
    void gang()
    {
        pipeEnv = std::make_unique<ScopedEnv>("TAVIK_PIPE_DIR", dir.path().c_str());
        listener = std::make_unique<PipeListener>(dir.path(), 0);
        ASSERT_TRUE(listener->start()) << listener->error();
        g_gangIndex = 0;
        g_pipe = new CNamedPipe("TavikPipe0");
    }

    // Declared first and so destroyed last: the simulator and the listener keep their files in it.
    TempDir dir;
    std::unique_ptr<TempDir> libDir;
    std::unique_ptr<progsim::SimServer> server;
    std::unique_ptr<ScopedEnv> ports, usbEnv, pipeEnv;
    std::unique_ptr<PipeListener> listener;
    MemorySettingsBackend settings;
    std::vector<std::string> printed;
    std::vector<std::string> calls;
    bool frame = true;
    // -1 means that exitProcess was not called.
    int exitCode = -1;
};

TEST_F(StartUp, NormalStartInItsOrder)
{
    startSim();
    chipType = "27C256";
    prefVerify = prefCheckIdents = prefCheckDevPresence = 0;
    runStart({"script:a.js"});
    EXPECT_EQ(exitCode, -1);
    // Port options are loaded between the second and third operation, and the script run is sent
    // last, after the actions are set. The simulator's log below opens with two version queries
    // and then the selection.
    EXPECT_EQ(calls, (std::vector<std::string>{"op", "op", "loadPortOptions", "op", "action 7=0", "append 4",
                                               "send " + std::to_string(UM_RUN_AUTOPROG)}));
    const std::vector<std::string> rx = simRx();
    ASSERT_GE(rx.size(), 3u);
    EXPECT_EQ(rx[0], "RX 50 VER");
    EXPECT_EQ(rx[1], "RX 50 VER");
    // The module name is padded with blanks to ten characters, EPROM27 plus three, which makes the
    // compared start 34 characters long.
    EXPECT_EQ(rx[2].substr(0, 34), "RX 30 SEL opt=04 name=\"EPROM27   \"");
    // The model is kept as 1 for a 401 and 0 for a 505; it also decides which of the two libraries
    // is loaded.
    EXPECT_EQ(g_link.g_programmerModel, 1);
    EXPECT_EQ(curDeviceName(), "27C256");
    EXPECT_EQ(devLibraryPath(), libDir->file("qm401.mlb"));
    EXPECT_EQ(devCtx().mainBuf[0], 0xFF);
    EXPECT_TRUE(isProgrammerIdentified());
    EXPECT_TRUE(traced("---START---\n"));
    EXPECT_TRUE(traced("Prgmr 0=1\n"));
}

TEST_F(StartUp, WithoutAFrameNoPortOptionsAndNoScriptRun)
{
    startSim();
    frame = false;
    runStart({"script:a.js"});
    // Compared with a start that has a frame, loadPortOptions, the appended action and the script
    // message drop out; the three operations and action 7 stay.
    EXPECT_EQ(calls, (std::vector<std::string>{"op", "op", "op", "action 7=0"}));
}

TEST_F(StartUp, SecondVersionQueryCounts)
{
    // The model changes between the two queries.
    startSim(401, {"setmodel model=505 frame=2"});
    runStart({});
    // Taking the first answer would leave 1 and qm401.mlb.
    EXPECT_EQ(g_link.g_programmerModel, 0);
    EXPECT_EQ(devLibraryPath(), libDir->file("qm505.mlb"));
}

TEST_F(StartUp, NothingAnswersInGangMode)
{
    // No simulator is started. Gang mode still goes on without an exit, loads the 401 library and
    // reports the missing programmer through the pipe.
    gang();
    runStart({});
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(devLibraryPath(), libDir->file("qm401.mlb"));
    EXPECT_TRUE(startUpState().noProgrammer);
    EXPECT_TRUE(traced("Prgmr 2=1 isNoPrg=1\n"));
    ASSERT_TRUE(listener->waitFor(1, 60000));
    // The message includes its closing zero: 13 characters and the zero make 14. The length is
    // given because a string built from the literal alone would stop before the zero.
    EXPECT_EQ(listener->messages().back(), std::string("sn:No connect\0", 14));
}

TEST_F(StartUp, GangModeSendsTheSerial)
{
    startSim();
    gang();
    runStart({});
    // The message crosses a pipe to the listener, so it may arrive after runStart has returned.
    ASSERT_TRUE(listener->waitFor(1, 60000));
    EXPECT_EQ(listener->messages().back(), std::string("sn: 1234\0", 9));
}

TEST_F(StartUp, MissingLibraryEndsWithCode1)
{
    startSim();
    ::unlink(libDir->file("qm401.mlb").c_str());
    runStart({});
    EXPECT_EQ(exitCode, 1);
    // The whole list is compared, so a second message would fail the test too.
    EXPECT_EQ(printed, (std::vector<std::string>{"Device Database loading error"}));
}

TEST_F(StartUp, BrokenLibraryIsFatal)
{
    startSim();
    // The file exists and can be read but its contents are damaged, which gives another text than
    // a missing library.
    ASSERT_EQ(std::system(("cp '" + fixtureDir() + "/broken/flip_base.mlb' '" + libDir->file("qm401.mlb") + "'").c_str()),
              0);
    runStart({});
    EXPECT_EQ(exitCode, 1);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "qm505/qm401Device library is old or invalid");
}

TEST_F(StartUp, UnmappedCommandLinePortEndsWithCode1)
{
    // The port is set directly in both variables, since runStart passes no port argument. COM9 is
    // not mapped, so the open fails and no simulator is needed.
    g_cmdLinePort = "COM9";
    linkPort = "COM9";
    runStart({});
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(printed, (std::vector<std::string>{"Open port error: COM9"}));
}

TEST_F(StartUp, ScanModeScansAndEnds)
{
    startSim();
    g_scanMode = true;
    runStart({});
    // The scan ends with 1 even though it found a programmer, so this code alone does not mean an
    // error.
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(printed, (std::vector<std::string>{"COM7 SN: 1234"}));
}

TEST_F(StartUp, HtmlModeWritesTheListAndEnds)
{
    startSim();
    // The list is written to a path relative to the working directory, so the change of directory
    // puts it into the temporary copy.
    ScopedChdir cwd(libDir->path());
    runStart({"html:401/../x"});
    EXPECT_EQ(exitCode, 0);
    struct stat st {};
    // The file name carries the resolved model 401; the rest of the argument does not reach the
    // path.
    EXPECT_EQ(::stat(libDir->file("html/ardolist401.htm").c_str(), &st), 0);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].substr(0, 12), "Input file:\t");
    EXPECT_NE(printed[0].find("\nOutput file\thtml/ardolist\nMLB entry count:\t"), std::string::npos);
}

TEST_F(StartUp, UnsetLinkIsDetectedFirst)
{
    startSim();
    // With no stored link type and no port name, start-up has to find the link itself before it
    // can query the programmer.
    MemorySettingsBackend empty;
    setStartUpSettings(&empty);
    linkPort.clear();
    runStart({});
    EXPECT_EQ(linkPort, "COM7");
    EXPECT_EQ(g_link.g_programmerModel, 1);
    EXPECT_FALSE(startUpState().noProgrammer);
}

// Detection would take the free USB programmer first; /p COM7 names another.
TEST_F(StartUp, CommandLinePortWinsOverFirstStartDetection)
{
    startSim();
    // A second simulator, serial 77, waits in the directory the USB backend searches, so detection
    // would have something to find.
    progsim::Config usbCfg;
    usbCfg.identity.serial = 77;
    usbCfg.link = progsim::LinkKind::Usb;
    progsim::SimServer usb(usbCfg);
    std::string err;
    ASSERT_TRUE(usb.startUsb(dir.file("a.usb"), &err)) << err;
    MemorySettingsBackend empty;
    setStartUpSettings(&empty);
    g_cmdLinePort = "COM7";
    linkUsbCom = 1;
    linkPort = "COM7";
    runStart({});
    usb.stop();
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(linkPort, "COM7");
    EXPECT_EQ(linkUsbCom, 1);
    // Shown from both sides: the COM simulator got the version query, and the USB log, read after
    // its stop, holds no connection.
    ASSERT_FALSE(simRx().empty());
    EXPECT_EQ(simRx()[0], "RX 50 VER");
    usb.withCore([](progsim::Core& c) {
        for (const std::string& line : c.log())
            EXPECT_NE(line, "USB connect") << "the USB programmer was opened";
    });
}

class LastChip : public StartTest {};

TEST_F(LastChip, Choice)
{
    loadFixture();
    selectLastChip("");
    // An empty name selects 155RE3, while an unknown one falls back to index 15.
    EXPECT_EQ(devCtx().devIndex, findDevice("155RE3"));
    selectLastChip("27C512");
    EXPECT_EQ(devCtx().devIndex, findDevice("27C512"));
    selectLastChip("NOSUCHCHIP");
    EXPECT_EQ(devCtx().devIndex, 15);
    // A library of at most 15 devices has no device 15.
    devdbCtx().lib.nDev = 10;
    selectLastChip("NOSUCHCHIP");
    EXPECT_EQ(devCtx().devIndex, 0);
}

// Begins with the 401 library loaded and the model at 1, so reloadLibrary(0) is a real change to
// the 505 library. The hooks record file name changes and posted messages.
class LibReload : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        libDir = std::make_unique<TempDir>();
        ASSERT_EQ(std::system(("cp -r '" + fixtureDir() + "'/. '" + libDir->path() + "'").c_str()), 0);
        devdbCtx().libDir = libDir->path();
        startHooks().setMainFileName = [this](const std::string& n) { mainFileNames.push_back(n); };
        hooks().postMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            posted.push_back(code);
            return 0;
        };
        loadLibrary(libDir->file("qm401.mlb"));
        g_link.g_programmerModel = 1;
    }
    // The index must be set before settip works on it, and the link fields are synced last to take
    // over the new device. An unknown name stops before settip sees a negative index.
    void select(const char* name)
    {
        devCtx().devIndex = findDevice(name);
        ASSERT_GE(devCtx().devIndex, 0) << name;
        settip(true);
        syncLinkDeviceFields();
    }
    // List 0 looks up the manufacturer, another list the type. A null name becomes an empty text,
    // because a std::string must not be built from null.
    std::string group(int list)
    {
        const DevRecord* r = devRecordAt(devCtx().devIndex);
        const char* g = getGroupName(list, list == 0 ? r->manuf : r->type);
        return g ? g : "";
    }

    std::unique_ptr<TempDir> libDir;
    std::vector<std::string> mainFileNames;
    std::vector<unsigned> posted;
};

TEST_F(LibReload, KeepsTheDeviceByNameManufacturerAndType)
{
    select("27C256");
    // The old index is kept to show that the device was found again by its properties; the same
    // number in the second library would be another device.
    const int before = devCtx().devIndex;
    EXPECT_EQ(reloadLibrary(0), 0);
    EXPECT_EQ(devLibraryPath(), libDir->file("qm505.mlb"));
    EXPECT_EQ(g_link.g_programmerModel, 0);
    EXPECT_NE(devCtx().devIndex, before) << "the second library keeps another order";
    EXPECT_STREQ(devCtx().devName, "27C256");
    EXPECT_EQ(group(0), "Atmel");
    EXPECT_EQ(group(1), "EPROM");
    EXPECT_EQ(curModuleLibraryPath(), libDir->file("qm505.mlb"));
    EXPECT_TRUE(mainFileNames.empty()) << "found by its groups: the file name stays";
    EXPECT_TRUE(posted.empty() || std::count(posted.begin(), posted.end(), UM_CHIP_CHANGED) == 0);
}

TEST_F(LibReload, DeviceMissingInTheOtherLibraryStopsTheExchange)
{
    select("27C1024");
    // Drops messages from the selection, so that only those of the reload are compared.
    shown.clear();
    EXPECT_EQ(reloadLibrary(0), -1);
    EXPECT_EQ(devCtx().devIndex, 0);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), UM_CHIP_CHANGED), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Unknown device: 27C1024"}));
}

TEST_F(LibReload, SelectionThatFindsAnotherModelSendsNoRequest)
{
    select("27C1024");
    // The loaded library is for a 401, but a 505 answers. The selection leads to a version query
    // and a reload, where 27C1024 is missing, so no second selection follows.
    progsim::Config cfg;
    cfg.identity.model = 505;
    cfg.identity.serial = 1234;
    SimPort port(cfg);
    useCom(true);
    attach(port);
    prefCheckIdents = 0;
    prefCheckDevPresence = 0;
    ASSERT_EQ(initPacketPool(), 2);
    EXPECT_EQ(sndtyp(linkRetry, 0), S_SHOWN);
    std::vector<std::string> rx;
    for (const std::string& l : port.core.log())
        if (l.rfind("RX", 0) == 0)
            rx.push_back(l.substr(0, 16));
    // Sixteen characters are just enough to keep the option value of the selection; the shorter
    // version line stays whole.
    EXPECT_EQ(rx, (std::vector<std::string>{"RX 30 SEL opt=10", "RX 50 VER"}));
    EXPECT_EQ(devLibraryPath(), libDir->file("qm505.mlb"));
}

TEST_F(LibReload, SelectionRepeatedAfterTheReloadCarriesTheOtherModelsModuleName)
{
    select("27C512");
    ASSERT_EQ(curModuleName(), "EPROM27   ");
    progsim::Config cfg;
    cfg.identity.model = 505;
    cfg.identity.serial = 1234;
    cfg.identity.variantId = {'5', '0', '5'};  // the second library's module id
    SimPort port(cfg);
    // The simulator reports the 505 module as missing once, which forces one upload under the new
    // name.
    ASSERT_TRUE(port.addRule("missing name=EPROM27W count=1"));
    useCom(true);
    attach(port);
    prefCheckIdents = 0;
    prefCheckDevPresence = 0;
    ASSERT_EQ(initPacketPool(), 2);
    g_link.no_par = 1;  // the parameters of the new chip are still to be sent
    EXPECT_EQ(sndtyp(linkRetry, OPT_FIRST), 0);
    EXPECT_EQ(devLibraryPath(), libDir->file("qm505.mlb"));
    std::vector<std::string> names;
    for (const std::string& l : port.core.log()) {
        // The name starts 7 characters after the match, past the blank, name= and the quote, and
        // is always ten characters wide.
        const std::size_t at = l.find(" name=\"");
        if (l.rfind("RX 30 SEL", 0) == 0 && at != std::string::npos)
            names.push_back(l.substr(at + 7, 10));
    }
    // Guards the access to the first name and proves that selections went on after the reload.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "EPROM27   ") << "the first selection is made on the first library";
    // Only the first selection may carry the old module name, so it is taken out before the others
    // are checked.
    names.erase(names.begin());
    for (const std::string& n : names)
        EXPECT_TRUE(n == "EPROM27W  " || n == "system    ") << n;
    // The id is the variant id in hex: '5', '0', '5' are 35, 30, 35. A count of 1 shows that the
    // module was not uploaded again.
    EXPECT_EQ(port.logCount("UPLOAD module name=\"EPROM27W  \" id=353035"), 1);
}

} // namespace
