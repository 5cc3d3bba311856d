// The run-time menu: its model per device and settings, the bar made from
// it, the device label, the key table and the help keys of the popups.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QDir>
#include <QLabel>
#include <QStatusTipEvent>
#include <QTest>

#include "app/device_label.h"
#include "app/dialog_hooks.h"
#include "app/menu_model.h"
#include "app/recent_files.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"
#include "tests/support/trace_capture.h"
#include "ui/menu_label.h"

namespace {

using Rows = std::vector<std::string>;

// "popup/text id" per item, "popup/-" per separator, "popup/[slot k]".
void flatten(const std::vector<MenuNode>& nodes, const std::string& path, Rows& out)
{
    // A popup adds no row of its own; its text only goes into the path of its children. Item 57601
    // in "&File" becomes "&File/&Load\tF3 57601", while an item directly on the bar has no path,
    // as in "&Device 32798".
    for (const MenuNode& n : nodes) {
        switch (n.kind) {
        case MenuNode::Item: out.push_back(path + n.text + " " + std::to_string(n.id)); break;
        case MenuNode::Separator: out.push_back(path + "-"); break;
        case MenuNode::Slot: out.push_back(path + "[slot " + std::to_string(n.id) + "]"); break;
        case MenuNode::Popup: flatten(n.children, path + n.text + "/", out); break;
        }
    }
}

Rows rowsOf(const std::vector<MenuNode>& model, const std::string& popup = {})
{
    Rows all;
    flatten(model, {}, all);
    // Without a popup name the whole model is returned, paths included.
    if (popup.empty())
        return all;
    Rows out;
    // Keeps the rows that start with the popup's path and cuts that path off. The added slash
    // stops a name from matching a longer one. Deeper levels keep the rest of their path: for
    // "&Options", the English item reads "Language/English 32828". A popup that is not in the
    // model gives an empty list.
    for (const std::string& r : all)
        if (r.rfind(popup + "/", 0) == 0)
            out.push_back(r.substr(popup.size() + 1));
    return out;
}

// --- the model ---

class MenuModel : public AppTest {};

TEST_F(MenuModel, PlainMemoryGivesTheWholeBar)
{
    // cmdEnabled is left unset, and the rows that can vanish, such as 32777 and 32811, are then
    // all listed.
    MenuState s;
    s.devClass = 1;  // a 27C256: no areas
    // With no extra areas, "&View" has neither the chip area bar nor the additional window, and
    // "&File" goes from Save straight to the separator.
    const Rows expected = {
        "&File/&Load\tF3 57601", "&File/Save &As\tF2 57604", "&File/Save\tCtrl+S 57603", "&File/-",
        "&File/&Print...\tCtrl+P 57607", "&File/Print Pre&view 57609", "&File/P&rint Setup... 57606", "&File/-",
        "&File/[slot 1]", "&File/-", "&File/E&xit 57665",
        "&Edit/Find data\tCtrl F 32838", "&Edit/Find next\tCtrl L 32839", "&Edit/-", "&Edit/Copy\tCtrl Ins 32875",
        "&Edit/Paste\tShift Ins 32876", "&Edit/-", "&Edit/[slot 2]", "&Edit/Init buffer\tAlt F10 32837",
        "&Edit/Go to Address\tAlt G 32862",
        "&View/[slot 3]", "&View/&Toolbar 32889", "&View/&Status Bar 59393", "&View/&Log bar 32910",
        "&Commands/Read\tF5 32786", "&Commands/Program\tF6 32773", "&Commands/Compare\tF7 32774",
        "&Commands/Blank Check\tF8 32775", "&Commands/DataFitCheck\tF9 32776", "&Commands/Program Secret Bits 32777",
        "&Commands/Program Encrypt Array 32811", "&Commands/Program Protection 32812",
        "&Commands/Erase Device\tF10 32778", "&Commands/Configuration 32820", "&Commands/Power Off For RAM 32817",
        "&Commands/Ident Information 32780", "&Commands/Autoprogramming 32781",
        "&Commands/Programming parameters 32783", "&Commands/Run script 32911",
        "&Commands/Internal programmer test 32916",
        "&Device 32798",
        "&Block/[slot 4]",
        "&Options/Options 32795", "&Options/-", "&Options/Language/English 32828", "&Options/Language/Russian 32827",
        "&Help/&Help 57670", "&Help/-", "&Help/&About... 57664", "&Help/-", "&Help/&Check for Updates 32879",
    };
    EXPECT_EQ(rowsOf(buildMenuModel(s)), expected);
}

// One table row: a device state, the command ids to refuse, the popup to look at and its full
// expected content. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct PopupCase {
    const char* name;
    MenuState state;
    std::vector<int> disabled;
    const char* popup;
    Rows rows;
};

class MenuModelPopup : public AppTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(MenuModelPopup, ItemsFollowTheDeviceAndSettings)
{
    const PopupCase& c = GetParam();
    MenuState s = c.state;
    const std::vector<int> disabled = c.disabled;
    // The rule is built here from the list of refused ids, so a table row needs no function of its
    // own. An empty list enables every id. The lambda holds its own copy of the list.
    s.cmdEnabled = [disabled](int id) { return std::find(disabled.begin(), disabled.end(), id) == disabled.end(); };
    EXPECT_EQ(rowsOf(buildMenuModel(s), c.popup), c.rows);
}

// Four flags follow each other in the calls, so their order matters: state(6, 0, false, true,
// true, false) is class 6 with no encryption units, no bootloader, an additional area, a
// configuration, and separate loading off. Other fields keep their defaults.
MenuState state(int devClass, uint32_t enc, bool boot, bool add, bool config, bool separate)
{
    MenuState s;
    s.devClass = devClass;
    s.encUnits = enc;
    s.isBootloader = boot;
    s.hasAdditionalArea = add;
    s.hasConfig = config;
    s.separateEepromLoad = separate;
    return s;
}

const Rows kFileTail = {"-", "&Print...\tCtrl+P 57607", "Print Pre&view 57609", "P&rint Setup... 57606", "-",
                        "[slot 1]", "-", "E&xit 57665"};
// Only the rows between Save and Print vary by device. Two extra rows give 3 + 2 + 8 = 13 in all;
// an empty middle gives the plain popup of 11.
Rows fileWith(const Rows& middle)
{
    Rows rows = {"&Load\tF3 57601", "Save &As\tF2 57604", "Save\tCtrl+S 57603"};
    rows.insert(rows.end(), middle.begin(), middle.end());
    rows.insert(rows.end(), kFileTail.begin(), kFileTail.end());
    return rows;
}
// The view popup of a device with an additional area. The class 2 case has the chip area bar too,
// but not the last separator and window item.
const Rows kViewAreas = {"[slot 3]",      "&Toolbar 32889", "&Chip Area Bar 32887", "&Status Bar 59393",
                         "&Log bar 32910", "-",             "Additional window 32829"};

// The file cases fix which extra pair wins. Ids 32784 and 32785 appear only with separate loading
// on, and a bootloader changes their text from EEPROM to Bootcode space. Encryption units take
// precedence over the additional area: with 2 units in class 5 only the Encrypt Array pair is
// listed, and class 2 lists Security keys instead. Refusing a command removes only some rows:
// 32777, 32811, 32812 and 32817 leave "&Commands", while 57670 stays in "&Help".
INSTANTIATE_TEST_SUITE_P(
    Table, MenuModelPopup,
    ::testing::Values(
        PopupCase{"Atmega16SeparateOff", state(6, 0, false, true, true, false), {}, "&File", fileWith({})},
        PopupCase{"Atmega16SeparateOn", state(6, 0, false, true, true, true), {}, "&File",
                  fileWith({"Load EEPROM 32784", "Save EEPROM 32785"})},
        PopupCase{"Atmega16View", state(6, 0, false, true, true, false), {}, "&View", kViewAreas},
        PopupCase{"Atmega128Boot", state(6, 0, true, true, true, true), {}, "&File",
                  fileWith({"Load Bootcode space 32784", "Save Bootcode space 32785"})},
        PopupCase{"EncryptArrayBeforeEeprom", state(5, 2, false, true, false, true), {}, "&File",
                  fileWith({"Load Encrypt Array 32813", "Save Encrypt Array 32814"})},
        PopupCase{"Mcs96KeysFirst", state(2, 1, false, false, false, true), {}, "&File",
                  fileWith({"Load Security keys 32815", "Save Security keys 32816"})},
        PopupCase{"Mcs96ChipAreaBar", state(2, 0, false, false, false, false), {}, "&View",
                  {"[slot 3]", "&Toolbar 32889", "&Chip Area Bar 32887", "&Status Bar 59393", "&Log bar 32910"}},
        PopupCase{"PlmEditHasNoFind", state(8, 0, false, false, false, false), {}, "&Edit",
                  {"Copy\tCtrl Ins 32875", "Paste\tShift Ins 32876", "-", "[slot 2]", "Init buffer\tAlt F10 32837",
                   "Go to Address\tAlt G 32862"}},
        PopupCase{"PlmViewHasNoFormat", state(10, 0, false, false, false, false), {}, "&View",
                  {"&Toolbar 32889", "&Status Bar 59393", "&Log bar 32910"}},
        PopupCase{"AbsentWhenNotApplying", state(1, 0, false, false, false, false), {32777, 32811, 32812, 32817},
                  "&Commands",
                  {"Read\tF5 32786", "Program\tF6 32773", "Compare\tF7 32774", "Blank Check\tF8 32775",
                   "DataFitCheck\tF9 32776", "Erase Device\tF10 32778", "Configuration 32820",
                   "Ident Information 32780", "Autoprogramming 32781", "Programming parameters 32783",
                   "Run script 32911", "Internal programmer test 32916"}},
        PopupCase{"ItemsWithoutTheRuleStay", state(1, 0, false, false, false, false), {32875, 32876, 32829, 57670},
                  "&Help", {"&Help 57670", "-", "&About... 57664", "-", "&Check for Updates 32879"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuModel, TextsComeTranslated)
{
    optLang = 1;
    // The data holds one pair of quoted strings per line. The doubled backslash puts the two
    // characters \t into the data, and the expected row has a real tab, so the escape is resolved
    // along the way. Popup titles are translated like items, which is why the Russian title also
    // heads the untranslated Save As row.
    loadLangDataFromBytes("\"&File\"  \"&Файл\"\n\"&Load\\tF3\"  \"&Загрузить\\tF3\"\n\"&Device\"  \"&Микросхема\"\n");
    const Rows rows = rowsOf(buildMenuModel(state(1, 0, false, false, false, false)));
    EXPECT_EQ(rows.front(), "&Файл/&Загрузить\tF3 57601");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "&Микросхема 32798"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "&Файл/Save &As\tF2 57604"), rows.end());  // no translation
}

TEST_F(MenuModel, TipsDropTheMnemonicAndTheKeys)
{
    // The ampersand goes wherever it stands, and so does everything from the tab on; trailing dots
    // are part of the tip.
    EXPECT_EQ(commandTip("&Load\tF3"), "Load");
    EXPECT_EQ(commandTip("Save &As\tF2"), "Save As");
    EXPECT_EQ(commandTip("&About..."), "About...");
}

// --- the bar in the running program ---

class MenuBar : public AppTest {
protected:
    // Called by each test rather than from SetUp, because some tests must first select a device
    // for the menu to be built from.
    void start()
    {
        h = std::make_unique<AppHarness>();
        h->session.allCmdsEnabled = true;
        ASSERT_TRUE(h->start());
        frame = h->app->frame();
        // Placeholder rows: these tests drive the menus, not the editors.
        setViewFactory(nullptr);
        // Views first, then the menu, so that the bar is built over the placeholder views and not
        // over real editors.
        frame->rebuildViews();
        frame->buildMenu();
        h->drain();
    }
    // Searches by the raw title, ampersand included, and gives null when there is none. The result
    // belongs to the current bar, so it has to be looked up again after the bar is rebuilt.
    QMenu* popup(const QString& title) const
    {
        for (QAction* a : frame->builtMenuBar()->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    // Looks only at the menu's direct actions; an item in a submenu is found through that submenu.
    // Separators are skipped because their unset data would read as 0.
    static QAction* item(QMenu* menu, int id)
    {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id && !a->isSeparator())
                return a;
        return nullptr;
    }
    void TearDown() override
    {
        // The program goes down before the base fixture cleans up, so nothing of the frame is
        // still alive at that point.
        h.reset();
        AppTest::TearDown();
    }
    std::unique_ptr<AppHarness> h;
    MainFrame* frame = nullptr;
};

// The bar's actions as model rows (the slots are where nothing was appended).
void flattenBar(const QList<QAction*>& actions, const std::string& path, Rows& out)
{
    // The order of the tests matters. The recent files marker is itself a separator, so it has to
    // be recognized before the plain ones; it stands for slot 1. Recent file entries are left out,
    // since the model has no rows for them.
    for (QAction* a : actions) {
        if (a->menu())
            flattenBar(a->menu()->actions(), path + a->text().toStdString() + "/", out);
        else if (a->isSeparator() && a->objectName() == QLatin1String("recentFilesMarker"))
            out.push_back(path + "[slot 1]");
        else if (a->isSeparator())
            out.push_back(path + "-");
        else if (!a->property("recentFile").toBool())
            out.push_back(path + a->text().toStdString() + " " + std::to_string(a->data().toInt()));
    }
}

TEST_F(MenuBar, TheBarIsTheModel)
{
    // Selected before start(), so the bar is built for this device: class 6 with 512 for its
    // EEPROM size.
    selectFakeDevice({.devClass = 6, .eeprSz = 512, .hasConfig = 1});
    start();
    Rows model = rowsOf(frame->menuModel());
    // With placeholder views, slots 2 to 4 leave nothing on the bar, so their rows are taken out
    // of the model. Slot 1 stays because its marker separator is visible to flattenBar.
    model.erase(std::remove_if(model.begin(), model.end(),
                               [](const std::string& r) { return r.find("[slot") != std::string::npos && r.find("[slot 1]") == std::string::npos; }),
                model.end());
    Rows bar;
    flattenBar(frame->builtMenuBar()->actions(), {}, bar);
    EXPECT_EQ(bar, model);
    // A native menu bar would be drawn by the platform outside the window, where the device label
    // in its corner could not show.
    EXPECT_FALSE(frame->builtMenuBar()->isNativeMenuBar());
    EXPECT_EQ(frame->builtMenuBar()->cornerWidget(Qt::TopRightCorner), frame->deviceLabel());
}

TEST_F(MenuBar, OpeningAPopupAsksTheChecksAndStates)
{
    selectFakeDevice({.devClass = 6, .eeprSz = 512});
    // Static, so that the hooks below can use it without a capture. A QPointer turns null if the
    // view goes away.
    static QPointer<QWidget> seenEditor;
    start();
    // The editor appends a format item and answers its check.
    editorHooks().appendMenu = [](QWidget*, QMenu* menu, int slot) {
        if (slot == MenuNode::SlotFormat)
            menu->addAction(QStringLiteral("Short"))->setData(32788);
    };
    // The hook answers two questions at once: the return value tells whether the item is enabled,
    // and *checked whether it is ticked. The pointer may be null when no tick is wanted. Here
    // 32788 is ticked and 32876 is refused.
    editorHooks().query = [](QWidget* editor, int id, bool* checked) -> std::optional<bool> {
        seenEditor = editor;
        if (checked)
            *checked = id == 32788;
        return id != 32876;
    };
    // start() built a bar before these hooks were set, so it is built again to pick up the "Short"
    // item.
    frame->buildMenu();
    frame->showSecondView();
    // Makes the second view the active editor; the query must then be asked about view 1 and not
    // view 0.
    frame->handleMessage(BridgeMsg(UM_SET_ACTIVE_EDITOR, reinterpret_cast<uintptr_t>(frame->view(1))));

    QMenu* view = popup("&View");
    ASSERT_TRUE(view);
    // Emitting the signal runs the update that opening the popup would, without putting a window
    // on the screen.
    emit view->aboutToShow();
    EXPECT_TRUE(item(view, 32829)->isChecked());
    EXPECT_TRUE(item(view, 59393)->isChecked());
    EXPECT_TRUE(item(view, 32788)->isChecked());
    EXPECT_EQ(seenEditor.data(), frame->view(1));

    QMenu* edit = popup("&Edit");
    emit edit->aboutToShow();
    EXPECT_TRUE(item(edit, 32875)->isEnabled());
    EXPECT_FALSE(item(edit, 32876)->isEnabled());

    frame->onCommand(59393);  // status bar off
    frame->hideSecondView();
    // Now there is no active editor. The hook would still answer true for 32875 and 32788, so
    // finding both greyed shows that the missing editor decides. The popups are told to open again
    // first, since that is when their states are brought up to date.
    frame->handleMessage(BridgeMsg(UM_SET_ACTIVE_EDITOR, 0));
    emit view->aboutToShow();
    EXPECT_FALSE(item(view, 32829)->isChecked());
    EXPECT_FALSE(item(view, 59393)->isChecked());
    EXPECT_FALSE(item(view, 32788)->isEnabled());  // no active editor
    emit edit->aboutToShow();
    EXPECT_FALSE(item(edit, 32875)->isEnabled());
}

TEST_F(MenuBar, RecentFilesFillTheFilePopup)
{
    start();
    QMenu* file = popup("&File");
    ASSERT_TRUE(file);
    emit file->aboutToShow();
    // With no recent files, the first recent id holds a single disabled placeholder.
    QAction* none = item(file, 57616);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("Recent File"));
    EXPECT_FALSE(none->isEnabled());

    const std::string here = QDir::currentPath().toStdString();
    // A file in the current directory is shown by name alone, others by their full path. Five
    // entries against four ids, 57616 to 57619: "/e" would need 57620 and must not appear.
    h->app->recentFiles().entries() = {here + "/a.hex", "/elsewhere/b.bin", "/c", "/d", "/e"};
    emit file->aboutToShow();
    // Looked up again after the popup refills, rather than through the earlier pointer.
    ASSERT_TRUE(item(file, 57616));
    EXPECT_EQ(item(file, 57616)->text(), QStringLiteral("&1 a.hex"));
    EXPECT_EQ(item(file, 57617)->text(), QStringLiteral("&2 /elsewhere/b.bin"));
    EXPECT_TRUE(item(file, 57619));
    EXPECT_FALSE(item(file, 57620));  // four at most
    // The entries sit between the separators before Exit.
    const QList<QAction*> actions = file->actions();
    const qsizetype first = actions.indexOf(item(file, 57616));
    EXPECT_TRUE(actions[first - 1]->isSeparator());
    EXPECT_EQ(actions.back()->data().toInt(), 57665);
}

TEST_F(MenuBar, LanguageChoiceRebuildsFromInsideItsOwnAction)
{
    start();
    // The pointer turns null once the old bar is deleted, which is checked below.
    QPointer<QMenuBar> old = frame->builtMenuBar();
    QMenu* block = popup("&Block");
    // A popup of the old bar is left open, so the rebuild has to cope with that as well.
    block->popup(QPoint(10, 10));
    QMenu* options = popup("&Options");
    QAction* russian = nullptr;
    // The language items sit one level down, so the options popup is searched for its submenus.
    for (QAction* a : options->actions())
        if (a->menu())
            russian = item(a->menu(), 32827);
    ASSERT_TRUE(russian);
    // This action belongs to the bar that its own command replaces. Deleting the bar at once would
    // destroy the action while it is still emitting its signal, so the deletion has to be put off.
    russian->trigger();
    h->drain();
    // Ordinary event processing may leave deferred deletions pending until control returns to an
    // outer event loop, so they are delivered here by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(frame->builtMenuBar());
    EXPECT_EQ(getLanguage(), 1);
    // The popup is fetched from the new bar, and both it and the submenu must be told they are
    // about to show before the ticks are read.
    emit popup("&Options")->aboutToShow();
    for (QAction* a : popup("&Options")->actions())
        if (a->menu()) {
            emit a->menu()->aboutToShow();
            EXPECT_TRUE(item(a->menu(), 32827)->isChecked());
            EXPECT_FALSE(item(a->menu(), 32828)->isChecked());
        }
}

TEST_F(MenuBar, HiddenModesBuildNoBar)
{
    // Set before the frame is made, so the frame knows the mode from the start.
    g_consoleMode = true;
    FrameHarness fh;
    fh.frame->buildMenu();
    EXPECT_EQ(fh.frame->builtMenuBar(), nullptr);
    // QMainWindow makes an empty menu bar when asked for one, so a bar without actions is
    // accepted. The emptiness test comes first and keeps front() from running on an empty list.
    EXPECT_TRUE(fh.frame->findChildren<QMenuBar*>().isEmpty() ||
                fh.frame->findChildren<QMenuBar*>().front()->actions().isEmpty());
}

TEST_F(MenuBar, HoveredItemPromptsInPaneZero)
{
    start();
    QMenu* commands = popup("&Commands");
    QAction* read = item(commands, 32786);
    // Qt sends this event when the mouse passes over an item; sending it by hand needs no mouse
    // movement.
    QStatusTipEvent tip(read->statusTip());
    QCoreApplication::sendEvent(frame, &tip);
    EXPECT_EQ(frame->pane(PANE_MESSAGE)->text(), QStringLiteral("Read"));
    // An empty tip is how Qt reports that the item was left. The braces matter: with parentheses
    // the line would declare a function.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(frame, &leave);
    EXPECT_TRUE(frame->pane(PANE_MESSAGE)->text().isEmpty());
    // A plain QStatusBar hides its ordinary widgets while it shows a temporary message, so the
    // other panes are checked for staying visible.
    for (int i = 1; i < kPaneCount; ++i)
        EXPECT_FALSE(frame->pane(i)->isHidden()) << i;

    // An item directly on the bar: its prompt is gone while its command runs.
    QAction* device = nullptr;
    for (QAction* a : frame->builtMenuBar()->actions())
        if (a->data().toInt() == 32798)
            device = a;
    ASSERT_NE(device, nullptr);
    QStatusTipEvent hover(device->statusTip());
    QCoreApplication::sendEvent(frame, &hover);
    ASSERT_FALSE(frame->pane(PANE_MESSAGE)->text().isEmpty());
    static QString shownDuringTheCommand;
    // A starting text that is not empty makes the last check fail if the dialog hook is never
    // reached.
    shownDuringTheCommand = QStringLiteral("not called");
    // The hook runs in the middle of the command, which is the moment when the prompt must already
    // be gone. It reads the pane and returns false without opening a dialog.
    dialogHooks().chipDialog = [](QWidget*) {
        shownDuringTheCommand = mainFrame()->pane(PANE_MESSAGE)->text();
        return false;
    };
    device->trigger();
    EXPECT_TRUE(shownDuringTheCommand.isEmpty()) << shownDuringTheCommand.toStdString();
}

// --- help keys in popups ---

class Help : public MenuBar {};

TEST_F(Help, F1InPopupsAndOnTheFrame)
{
    start();
    // Help requests are read from the trace text, which keeps growing through the test. Each step
    // therefore looks for a different topic, and the colon ends the number, so 4 cannot match 40.
    TraceCapture trace;
    // With a popup open the frame's own F1 does not fire; the popup's does.
    QMenu* file = popup("&File");
    file->popup(QPoint(0, 0));
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // Sent straight to the popup, with no item highlighted: this must ask for topic 22, the
    // popup's own.
    QCoreApplication::sendEvent(file, &f1);
    file->close();
    EXPECT_NE(trace.text().find("help topic 22:"), std::string::npos) << trace.text();

    QMenu* commands = popup("&Commands");
    commands->popup(QPoint(0, 0));
    // With an item highlighted, the topic follows the item: Read gives 4.
    commands->setActiveAction(item(commands, 32786));
    QCoreApplication::sendEvent(commands, &f1);
    EXPECT_NE(trace.text().find("help topic 4:"), std::string::npos) << trace.text();
    commands->close();

    // The frame's help action is found by its data of 0, where the command keys carry their ids.
    // It is triggered directly and asks for topic 0.
    for (QAction* a : frame->keyActions())
        if (a->data().toInt() == 0)
            a->trigger();
    EXPECT_NE(trace.text().find("help topic 0:"), std::string::npos) << trace.text();
}

// --- the device label ---

namespace suites {  // the suite's name hides the widget's here

class DeviceLabel : public MenuBar {};

TEST_F(DeviceLabel, TextSizeAndClick)
{
    start();
    ::DeviceLabel* label = frame->deviceLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromStdString(frame->currentDeviceName()));
    EXPECT_EQ(label->sizeHint(), measureMenuLabel(label->text()));

    // The session gives names as CP1251 bytes: CC and CA are the Cyrillic letters М and К, which
    // the menu must show decoded.
    h->session.recentMenu = {{1064, "27C256"}, {1065, "\xCC\xCA"}};  // CP1251 text
    static int chip = 0;
    dialogHooks().chipDialog = [](QWidget*) { return ++chip, false; };
    // The setting picks what a click does: 0 opens the chip dialog, 1 drops down the recent
    // devices. The counter must therefore go to 1 and then stay there.
    prefRadioSelectChip = 0;
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(chip, 1);

    prefRadioSelectChip = 1;
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(chip, 1);
    // The click returns with the menu still open, so the menu can be examined as a child of the
    // label, found by its object name.
    auto* menu = label->findChild<QMenu*>("recentDeviceMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 1064);
    EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8("МК"));
    // The label's state follows the menu: 1 while it is open, 0 once it has closed.
    EXPECT_EQ(label->state(), 1);
    menu->close();
    EXPECT_EQ(label->state(), 0);
}

TEST_F(DeviceLabel, StatesDrawDifferentEdges)
{
    ::DeviceLabel label;
    label.setText(QStringLiteral("27C256"));
    // One fixed size for the three pictures, so that they can differ only in what is drawn.
    label.resize(label.sizeHint());
    const QImage etched = label.grab().toImage();
    label.setPopupOpen(true);
    const QImage sunken = label.grab().toImage();
    label.setPopupOpen(false);
    // Hovering is simulated with an enter event, which puts the label in state 2.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.state(), 2);
    const QImage raised = label.grab().toImage();
    // All three pairs are compared, because two looks that both differ from the etched one could
    // still be equal to each other.
    EXPECT_NE(etched, sunken);
    EXPECT_NE(etched, raised);
    EXPECT_NE(sunken, raised);
}

} // namespace suites

} // namespace
