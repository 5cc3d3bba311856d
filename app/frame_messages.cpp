// The main frame's private messages, its commands, its status panes and
// its log bar.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <mutex>

#include "app/boxes.h"
#include "app/dialog_hooks.h"
#include "app/main_frame.h"
#include "app/log_bar.h"
#include "app/status_bar.h"
#include "app/editor_wiring.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/progress.h"
#include "app/script_host.h"
#include "app/status_texts.h"
#include "app/tool_bar24.h"
#include "app/type_tool_bar.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/options.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/chip_text.h"
#include "engine/command_layer.h"
#include "engine/op_shared.h"
#include "engine/status_out.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/port_choice.h"
#include "platform/codepage.h"

// Runs one message for the frame and returns its result, 0 where there is none. The parameters
// carry integers or pointers according to the code; a record behind a pointer must stay valid
// until this returns.
intptr_t MainFrame::handleMessage(const BridgeMsg& msg)
{
    switch (msg.code) {
    case UM_PROGRESS_POS:
    case UM_PROGRESS_TITLE:
    case UM_PROGRESS_CAPTION:
    case UM_PROGRESS_SHOW:
        handleProgressMessage(msg);
        return 0;
    case UM_MESSAGE_BOX:
        return runMessageBox(reinterpret_cast<const MessageBoxRecord*>(msg.lParam));
    case UM_QUESTION_BOX:
        return runQuestionBox(reinterpret_cast<const QuestionBoxRecord*>(msg.wParam));
    case UM_TABLE_BOX:
        return runTableBox(reinterpret_cast<const TableBoxRecord*>(msg.wParam));
    case UM_REFRESH_VIEWS:
        if (m_doc)
            m_doc->UpdateAllViews();
        return 0;
    case UM_RUN_AUTOPROG:
        PostOperation([] { programmerSession().runSimpleAutoprog(); });
        return 0;
    case UM_CHIP_CHANGED:
        onChipChanged(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
        return 0;
    case UM_REBUILD_UI:
        onRebuildUi();
        return 0;
    case UM_SET_ACTIVE_EDITOR:
        m_activeEditor = reinterpret_cast<QWidget*>(msg.wParam);
        return 0;
    case UM_RESET_FILE_OPTIONS: {
        FileRange& range = getLoadOptions();
        range.from = 0;
        // The end address is inclusive: a size of 0x8000 gives 0x7FFF. No size gives 0 rather than
        // wrapping below zero.
        range.to = getDeviceSize() ? getDeviceSize() - 1 : 0;
        range.offset = 0;
        range.init = range.isEeprom = range.isConfig = 1;
        range.memType = FILE_MEM_ALL;
        return 0;
    }
    case UM_GET_EDITOR:
        return reinterpret_cast<intptr_t>(rowEditor(m_views[msg.wParam != 0 ? 1 : 0]));
    case UM_LOAD_MONITOR:
        PostOperation([] { programmerSession().runChk4mon(); });
        return 0;
    case UM_SPLITTER_MOVED:
        onSplitterMoved();
        return 0;
    case UM_UPDATE_UI:
    case UM_UPDATE_STATUSBAR:
        refreshPanes();
        m_statusBar->repaint();
        return 0;
    case UM_ABOUT:
        // A plain box shows the text until the about box is installed, and
        // always in the hidden modes.
        if (const auto* about = reinterpret_cast<const AboutRecord*>(msg.wParam)) {
            if (dialogHooks().aboutBox && !g_consoleMode)
                dialogHooks().aboutBox(this, about->text, about->links);
            else
                runPlainBox(about->text, MB_ICONINFORMATION);
        }
        return 0;
    case UM_LOGBAR_RECT:
        if (const auto* rect = reinterpret_cast<const WndRect*>(msg.wParam)) {
            // Right and bottom are exclusive, so edges 10 and 210 make a width of 200.
            m_logBar->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
            m_logBar->show();
            m_logBar->update();
        }
        return 0;
    case UM_RESULT_LINE:
        // A nonzero result counts as a failure; an empty detail is passed as null, which means no
        // extra text.
        if (const auto* record = reinterpret_cast<const ResultLineRecord*>(msg.wParam))
            addLogLine(record->title, record->result != 0, record->detail.empty() ? nullptr : &record->detail);
        return 0;
    case UM_OPERATION_BEGIN:
        m_stopwatch.restart();
        return 0;
    case UM_SHOW_MEM_AREAS:
        onShowMemAreas(reinterpret_cast<const MemAreas*>(msg.wParam));
        return 0;
    case UM_GET_MEM_AREAS:
        return memAreaBits();
    case UM_SET_MEM_AREAS:
        // The bits run from the first check down: 4 first, 2 second, 1 third, so 5 sets the outer
        // two and clears the middle one.
        m_typeBar->setChecks((msg.wParam & 4) != 0, (msg.wParam & 2) != 0, (msg.wParam & 1) != 0);
        return 0;
    case WM_COMMAND_CODE:
        onCommand(static_cast<int>(msg.wParam & 0xFFFF));
        return 0;
    default:
        return 0;
    }
}

void MainFrame::onShowMemAreas(const MemAreas* areas)
{
    // The selecting thread waits for this handler, so the device data are
    // stable here; the device pane keeps its text from now on.
    {
        // The lock ends before refreshPanes is called, as that takes the same mutex.
        std::lock_guard lock(m_chipTextMutex);
        m_chipText = cp1251ToUtf8(chipText(false));
    }
    if (areas)
        setupTypeBar(*areas);
    refreshPanes();
}

// Brings the frame in line with a newly selected device. The order matters: the check states are
// read before anything is rebuilt and given back to the type bar near the end, and the title and
// panes come last so that they show the final state.
void MainFrame::onChipChanged(int oldIndex, int newIndex)
{
    m_deviceName = currentDeviceName();
    MemAreas areas;  // all three on unless the bar says otherwise
    getMemAreas(areas);
    IProgrammerSession& session = programmerSession();
    session.applyDataMask();
    rebuildViews();
    // buildPopup takes entries from the active editor or the first view, so the views have to be
    // rebuilt first.
    buildMenu();
    const uint32_t devClass = devCtx().devClass;
    // Choosing the same device again keeps the PLD buffer; it is cleared just for classes from 8
    // up when the index changes.
    if (devClass >= 8 && oldIndex != newIndex)
        session.clearPldBuffer();
    setupTypeBar(areas);
    updateTitle();
    refreshPanes();
}

// Refreshes the texts and state of the bars while keeping the views. The check states are saved in
// areas and handed back through setupTypeBar.
void MainFrame::onRebuildUi()
{
    MemAreas areas;
    getMemAreas(areas);
    buildMenu();
    setupTypeBar(areas);
    refreshPanes();
    m_statusBar->repaint();
    if (QLabel* label = m_typeBar->label())
        label->setText(QString::fromUtf8(translate("Process on:")));
    selectDevNameTable();
}

void MainFrame::addLogLine(const std::string& text, bool failed, const std::string* extra)
{
    const std::string line = logLineText(m_clock.now(), m_clock.elapsed(), text, failed, extra);
    m_logBar->addLine(QString::fromStdString(line));
}

void MainFrame::setMessageText(const std::string& text)
{
    m_panes[PANE_MESSAGE]->setText(QString::fromStdString(messagePaneText(text, isRussian())));
}

// Updates the tool bar and panes in two stages: what can be read at any time first, then the link
// panes if no operation or script is using the link. While one runs, those panes keep their last
// text.
void MainFrame::refreshPanes()
{
    ZelApp* app = zelApp();
    m_mainBar->refreshEnabled([this](int id) { return query(id) && programmerSession().isCmdEnabled(id); });
    m_panes[PANE_COUNTER]->setText(QString::fromStdString(counterPaneText(programmerSession().autoprogPassCount())));
    refreshLockPanes();
    {
        // The cached text is shown instead of asking the device data, which another thread may be
        // changing.
        std::lock_guard lock(m_chipTextMutex);
        m_panes[PANE_DEVICE]->setText(QString::fromStdString(m_chipText));
    }
    // The link belongs to the thread that runs an operation or a script;
    // its panes wait until it is free again.
    if (!operationThread().isIdle() || (app && app->scriptHost().isRunning()))
        return;
    LinkPaneInput link;
    link.isCom = isCom();
    link.linkState = g_link.linkState;
    link.banner = cp866ToUtf8(versionBanner());
    link.serial = getSerialNo();
    m_panes[PANE_LINK]->setText(QString::fromStdString(linkPaneText(link)));
    m_panes[PANE_PORT]->setText(QString::fromStdString(getOpenPortName()));
    m_panes[PANE_BAUD]->setText(QString::fromStdString(baudPaneText(link.isCom, getBaudRate())));
}

// Handles the commands that belong to the frame itself. True means consumed, even if nothing
// changed; false lets onCommandAfterEditor offer the command to the application.
bool MainFrame::frameCommand(int id)
{
    switch (id) {
    case 32887:
        m_typeBar->setVisible(m_typeBar->isHidden());
        return true;
    case 32889:
        m_mainBar->setVisible(m_mainBar->isHidden());
        return true;
    case 59393:
        m_statusBar->setVisible(m_statusBar->isHidden());
        return true;
    case 32910:
        // The log bar's state lives in this option, which query also reads; the client area is
        // then laid out again around the bar.
        viewLogBar = viewLogBar ? 0 : 1;
        m_logBar->setVisible(viewLogBar != 0);
        layoutClient();
        return true;
    case 32829:
        toggleSecondView();
        return true;
    case kCheckFirstId:
        // The check drives the second view only for class 2 with the secure key form; otherwise
        // the command is consumed without effect.
        if (m_secureKeyForm && devCtx().devClass == 2) {
            const bool on = m_typeBar->getFirstCheck();
            if (on)
                showSecondView();
            else
                hideSecondView();
            pref196Security = on ? 1 : 0;
            layoutClient();
        }
        return true;
    case 57681:  // the previous pane: as the document's next-view command
        // Without a document, or if it declines, false passes the command on.
        return m_doc && m_doc->onCommand(32860);
    case 32903:
    case 32904:
    case 32771:
        // Consumed here without action, so these don't go on to the application.
        return true;
    default:
        return false;
    }
}

// Entry point for menu, key and posted commands. The first taker wins: the active hex editor, its
// view, the document, the frame, then the application.
void MainFrame::onCommand(int id)
{
    if (m_closing)
        return;
    if (auto* editor = qobject_cast<CHexWnd*>(m_activeEditor.data()); editor && editor->onCommand(id)) {
        refreshPanes();
        return;
    }
    onCommandAfterEditor(id);
}

// Starts after the editor's turn, so a command entered here isn't offered to the editor itself.
void MainFrame::onCommandAfterEditor(int id)
{
    if (m_closing)
        return;
    // The view that holds the active editor.
    for (QWidget* row : m_views) {
        auto* view = qobject_cast<CHexView*>(row);
        if (view && m_activeEditor && view->editor() == m_activeEditor.data() && view->onCommand(id)) {
            refreshPanes();
            return;
        }
    }
    bool handled = false;
    // These 21 ids go to the recent device handler first; one it refuses still takes the ordinary
    // path through the document.
    if (id >= 1064 && id <= 1084 && m_doc)
        handled = m_doc->onRecentDevice(id);
    if (!handled && m_doc)
        handled = m_doc->onCommand(id);
    if (!handled)
        handled = frameCommand(id);
    if (!handled)
        if (ZelApp* app = zelApp())
            handled = app->onCommand(id);
    // The command may itself have started closing the frame.
    if (!m_closing)
        refreshPanes();
}

// Tells whether a command is enabled and, through the optional checked, whether it is ticked.
// Menus ask it at each opening and the tool bar on each refreshPanes.
bool MainFrame::query(int id, bool* checked)
{
    // Cleared first so that every return path leaves a defined value.
    if (checked)
        *checked = false;
    switch (id) {
    case 32887:
        if (checked)
            *checked = !m_typeBar->isHidden();
        return true;
    case 32889:
        if (checked)
            *checked = !m_mainBar->isHidden();
        return true;
    case 32910:
        if (checked)
            *checked = viewLogBar != 0;
        return true;
    case 59393:
        if (checked)
            *checked = !m_statusBar->isHidden();
        return true;
    case 32827:
    case 32828:
        if (checked)
            *checked = getLanguage() == (id == 32827 ? 1 : 0);
        return true;
    case 32787:
    case 32788:
    case 32789:
    case 32791:
    case 32792:
    case 32793:
    case 32875:
    case 32876: {
        // Asked of the active editor; off without one.
        QWidget* editor = activeEditor();
        if (!editor)
            return false;
        // No hook, or a hook without an answer, leaves the command enabled.
        if (editorHooks().query)
            if (std::optional<bool> enabled = editorHooks().query(editor, id, checked))
                return *enabled;
        return true;
    }
    default:
        break;
    }
    if (m_doc)
        if (std::optional<bool> enabled = m_doc->query(id, checked))
            return *enabled;
    return true;
}
