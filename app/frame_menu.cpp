// The frame's run-time menu, its device label and its key table.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>

#include "app/device_label.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/programmer_session.h"
#include "app/recent_files.h"
#include "app/tool_bar24.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "platform/codepage.h"

namespace {

// Recent files use consecutive ids from here, 57616 to 57619 with four entries.
constexpr int kRecentFileFirstId = 57616;
constexpr int kRecentFileMax = 4;
constexpr int kFileHelpContext = 22;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Gives 0 for an action without a numeric id, such as a separator, so callers can skip it.
int actionId(const QAction* action)
{
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}

// The shown form of a recent file: the bare name in the current directory,
// else the whole path elided in the middle.
QString recentFileLabel(const QString& path, const QFontMetrics& metrics)
{
    const QFileInfo info(path);
    // Both sides are cleaned so that redundant separators or dots don't hide a match.
    if (QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir::currentPath()))
        return info.fileName();
    return metrics.elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, 60 * metrics.averageCharWidth());
}

} // namespace

// Builds the whole bar anew from the menu model and replaces the previous one, so the texts, the
// editor's entries and the device name are all fetched afresh. Called again on device and UI
// changes.
void MainFrame::buildMenu()
{
    if (g_consoleMode)
        return;
    if (m_menuBar) {
        // A rebuild may come from an action of the old bar: close, then let
        // the event loop delete.  The old label goes too (setMenuBar would
        // move it onto the new bar).
        for (QMenu* menu : m_menuBar->findChildren<QMenu*>())
            menu->close();
        m_menuBar->setCornerWidget(nullptr, Qt::TopRightCorner);
        m_deviceLabel->hide();
        m_deviceLabel->deleteLater();
        m_menuBar->hide();
        m_menuBar->deleteLater();
        // Cleared at once, since the objects live on until the event loop deletes them and must
        // not be used meanwhile.
        m_menuBar = nullptr;
        m_deviceLabel = nullptr;
    }
    MenuState state = currentMenuState();
    m_menuModel = buildMenuModel(state);
    // The tool bar's tips name its commands whether they apply or not.
    state.cmdEnabled = nullptr;
    const std::vector<MenuNode> every = buildMenuModel(state);
    m_mainBar->setTexts([&every](int id) { return menuTextOf(every, id); });

    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    // A native bar would be drawn outside the window, away from the corner that holds the device
    // label.
    bar->setNativeMenuBar(false);
    for (const MenuNode& node : m_menuModel) {
        if (node.kind == MenuNode::Popup) {
            QMenu* menu = buildPopup(node, bar);
            bar->addMenu(menu);
        } else if (node.kind == MenuNode::Item) {
            QAction* action = bar->addAction(qs(node.text));
            action->setData(node.id);
            action->setStatusTip(qs(commandTip(node.text)));
            const int id = node.id;
            // The bar keeps the item highlighted while its command runs and
            // sends no leave tip, so its prompt is taken down here.
            connect(action, &QAction::triggered, this, [this, id] {
                setMessageText({});
                onCommand(id);
            });
        }
    }
    m_deviceLabel = new DeviceLabel(bar);
    m_deviceLabel->setText(QString::fromStdString(currentDeviceName()));
    connect(m_deviceLabel, &DeviceLabel::clicked, this, [this] { deviceLabelClicked(); });
    bar->setCornerWidget(m_deviceLabel, Qt::TopRightCorner);
    m_menuBar = bar;
    setMenuBar(bar);  // the old bar is already detached and pending deletion
}

// Turns one popup node into a QMenu and recurses for nested popups. Only texts, ids and handlers
// are set here; enabled and checked states wait until popupAboutToShow runs at each opening.
QMenu* MainFrame::buildPopup(const MenuNode& node, QWidget* parent)
{
    auto* menu = new QMenu(qs(node.text), parent);
    // menuHelp reads this back when F1 is pressed with no usable item highlighted.
    menu->setProperty("helpContext", node.id);
    menu->setToolTipsVisible(false);
    // F1 pressed in an open menu reaches the menu and not the frame, so eventFilter has to watch
    // each popup.
    menu->installEventFilter(this);
    for (const MenuNode& child : node.children) {
        switch (child.kind) {
        case MenuNode::Item: {
            QAction* action = menu->addAction(qs(child.text));
            action->setData(child.id);
            action->setStatusTip(qs(commandTip(child.text)));
            const int id = child.id;
            connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
            break;
        }
        case MenuNode::Separator:
            menu->addSeparator();
            break;
        case MenuNode::Popup:
            menu->addMenu(buildPopup(child, menu));
            break;
        case MenuNode::Slot:
            if (child.id == MenuNode::SlotRecentFiles) {
                // The entries go before this marker each time the popup opens.
                QAction* marker = menu->addSeparator();
                marker->setVisible(false);
                marker->setObjectName(QStringLiteral("recentFilesMarker"));
                menu->setProperty("recentFiles", true);
            } else if (editorHooks().appendMenu) {
                // Without an active editor the first view stands in; with neither, the slot stays
                // empty.
                QWidget* editor = activeEditor() ? activeEditor() : view(0);
                if (editor) {
                    // The hook isn't asked what it added, so a before and after comparison finds
                    // the new submenus, which need the F1 filter too.
                    const QList<QAction*> before = menu->actions();
                    editorHooks().appendMenu(editor, menu, child.id);
                    for (QAction* action : menu->actions())
                        if (!before.contains(action))
                            if (QMenu* sub = action->menu())
                                sub->installEventFilter(this);
                }
            }
            break;
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { popupAboutToShow(menu); });
    return menu;
}

// Refreshes the popup just before it shows. Recent files come first, as the loop below must see
// the list in its final form.
void MainFrame::popupAboutToShow(QMenu* menu)
{
    if (menu->property("recentFiles").toBool())
        fillRecentFiles(menu);
    for (QAction* action : menu->actions()) {
        const int id = actionId(action);
        // Separators, submenu entries and recent files are skipped; asking query about the greyed
        // placeholder could enable it again.
        if (id == 0 || action->menu() || action->property("recentFile").toBool())
            continue;
        bool checked = false;
        action->setEnabled(query(id, &checked));
        // Checkable follows the state, and comes first because setChecked has no effect on an
        // action that isn't checkable.
        action->setCheckable(checked);
        action->setChecked(checked);
    }
}

// Replaces the recent entries in front of the hidden marker. Old ones are recognised by their
// recentFile property, so separators and fixed commands stay in place.
void MainFrame::fillRecentFiles(QMenu* menu)
{
    QAction* marker = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->property("recentFile").toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        } else if (action->objectName() == QLatin1String("recentFilesMarker")) {
            marker = action;
        }
    }
    if (!marker)
        return;
    std::vector<std::string> entries;
    if (ZelApp* app = zelApp())
        entries = app->recentFiles().entries();
    const QFontMetrics metrics(menu->font());
    QList<QAction*> added;
    if (entries.empty()) {
        auto* action = new QAction(QString::fromUtf8(translate("Recent File")), menu);
        action->setData(kRecentFileFirstId);
        action->setEnabled(false);
        added.append(action);
    }
    for (int i = 0; i < static_cast<int>(entries.size()) && i < kRecentFileMax; ++i) {
        const QString label = recentFileLabel(qs(entries[static_cast<std::size_t>(i)]), metrics);
        // The first entry reads "&1 name", which makes the digit its mnemonic.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(label), menu);
        const int id = kRecentFileFirstId + i;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
        added.append(action);
    }
    for (QAction* action : added) {
        action->setProperty("recentFile", true);
        // Each goes directly before the marker, so the list keeps its order from 1 upwards.
        menu->insertAction(marker, action);
    }
}

// Either sends command 32798 or opens a popup of recent devices under the label, depending on
// prefRadioSelectChip. Picked items go through onCommand like ordinary menu commands.
void MainFrame::deviceLabelClicked()
{
    if (prefRadioSelectChip == 0) {
        onCommand(32798);
        return;
    }
    auto* menu = new QMenu(m_deviceLabel);
    menu->setObjectName(QStringLiteral("recentDeviceMenu"));
    // popup() below returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RecentMenuItem& item : programmerSession().recentChipMenu()) {
        QAction* action = menu->addAction(QString::fromStdString(cp1251ToUtf8(item.text)));
        const int id = item.id;
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
    }
    // A picked device can lead to buildMenu, which deletes the label, so the handler holds a
    // guarded pointer and checks it.
    QPointer<DeviceLabel> label = m_deviceLabel;
    label->setPopupOpen(true);
    connect(menu, &QMenu::aboutToHide, this, [label] {
        if (label)
            label->setPopupOpen(false);
    });
    menu->popup(label->mapToGlobal(QPoint(0, label->height())));
}

// Gives the frame its own shortcut actions, separate from the menu's, so the keys survive a menu
// rebuild. One command may have several keys: Ctrl+Z and Alt+Backspace both send 57643.
void MainFrame::createKeyTable()
{
    struct Key {
        QKeySequence keys;
        int id;  // 0: help
    };
    const Key table[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_C), 32875},        {QKeySequence(Qt::CTRL | Qt::Key_V), 32876},
        {QKeySequence(Qt::CTRL | Qt::Key_F), 32838},        {QKeySequence(Qt::CTRL | Qt::Key_L), 32839},
        {QKeySequence(Qt::CTRL | Qt::Key_P), 57607},        {QKeySequence(Qt::CTRL | Qt::Key_S), 57603},
        {QKeySequence(Qt::CTRL | Qt::Key_N), 57600},        {QKeySequence(Qt::ALT | Qt::Key_Backspace), 57643},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), 57643},        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), 57635},
        {QKeySequence(Qt::CTRL | Qt::Key_X), 57635},        {QKeySequence(Qt::Key_F2), 57604},
        {QKeySequence(Qt::Key_F3), 57601},                  {QKeySequence(Qt::Key_F4), 32909},
        {QKeySequence(Qt::Key_F5), 32786},                  {QKeySequence(Qt::Key_F6), 32773},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), 57681},      {QKeySequence(Qt::Key_F7), 32774},
        {QKeySequence(Qt::Key_F8), 32775},                  {QKeySequence(Qt::Key_F9), 32776},
        {QKeySequence(Qt::Key_F10), 32778},                 {QKeySequence(Qt::Key_F1), 0},
    };
    for (const Key& key : table) {
        auto* action = new QAction(this);
        action->setShortcut(key.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setData(key.id);
        const int id = key.id;
        if (id == 0)
            connect(action, &QAction::triggered, this, [] {
                if (ZelApp* app = zelApp())
                    app->WinHelp(0, 0);
            });
        else
            connect(action, &QAction::triggered, this, [this, id] { onCommand(id); });
        addAction(action);
        m_keyActions.push_back(action);
    }
}

// Picks the F1 topic from the most specific source: the highlighted item, then the File popup's
// own topic, then the general help.
void MainFrame::menuHelp(QMenu* menu)
{
    ZelApp* app = zelApp();
    if (QAction* active = menu->activeAction(); active && actionId(active) != 0) {
        // Bit 16 is set on top of the command id, so 57603 (0xE103) is passed as 0x1E103.
        if (app)
            app->WinHelp(0x10000u | static_cast<uint32_t>(actionId(active)), 1);
        return;
    }
    if (menu->property("helpContext").toInt() == kFileHelpContext) {
        showHelpTopic(kFileHelpContext);
        return;
    }
    if (app)
        app->WinHelp(0, 0);
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the menu from handling F1 itself. Other keys and objects go to the base
    // class.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1)
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            menuHelp(menu);
            return true;
        }
    return QMainWindow::eventFilter(watched, event);
}

// Status tips go to the message pane; the base class would show them as a temporary status bar
// message instead. Leaving an item sends an empty tip, which also passes through here.
bool MainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        setMessageText(static_cast<QStatusTipEvent*>(event)->tip().toStdString());
        return true;
    }
    return QMainWindow::event(event);
}
