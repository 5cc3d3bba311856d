// The frame's key table and its main tool bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include "app/log_bar.h"
#include "app/file_prompt.h"
#include "app/zel_doc.h"
#include "app/tool_bar24.h"
#include "app/type_tool_bar.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"
#include "ui/looks.h"

namespace {

// A shared check for the tests below. Qt logs "Ambiguous shortcut" when two enabled actions in
// reach claim the same key, and then triggers neither normally. The handler turns that log line
// into a flag, and TearDown fails the test if it was set.
class Accel : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        g_ambiguous = false;
        // The lambda captures nothing because qInstallMessageHandler takes a plain function
        // pointer, so the flag has to be static and SetUp clears it for the next test. Other Qt
        // messages are dropped while this handler is installed.
        m_oldHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("Ambiguous shortcut")))
                g_ambiguous = true;
        });
    }
    void TearDown() override
    {
        // Put back before the base teardown, so that messages logged there go to the handler that
        // was in place before.
        qInstallMessageHandler(m_oldHandler);
        EXPECT_FALSE(g_ambiguous);
        AppTest::TearDown();
    }
    static inline bool g_ambiguous = false;
    QtMessageHandler m_oldHandler = nullptr;
};

TEST_F(Accel, KeysFireTheirCommandsWhereverTheFocusIs)
{
    AppHarness h;
    h.session.allCmdsEnabled = true;
    ASSERT_TRUE(h.start());
    MainFrame* frame = h.app->frame();
    // Placeholder rows: an editor would open its dialogs on these keys.
    setViewFactory(nullptr);
    // The frame came up with its views in start(), so they are rebuilt to take the null factory.
    // Views are fetched after this point.
    frame->rebuildViews();
    frame->activateWindow();
    // Qt matches shortcuts only for the active window; without this wait the key clicks could
    // reach no action.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    static int prompts = 0;
    setDocFileDialog([](const DocFileRequest&, std::string&, FileRange&) { return ++prompts, false; });  // Ctrl+S asks for a name
    std::vector<int> fired;
    // Key actions hold their command id in data(). Recording the id on each trigger shows both
    // which command ran and how often.
    for (QAction* a : frame->keyActions())
        QObject::connect(a, &QAction::triggered, [&fired, a] { fired.push_back(a->data().toInt()); });

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int id;
    };
    // Eleven keys for nine commands: Alt+Backspace and Ctrl+Z both give 57643, Shift+Delete and
    // Ctrl+X both give 57635.
    const Key keys[] = {
        {Qt::Key_C, Qt::ControlModifier, 32875},      {Qt::Key_V, Qt::ControlModifier, 32876},
        {Qt::Key_F, Qt::ControlModifier, 32838},      {Qt::Key_L, Qt::ControlModifier, 32839},
        {Qt::Key_S, Qt::ControlModifier, 57603},      {Qt::Key_N, Qt::ControlModifier, 57600},
        {Qt::Key_Backspace, Qt::AltModifier, 57643},  {Qt::Key_Z, Qt::ControlModifier, 57643},
        {Qt::Key_Delete, Qt::ShiftModifier, 57635},   {Qt::Key_X, Qt::ControlModifier, 57635},
        {Qt::Key_F6, Qt::ShiftModifier, 57681},
    };
    // Both a view and the log bar take a turn, since a focused widget that handled a key itself
    // would keep it from the frame's action.
    for (QWidget* focus : {frame->view(0), static_cast<QWidget*>(frame->logBar())}) {
        focus->setFocus();
        for (const Key& k : keys) {
            fired.clear();
            QTest::keyClick(focus, k.key, k.mods);
            // Comparing the whole list demands exactly one trigger: for Ctrl+Z, {57643} passes,
            // while an empty list or {57643, 57643} fails.
            EXPECT_EQ(fired, std::vector<int>{k.id}) << QKeySequence(k.key | k.mods).toString().toStdString();
        }
    }
    // The menu items carry no keys of their own.
    for (QAction* a : frame->builtMenuBar()->findChildren<QAction*>())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
}

TEST_F(Accel, FunctionKeysRunTheDeviceCommands)
{
    AppHarness h;
    h.session.allCmdsEnabled = true;
    ASSERT_TRUE(h.start());
    MainFrame* frame = h.app->frame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    frame->view(0)->setFocus();
    QTest::keyClick(frame->view(0), Qt::Key_F5);
    // Here the key is followed through to the session: F5 counts as working once cmdReadDevice is
    // seen there, within the given limit.
    EXPECT_TRUE(h.session.waitFor("cmdReadDevice", 10000));
}

TEST_F(Accel, ShiftF6MovesBetweenTwoViews)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    MainFrame* frame = h.app->frame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    frame->onCommand(57681);  // one view: nothing
    frame->showSecondView();
    ASSERT_EQ(frame->viewCount(), 2);
    // The active view is announced by message, its address carried as an integer, before each key
    // press. That fixes the start of each move: from view 0 to view 1, then back.
    frame->handleMessage(BridgeMsg(UM_SET_ACTIVE_EDITOR, reinterpret_cast<uintptr_t>(frame->view(0))));
    QTest::keyClick(frame->view(0), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(frame->view(1)->hasFocus());
    frame->handleMessage(BridgeMsg(UM_SET_ACTIVE_EDITOR, reinterpret_cast<uintptr_t>(frame->view(1))));
    QTest::keyClick(frame->view(1), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(frame->view(0)->hasFocus());
}

// --- the main tool bar ---

class ToolBar : public AppTest {};

TEST_F(ToolBar, ButtonsInOrderWithTheirLooks)
{
    FrameHarness h;
    CToolBar24* bar = h.frame->mainBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName(), QStringLiteral("mainToolBar"));
    std::vector<int> ids;
    // A separator is written as 0, so one list checks order and grouping together: twelve buttons
    // in five groups.
    for (QAction* a : bar->actions())
        ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    const std::vector<int> expected = {57601, 57603, 0,     32798, 0,     32786, 32773, 32774,
                                       32775, 32778, 0,     32781, 32911, 0,     32795, 57664};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(bar->iconSize(), QSize(32, 24));

    const QImage strip(QStringLiteral(":/bitmaps/142"));
    ASSERT_FALSE(strip.isNull());
    const QRgb mask = qRgb(255, 0, 255);
    // Cell 5 of the strip covers x from 160 to 191. Both sides are converted to ARGB32 so that
    // pixels compare as equal formats.
    const QImage plain = strip.copy(32 * 5, 0, 32, 24).convertToFormat(QImage::Format_ARGB32);  // Compare
    const QIcon icon = bar->button(32774)->icon();
    auto same = [&](QIcon::Mode mode, const QImage& look) {
        const QImage got = icon.pixmap(QSize(32, 24), mode).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                // Masking off the alpha byte turns an opaque magenta 0xFFFF00FF into 0xFF00FF.
                // Such a pixel must be fully transparent in each look; the others must match the
                // look passed in.
                const QRgb want = (plain.pixel(x, y) & 0xFFFFFF) == 0xFF00FF ? 0u : look.pixel(x, y);
                if (got.pixel(x, y) != want)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(same(QIcon::Normal, ui::makeNormalLook(plain, mask)));
    EXPECT_TRUE(same(QIcon::Disabled, ui::makeDisabledLook(plain, mask)));
    EXPECT_TRUE(same(QIcon::Active, plain));
    EXPECT_EQ(qAlpha(icon.pixmap(QSize(32, 24)).toImage().pixel(0, 0)), 0);  // a magenta corner
}

TEST_F(ToolBar, EraseGreysWhenItDoesNotApply)
{
    FrameHarness h;
    h.session.allCmdsEnabled = true;
    h.frame->refreshPanes();
    EXPECT_TRUE(h.frame->mainBar()->button(32778)->isEnabled());
    h.session.disabledCmds = {32778};
    // Only 32778 is refused now, so the check on 32786 shows that the refresh greys a single
    // button and not the whole bar.
    h.frame->refreshPanes();
    EXPECT_FALSE(h.frame->mainBar()->button(32778)->isEnabled());
    EXPECT_TRUE(h.frame->mainBar()->button(32786)->isEnabled());
}

TEST_F(ToolBar, TipsAreTheMenuTexts)
{
    FrameHarness h;
    // The expected tips are the menu texts without mnemonic and key: "&Load\tF3" becomes "Load".
    h.frame->buildMenu();
    EXPECT_EQ(h.frame->mainBar()->button(57601)->toolTip(), QStringLiteral("Load"));
    EXPECT_EQ(h.frame->mainBar()->button(32778)->toolTip(), QStringLiteral("Erase Device"));
    EXPECT_EQ(h.frame->mainBar()->button(57664)->toolTip(), QStringLiteral("About..."));
}

TEST_F(ToolBar, TheAreaBarAtTheBottomSurvivesARestart)
{
    std::string state;
    {
        FrameHarness h;
        EXPECT_EQ(h.frame->toolBarArea(h.frame->typeBar()), Qt::TopToolBarArea);
        EXPECT_EQ(h.frame->typeBar()->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
        h.frame->addToolBar(Qt::BottomToolBarArea, h.frame->typeBar());
        // The state is binary, so it is kept as Base64 text to fit a string setting. The inner
        // scope ends the first frame before the reset that stands for the restart.
        state = h.frame->saveState().toBase64().toStdString();
    }
    resetAllAppState();
    // The empty string is a marker for the state saved above; the other value is stored as it is.
    // An unreadable state must leave the type bar at the top, where it starts by default.
    for (const char* stored : {"garbage!", ""}) {
        FrameHarness h;
        // Stored before create(), so the new frame finds it when it is made.
        h.backend.write("zel\\dockState", "state", *stored ? std::string(stored) : state);
        ASSERT_TRUE(h.frame->create());
        EXPECT_EQ(h.frame->toolBarArea(h.frame->typeBar()),
                  *stored ? Qt::TopToolBarArea : Qt::BottomToolBarArea) << stored;
        EXPECT_EQ(h.frame->toolBarArea(h.frame->mainBar()), Qt::TopToolBarArea);
    }
}

} // namespace
