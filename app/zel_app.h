#pragma once
// The application object of zel: the run mode from the command line, the
// start-up (InitInstance), the first document and main frame, the recent
// files, help, and the exit code.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/recent_files.h"

class CNamedPipe;
class CZelDoc;
class CZelDocManager;
class IScriptHost;
class ISettingsBackend;
class MainFrame;
class QApplication;
class QSocketNotifier;
class UiBridge;

class ZelApp {
public:
    // Saves argv and parses it before the QApplication exists: the hidden
    // modes choose the offscreen platform, and gang mode makes its pipe
    // client at once.  An existing QApplication (tests) is used as it is.
    ZelApp(int& argc, char** argv);
    ~ZelApp();
    ZelApp(const ZelApp&) = delete;
    ZelApp& operator=(const ZelApp&) = delete;

    // Tests: the program directory and the settings store to use.
    void setProgramDir(const std::string& dir) { m_programDirOverride = dir; }
    void setSettingsBackend(std::unique_ptr<ISettingsBackend> backend);
    void setScriptHost(std::unique_ptr<IScriptHost> host);

    bool InitInstance();
    // Writes the recent-file list back and gives the exit code.
    int ExitInstance();
    // InitInstance, the event loop, the frame's end and ExitInstance.
    int run();

    // Opens a file as the document (recent files, drops, the command line).
    // Through the document manager when it exists (path preparation and
    // the editors' scroll positions), else openDocumentNow.
    bool OpenDocumentFile(const std::string& path);
    // The save question, then the file read again as the document.
    bool openDocumentNow(const std::string& path);
    // Recent file n (command 57616 + n).
    void openRecentFile(std::size_t n);
    // The application's commands; true when handled.
    bool onCommand(int id);
    void WinHelp(uint32_t data, int command);
    void setPopupHelp(bool on) { m_popupHelp = on; }
    bool popupHelp() const { return m_popupHelp; }

    // The script-finished command: in hidden modes the script thread quits
    // and the frame gets the exit command.
    void onScriptFinished();
    // The command-line script (32912); handed over only when the operation
    // thread is idle, else again when its operation has ended.
    void runCommandLineScript();

    IScriptHost& scriptHost();
    void ensureScriptHost();
    ISettingsBackend& settings();
    RecentFileList& recentFiles() { return m_recent; }
    const CCommandLineInfoZel& commandLine() const { return m_cmdLine; }
    // Gang, script, help or scan run: no window, no box that waits for a person.
    bool hiddenMode() const;
    MainFrame* frame() const { return m_frame; }
    CZelDoc* document() const { return m_doc; }
    UiBridge* bridge() const { return m_bridge.get(); }
    int exitCode() const { return m_exitCode; }
    // Destroys the frame (its exit steps run).
    void destroyFrame();

private:
    bool fail(int code, bool skipExitSteps);
    void installHooks();

    std::vector<std::string> m_argv;
    CCommandLineInfoZel m_cmdLine;
    std::unique_ptr<CNamedPipe> m_pipe;  // g_pipe in gang mode
    std::unique_ptr<QApplication> m_qapp;
    std::unique_ptr<UiBridge> m_bridge;
    std::unique_ptr<ISettingsBackend> m_settings;
    std::unique_ptr<IScriptHost> m_host;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;  // console signals, console mode with a script
    std::unique_ptr<CZelDocManager> m_docManager;
    CZelDoc* m_doc = nullptr;
    MainFrame* m_frame = nullptr;
    RecentFileList m_recent;
    std::string m_programDirOverride;
    bool m_popupHelp = false;
    bool m_skipExitSteps = false;
    bool m_scriptHandedOver = false;  // 32912 has started the run
    int m_exitCode = 1;
};

ZelApp* zelApp();

// The main program: run zel with a script host made by makeHost (null: the
// default host).  Ends the process through exitProcess.
[[noreturn]] void runZel(int argc, char** argv, std::function<std::unique_ptr<IScriptHost>()> makeHost);
