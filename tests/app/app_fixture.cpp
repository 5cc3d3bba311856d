/*
 * Builds the surroundings the application tests run in and takes them down again. resetAllAppState
 * clears the global state, and the harness constructors then install their own session and bridge
 * or application before a test acts. A test drives the program through a harness, calls drain or
 * spinUntil to let pending work happen, and reads what the recording objects hold. The destructors
 * undo the global pointers, because these refer to members of the harness.
 */
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QEventLoop>

#include "app/app_state.h"
#include "app/dialog_hooks.h"
#include "app/file_prompt.h"
#include "app/progress.h"
#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/atomic_file.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "devdb/devdb_context.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "link/link_context.h"
#include "link/module_upload.h"
#include "link/start_up.h"
#include "link/start_hooks.h"
#include "tests/support/state_reset.h"
#include "autoprog/autoprog_device.h"
#include "ui/ui_helpers.h"

void resetAllAppState()
{
    resetCommonState();
    resetDevdbState();  // also the buffers
    resetLinkContext();
    resetStartHooks();
    resetEngineContext();
    resetEngineHooks();
    resetCommandLayer();
    resetStartUpState();
    resetModuleDir();
    resetFileHelpers();
    resetAppState();
    resetDialogHooks();
    progressState().reset();
    setProgrammerSession(nullptr);
    setFilePromptHook(nullptr);
    setDocFileDialog(nullptr);
    resetAutoprogHooks();
    setViewFactory(nullptr);
    setDocManager(nullptr);
    editorHooks() = EditorHooks();
    resetEditorHost();
    CHexWnd::setFrozen(false);
    ui::resetUiState();
}

bool RecordingSession::waitFor(const std::string& name, int timeoutMs)
{
    // named works on a copy taken under the session's mutex, so other threads can go on recording
    // during the poll.
    return spinUntil([&] { return !named(name).empty(); }, timeoutMs);
}

FrameHarness::FrameHarness(std::vector<std::string> argv)
{
    setUiBridge(&bridge);
    installBridgeHooks();
    setProgrammerSession(&session);
    frame = std::make_unique<MainFrame>(&doc, std::move(argv), backend);
}

FrameHarness::~FrameHarness()
{
    // The frame goes first, while the session and bridge are still installed; the global pointers
    // are cleared before those members die.
    frame->destroyFrame();
    frame.reset();
    setProgrammerSession(nullptr);
    setUiBridge(nullptr);
}

void FrameHarness::drain()
{
    QCoreApplication::processEvents();
    bridge.drain();
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so a timeout of 0 still succeeds when done()
    // already holds.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void selectFakeDevice(const FakeDevice& device)
{
    DeviceContext& dev = devCtx();
    dev.devClass = device.devClass;
    dev.eeprSz = device.eeprSz;
    dev.encUnits = device.encUnits;
    dev.hasConfig = device.hasConfig;
    dev.isBootloader = device.boot;
    dev.devSize = device.size;
    // Comes last, so the device fields already describe the new device when the buffer is
    // reallocated.
    dev.reallocMainBuf();
}

AppHarness::AppHarness(std::vector<std::string> args)
{
    m_dir = std::make_unique<TempDir>();
    programDir = m_dir->path() + "/";
    // An empty translation base is a valid one.
    m_dir->write("lng.dat", "");
    m_argv.push_back(programDir + "zel");
    for (std::string& a : args)
        m_argv.push_back(a);
    // Pointers are taken only once m_argv is complete, since a growing vector moves its strings
    // and would leave them dangling.
    for (std::string& a : m_argv)
        m_ptrs.push_back(a.data());
    // The closing null follows the argv convention and is not counted in m_argc.
    m_ptrs.push_back(nullptr);
    m_argc = static_cast<int>(m_argv.size());
    setProgrammerSession(&session);
    app = std::make_unique<ZelApp>(m_argc, m_ptrs.data());
    app->setProgramDir(programDir);
    auto store = std::make_unique<MemorySettingsBackend>();
    // The raw pointer is taken before the move empties store; it is valid only while the app owns
    // the backend.
    backend = store.get();
    app->setSettingsBackend(std::move(store));
    auto recordingHost = std::make_unique<RecordingHost>();
    host = recordingHost.get();
    app->setScriptHost(std::move(recordingHost));
    app->bridge()->setObserver([this](Receiver r, const BridgeMsg& m) { messages.emplace_back(r, m); });
}

AppHarness::~AppHarness()
{
    app->destroyFrame();
    app.reset();
    setProgrammerSession(nullptr);
}

bool AppHarness::start() { return app->InitInstance(); }

void AppHarness::drain()
{
    QCoreApplication::processEvents();
    if (app->bridge())
        app->bridge()->drain();
    // A second pass handles events posted while the bridge was being drained.
    QCoreApplication::processEvents();
}

std::vector<BridgeMsg> AppHarness::seen(unsigned code) const
{
    std::vector<BridgeMsg> out;
    for (const auto& [receiver, msg] : messages)
        if (msg.code == code)
            out.push_back(msg);
    return out;
}

void DocTest::SetUp()
{
    // The base reset runs first; later it would wipe the settings made below.
    AppTest::SetUp();
    optSound = 0;  // no error tones
    installBuffersLayer();
    installDeviceHooks();
    // Class 1 with 0x100 bytes, so the last address is 0xFF, the same as the range end set below.
    selectFakeDevice({1, 0, 0, 0, false, 0x100});
    manager.options().format = FMT_BINARY;
    manager.options().from = 0;
    manager.options().to = 0xFF;
    manager.setAvailable(true);
    setDocManager(&manager);
    hooks().showBox = [this](const std::string& text, unsigned) { boxes.push_back(text); };
}

void DocTest::TearDown()
{
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
    // manager is a member of the fixture and dies with it, so the global pointer must not outlive
    // the test.
    setDocManager(nullptr);
    AppTest::TearDown();
}
