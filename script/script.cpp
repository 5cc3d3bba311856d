/*
 * Runs scripts one at a time on a dedicated thread. Callers leave a request in a single pending
 * slot under m_mutex and signal m_wake; the thread takes it, runs it unlocked through runOnce,
 * then raises m_finished and signals m_changed. Requests are numbered by m_started, so a caller
 * can wait for its own run by comparing its number with finishedRuns. Within a run the mode is
 * applied first, then the script is read and parsed, and the executor's beginScript and endScript
 * enclose the execution.
 */
#include "script/script.h"

#include <QObject>
#include <QStringDecoder>

#include <chrono>
#include <cstdio>

#include "common/hooks.h"
#include "common/messages.h"
#include "common/trace_log.h"
#include "platform/codepage.h"
#include "script/script_execute.h"
#include "script/script_gui.h"

namespace {

constexpr unsigned kWmCommand = 0x0111;
// The command name of a run that failed as a whole (unreadable, script
// error), as the end-of-run report shows it: "script error".
constexpr const char* kScriptCommand = "script";

}  // namespace

CScript& CScript::instance()
{
    // Never destroyed: the thread may still run while the process ends.
    static CScript* runner = new CScript(scriptObjectsFactory());
    return *runner;
}

CScript::CScript(ScriptObjectsFactory factory) : m_factory(std::move(factory))
{
    m_thread = std::thread([this] { threadMain(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

CScript::~CScript()
{
    // quit must come first, or join would wait for a thread that has no reason to end.
    quit();
    join();
}

void CScript::setGui(IGui* gui)
{
    m_gui = gui;
}

void CScript::setNotifier(IScriptNotifier* notifier)
{
    m_notifier = notifier;
}

void CScript::setExecMode(int mode, quintptr arg)
{
    std::lock_guard lock(m_mutex);
    // Takes effect with the next run. A later runFile replaces it, while runText leaves it in
    // place.
    m_pending.execMode = ExecMode{mode, arg};
}

std::uint64_t CScript::runFile(const std::string& path, int mode, quintptr arg)
{
    std::lock_guard lock(m_mutex);
    m_lastRunFilePath = path;
    // A non-empty text wins over the path in runOnce, so a text still pending has to go.
    m_pending.text.clear();
    m_pending.path = path;
    m_pending.execMode = ExecMode{mode, arg};
    m_runPending = true;
    m_wake.notify_all();
    // With 2 runs begun this returns 3, and the run is over when finishedRuns reaches 3. A second
    // request made before the thread takes the first replaces it and gets the same number.
    return m_started + 1;
}

std::uint64_t CScript::runText(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_pending.text = text;
    // With an empty text, runOnce falls back to this path and runs the last file again.
    m_pending.path = m_lastRunFilePath;
    m_runPending = true;
    m_wake.notify_all();
    return m_started + 1;
}

void CScript::stop()
{
    std::lock_guard lock(m_mutex);
    // A request that is still pending is not cancelled; the caller has to stop again once it has
    // begun.
    if (!m_inRun)
        return;
    // Set ahead of the interrupt, so that runOnce sees the resulting error as a stop and not as a
    // script failure.
    m_stopFlag = true;
    interrupt();
}

// Leaves m_stopFlag alone, so an error raised by this interrupt counts as a failure of the script.
void CScript::interruptRun()
{
    std::lock_guard lock(m_mutex);
    if (m_inRun)
        interrupt();
}

void CScript::quit()
{
    std::lock_guard lock(m_mutex);
    m_quitPending = true;
    m_wake.notify_all();
}

bool CScript::isBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_runPending || m_inRun;
}

std::uint64_t CScript::finishedRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

// Answers false on timeout; a negative timeout waits without limit. serve is called with the mutex
// released, so it may call the runner and the script thread can go on. The 10 ms wait keeps serve
// running even when nothing is signalled.
bool CScript::waitIdle(const std::function<void()>& serve, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(m_mutex);
    while (m_runPending || m_inRun) {
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        if (serve) {
            lock.unlock();
            serve();
            lock.lock();
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

void CScript::join(const std::function<void()>& serve)
{
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        // Waiting for the flag before the real join lets serve go on handling work the script
        // thread may be waiting for.
        while (!m_threadEnded) {
            if (serve) {
                lock.unlock();
                serve();
                lock.lock();
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    m_thread.join();
}

void CScript::threadMain()
{
    // The objects belong to this thread, like every engine it creates.
    if (m_factory)
        m_objects = m_factory();

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_runPending || m_quitPending; });
        if (!m_runPending)
            break;  // quit; a pending run wins over it
        // Moved out and reset under the lock, so that a request arriving during the run gets a
        // clean slot and does not inherit this run's mode.
        Request request = std::move(m_pending);
        m_pending = Request{};
        m_runPending = false;
        m_inRun = true;
        ++m_started;
        // A stop of the previous run must not reach this one.
        m_stopFlag = false;
        clearInterrupt();
        // The run goes on unlocked; otherwise stop and isBusy would block until it ended.
        lock.unlock();

        g_msgFilterLevel = 1;
        if (IScriptNotifier* notifier = m_notifier.load())
            notifier->onScriptBegin();
        runOnce(request);
        if (IScriptNotifier* notifier = m_notifier.load())
            notifier->onScriptEnd();
        g_msgFilterLevel = 0;

        lock.lock();
        m_inRun = false;
        ++m_finished;
        m_changed.notify_all();
    }
    lock.unlock();

    // Destroyed on the thread that created them, and before m_threadEnded is set, so that a caller
    // in join still serves during the destruction.
    m_objects.reset();
    lock.lock();
    m_threadEnded = true;
    m_changed.notify_all();
}

void CScript::runOnce(const Request& request)
{
    if (request.execMode && m_objects)
        m_objects->setExecMode(request.execMode->mode, request.execMode->arg);

    // 1-3: the text, a fresh engine with "tavik", the parse.
    std::optional<QString> text;
    if (!request.text.empty()) {
        text = QString::fromStdString(request.text);
    } else {
        text = readScriptFile(request.path);
        if (!text)
            g_traceLog.printf("CScript: cannot read script %s\n", request.path.c_str());
    }
    bool ready = false;
    // An unreadable file, a missing engine and a parse error all leave ready false, which counts
    // as a failed run.
    if (text && createEngine()) {
        addNamedItem(QStringLiteral("tavik"), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
        ready = parseScriptText(*text, QString(), 0) == S_OK;
    }
    bool failed = !ready;

    // 4-6
    m_running = true;
    IScriptExecute* executor = m_objects ? m_objects->executor() : nullptr;
    // Called even when the script cannot run, so that endScript has a matching start and can
    // report the failure.
    if (executor)
        executor->beginScript();
    // A stop during reading or parsing skips the execution without marking the run failed.
    if (ready && !m_stopFlag) {
        const HRESULT hr = run();
        // The error a stop raises is the stop's, not the script's.
        if (hr != S_OK && !m_stopFlag)
            failed = true;
    }

    // 7-10
    m_stopFlag = false;
    reset();
    m_running = false;
    if (executor) {
        // Recorded before endScript, which reports the final result.
        if (failed)
            executor->failRun(kScriptCommand);
        executor->endScript();
    }

    // 11
    const bool passed = !failed && !(executor && executor->runFailed());
    // Stored before the notice is posted, so its receiver can read it. m_inRun is still true here,
    // so isBusy may answer true while the notice is handled.
    m_lastRunPassed = passed;
    g_traceLog.printf("CScript: run %s\n", passed ? "passed" : "failed");
    hooks().postMainFrame(kWmCommand, kCmdScriptFinished, 0);
}

// Answers nullopt when the file cannot be opened or read; an empty file is a valid empty text.
std::optional<QString> CScript::readScriptFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // Read to the end rather than by the file's size: a pipe has none.
    QByteArray bytes;
    char chunk[65536];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, qsizetype(count));
    const bool bad = std::ferror(file) != 0;
    std::fclose(file);
    if (bad)
        return std::nullopt;

    // A UTF-16 byte-order mark decides the encoding; the decoders drop the mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(utf16(bytes));
    }
    // Without a mark, the text is taken as UTF-8 if it decodes without error, else as code page
    // 1251. The bytes CF F0 E8 fail as UTF-8, since F0 cannot follow CF, and are read as three
    // Cyrillic letters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromStdString(cp1251ToUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

HRESULT CScript::GetItemInfo(const QString& name, unsigned returnMask, QObject** object)
{
    // Cleared first, so that no return leaves the caller an old pointer. An unknown name answers
    // S_OK with null, while a known name whose object is missing answers E_FAIL.
    if (object)
        *object = nullptr;
    if (returnMask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    if (!object || !(returnMask & SCRIPTINFO_IUNKNOWN))
        return S_OK;
    QObject* found = nullptr;
    if (name.compare(QLatin1String("tavik"), Qt::CaseInsensitive) == 0)
        found = m_objects ? m_objects->scriptObject() : nullptr;
    else if (name.compare(QLatin1String("tavikAdv"), Qt::CaseInsensitive) == 0)
        found = m_objects ? m_objects->progObject() : nullptr;
    else
        return S_OK;
    if (!found)
        return E_FAIL;
    *object = found;
    return S_OK;
}

int CScript::reportMessage(const std::string& text, unsigned type, unsigned helpId)
{
    // Loaded once, so that the check and the call use the same pointer even if setGui changes it
    // meanwhile.
    IGui* gui = m_gui.load();
    // During a stop no box is opened, as it would hold the run until someone answered; the caller
    // gets 0.
    if (m_stopFlag || !gui)
        return 0;
    return gui->messageBox(text, type, helpId);
}
