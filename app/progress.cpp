#include "app/progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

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

bool ProgressState::registerDialog(QProgressDialog* dialog, uint64_t gen)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_dialog)
            return false;
        m_dialog = dialog;
        m_dialogGen = gen;
        if (gen == m_currentGen)
            m_registered = true;
        m_handledGen = std::max(m_handledGen, gen);
    }
    m_cv.notify_all();
    return true;
}

void ProgressState::unregisterDialog(QProgressDialog* dialog)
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

QProgressDialog* ProgressState::dialog() const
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
    progressState().waitHandled(gen, [bridge] { return bridge->isClosing() || !bridge->hasReceiver(Receiver::Frame); });
    bridge->post(Receiver::Frame, BridgeMsg{UM_PROGRESS_CAPTION, 0, 0, caption ? caption : "", 0});
    std::string second;
    if (title)
        second = title;
    else if (devCtx().devName)
        second = cp1251ToUtf8(devCtx().devName);
    bridge->post(Receiver::Frame, BridgeMsg{UM_PROGRESS_TITLE, 0, 0, second, 0});
}

namespace {

// The dialog's two text lines: the caption, then the title.
void showTexts(QProgressDialog* dialog)
{
    const QString caption = dialog->property("zelCaption").toString();
    const QString title = dialog->property("zelTitle").toString();
    dialog->setLabelText(title.isEmpty() ? caption : caption + QLatin1Char('\n') + title);
}

} // namespace

void handleProgressMessage(const BridgeMsg& msg, QWidget* parent)
{
    ProgressState& state = progressState();
    switch (msg.code) {
    case UM_PROGRESS_SHOW:
        if (msg.wParam == 1) {
            if (state.dialog()) {
                state.markHandled(msg.tag);
                return;
            }
            QProgressDialog dialog(parent);
            dialog.setWindowTitle(QStringLiteral("Tavik Quillon"));
            auto* bar = new QProgressBar(&dialog);
            bar->setRange(0, 100);
            bar->setFormat(QStringLiteral("%p%"));
            dialog.setBar(bar);
            dialog.setRange(0, 100);
            dialog.setAutoClose(false);
            dialog.setAutoReset(false);
            dialog.setMinimumDuration(0);
            dialog.setValue(0);
            if (msg.lParam != 0)
                dialog.setCancelButton(nullptr);
            QObject::connect(&dialog, &QProgressDialog::canceled, [] { RequestAbort(); });
            if (!state.registerDialog(&dialog, msg.tag)) {
                state.markHandled(msg.tag);
                return;
            }
            dialog.exec();
            state.unregisterDialog(&dialog);
        } else if (QProgressDialog* dialog = state.dialog()) {
            state.unregisterDialog(dialog);
            dialog->done(QDialog::Accepted);
        }
        return;
    case UM_PROGRESS_POS:
        if (QProgressDialog* dialog = state.dialog())
            dialog->setValue(std::clamp(static_cast<int>(msg.wParam), 0, 100));
        return;
    case UM_PROGRESS_CAPTION:
        if (QProgressDialog* dialog = state.dialog()) {
            dialog->setProperty("zelCaption", QString::fromStdString(msg.text));
            showTexts(dialog);
        }
        return;
    case UM_PROGRESS_TITLE:
        if (QProgressDialog* dialog = state.dialog()) {
            dialog->setProperty("zelTitle", QString::fromStdString(msg.text));
            showTexts(dialog);
        }
        return;
    default:
        return;
    }
}

void installProgressHooks() { hooks().ReportProgress = ReportProgress; }
