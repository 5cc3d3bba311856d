/*
 * Carries progress from the thread that runs an operation to the dialog on the UI thread, and an
 * abort back as a return code. BeginProgress posts a show request tagged with a new generation and
 * blocks until handleProgressMessage answers it; ReportProgress then posts positions and asks the
 * shared ProgressState whether the dialog has gone. The mutex guards the fields of ProgressState,
 * while the dialog itself is touched only in the message handler. Console mode uses no dialog and
 * writes the percentage to standard output or the pipe.
 */
#include "app/progress.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>

#include "app/app_state.h"
#include "app/ui_bridge.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "platform/codepage.h"
#include "ui/progress_dlg.h"
#include "ui/ui_helpers.h"

// Numbers start at 1, above the initial m_handledGen of 0, so a wait on a new generation blocks
// until its request is answered. Clearing m_registered keeps an earlier operation's dialog from
// counting as this one's.
uint64_t ProgressState::beginGeneration()
{
    std::lock_guard lock(m_mutex);
    ++m_currentGen;
    m_active = true;
    m_registered = false;
    return m_currentGen;
}

void ProgressState::endGeneration()
{
    std::lock_guard lock(m_mutex);
    m_active = false;
}

bool ProgressState::registerDialog(CProgressDlg* dialog, uint64_t gen)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_dialog)
            return false;
        m_dialog = dialog;
        m_dialogGen = gen;
        // A late request of generation 2 handled while 3 is current stores its dialog but leaves
        // m_registered false, so dialogGone() still returns 0 for generation 3.
        if (gen == m_currentGen)
            m_registered = true;
        m_handledGen = std::max(m_handledGen, gen);
    }
    m_cv.notify_all();
    return true;
}

void ProgressState::unregisterDialog(CProgressDlg* dialog)
{
    std::lock_guard lock(m_mutex);
    if (m_dialog == dialog)
        m_dialog = nullptr;
}

void ProgressState::markHandled(uint64_t gen)
{
    {
        std::lock_guard lock(m_mutex);
        m_handledGen = std::max(m_handledGen, gen);
    }
    m_cv.notify_all();
}

CProgressDlg* ProgressState::dialog() const
{
    std::lock_guard lock(m_mutex);
    return m_dialog;
}

void ProgressState::waitHandled(uint64_t gen, const std::function<bool()>& stop)
{
    std::unique_lock lock(m_mutex);
    while (m_handledGen < gen) {
        lock.unlock();
        if (stop())
            return;
        lock.lock();
        // The wait is cut into 10 ms slices because nothing signals m_cv when stop() turns true. A
        // notification that arrives while the lock is released for stop() is likewise noticed at
        // the next check.
        m_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
}

int ProgressState::dialogGone() const
{
    std::lock_guard lock(m_mutex);
    if (!m_active || !m_registered)
        return 0;
    return m_dialog == nullptr || m_dialogGen != m_currentGen ? -1 : 0;
}

void ProgressState::reset()
{
    std::lock_guard lock(m_mutex);
    m_dialog = nullptr;
    m_dialogGen = 0;
    m_currentGen = 0;
    m_active = false;
    m_registered = false;
    m_handledGen = 0;
}

ProgressState& progressState()
{
    static ProgressState* state = new ProgressState;  // read by threads during exit
    return *state;
}

int ReportProgress(int percent)
{
    g_traceLog.printf("procent(%d)\n", percent);
    if (!g_consoleMode) {
        postFrame(UM_PROGRESS_POS, static_cast<uintptr_t>(percent), 0);
        if (TakeAbortRequest())
            return -1;
        return progressState().dialogGone();
    }
    if (g_ctrlCPressed)
        return -1;
    const std::string command = getScriptCommand();
    if (isGangMode()) {
        if (g_pipe)
            g_pipe->sendLog(command + " " + std::to_string(percent) + "%");
    } else {
        std::printf("%s %d%%\r", command.c_str(), percent);
        // The text ends in \r without a newline, so a buffered stdout could hold it back until
        // flushed.
        std::fflush(stdout);
    }
    return 0;
}

void BeginProgress(const char* caption, bool noCancel, const char* title)
{
    progressReset();
    if (g_consoleMode)
        return;
    UiBridge* bridge = uiBridge();
    if (bridge && bridge->onUiThread()) {
        // A thread cannot wait for a dialog that it must open itself.
        assert(!"BeginProgress on the UI thread");
        return;
    }
    if (!bridge || !bridge->hasReceiver(Receiver::Frame))
        return;
    const uint64_t gen = progressState().beginGeneration();
    BridgeMsg show{UM_PROGRESS_SHOW, 1, noCancel ? 1 : 0, {}, gen};
    bridge->post(Receiver::Frame, show);
    // Holds the operation back until its show request is answered. The stop condition frees this
    // thread when the bridge closes or the frame goes away.
    progressState().waitHandled(gen, [bridge] { return bridge->isClosing() || !bridge->hasReceiver(Receiver::Frame); });
    bridge->post(Receiver::Frame, BridgeMsg{UM_PROGRESS_CAPTION, 0, 0, caption ? caption : "", 0});
    // A given title is passed on as it is, so it must be UTF-8 already; the device name is
    // converted from CP1251.
    std::string second;
    if (title)
        second = title;
    else if (devCtx().devName)
        second = cp1251ToUtf8(devCtx().devName);
    bridge->post(Receiver::Frame, BridgeMsg{UM_PROGRESS_TITLE, 0, 0, second, 0});
}

void handleProgressMessage(const BridgeMsg& msg)
{
    ProgressState& state = progressState();
    switch (msg.code) {
    case UM_PROGRESS_SHOW:
        if (msg.wParam == 1) {
            if (state.dialog()) {
                // Answers the request although no new dialog opens; otherwise the thread in
                // BeginProgress would keep waiting.
                state.markHandled(msg.tag);
                return;
            }
            CProgressDlg dialog(msg.lParam != 0, GetModalParent());
            if (!state.registerDialog(&dialog, msg.tag)) {
                state.markHandled(msg.tag);
                return;
            }
            // Returns only after the dialog has ended. The dialog is a local object, so it must be
            // unregistered before it goes out of scope.
            RunModal(dialog);
            state.unregisterDialog(&dialog);
        } else if (CProgressDlg* dialog = state.dialog()) {
            // Forgotten before done(), so that later messages no longer find the closing dialog;
            // the unregister call after RunModal then has nothing to clear.
            state.unregisterDialog(dialog);
            dialog->done(1);
        }
        return;
    case UM_PROGRESS_POS:
        if (CProgressDlg* dialog = state.dialog())
            dialog->setPos(static_cast<int>(msg.wParam));
        return;
    case UM_PROGRESS_CAPTION:
        if (CProgressDlg* dialog = state.dialog())
            dialog->setCaption(QString::fromStdString(msg.text));
        return;
    case UM_PROGRESS_TITLE:
        if (CProgressDlg* dialog = state.dialog())
            dialog->setTitle(QString::fromStdString(msg.text));
        return;
    default:
        return;
    }
}

void installProgressHooks() { hooks().ReportProgress = ReportProgress; }
