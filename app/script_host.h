#pragma once
// The script host as the application sees it: it runs the script named on
// the command line (or chosen from the menu) on its own thread and, when a
// run has ended, posts the script-finished command (32913) to the frame.

#include <memory>
#include <string>

enum class ScriptGui { Console, Window };

class IScriptHost {
public:
    virtual ~IScriptHost() = default;
    // Connects the host to the program once its hooks are installed (at
    // start-up and whenever the frame is shown); may be called again.
    virtual void attach() {}
    // Starts a run; false when it could not start (the run counts as failed).
    virtual bool runFile(const std::string& path, int mode, int arg) = 0;
    // Ends the script thread once the run is over.
    virtual void quit() = 0;
    // Interrupts a running script.
    virtual void stop() = 0;
    // Interrupts a running script as an error of the script (Ctrl+C in
    // console mode): the interruption is reported and the run fails.
    virtual void interrupt() {}
    virtual void setGui(ScriptGui gui) = 0;
    virtual bool isRunning() = 0;
    // 0 when the last run passed, else 1 (an operation failed, the script
    // had an error, or it could not be read).
    virtual int runResult() = 0;
};

// Until the scripting layer provides its host: every run ends at once as
// failed, with the trace "no script host" and the script-finished command.
class NullScriptHost : public IScriptHost {
public:
    bool runFile(const std::string& path, int mode, int arg) override;
    void quit() override {}
    void stop() override {}
    void setGui(ScriptGui gui) override { m_gui = gui; }
    bool isRunning() override { return false; }
    int runResult() override { return 1; }

    ScriptGui gui() const { return m_gui; }

private:
    ScriptGui m_gui = ScriptGui::Window;
};

constexpr int kIdRunScript = 32912;
constexpr int kIdScriptFinished = 32913;
constexpr int kIdAppExit = 57665;
