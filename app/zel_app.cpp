/*
 * Builds, runs and ends the application. The constructor parses the command line and settles the
 * Qt platform, InitInstance fills the lower layers' hook tables and then creates document, frame
 * and document manager in that order, and run() adds the event loop and the exit code. The hooks
 * are plain functions that look up the frame, the bridge or the application each time they are
 * called, because they are installed before the frame exists. Opening a file goes through the
 * manager once there is one and ends in openDocumentNow. A command-line script starts only after
 * the operation thread has become idle.
 */
#include "app/zel_app.h"

#include "app/editor_wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "app/app_state.h"
#include "app/boxes.h"
#include "app/cscript_host.h"
#include "app/dialog_install.h"
#include "app/file_prompt.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/progress.h"
#include "app/script_host.h"
#include "app/ui_bridge.h"
#include "app/zel_doc.h"
#include "autoprog/autoprog_device.h"
#include "autoprog/script_builder.h"
#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/prg_command.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "engine/command_layer.h"
#include "engine/engine_hooks.h"
#include "engine/op_shared.h"
#include "link/link_context.h"
#include "link/link_hooks.h"
#include "link/start_hooks.h"
#include "link/start_up.h"
#include "platform/console_signals.h"
#include "platform/display_probe.h"
#include "platform/settings_backend.h"
#include "ui/help.h"
#include "ui/ui_hooks.h"

namespace {

// Set by the constructor and cleared by the destructor. Code reached through hooks can run outside
// that span, so it has to test for null.
ZelApp* g_app = nullptr;

// The 32912 hand-over waits for the operation thread (see runCommandLineScript).
std::atomic<bool> g_scriptWaits{false};

const char* const kUsage =
    "Synatax: zel.exe  [options] [filename]\n"
    "    options: /p port       - set port\n"
    "             /s scriptFile - start script\n"
    "             /?            - help\n";

// stat follows symbolic links, so a link to a regular file passes. A directory, a device or a path
// that cannot be read gives false.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/work/a.hex" gives "a.hex". A name without a slash comes back whole, and a path ending in a
// slash gives an empty string.
std::string plainFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Window mode without a reachable display: one line and exit code 1, before
// Qt would abort.  Qt's xcb platform also takes "-display NAME".
void exitWithoutDisplay(const std::vector<std::string>& argv)
{
    const char* display = nullptr;
    // The bound i + 1 keeps argv[i + 1] inside the list, so a "-display" in last place, without a
    // name, is ignored. When the option is repeated the last one counts.
    for (std::size_t i = 1; i + 1 < argv.size(); ++i)
        if (argv[i] == "-display")
            display = argv[i + 1].c_str();
    const std::string problem = displayProblem(std::getenv("QT_QPA_PLATFORM"), display);
    if (problem.empty())
        return;
    std::fprintf(stderr, "cannot open the display: %s\n", problem.c_str());
    exitProcess(1);
}

// The monitor upload's progress window, held between its two hooks.
std::unique_ptr<OperationScope>& uploadScope()
{
    // Null while no upload is running. A new scope is built before the assignment destroys an old
    // one, so two begin calls without an end between them overlap for a moment.
    static std::unique_ptr<OperationScope> scope;
    return scope;
}

} // namespace

ZelApp* zelApp() { return g_app; }

// Answers from the parsed command line and not from g_consoleMode, which InitInstance sets much
// later. That lets the constructor and installHooks ask it already.
bool ZelApp::hiddenMode() const
{
    return isGangMode() || !m_cmdLine.script.empty() || m_cmdLine.help || m_cmdLine.scan ||
           m_cmdLine.badPipeNumber;
}

ZelApp::ZelApp(int& argc, char** argv)
{
    g_app = this;
    // QApplication removes the options it knows from argc and argv, so the copy is taken first and
    // MainFrame later receives the full list. A null entry becomes an empty string, which keeps
    // the positions.
    for (int i = 0; i < argc; ++i)
        m_argv.emplace_back(argv[i] ? argv[i] : "");
    m_cmdLine.isPseudoOption = [](const std::string& arg) { return programmerSession().isPseudoOption(arg); };
    // The first entry is the program name and is left out. With an empty list the offset is 0,
    // because begin() + 1 would lie past the end.
    parseCommandLine(std::vector<std::string>(m_argv.begin() + (m_argv.empty() ? 0 : 1), m_argv.end()), m_cmdLine);

    // The platform plugin is fixed when the application object is built.
    const bool hidden = hiddenMode();
    // Replaces a platform already set in the environment, so a hidden run needs no display and
    // skips the display check.
    if (hidden)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!QApplication::instance())
        exitWithoutDisplay(m_argv);
    // Boxes before the frame exists reach the gang server through this client.
    if (isGangMode()) {
        // Each gang index has its own pipe name: index 3 connects as "TavikPipe3". m_pipe owns the
        // client and g_pipe only borrows it.
        m_pipe = std::make_unique<CNamedPipe>("TavikPipe" + std::to_string(g_gangIndex));
        g_pipe = m_pipe.get();
    }
    // m_qapp stays empty when an application object already exists, so the destructor does not
    // delete one that belongs to somebody else.
    if (!QApplication::instance())
        m_qapp = std::make_unique<QApplication>(argc, argv);
    m_bridge = std::make_unique<UiBridge>();
    setUiBridge(m_bridge.get());
    // From here on m_host is never left null by the setters, so scriptHost() and the start-up can
    // use it without a test.
    m_host = std::make_unique<NullScriptHost>();
}

// The order matters. The frame was given a pointer to the document and goes first, then the global
// pointers to this object's parts are cleared, and the unique_ptr members are freed only after
// this body has ended.
ZelApp::~ZelApp()
{
    destroyFrame();
    // Nothing may reach this application's parts any more.
    operationThread().setWaiter(nullptr);
    operationThread().setOnIdle(nullptr);
    // The start-up layer holds the address of the store owned by m_settings, which is about to be
    // destroyed with the other members.
    setStartUpSettings(nullptr);
    delete m_doc;
    m_doc = nullptr;
    setDocManager(nullptr);
    setUiBridge(nullptr);
    m_bridge.reset();
    // A g_pipe that points to some other client stays as it is.
    if (g_pipe == m_pipe.get())
        g_pipe = nullptr;
    if (g_app == this)
        g_app = nullptr;
}

// Call this before InitInstance. The hooks and the frame keep the store's address, so a later
// exchange would leave them with a destroyed object.
void ZelApp::setSettingsBackend(std::unique_ptr<ISettingsBackend> backend) { m_settings = std::move(backend); }

// A null argument puts the do-nothing host back. The new host is not attached here: InitInstance
// does that, and a host set after it needs ensureScriptHost.
void ZelApp::setScriptHost(std::unique_ptr<IScriptHost> host)
{
    m_host = host ? std::move(host) : std::make_unique<NullScriptHost>();
}

IScriptHost& ZelApp::scriptHost() { return *m_host; }

void ZelApp::ensureScriptHost()
{
    if (!m_host)
        m_host = std::make_unique<NullScriptHost>();
    m_host->attach();
}

// The INI store is created at the first request, so a backend set earlier prevents the default
// file from being used.
ISettingsBackend& ZelApp::settings()
{
    if (!m_settings)
        m_settings = std::make_unique<IniSettingsBackend>(IniSettingsBackend::defaultPath());
    return *m_settings;
}

// Returns false in every case, so InitInstance can leave with "return fail(...)". With
// skipExitSteps set, ExitInstance does not write the recent list, which is needed while that list
// has not been loaded yet.
bool ZelApp::fail(int code, bool skipExitSteps)
{
    m_exitCode = code;
    m_skipExitSteps = skipExitSteps;
    return false;
}

// Runs before the translation base is loaded and before the frame exists. The general installers
// come first, and single hook entries are then set on top of them.
void ZelApp::installHooks()
{
    installBridgeHooks();
    installEditorHooks();
    installEditorViews();
    // wParam carries the address of the sender's record, so the sender has to keep it alive until
    // the box is closed. The mask keeps bits 4 to 7 of the flags: 0x34 becomes 0x30.
    m_bridge->registerReceiver(Receiver::App, [this](const BridgeMsg& msg) -> intptr_t {
        if (msg.code == APP_SHOW_BOX)
            if (const auto* record = reinterpret_cast<const QuestionBoxRecord*>(msg.wParam))
                runPlainBox(record->text, record->flags & 0xF0);
        return 0;
    });
    installProgressHooks();
    ui::installUiHooks();
    // Window mode has real boxes from the start, so a missing translation
    // base is reported in one.  The hidden modes install nothing here: the
    // console flag is not set yet, and an offscreen box would never return.
    if (!hiddenMode())
        installBoxHooks();
    ui::setHelpHandler([](int topic) { showHelpTopic(topic); });

    // The lower layers' own installers.
    installDeviceHooks();
    installBuffersLayer();
    installDevdbHooks();
    installLinkHooks();
    installEngineHooks();
    installCommandLayer();

    bufferHooks().hasMainWindow = [] { return frameExists(); };
    bufferHooks().setFoundAreas = [](const MemAreas& found) {
        if (MainFrame* frame = mainFrame())
            frame->setMemAreas(found);
    };
    // Gives null until InitInstance has made the manager available, so the buffer layer must be
    // ready to work without a record.
    bufferHooks().docOptions = []() -> const FileRange* {
        CZelDocManager* manager = docManager();
        return manager && manager->isAvailable() ? &manager->options() : nullptr;
    };

    linkHooks().RunOperationSync = [](const std::function<int()>& fn) { return RunOperationSync(fn); };

    StartHooks& start = startHooks();
    start.frameExists = [] { return frameExists(); };
    start.frameCreated = [] { return frameCreated(); };
    start.loadPortOptions = [] {
        if (MainFrame* frame = mainFrame())
            frame->loadPortOptions();
    };
    start.exitProcess = [](int code) { exitProcess(code); };
    start.setMainFileName = [](const std::string& name) { programmerSession().setMainFileName(name); };
    // The stored advanced list loads as actions in every mode.
    installAutoprogHooks();
    // The pointer leads into the frame's options and is good only as long as that frame lives; it
    // should be fetched again for each use.
    autoprogHooks().advancedList = []() -> ptrlist<IPrgCommand>* {
        MainFrame* frame = mainFrame();
        return frame ? &frame->options().getAprgAdvList() : nullptr;
    };
    // Nothing is added when there is no frame, no creator hook, or no command for the id.
    start.appendAdvancedAction = [](int id) {
        MainFrame* frame = mainFrame();
        IPrgCommand* command = frame && hooks().createPrgCommand ? hooks().createPrgCommand(id) : nullptr;
        if (command)
            frame->options().getAprgAdvList().push_back(command);
    };
    // Model 0 selects the second model's library; any other value selects the first's.
    start.libraryPath = [](int model) { return model != 0 ? g_firstModelFiles.mlbPath : g_secondModelFiles.mlbPath; };
    start.beginUploadScope = [](long long from, long long to, const char* title, const char* text) {
        uploadScope() = std::make_unique<OperationScope>(from, to, title, false, text);
    };
    start.endUploadScope = [] { uploadScope().reset(); };
    setStartUpSettings(&settings());

    // The advanced autoprogramming list lives in the frame's settings store.
    commandHooks().advancedCount = [] {
        MainFrame* frame = mainFrame();
        return frame ? static_cast<int>(frame->options().getAprgAdvList().size()) : 0;
    };
    // Gives -1 for a missing frame, for an index outside the list and for an entry without a
    // descriptor. With three entries the valid indexes are 0 to 2.
    commandHooks().advancedId = [](int i) {
        MainFrame* frame = mainFrame();
        if (!frame || i < 0 || i >= static_cast<int>(frame->options().getAprgAdvList().size()))
            return -1;
        const PrgCommandDescr* descr = frame->options().getAprgAdvList()[static_cast<std::size_t>(i)]->descriptor();
        return descr ? descr->id : -1;
    };

    EngineHooks& engine = engineHooks();
    engine.BeginProgress = [](const char* caption, bool noCancel, const char* title) {
        BeginProgress(caption, noCancel, title);
    };
    engine.PostOperation = [](std::function<void()> fn) { PostOperation(std::move(fn)); };
    engine.setEditorsFrozen = [](bool frozen) {
        if (MainFrame* frame = mainFrame())
            frame->FreezeEditors(frozen);
    };
    // The hook tables are not emptied when the application object goes, so g_app is tested before
    // its host is asked.
    engine.isScriptRunning = [] { return g_app && g_app->scriptHost().isRunning(); };
    engine.hasScriptWindow = [] { return uiBridge() && uiBridge()->hasReceiver(Receiver::ScriptWindow); };
    engine.sendScriptWindow = [](unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        UiBridge* bridge = uiBridge();
        return bridge ? bridge->send(Receiver::ScriptWindow, BridgeMsg{code, wParam, lParam, {}, 0}) : 0;
    };
    engine.chooseFile = [](const FileChoice& choice, std::string& path) {
        FilePrompt prompt;
        prompt.open = true;
        prompt.filter = choice.filter;
        prompt.defaultExt = choice.extension;
        prompt.parent = mainFrame();
        return promptFileName(prompt, path);
    };

    // 32912 waits while an operation is pending or running; the end of the
    // operation hands it over again.
    operationThread().setWaiter(m_bridge.get());
    // The exchange reads and clears the flag in one step. Of this callback and
    // runCommandLineScript only one can find it set, so the script is not posted and started for
    // the same request.
    operationThread().setOnIdle([] {
        if (g_scriptWaits.exchange(false))
            postFrameCommand(kIdRunScript);
    });
}

// True means the event loop should run. False ends the run with the code given to fail(), which
// also covers the help run with its code 0.
bool ZelApp::InitInstance()
{
    // 2. The files beside the program.
    if (m_programDirOverride.empty())
        InitFilePaths();
    else
        InitFilePaths(m_programDirOverride);
    // "/opt/zel/" becomes "/opt/zel", while the root "/" keeps its slash because of the length
    // test.
    std::string libDir = g_programDir;
    if (libDir.size() > 1 && libDir.back() == '/')
        libDir.pop_back();
    devdbCtx().libDir = libDir;
    installHooks();
    m_host->attach();

    // 3. The translation base; nothing else exists yet.
    if (loadLangData(g_langBasePath) != 0) {
        // The text stays in English since no translations are loaded. It goes to the gang server,
        // the console or a box, and the options are tested one by one because g_consoleMode is not
        // set yet.
        const char* text = "Language database loading error";
        if (g_pipe)
            g_pipe->sendLog(text);
        else if (!m_cmdLine.script.empty() || m_cmdLine.help || m_cmdLine.scan || m_cmdLine.badPipeNumber)
            hooks().conPrint(text);
        else
            QMessageBox(QMessageBox::Critical, QStringLiteral("Tavik Quillon"), QString::fromLatin1(text)).exec();
        return fail(1, true);
    }

    // 4., 5. The settings store and the recent files with their formats.
    QCoreApplication::setOrganizationName(QStringLiteral("Ardo Ltd."));
    QCoreApplication::setApplicationName(QStringLiteral("Tavik Quillon"));
    ISettingsBackend& store = settings();
    m_recent.load(store);
    // The formats move to a map keyed by path, where openRecentFile looks them up. ExitInstance
    // joins the two again before saving.
    splitRecentEntries(m_recent.entries(), g_recentFileFormats);

    // 9., 10. The run mode.
    if (m_cmdLine.badPipeNumber) {
        std::printf(translateFormat("Bad pipe number: %s"), m_cmdLine.badPipeNumber->c_str());
        std::printf("\n");
        std::fflush(stdout);
        g_traceLog.printf("bad pipe number: %s\n", m_cmdLine.badPipeNumber->c_str());
        return fail(1, true);
    }
    if (isGangMode()) {
        // A gang run has no window to take orders from, so it must be given a script or a scan.
        if (m_cmdLine.script.empty() && !m_cmdLine.scan) {
            std::printf("/s is missing for  /z option");
            std::fflush(stdout);
            g_traceLog.printf("/s is missing for /z mode");
            return fail(1, true);
        }
        g_consoleMode = true;
    } else if (!m_cmdLine.script.empty() || m_cmdLine.help || m_cmdLine.scan) {
        installConsoleSignals(&g_ctrlCPressed, &g_abortFlag);
        g_consoleMode = true;
        // Ctrl+C also ends a script that loops in script code; an operation
        // in progress ends through the abort flag as before.
        if (!m_cmdLine.script.empty() && consoleSignalFd() >= 0) {
            // The notifier brings the signal into the event loop, where ordinary code may run,
            // unlike in a signal handler. The descriptor is drained first, because unread data
            // would make the notifier fire again and again.
            m_signalNotifier = std::make_unique<QSocketNotifier>(consoleSignalFd(), QSocketNotifier::Read);
            QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] {
                drainConsoleSignals();
                m_host->interrupt();
            });
        }
        // Only the text is printed here. The help run still creates the document and the frame and
        // leaves at the script host step below.
        if (m_cmdLine.help) {
            std::printf("%s", translate(kUsage));
            std::fflush(stdout);
        }
    }
    // Writing to a pipe or socket whose other end is closed then returns an error instead of
    // ending the process.
    ignoreSigpipe();
    if (!g_consoleMode)
        installWindowDialogs();

    // 11. The script must exist.
    if (g_consoleMode && !m_cmdLine.script.empty()) {
        // Checked before the frame is created, so a wrong name ends the run before the start-up
        // that the creation triggers. A gang run reports it in the trace log only.
        if (!isRegularFile(m_cmdLine.script)) {
            const std::string text = std::string(translate("Script not found:")) + " " + m_cmdLine.script;
            if (isGangMode())
                g_traceLog.printf("%s", text.c_str());
            else {
                std::printf("%s", text.c_str());
                std::fflush(stdout);
            }
            return fail(1, true);
        }
        programmerSession().setMainFileName(plainFileName(m_cmdLine.fileName));
    }

    // 12. The document, the frame (whose creation runs the start-up) and its views.
    m_doc = new CZelDoc;
    m_frame = new MainFrame(m_doc, m_argv, store);
    // On failure the frame is removed but the recent list is still written, because it was loaded
    // above.
    if (!m_frame->create()) {
        destroyFrame();
        return fail(1, false);
    }
    if (!g_consoleMode)
        m_frame->show();
    // No manager is set yet, so this call goes straight to openDocumentNow and the path is used as
    // it was given.
    if (m_cmdLine.shellCommand == CCommandLineInfoZel::FileOpen)
        OpenDocumentFile(m_cmdLine.fileName);  // hidden modes only keep the name
    else
        m_doc->OnNewDocument();

    // 13. Dropped files open as the document.
    m_frame->setAcceptDrops(true);

    // 14. From now on the load/save record lives in the manager.
    m_docManager = std::make_unique<CZelDocManager>();
    // Marked available before it is published. From the next line on, getLoadOptions returns this
    // manager's record instead of the start-up one.
    m_docManager->setAvailable(true);
    setDocManager(m_docManager.get());
    m_frame->updateTitle();

    // 15.
    postFrame(UM_CHIP_CHANGED, 0, 1);

    // 16. The script host.
    if (!m_cmdLine.script.empty()) {
        // Only the name is stored; the run begins when command 32912 reaches runCommandLineScript.
        // A script given together with the help option takes this branch, so it still runs.
        g_scriptFile = m_cmdLine.script;
        m_host->setGui(ScriptGui::Console);
    } else if (m_cmdLine.help) {
        destroyFrame();
        return fail(0, false);
    } else {
        m_host->setGui(ScriptGui::Window);
    }
    return true;
}

int ZelApp::ExitInstance()
{
    if (m_skipExitSteps)
        return m_exitCode;
    appendRecentFormats(m_recent.entries(), g_recentFileFormats);
    ISettingsBackend& store = settings();
    m_recent.save(store);
    // A failed write is only logged and does not change the exit code.
    if (!store.sync())
        g_traceLog.printf("recent file list: sync failed\n");
    return m_exitCode;
}

int ZelApp::run()
{
    if (InitInstance()) {
        QApplication::exec();
        // Console runs report the script host's result reduced to 0 or 1: a result of 7 ends as 1.
        // Window runs end with 0.
        m_exitCode = g_consoleMode ? (m_host->runResult() == 0 ? 0 : 1) : 0;
        destroyFrame();
    }
    return ExitInstance();
}

// A second call does nothing. m_frame stays set while the exit steps run, so they can still find
// the frame, and is cleared before the delete, so its destructor does not.
void ZelApp::destroyFrame()
{
    if (!m_frame)
        return;
    MainFrame* frame = m_frame;
    frame->destroyFrame();
    m_frame = nullptr;
    delete frame;
}

// The manager's version prepares the path and then calls openDocumentNow, not this method, so the
// two do not call each other forever.
bool ZelApp::OpenDocumentFile(const std::string& path)
{
    if (CZelDocManager* manager = docManager())
        return manager->OpenDocumentFile(path);
    return openDocumentNow(path);
}

// The save question comes before the load, since loading replaces the data that would have been
// saved. False covers an empty path, a refused question and a failed load alike.
bool ZelApp::openDocumentNow(const std::string& path)
{
    if (!m_doc || path.empty())
        return false;
    if (!m_doc->SaveModified())
        return false;
    const std::string oldTitle = m_doc->GetTitle();
    const std::string oldPath = m_doc->GetPathName();
    if (!m_doc->OnOpenDocument(path))
        return false;
    m_doc->SetPathName(path);
    const FileRange& range = getLoadOptions();
    if (range.memType == FILE_MEM_ALL || range.memType == FILE_MEM_MAIN_CFG) {
        g_recentFileFormats[path] = static_cast<int>(range.format);
    } else {
        // A load into the second memory does not rename the document.
        m_doc->SetPathName(oldPath);
        // Must follow SetPathName, which derives a title from the path. With an empty old path
        // SetPathName leaves the title alone, and this line is what brings the old one back.
        m_doc->SetTitle(oldTitle);
    }
    if (m_frame)
        m_frame->updateTitle();
    return true;
}

void ZelApp::openRecentFile(std::size_t n)
{
    if (n >= m_recent.entries().size())
        return;
    // A copy, because opening a file can reorder the list and a reference into it would then show
    // another entry.
    const std::string path = m_recent.entries()[n];
    // Sent before the format is filled in; the other way round the reset could wipe the remembered
    // format.
    sendFrame(UM_RESET_FILE_OPTIONS);
    auto it = g_recentFileFormats.find(path);
    if (it != g_recentFileFormats.end())
        getLoadOptions().format = static_cast<uint32_t>(it->second);
    if (!OpenDocumentFile(path)) {
        auto& entries = m_recent.entries();
        // Searches by path, as index n may point to a different entry by now. The loop ends after
        // the removal, which shifts the later entries.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == path) {
                m_recent.remove(i);
                break;
            }
    }
}

void ZelApp::onScriptFinished()
{
    if (!g_consoleMode)
        return;
    // The host is told to quit before the exit command is posted. That command is handled after
    // the present one has returned.
    m_host->quit();
    if (m_frame)
        postFrameCommand(kIdAppExit);
}

void ZelApp::runCommandLineScript()
{
    if (m_scriptHandedOver)
        return;
    // The flag is raised before the idle test. In the opposite order an operation ending between
    // the two steps would see no waiting script, and nobody would start it.
    g_scriptWaits = true;
    if (!operationThread().isIdle())
        return;  // the operation's end posts 32912 again
    // The operation ended after the flag was raised and its idle callback has already taken it;
    // going on would start the script now and post it as well.
    if (!g_scriptWaits.exchange(false))
        return;  // that post is on its way
    // Set before the run starts, so a further 32912 is ignored, also when the start fails.
    m_scriptHandedOver = true;
    if (!m_host->runFile(g_scriptFile, 0, 0))
        g_traceLog.printf("script run did not start: %s\n", g_scriptFile.c_str());
}

bool ZelApp::onCommand(int id)
{
    if (id == kIdAppExit) {
        // close() can be refused, for example at the save question. The program then goes on, yet
        // the command still counts as handled.
        if (m_frame && m_frame->close())
            QCoreApplication::quit();
        return true;
    }
    // Four ids are accepted, 57616 to 57619; 57618 opens entry 2.
    if (id >= 57616 && id < 57616 + 4) {
        openRecentFile(static_cast<std::size_t>(id - 57616));
        return true;
    }
    switch (id) {
    case 57670:  // help
    case 57667:  // help finder
    case 57669:  // default help
        WinHelp(0, 0);
        return true;
    case 57668:  // context help
        // The upper half 1 marks the lower half as a command id: 0x10000 | 57668 is 0x1E144, and
        // WinHelp gets 57668 back with the mask 0xFFFF.
        WinHelp(0x10000u | 57668u, 1);
        return true;
    default:
        return false;
    }
}

void ZelApp::WinHelp(uint32_t data, int)
{
    // Command help names its own topic, so the pop-up setting affects only the plain help request.
    const bool commandHelp = (data >> 16) == 1;
    if (!commandHelp && m_popupHelp) {
        showHelpTopic(11);
        return;
    }
    // The open menu or help mode ends first.
    if (m_frame)
        QCoreApplication::postEvent(m_frame, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    showHelpTopic(commandHelp ? helpTopicForCommand(static_cast<int>(data & 0xFFFF)) : 0);
}

void runZel(int argc, char** argv, std::function<std::unique_ptr<IScriptHost>()> makeHost)
{
    int code;
    {
        // The inner block destroys the application before exitProcess, which does not return and
        // would leave a local object's destructor uncalled.
        ZelApp app(argc, argv);
        app.setScriptHost(makeHost ? makeHost() : std::make_unique<CScriptHost>());
        code = app.run();
    }
    exitProcess(code);
}
