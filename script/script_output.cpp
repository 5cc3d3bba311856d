/*
 * Tracks the registered script window with its sink and passes engine messages to it. The
 * installed hook first checks that it is on the window's thread, then sendToScriptOutput finds the
 * sink and calls it. On each path where no sink receives a message, the text payload is freed
 * here.
 */
#include "script/script_output.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <mutex>

#include "common/lang.h"
#include "common/um_codes.h"
#include "engine/engine_hooks.h"
#include "engine/status_out.h"
#include "script/script.h"

namespace {

std::mutex g_outputMutex;
// Turns null by itself when the window is destroyed, so the raw sink pointer is used only after
// this one tests non-null.
QPointer<QObject> g_scriptOutputWnd;  // guarded by g_outputMutex
IScriptOutput* g_scriptOutputSink = nullptr;

void freePayload(unsigned code, uintptr_t wParam)
{
    // Only this code carries an owned string; a UM_RESULT_LINE record is read but not deleted
    // here.
    if (code == UM_TEXT_LINE)
        delete reinterpret_cast<std::string*>(wParam);
}

}  // namespace

void setScriptOutputWindow(QObject* window, IScriptOutput* sink)
{
    std::lock_guard lock(g_outputMutex);
    g_scriptOutputWnd = window;
    g_scriptOutputSink = window ? sink : nullptr;
}

void clearScriptOutputWindow(QObject* window)
{
    std::lock_guard lock(g_outputMutex);
    // A window that unregisters late must not remove the one that has replaced it.
    if (g_scriptOutputWnd.data() != window)
        return;
    g_scriptOutputWnd = nullptr;
    g_scriptOutputSink = nullptr;
}

bool hasScriptOutputWindow()
{
    std::lock_guard lock(g_outputMutex);
    return !g_scriptOutputWnd.isNull();
}

QObject* scriptOutputWindow()
{
    std::lock_guard lock(g_outputMutex);
    return g_scriptOutputWnd.data();
}

intptr_t sendToScriptOutput(unsigned code, uintptr_t wParam, intptr_t lParam)
{
    IScriptOutput* sink = nullptr;
    {
        std::lock_guard lock(g_outputMutex);
        if (!g_scriptOutputWnd.isNull())
            sink = g_scriptOutputSink;
    }
    if (!sink) {
        freePayload(code, wParam);
        return 0;
    }
    // Called outside the lock, so the sink may use the registration functions itself without a
    // deadlock.
    return sink->onMessage(code, wParam, lParam);
}

bool scriptOutputLine(unsigned code, uintptr_t wParam, intptr_t lParam, std::string& line)
{
    (void)lParam;
    switch (code) {
    case UM_TEXT_LINE: {
        auto* text = reinterpret_cast<std::string*>(wParam);
        line = text ? *text : std::string();
        delete text;
        return true;
    }
    case UM_RESULT_LINE: {
        const auto* record = reinterpret_cast<const ResultLineRecord*>(wParam);
        if (!record)
            return false;
        // Zero gives "ok" and any other result "err", so -1 on title "Read" ends as "Read err"
        // when the title has no translation.
        line = translate(record->title) + " " + (record->result != 0 ? "err" : "ok");
        return true;
    }
    default:
        return false;
    }
}

void installScriptHooks(CScript& runner)
{
    EngineHooks& h = engineHooks();
    // The runner is captured by reference and must outlive the installed hook.
    h.isScriptRunning = [&runner] { return runner.isRunning(); };
    h.hasScriptWindow = [] { return hasScriptOutputWindow(); };
    h.sendScriptWindow = [](unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        QObject* window = scriptOutputWindow();
        // Window code runs only on the window's own thread; from another thread the message is
        // dropped with answer 0.
        if (window && QThread::currentThread() == window->thread())
            return sendToScriptOutput(code, wParam, lParam);
        freePayload(code, wParam);
        return 0;
    };
}
