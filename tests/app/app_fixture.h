#pragma once
// Shared pieces of the application tests: a full reset of the program's
// state, a recording programmer session, and a main frame on its own bridge
// and in-memory settings store.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/programmer_session.h"
#include "app/script_host.h"
#include "app/zel_app.h"
#include "tests/support/temp_dir.h"
#include "app/main_frame.h"
#include "app/ui_bridge.h"
#include "app/zel_doc.h"
#include "platform/settings_backend.h"

// Everything the application and the layers below keep, back to its start.
void resetAllAppState();

// Records every call (name and thread); device capabilities come from the
// device context as in the default session.
class RecordingSession : public IProgrammerSession {
public:
    struct Call {
        std::string name;
        std::thread::id thread;
        int arg = 0;
    };

    void startUp(int, char**) override { record("startUp"); }
    bool isPseudoOption(const std::string& arg) override { return arg.rfind("tm_mul:", 0) == 0; }
    bool isMonitorLoading() override { return monitorLoading; }
    bool isMonitorPending() override { return false; }
    void runChk4mon() override { record("runChk4mon"); }
    void cmdReadDevice() override { record("cmdReadDevice"); }
    void cmdProgramDevice() override { record("cmdProgramDevice"); }
    void cmdCompareDevice() override { record("cmdCompareDevice"); }
    void cmdBlankCheck() override { record("cmdBlankCheck"); }
    void cmdDataFitCheck() override { record("cmdDataFitCheck"); }
    void cmdIdents() override { record("cmdIdents"); }
    void cmdAbout() override { record("cmdAbout"); }
    void cmdErase() override { record("cmdErase"); }
    void cmdProgramSecret() override { record("cmdProgramSecret"); }
    void cmdProgramProtect() override { record("cmdProgramProtect"); }
    void cmdProgramEncrypt() override { record("cmdProgramEncrypt"); }
    void cmdConfiguration() override { record("cmdConfiguration"); }
    int cmdSelfTest() override { return record("cmdSelfTest"), 0; }
    void cmdLoadKeys() override { record("cmdLoadKeys"); }
    void runSimpleAutoprog() override { record("runSimpleAutoprog"); }
    int loadFile(const std::string& name, FileRange& range) override
    {
        record("loadFile");
        return realLoad ? IProgrammerSession::loadFile(name, range) : loadResult;
    }
    void setMainFileName(const std::string& name) override { record("setMainFileName:" + name); }
    void selectComPort(int index) override { record("selectComPort", index); }
    int openPort(int n) override { return record("openPort", n), 0; }
    void setLinkUsbCom(int value) override { record("setLinkUsbCom", value); }
    void resetLinkAndNotify() override { record("resetLinkAndNotify"); }
    int setBaudRate(int baud) override { return record("setBaudRate", baud), 0; }
    void settip(bool full) override { record("settip", full ? 1 : 0); }
    void restoreParams() override { record("restoreParams"); }
    void rememberCurrentChip() override { record("rememberCurrentChip"); }
    int recentChipIndex(int, std::string& text) override
    {
        text = recentName;
        return recentIndex;
    }
    bool isCmdEnabled(int id) override
    {
        return disabledCmds.count(id) == 0 && (allCmdsEnabled || IProgrammerSession::isCmdEnabled(id));
    }
    std::vector<RecentMenuItem> recentChipMenu() override { return recentMenu; }
    int autoprogPassCount() override { return passCount; }
    void resetAutoprogPassCount() override { passCount = 0; }
    void saveOnExit() override { record("saveOnExit"); }
    void applyDataMask() override { record("applyDataMask"); }
    void clearPldBuffer() override { record("clearPldBuffer"); }

    void record(const std::string& name, int arg = 0)
    {
        std::lock_guard lock(mutex);
        calls.push_back({name, std::this_thread::get_id(), arg});
    }
    std::vector<Call> snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // The calls named name, in order.
    std::vector<Call> named(const std::string& name)
    {
        std::vector<Call> out;
        for (const Call& c : snapshot())
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    bool waitFor(const std::string& name, int timeoutMs);

    std::mutex mutex;
    std::vector<Call> calls;
    bool monitorLoading = false;
    int loadResult = 0;
    bool realLoad = false;  // loads through the file layer instead of answering loadResult
    int recentIndex = -1;
    std::string recentName;
    // Command states: none of the listed ones; the others as the engine
    // says, or all with allCmdsEnabled.
    bool allCmdsEnabled = false;
    std::set<int> disabledCmds;
    std::vector<RecentMenuItem> recentMenu;
    int passCount = 0;
};

// A main frame with its own bridge, settings store and recording session.
class FrameHarness {
public:
    explicit FrameHarness(std::vector<std::string> argv = {"zel"});
    ~FrameHarness();

    // Handles what the bridge holds (posted messages, queued sends).
    void drain();

    UiBridge bridge;
    MemorySettingsBackend backend;
    RecordingSession session;
    CZelDoc doc;
    std::unique_ptr<MainFrame> frame;
};

// Processes events until done() or the timeout; false on timeout.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);

// A fake device in the device context.
struct FakeDevice {
    uint32_t devClass = 1;
    uint32_t eeprSz = 0;
    uint32_t encUnits = 0;
    uint32_t hasConfig = 0;
    bool boot = false;
    uint32_t size = 0x8000;
};
void selectFakeDevice(const FakeDevice& device);

// A script host that records what it is asked and ends each run as told.
class RecordingHost : public IScriptHost {
public:
    bool runFile(const std::string& path, int mode, int arg) override
    {
        runs.push_back(path + ":" + std::to_string(mode) + ":" + std::to_string(arg));
        return true;
    }
    void quit() override { ++quits; }
    void stop() override { ++stops; }
    void setGui(ScriptGui g) override { gui = g; }
    bool isRunning() override { return false; }
    int runResult() override { return result; }

    std::vector<std::string> runs;
    int quits = 0;
    int stops = 0;
    ScriptGui gui = ScriptGui::Window;
    int result = 0;
};

// The whole application in this process: a program directory with a
// translation base, an in-memory settings store, the recording session and
// host.  start() runs InitInstance.
class AppHarness {
public:
    explicit AppHarness(std::vector<std::string> args = {});
    ~AppHarness();

    bool start();
    // Handles the bridge's mailbox and the posted events.
    void drain();
    // Every message the bridge delivers, in order.
    std::vector<BridgeMsg> seen(unsigned code) const;

    std::string programDir;
    MemorySettingsBackend* backend = nullptr;  // owned by the app
    RecordingSession session;
    RecordingHost* host = nullptr;             // owned by the app
    std::unique_ptr<ZelApp> app;
    std::vector<std::pair<Receiver, BridgeMsg>> messages;

private:
    std::vector<std::string> m_argv;
    std::vector<char*> m_ptrs;
    int m_argc = 0;
    std::unique_ptr<TempDir> m_dir;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { resetAllAppState(); }
    void TearDown() override { resetAllAppState(); }
};

// A document manager over a 256-byte fake device whose files are binary
// from 0 to 0xFF; message boxes are recorded in boxes.
class DocTest : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CZelDocManager manager;
    TempDir dir;
    std::vector<std::string> boxes;
};
