#pragma once
// CScript: the script runner.  One script thread owns the engine and the
// script objects; other threads hand it requests and may stop the run in
// progress.
//
// A run, on the script thread:
//   filter level 1, notifier's onScriptBegin,
//   1  take the pending request {text or file, executor selection}
//   2  fresh engine, "tavik" published
//   3  text parsed (kept; JavaScript parses it whole when it runs)
//   4  running
//   5  executor's beginScript
//   6  the script runs, unless it could not be read or a stop came first
//   7  stop flag cleared
//   8  engine reset (destroyed)
//   9  not running
//   10 executor's endScript (failRun first when the run itself failed)
//   11 the run's result kept, command 32913 posted to the main frame
//   12 the request's text dropped
//   notifier's onScriptEnd, filter level 0.
//
// Requests (runFile, runText, setExecMode) only store a pending request
// under a lock; a request made during a run runs once after it, and later
// requests overwrite a pending one.

#include "utils/script_engine.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "script/script_objects.h"

class IGui;
class IScriptNotifier;

// WM_COMMAND id posted to the main frame when a run has ended.
constexpr unsigned kCmdScriptFinished = 32913;

class CScript : public CScriptEngine {
public:
    // The process's runner, made on the first call with the factory of
    // setScriptObjectsFactory; never destroyed.
    static CScript& instance();

    // Starts the script thread, which creates the script objects with the
    // factory (none: scripts run without objects), and waits 100 ms.
    explicit CScript(ScriptObjectsFactory factory);
    // Quits and joins the thread (runners other than instance()).
    ~CScript() override;

    void setGui(IGui* gui);
    void setNotifier(IScriptNotifier* notifier);

    // The executor selection for the next run.
    void setExecMode(int mode, quintptr arg);
    // Runs the file next with the executor of mode and arg.  The answer is
    // the number of the run that will serve the request: it has ended once
    // finishedRuns() reaches that number.
    std::uint64_t runFile(const std::string& path, int mode, quintptr arg);
    // Runs the text (UTF-8) next with the executor selected last; an empty
    // text runs the file of the last runFile.  Answers as runFile.
    std::uint64_t runText(const std::string& text);
    // Stops the run in progress (any thread): the script is interrupted, a
    // run still reading or parsing executes nothing, and messages are not
    // shown until the run ends.  Does nothing while no run is in progress.
    void stop();
    // Interrupts the script in progress (any thread) without a stop: the
    // engine's "Error: Interrupted" is reported as a script error and the
    // run fails.  Does nothing while no run is in progress.
    void interruptRun();
    // Ends the thread after the current run.
    void quit();

    // True from the start of the script's execution to the engine's reset.
    bool isRunning() const { return m_running.load(); }
    // A run pending or in progress.
    bool isBusy() const;
    // Waits until no run is pending or in progress, calling serve about
    // every 10 ms meanwhile (the UI thread serves its bridge there); false
    // after timeoutMs (negative: no limit).
    bool waitIdle(const std::function<void()>& serve, int timeoutMs = -1);
    // After quit: waits for the thread's end, serving likewise.
    void join(const std::function<void()>& serve = {});
    // The result of the last finished run: false when it could not be read,
    // raised a script error or an operation failed.  Kept before 32913 is
    // posted, so the handler of that command reads this run's result.
    bool lastRunPassed() const { return m_lastRunPassed.load(); }
    // Runs finished since construction.
    std::uint64_t finishedRuns() const;

protected:
    HRESULT GetItemInfo(const QString& name, unsigned returnMask, QObject** object) override;
    int reportMessage(const std::string& text, unsigned type, unsigned helpId) override;

private:
    struct ExecMode {
        int mode = 0;
        quintptr arg = 0;
    };
    struct Request {
        std::string text;  // empty: read path
        std::string path;
        std::optional<ExecMode> execMode;
    };

    void threadMain();
    void runOnce(const Request& request);
    // Reads the file as UTF-16 after its byte-order mark (LE or BE), else as
    // UTF-8 (a UTF-8 mark dropped), else as Windows-1251; none when unreadable.
    static std::optional<QString> readScriptFile(const std::string& path);

    ScriptObjectsFactory m_factory;
    std::unique_ptr<IScriptObjects> m_objects;  // script thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // the script thread waits here
    std::condition_variable m_changed;  // waiters for idle and thread end
    bool m_runPending = false;
    bool m_quitPending = false;
    bool m_inRun = false;        // steps 1-12 of a run
    bool m_threadEnded = false;
    Request m_pending;
    std::string m_lastRunFilePath;
    std::uint64_t m_started = 0;   // runs begun
    std::uint64_t m_finished = 0;  // runs ended

    std::atomic<IGui*> m_gui{nullptr};
    std::atomic<IScriptNotifier*> m_notifier{nullptr};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_lastRunPassed{true};

    std::thread m_thread;
};
