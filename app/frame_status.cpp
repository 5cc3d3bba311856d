// The frame's status bar: its panes, their widths, the pane menus and the
// lock-key panes.
#include <QFontMetrics>
#include <QMenu>

#include "app/main_frame.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/script_host.h"
#include "app/status_bar.h"
#include "app/zel_app.h"
#include "common/settings_vars.h"
#include "link/port_choice.h"

namespace {

// The texts that size panes 2 to 8 (never shown).
const char* const kPaneSizeTexts[kPaneCount] = {
    nullptr,
    nullptr,
    "----------Не подключен-------------",
    "-PortX-",
    "-115200-",
    "------------------------Atmega 000---------------------------",
    "CAP",
    "NUM",
    "SCRL",
};
// Pane 1 has no sizing text, so it takes this fixed width in pixels. Pane 0 has none either, but
// it stretches and never reads a width.
constexpr int kCounterPaneWidth = 35;

} // namespace

// Builds the panes in index order. That order fixes their place on the bar and the numbers that
// openPaneMenu receives back.
void MainFrame::createStatusBar()
{
    m_statusBar = new ZelStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(m_statusBar);
    std::vector<QWidget*> panes;
    for (int i = 0; i < kPaneCount; ++i) {
        // The typed pointer is kept beside m_panes because setPaneWidth is not part of QLabel, the
        // type m_panes stores.
        PaneLabel* pane = i == PANE_COUNTER ? new CounterPane(m_statusBar) : new PaneLabel(m_statusBar);
        m_panes[i] = pane;
        m_panes[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == PANE_MESSAGE) {
            // Stretch 1 gives the message pane the space left over by the permanent panes, which
            // sit at the right.
            m_statusBar->addWidget(m_panes[i], 1);
        } else {
            m_statusBar->addPermanentWidget(m_panes[i]);
            // The text is measured in the pane's own font, so the width follows the font in use.
            // The literals hold Cyrillic and must be decoded as UTF-8 first.
            const int width = kPaneSizeTexts[i]
                                  ? m_panes[i]->fontMetrics().horizontalAdvance(QString::fromUtf8(kPaneSizeTexts[i]))
                                  : kCounterPaneWidth;
            pane->setPaneWidth(width + 2 * pane->margin());
        }
        panes.push_back(m_panes[i]);
    }
    m_statusBar->setPanes(std::move(panes));
    connect(m_statusBar, &ZelStatusBar::paneMenuRequested, this,
            [this](int pane, const QPoint& pos) { openPaneMenu(pane, pos); });
    m_lockKeys = makePlatformLockKeyState();
}

void MainFrame::setLockKeyState(std::unique_ptr<ILockKeyState> source)
{
    // The frame takes ownership and the previous source is destroyed. A null source is accepted:
    // the refresh then returns early and the three panes keep their last text.
    m_lockKeys = std::move(source);
    refreshLockPanes();
}

void MainFrame::refreshLockPanes()
{
    if (!m_lockKeys)
        return;
    // Panes 6 to 8 have no PANE_ names; the indices must match the CAP, NUM and SCRL rows of
    // kPaneSizeTexts.
    m_panes[6]->setText(m_lockKeys->capsLock() ? QStringLiteral("CAP") : QString());
    m_panes[7]->setText(m_lockKeys->numLock() ? QStringLiteral("NUM") : QString());
    m_panes[8]->setText(m_lockKeys->scrollLock() ? QStringLiteral("SCRL") : QString());
}

QMenu* MainFrame::openPaneMenu(int pane, const QPoint& globalPos)
{
    if (pane == PANE_COUNTER) {
        programmerSession().resetAutoprogPassCount();
        refreshPanes();
        m_panes[PANE_COUNTER]->repaint();
        return nullptr;
    }
    PaneMenuInput in;
    in.pane = pane;
    ZelApp* app = zelApp();
    // The link belongs to the thread that runs an operation or a script.
    in.linkBusy = !operationThread().isIdle() || (app && app->scriptHost().isRunning());
    // While the link is busy these fields keep their defaults, so the link is not queried from
    // here in the middle of an operation.
    if (!in.linkBusy && (pane == PANE_PORT || pane == PANE_BAUD)) {
        in.isCom = isCom();
        in.linkSpeed = getLinkSpeed();
        if (pane == PANE_PORT) {
            in.comNames = getComPortList();
            in.portIndex = getPortIndex();
            in.usbNames = getUsbPortNames();
            in.usbBusy = getUsbBusyList();
            in.linkPort = linkPort;
        }
    }
    if (pane == PANE_DEVICE)
        in.recent = programmerSession().recentChipMenu();
    const std::vector<PaneMenuItem> items = paneMenuItems(in);
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("paneMenu"));
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. The
    // returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PaneMenuItem& item : items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        // Checkable has to be set before checked, because QAction ignores a check on an action
        // that is not checkable.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        // The id is copied for the lambda, since items is gone by the time the user clicks.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
    }
    menu->popup(globalPos);
    return menu;
}
