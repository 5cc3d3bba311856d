// The status bar: pane widths, the painted counter pane, the pane menus and
// the lock-key panes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QMenu>
#include <QTest>

#include <atomic>

#include "app/log_bar.h"
#include "app/op_thread.h"
#include "app/status_bar.h"
#include "tests/app/app_fixture.h"

namespace {

// --- the menu model ---

struct MenuCase {
    const char* name;
    PaneMenuInput input;
    // Compared as a whole, so the order of the items counts as well as their content.
    std::vector<PaneMenuItem> expected;
};
// googletest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

PaneMenuInput input(int pane, bool isCom)
{
    PaneMenuInput in;
    in.pane = pane;
    in.isCom = isCom;
    return in;
}

MenuCase comCase()
{
    PaneMenuInput in = input(3, true);
    in.comNames = {"COM1", "COM2", "COM3"};
    in.portIndex = 1;
    // An item holds its text, command, checked and enabled state. The command is 1090 plus the
    // position in the list, so portIndex 1 checks COM2 with 1091.
    return {"ComPortChecked", in, {{"COM1", 1090, false, true}, {"COM2", 1091, true, true}, {"COM3", 1092, false, true}}};
}

MenuCase usbCase()
{
    PaneMenuInput in = input(3, false);
    in.comNames = {"COM1"};
    in.portIndex = 0;
    in.usbNames = {"USB0", "USB1"};
    in.usbBusy = {0, 1};
    in.linkPort = "USB0";
    // On a USB link portIndex is ignored, and COM1 stays unchecked although it is 0. The check
    // goes to the name equal to linkPort, while usbBusy goes by position and greys USB1. The empty
    // item parts the two groups.
    return {"UsbCheckedAndBusyGreyed", in,
            {{"COM1", 1090, false, true}, {}, {"USB0", 1107, true, true}, {"USB1", 1108, false, false}}};
}

MenuCase manyComCase()
{
    PaneMenuInput in = input(3, true);
    for (int i = 1; i <= 20; ++i)
        in.comNames.push_back("COM" + std::to_string(i));
    in.portIndex = 19;  // left out: nothing checked
    in.usbNames = {"USB0"};
    in.linkPort = "COM20";
    std::vector<PaneMenuItem> expected;
    // Seventeen names take the commands 1090 to 1106. An eighteenth would get 1107, which already
    // belongs to the first USB port.
    for (int i = 0; i < 17; ++i)
        expected.push_back({"COM" + std::to_string(i + 1), 1090 + i, false, true});
    expected.push_back({});
    expected.push_back({"USB0", 1107, false, true});
    return {"TwentyComNamesGiveSeventeen", in, expected};
}

MenuCase busyCase()
{
    // Starts from a case that does give a menu, so the busy link is the only reason for the empty
    // list.
    MenuCase c = comCase();
    c.name = "NoPortMenuWhileTheLinkIsBusy";
    c.input.linkBusy = true;
    c.expected.clear();
    return c;
}

MenuCase baudCase()
{
    PaneMenuInput in = input(4, true);
    // The speed is a position in this list, fastest first: 2 is 19200, with the command 32799 + 2
    // = 32801.
    in.linkSpeed = 2;
    return {"BaudOnCom", in,
            {{"115200", 32799, false, true}, {"57600", 32800, false, true}, {"19200", 32801, true, true},
             {"9600", 32802, false, true}}};
}

MenuCase recentCase()
{
    PaneMenuInput in = input(5, false);
    // Each entry brings its own command. The second name is in Windows-1251, one byte a letter,
    // and must come out as UTF-8.
    in.recent = {{1064, "27C256"}, {1065, "\xCC\xE8\xEA"}};
    return {"RecentDevices", in, {{"27C256", 1064, false, true}, {"Мик", 1065, false, true}}};
}

class StatusMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(StatusMenus, Items)
{
    EXPECT_EQ(paneMenuItems(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusMenus,
                         ::testing::Values(comCase(), usbCase(), manyComCase(), busyCase(), baudCase(),
                                           MenuCase{"NoBaudMenuOnUsb", input(4, false), {}}, recentCase(),
                                           MenuCase{"NoMenuOnTheMessagePane", input(0, true), {}},
                                           MenuCase{"NoMenuOnTheLinkPane", input(2, true), {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusBarPaneAt, SpansAreHalfOpen)
{
    const std::vector<PaneSpan> spans = {{0, 100}, {100, 135}, {140, 200}};
    // The start of a span belongs to it and the end does not: 99 is in pane 0 and 100 in pane 1.
    // 137 falls into the gap between 135 and 140, and 200 lies just past the last pane.
    const std::pair<int, int> table[] = {{0, 0}, {99, 0}, {100, 1}, {137, -1}, {199, 2}, {200, -1}, {-1, -1}};
    for (const auto& [x, pane] : table)
        EXPECT_EQ(paneAt(spans, x), pane) << x;
}

// --- the frame's status bar ---

class StatusBar : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        h = std::make_unique<FrameHarness>();
        h->frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h->frame.get()));
        // Wide enough for the panes to have their full widths; the events are processed so that
        // the layout is done before a test reads any geometry.
        h->frame->resize(1280, 800);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes before the base fixture takes down what it set up.
        h.reset();
        AppTest::TearDown();
    }

    // A right click in the middle of a pane.
    void rightClick(int pane)
    {
        ZelStatusBar* bar = h->frame->zelStatusBar();
        // The pane's geometry is in the bar's coordinates, so its centre can be used for an event
        // sent to the bar itself.
        const QPoint at = h->frame->pane(pane)->geometry().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QCoreApplication::sendEvent(bar, &event);
    }
    QMenu* openMenu() const { return h->frame->findChild<QMenu*>(QStringLiteral("paneMenu")); }

    std::unique_ptr<FrameHarness> h;
};

TEST_F(StatusBar, PaneWidthsComeFromTheInitialTexts)
{
    const std::pair<int, const char*> table[] = {
        {2, "----------Не подключен-------------"},
        {3, "-PortX-"},
        {4, "-115200-"},
        {5, "------------------------Atmega 000---------------------------"},
        {6, "CAP"},
        {7, "NUM"},
        {8, "SCRL"}};
    for (const auto& [i, text] : table) {
        QLabel* pane = h->frame->pane(i);
        // The expected width is measured with the pane's own font, so the test holds whichever
        // font the platform picks.
        EXPECT_EQ(pane->width(), pane->fontMetrics().horizontalAdvance(QString::fromUtf8(text))) << i;
    }
    EXPECT_EQ(h->frame->pane(1)->width(), 35);
    // Pane 0 takes the rest.
    EXPECT_GT(h->frame->pane(0)->width(), h->frame->pane(5)->width());
}

TEST_F(StatusBar, PanesGiveWayInASmallFrame)
{
    // The frame can still be made small; the panes then shrink and cut their
    // texts, and none overlaps the next.
    h->frame->resize(420, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(h->frame->width(), 420);
    // Compares the pairs from 1 and 2 up to 7 and 8, leaving out hidden panes. right() is the last
    // pixel inside a pane, so neighbours that touch differ by one.
    for (int i = 1; i + 1 < 9; ++i) {
        QLabel* left = h->frame->pane(i);
        QLabel* right = h->frame->pane(i + 1);
        if (left->isVisible() && right->isVisible()) {
            EXPECT_LE(left->geometry().right(), right->geometry().left()) << i;
        }
    }
    // Made wide again, each pane has its own width back.
    h->frame->resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(h->frame->pane(1)->width(), 35);
}

TEST_F(StatusBar, CounterPaneDrawsTheBitmapAtOneAndTheCountAtTheRight)
{
    QLabel* pane = h->frame->pane(PANE_COUNTER);
    ASSERT_TRUE(static_cast<CounterPane*>(pane)->hasImage());
    // Taken with an empty text first, so that any pixel that differs later is ink of the count and
    // not the bitmap or the background.
    const QImage blank = [&] {
        pane->setText(QString());
        return pane->grab().toImage();
    }();
    h->session.passCount = 7;
    h->frame->refreshPanes();
    // The count is padded to three characters, so 7 gets two spaces.
    EXPECT_EQ(pane->text(), "  7");
    const QImage shot = pane->grab().toImage();
    ASSERT_EQ(shot.size(), blank.size());
    // The bitmap is 19 pixels high and centred: in a pane of 23 pixels it would start at row 2.
    const int top = (shot.height() - 19) / 2;
    // The bitmap's dark frame starts at its (2, 4), so at (3, top + 4) here.
    EXPECT_EQ(shot.pixelColor(3, top + 4), QColor(90, 90, 90));
    // The pixel to the left must not be dark yet, which pins the bitmap to x = 1 exactly.
    EXPECT_NE(shot.pixelColor(2, top + 4), QColor(90, 90, 90));
    // The text's ink lies right of the bitmap's picture and 3 pixels in.
    int inkLeft = shot.width(), inkRight = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != blank.pixel(x, y)) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    // If no pixel differed, inkRight would still be -1 and both limits below would hold for a
    // count that was never drawn.
    ASSERT_GE(inkRight, 0);
    EXPECT_GE(inkLeft, 18);
    // The last column is width - 1, so this leaves three free columns at the right.
    EXPECT_LE(inkRight, shot.width() - 4);
}

TEST_F(StatusBar, RightClickOnTheCounterResetsIt)
{
    h->session.passCount = 12;
    h->frame->refreshPanes();
    rightClick(PANE_COUNTER);
    EXPECT_EQ(h->session.passCount, 0);
    EXPECT_EQ(h->frame->pane(PANE_COUNTER)->text(), "  0");
    // On this pane the click acts at once and opens no menu.
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(StatusBar, DevicePaneOpensTheRecentDevices)
{
    h->session.recentMenu = {{1064, "27C256"}, {1065, "AT89C51"}};
    rightClick(PANE_DEVICE);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "AT89C51");
    // The action keeps its command number in its data, apart from the text shown.
    EXPECT_EQ(menu->actions()[1]->data().toInt(), 1065);
    menu->close();
}

TEST_F(StatusBar, MessageAndLinkPanesHaveNoMenu)
{
    rightClick(PANE_MESSAGE);
    rightClick(PANE_LINK);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(StatusBar, NoPortOrBaudMenuWhileAnOperationRuns)
{
    operationThread().start();
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    operationThread().post([&] {
        running = true;
        while (!release)
            std::this_thread::yield();
    });
    // The menus are asked for only once the operation is surely running; a merely posted one would
    // leave the result to chance.
    ASSERT_TRUE(spinUntil([&] { return running.load(); }, 60000));
    EXPECT_EQ(h->frame->openPaneMenu(PANE_PORT, QPoint()), nullptr);
    EXPECT_EQ(h->frame->openPaneMenu(PANE_BAUD, QPoint()), nullptr);
    // The operation spins until this is set, so it comes before the stop.
    release = true;
    operationThread().stop();
}

// A source with fixed answers; a change of the keys is played by handing the frame a new one,
// which it then owns.
class FakeLocks : public ILockKeyState {
public:
    explicit FakeLocks(bool caps, bool num, bool scroll) : m_caps(caps), m_num(num), m_scroll(scroll) {}
    bool capsLock() override { return m_caps; }
    bool numLock() override { return m_num; }
    bool scrollLock() override { return m_scroll; }

private:
    bool m_caps, m_num, m_scroll;
};

TEST_F(StatusBar, LockPanesFollowTheSource)
{
    h->frame->setLockKeyState(std::make_unique<FakeLocks>(true, false, true));
    h->frame->refreshPanes();
    EXPECT_EQ(h->frame->pane(6)->text(), "CAP");
    EXPECT_EQ(h->frame->pane(7)->text(), "");
    EXPECT_EQ(h->frame->pane(8)->text(), "SCRL");
    // Each key is the opposite of before, so a pane that kept its old text would be noticed.
    h->frame->setLockKeyState(std::make_unique<FakeLocks>(false, true, false));
    h->frame->refreshPanes();
    EXPECT_EQ(h->frame->pane(6)->text(), "");
    EXPECT_EQ(h->frame->pane(7)->text(), "NUM");
    EXPECT_EQ(h->frame->pane(8)->text(), "");
}

TEST_F(StatusBar, OffscreenHasNoLockKeys)
{
    // No source is set here. The panes were sized for their words at the start, yet they must show
    // none of them.
    for (int i = 6; i <= 8; ++i)
        EXPECT_EQ(h->frame->pane(i)->text(), "") << i;
}

// --- the log bar ---

TEST(LogBar, KeepsEveryLineAndDropsDown300PixelsAsWideAsTheBar)
{
    QWidget host;
    host.resize(700, 600);
    CLogBar bar(&host);
    // Narrower than its host, so the popup's width tells whether it follows the bar's 640 pixels
    // or the host's 700.
    bar.setGeometry(0, 0, 640, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Far more lines than the drop-down can show at once, which is why its scroll bar must appear.
    for (int i = 0; i < 200; ++i)
        bar.addLine(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(bar.count(), 200);
    // The newest line becomes the current one: of 200 lines the last index is 199.
    EXPECT_EQ(bar.currentIndex(), 199);
    EXPECT_EQ(bar.currentText(), "line 199");
    bar.showPopup();
    // The list sits inside the popup, so the size is checked on the window around it.
    QWidget* popup = bar.view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->height(), CLogBar::kDropHeight);
    EXPECT_EQ(popup->width(), bar.width());
    EXPECT_TRUE(bar.view()->verticalScrollBar()->isVisible());
    bar.hidePopup();
}

} // namespace
