/*
 * Checks the main frame against fake devices: which views a device gets, how they share the
 * height, what the area boxes report, and the title, log and status texts. A test with a window
 * builds a FrameHarness, selects a device and then has the frame rebuild its views or its area
 * bar. sendFrame() brings its answer back at once, whereas the effect of postFrame() is checked
 * only after h.drain(). The device, the settings variables and the bridge are global, so they are
 * set before the step that reads them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSplitter>

#include <thread>

#include "app/log_bar.h"
#include "app/main_frame.h"
#include "app/status_texts.h"
#include "app/type_tool_bar.h"
#include "app/ui_bridge.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "engine/status_out.h"
#include "tests/app/app_fixture.h"

namespace {

class Frame : public AppTest {};

// --- the port named on the command line ---

struct PortCase {
    const char* cmdLine;
    const char* storedPort;
    const char* storedUsbCom;
    std::string port;
    // 0 goes with a USB port and 1 with any other port in the table.
    int usbCom;
};

// AppTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FramePort : public AppTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(FramePort, CommandLinePortOverridesTheStoredOne)
{
    const PortCase& c = GetParam();
    // Set before the frame is built, because the port is expected to be settled once the
    // constructor has run.
    g_cmdLinePort = c.cmdLine;
    MemorySettingsBackend stored;
    stored.write("", "RegVersion", "1");
    stored.write("", "linkPort", c.storedPort);
    stored.write("", "linkUsbCom", c.storedUsbCom);
    UiBridge bridge;
    setUiBridge(&bridge);
    RecordingSession session;
    setProgrammerSession(&session);
    {
        // The inner scope ends the document and the frame while the bridge and the session still
        // exist; only then is the bridge pointer cleared.
        CZelDoc doc;
        MainFrame frame(&doc, {"zel"}, stored);
        EXPECT_EQ(linkPort, c.port);
        EXPECT_EQ(linkUsbCom, c.usbCom);
        frame.destroyFrame();
    }
    setUiBridge(nullptr);
}

// A name on the command line wins over the stored one: usb1 and com3 come out in capitals, while a
// device path stays as typed. With an empty command line the stored flag decides: COM3 with flag 0
// becomes USB0, and with flag 1 it stays COM3.
INSTANTIATE_TEST_SUITE_P(Table, FramePort,
                         ::testing::Values(PortCase{"usb1", "COM1", "1", "USB1", 0},
                                           PortCase{"com3", "USB0", "0", "COM3", 1},
                                           PortCase{"/dev/ttyUSB0", "COM1", "0", "/dev/ttyUSB0", 1},
                                           PortCase{"", "COM3", "0", "USB0", 0},
                                           PortCase{"", "COM3", "1", "COM3", 1}));

// --- the views of a device ---

struct ViewCase {
    const char* name;
    FakeDevice device;
    int secure;
    // Expected from the top row down; a row without a view adds no entry.
    std::vector<std::string> classes;
};

class FrameViews : public AppTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(FrameViews, RowsFollowTheDeviceClass)
{
    const ViewCase& c = GetParam();
    FrameHarness h;
    selectFakeDevice(c.device);
    // Has to be set before the rebuild, which reads it to decide whether a class 2 device gets a
    // second row.
    pref196Security = c.secure;
    h.frame->rebuildViews();
    std::vector<std::string> classes;
    for (int row = 0; row < 2; ++row)
        if (QWidget* view = h.frame->view(row)) {
            classes.push_back(view->property("viewClass").toString().toStdString());
            EXPECT_TRUE(view->property("placeholder").toBool());
        }
    EXPECT_EQ(classes, c.classes);
    // Counts the splitter's own children, so a view left over from an earlier device would be
    // noticed.
    EXPECT_EQ(h.frame->splitter()->count(), static_cast<int>(c.classes.size()));
}

// A second row has three possible sources: a non-zero EEPROM size (512), an encrypt array (the 2),
// or the secure key setting on class 2. The fuse-map classes 8 and 9 get one CJedecView, and the
// 512 of the last row adds nothing to it.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameViews,
    ::testing::Values(
        ViewCase{"Memory", {1, 0, 0, 0, false, 0x8000}, 0, {"CMainHexView"}},
        ViewCase{"MemoryWithEeprom", {1, 512, 0, 0, false, 0x8000}, 0, {"CMainHexView", "CEepromHexView"}},
        ViewCase{"EncryptArray", {4, 0, 2, 0, false, 0x8000}, 0, {"CMainHexView", "CEepromHexView"}},
        ViewCase{"Mcs96", {2, 0, 0, 0, false, 0x8000}, 0, {"CMainHexView"}},
        ViewCase{"Mcs96SecureKey", {2, 0, 0, 0, false, 0x8000}, 1, {"CMainHexView", "CEepromHexView"}},
        ViewCase{"Plm", {8, 0, 0, 0, false, 0x1000}, 0, {"CJedecView"}},
        ViewCase{"Pld", {9, 512, 0, 0, false, 0x1000}, 0, {"CJedecView"}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST_F(Frame, RealViewClassesReplaceThePlaceholders)
{
    // Returning null makes the frame fall back to its placeholder for that kind of view. A view
    // that is made here belongs to the parent passed in.
    setViewFactory([](ViewKind kind, QWidget* parent) -> QWidget* {
        if (kind != ViewKind::Jedec)
            return nullptr;  // the others still stand in
        auto* view = new QWidget(parent);
        view->setProperty("viewClass", QStringLiteral("RealJedec"));
        return view;
    });
    FrameHarness h;
    selectFakeDevice({9, 0, 0, 0, false, 0x1000});
    h.frame->rebuildViews();
    ASSERT_NE(h.frame->view(0), nullptr);
    EXPECT_EQ(h.frame->view(0)->property("viewClass").toString(), QStringLiteral("RealJedec"));
    // The view never sets this property, and a missing property reads as false.
    EXPECT_FALSE(h.frame->view(0)->property("placeholder").toBool());
    // Only a view's editor is handed out: a widget that is no view has none.
    EXPECT_EQ(h.frame->getEditorWnd(0), nullptr);
    // A memory device asks for a kind the factory declines, so the placeholder returns, and it has
    // no editor to hand out either.
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    EXPECT_EQ(h.frame->getEditorWnd(0), nullptr);
}

TEST_F(Frame, SplitRatioSurvivesAResize)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 0, false, 0x8000});
    h.frame->rebuildViews();
    h.frame->resize(800, 600);
    h.frame->show();
    // The heights are meaningful only after the window has been laid out, so the test waits for
    // the second view to get one.
    ASSERT_TRUE(spinUntil([&] { return h.frame->view(1) && h.frame->view(1)->height() > 0; }, 2000));
    EXPECT_NEAR(h.frame->splitRatio(), 2.0 / 3.0, 1e-9);
    // The user drags the bar to three quarters.
    QList<int> sizes = h.frame->splitter()->sizes();
    const int total = sizes[0] + sizes[1];
    // The second size is the remainder, not total / 4, so that no pixel is lost: 401 splits into
    // 300 and 101.
    h.frame->splitter()->setSizes({total * 3 / 4, total - total * 3 / 4});
    // Setting the sizes from code is not a drag and gives no splitter signal, so the message that
    // makes the frame take over the new ratio is posted by hand.
    postFrame(UM_SPLITTER_MOVED);
    h.drain();
    EXPECT_NEAR(h.frame->splitRatio(), 0.75, 0.01);
    h.frame->resize(800, 900);
    spinUntil([&] { return h.frame->splitter()->height() > 500; }, 2000);
    QCoreApplication::processEvents();
    sizes = h.frame->splitter()->sizes();
    const double ratio = static_cast<double>(sizes[0]) / (sizes[0] + sizes[1]);
    // Sizes are whole pixels, so the ratio can only be near three quarters.
    EXPECT_NEAR(ratio, 0.75, 0.01);
    // Proves that the window really grew; without a resize the ratio check would pass by itself.
    EXPECT_GT(sizes[0] + sizes[1], total);
}

TEST_F(Frame, LogBarTakesTwentyPixelsFromTheViews)
{
    FrameHarness h;
    h.frame->resize(600, 500);
    h.frame->show();
    ASSERT_TRUE(spinUntil([&] { return h.frame->splitter()->height() > 100; }, 2000));
    const int without = h.frame->splitter()->height();
    h.frame->onCommand(32910);
    EXPECT_EQ(viewLogBar, 1);
    EXPECT_EQ(h.frame->splitter()->height(), without - 20);
    EXPECT_EQ(h.frame->logBar()->height(), 20);
    // QRect's bottom() is top + height - 1, so the next free row is one further: a splitter at 30
    // with height 400 has its bottom at 429, and the bar starts at 430.
    EXPECT_EQ(h.frame->logBar()->geometry().top(), h.frame->splitter()->geometry().bottom() + 1);
}

struct TitleCase {
    const char* title;
    unsigned format;
    const char* expected;
};

class FrameTitle : public AppTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(FrameTitle, TitleShowsTheFormat)
{
    EXPECT_EQ(frameTitle(GetParam().title, GetParam().format), GetParam().expected);
}

// Only formats 0 and 1 have a tag; 2 and 5 show none. An empty title leaves the tag in front, and
// with no tag either, the dash goes as well and just the program's name remains.
INSTANTIATE_TEST_SUITE_P(Table, FrameTitle,
                         ::testing::Values(TitleCase{"a.hex", 1, "a.hex [hex] - Tavik Quillon"},
                                           TitleCase{"a.bin", 0, "a.bin [bin] - Tavik Quillon"},
                                           TitleCase{"a.s19", 2, "a.s19 - Tavik Quillon"},
                                           TitleCase{"", 0, "[bin] - Tavik Quillon"},
                                           TitleCase{"", 5, "Tavik Quillon"}));

TEST_F(Frame, WindowTitleFollowsTheDocumentAndTheManagersFormat)
{
    FrameHarness h;
    CZelDocManager manager;
    manager.options().format = FMT_HEX;
    setDocManager(&manager);
    // The manager is installed with its format before this call, since the window title is checked
    // straight afterwards with no other step to refresh it.
    h.doc.SetTitle("a.hex");
    EXPECT_EQ(h.frame->windowTitle(), QStringLiteral("a.hex [hex] - Tavik Quillon"));
    setDocManager(nullptr);
}

// --- the area bar ---

TEST_F(Frame, AreaBarOfAMemoryWithEepromAndConfiguration)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 8, false, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    CTypeToolBar* bar = h.frame->typeBar();
    EXPECT_FALSE(bar->isHidden());
    ASSERT_NE(bar->label(), nullptr);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Process on:"));
    ASSERT_NE(bar->check(2), nullptr);
    EXPECT_EQ(bar->check(0)->text(), QStringLiteral("Main "));
    EXPECT_EQ(bar->check(1)->text(), QStringLiteral("EEPROM"));
    EXPECT_EQ(bar->check(2)->text(), QStringLiteral("Configuration"));
    EXPECT_TRUE(bar->check(1)->isEnabled());
    EXPECT_TRUE(bar->check(2)->isEnabled());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar->check(i)->property("ctrlId").toInt(), 32902 + i);
    // All boxes start ticked: main 4 + EEPROM 2 + configuration 1 = 7.
    EXPECT_EQ(sendFrame(UM_GET_MEM_AREAS), 7);
}

TEST_F(Frame, AreaBarOfABootloaderNamesTheBootCodeSpace)
{
    FrameHarness h;
    selectFakeDevice({4, 512, 0, 0, true, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    ASSERT_NE(h.frame->typeBar()->check(1), nullptr);
    EXPECT_EQ(h.frame->typeBar()->check(1)->text(), QStringLiteral("Bootcode space"));
    // The fourth device value is 0 here, meaning no configuration area, so the third box exists
    // but is disabled.
    EXPECT_FALSE(h.frame->typeBar()->check(2)->isEnabled());
}

TEST_F(Frame, AreaBarWithAnEncryptArrayDisablesTheSecondBox)
{
    FrameHarness h;
    selectFakeDevice({4, 0, 2, 0, false, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    EXPECT_FALSE(h.frame->typeBar()->isHidden());
    // The encrypt array is enough to keep the bar visible, although neither optional box can be
    // used.
    EXPECT_FALSE(h.frame->typeBar()->check(1)->isEnabled());
    EXPECT_FALSE(h.frame->typeBar()->check(2)->isEnabled());
}

TEST_F(Frame, AreaBarIsHiddenWithoutAreas)
{
    FrameHarness h;
    selectFakeDevice({1, 0, 0, 0, false, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    EXPECT_TRUE(h.frame->typeBar()->isHidden());
}

TEST_F(Frame, AreaBarOfAnMcs96HasOneBoxAndCoversMainOnly)
{
    FrameHarness h;
    selectFakeDevice({2, 0, 0, 0, false, 0x8000});
    // Set before the bar is built, because the box takes its first state from it.
    pref196Security = 1;
    h.frame->setupTypeBar(MemAreas{});
    CTypeToolBar* bar = h.frame->typeBar();
    EXPECT_EQ(bar->label(), nullptr);
    ASSERT_NE(bar->check(0), nullptr);
    EXPECT_EQ(bar->check(1), nullptr);
    EXPECT_EQ(bar->check(0)->text(), QStringLiteral("Use secure key"));
    EXPECT_TRUE(bar->check(0)->isChecked());
    EXPECT_FALSE(bar->isHidden());
    // The single box stands for the key and not for an area, so the answer is 4, main alone.
    EXPECT_EQ(sendFrame(UM_GET_MEM_AREAS), 4);
    // Unticking it hides the key view.
    h.frame->rebuildViews();
    ASSERT_NE(h.frame->view(1), nullptr);
    // click() acts as a user would and triggers the box's handler. The setting and the key view
    // both change at once, without draining messages.
    bar->check(0)->click();
    EXPECT_EQ(pref196Security, 0);
    EXPECT_EQ(h.frame->view(1), nullptr);
}

TEST_F(Frame, AreaBitsSetAndReadBack)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 8, false, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    for (int bits = 0; bits < 8; ++bits) {
        // The weights match the message's answer: 5 is 4 + 1, so main and configuration are ticked
        // and EEPROM is not. The loop runs through all eight combinations.
        const bool isMain = bits & 4, isEeprom = bits & 2, isConfig = bits & 1;
        h.frame->setMemAreas(isMain, isEeprom, isConfig);
        EXPECT_EQ(sendFrame(UM_GET_MEM_AREAS), bits);
        EXPECT_EQ(h.frame->typeBar()->check(0)->isChecked(), isMain) << bits;
        EXPECT_EQ(h.frame->typeBar()->check(1)->isChecked(), isEeprom) << bits;
        EXPECT_EQ(h.frame->typeBar()->check(2)->isChecked(), isConfig) << bits;
        MemAreas areas;
        h.frame->getMemAreas(areas);
        EXPECT_EQ(areas.isMain, isMain) << bits;
        EXPECT_EQ(areas.isEeprom, isEeprom) << bits;
        EXPECT_EQ(areas.isConfig, isConfig) << bits;
    }
    // The record form keeps its own field order.
    MemAreas onlyConfig;
    // Assigned by name, so the check does not rest on the record's layout, which differs from the
    // argument order of the other form.
    onlyConfig.isMain = false;
    onlyConfig.isEeprom = false;
    onlyConfig.isConfig = true;
    h.frame->setMemAreas(onlyConfig);
    EXPECT_EQ(sendFrame(UM_GET_MEM_AREAS), 1);
}

TEST_F(Frame, ChecksSurviveAChangeToADeviceWithTheSameAreas)
{
    FrameHarness h;
    selectFakeDevice({1, 512, 0, 8, false, 0x8000});
    h.frame->setupTypeBar(MemAreas{});
    h.frame->setMemAreas(true, false, true);
    // The sizes and the class differ, but the device has the same kinds of area, and that is what
    // lets the ticks stay.
    selectFakeDevice({4, 1024, 0, 4, false, 0x10000});
    postFrame(UM_CHIP_CHANGED, 3, 4);
    h.drain();
    // 4 + 1 = 5: the unticked EEPROM box was not ticked again by the new device.
    EXPECT_EQ(sendFrame(UM_GET_MEM_AREAS), 5);
    EXPECT_EQ(h.session.named("applyDataMask").size(), 1u);
}

TEST_F(Frame, ChipChangeToAFuseMapDeviceClearsTheFuseBufferOnlyWhenTheDeviceChanged)
{
    FrameHarness h;
    selectFakeDevice({9, 0, 0, 0, false, 0x1000});
    // The two values are compared: 0 and 1 differ, so the fuse buffer is cleared, while 5 and 5
    // mean the same device and leave it alone. Two messages therefore give one call.
    postFrame(UM_CHIP_CHANGED, 0, 1);
    postFrame(UM_CHIP_CHANGED, 5, 5);
    h.drain();
    EXPECT_EQ(h.session.named("clearPldBuffer").size(), 1u);
    // The test never calls rebuildViews(), so this view was made by the message itself.
    EXPECT_EQ(h.frame->view(0)->property("viewClass").toString(), QStringLiteral("CJedecView"));
}

TEST_F(Frame, MissingBoxTracesAndAnswersNothing)
{
    CTypeToolBar bar;
    static const char* const two[] = {"Main ", "EEPROM", nullptr};
    bar.setupBar("Process on:", two);  // three in use, but box 2 does not exist
    // Starting at 9 shows that getChecks() writes its outputs even when it fails: one missing box
    // turns all three to 0, including those of the boxes that exist.
    int config = 9, eeprom = 9, main = 9;
    bar.getChecks(config, eeprom, main);
    EXPECT_EQ(config + eeprom + main, 0);
    static const char* const one[] = {"Use secure key", nullptr};
    bar.setupBar(nullptr, one);
    bar.getChecks(config, eeprom, main);
    EXPECT_EQ(config, 0);
    EXPECT_EQ(eeprom, 0);
    // A bar with one box reports main as 1 and the other two areas as 0.
    EXPECT_EQ(main, 1);
}

// --- texts ---

TEST_F(Frame, LogLineWithAnInjectedClock)
{
    FrameHarness h;
    // The first function gives the wall clock and the second the seconds shown in brackets. tm
    // counts months from 0 and years from 1900, so month 11 prints as 12; minutes and seconds stay
    // 0 from the initializer.
    h.frame->setLogClock({[] {
                              std::tm t{};
                              t.tm_mday = 18;
                              t.tm_mon = 11;
                              t.tm_year = 2026 - 1900;
                              t.tm_hour = 10;
                              return t;
                          },
                          [] { return 1.25; }});
    // The flag means failure: true ends the line with err, false with ok. A null extra text adds
    // nothing, while a given one follows the action after a space.
    h.frame->addLogLine("Read ROM", true, nullptr);
    EXPECT_EQ(h.frame->logBar()->currentText(), QStringLiteral("18.12.2026, 10:00:00 [1.25]   Read ROM  : err"));
    const std::string extra = "27C256";
    h.frame->addLogLine("Write ROM", false, &extra);
    EXPECT_EQ(h.frame->logBar()->currentText(),
              QStringLiteral("18.12.2026, 10:00:00 [1.25]   Write ROM 27C256  : ok"));
    // The newest line goes to the end of the list and becomes the selected one.
    EXPECT_EQ(h.frame->logBar()->currentIndex(), h.frame->logBar()->count() - 1);
}

TEST_F(Frame, ResultLineReachesTheLogBar)
{
    FrameHarness h;
    ResultLineRecord record{"Blank Check", "", -1};
    // The message carries the address of a local record, which must stay alive until the worker
    // has been joined.
    std::thread worker([&] { hooks().sendMainFrame(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&record), -1); });
    // The main thread has to keep handling events for the line to arrive, so the wait comes before
    // the join.
    ASSERT_TRUE(spinUntil([&] { return h.frame->logBar()->currentText().endsWith(QStringLiteral("Blank Check  : err")); }, 3000));
    worker.join();
}

struct LinkCase {
    bool isCom;
    int state;
    bool identified;
    std::string expected;
};

class FrameLinkPane : public AppTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FrameLinkPane, TextByPortStateAndIdentity)
{
    const LinkCase& c = GetParam();
    LinkPaneInput link;
    link.isCom = c.isCom;
    link.linkState = c.state;
    // Only the banner is emptied for the unidentified case and the serial number stays, so
    // identity rests on the banner alone.
    link.banner = c.identified ? "QM-401 v7.01a" : "";
    // 1280 is 0x500, so a check of the low byte alone would take it for no serial number.
    link.serial = 1280;  // low byte 0: still identified
    EXPECT_EQ(linkPaneText(link), c.expected);
}

// On a COM port the state comes first: 1 and 2 give their own text whether or not the device is
// identified, 3 gives an empty pane, and only 0 looks at the identity. On other ports the state is
// ignored and identity alone decides.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameLinkPane,
    ::testing::Values(LinkCase{true, 0, true, " QM-401 v7.01a sn: 1280"}, LinkCase{true, 0, false, "Not connected"},
                      LinkCase{true, 1, true, "No cable"}, LinkCase{true, 1, false, "No cable"},
                      LinkCase{true, 2, true, "No prog"}, LinkCase{true, 2, false, "No prog"},
                      LinkCase{true, 3, true, ""}, LinkCase{true, 3, false, ""},
                      LinkCase{false, 0, true, " QM-401 v7.01a sn: 1280"}, LinkCase{false, 0, false, "Not connected"},
                      LinkCase{false, 1, true, " QM-401 v7.01a sn: 1280"}, LinkCase{false, 1, false, "Not connected"},
                      LinkCase{false, 2, true, " QM-401 v7.01a sn: 1280"}, LinkCase{false, 2, false, "Not connected"},
                      LinkCase{false, 3, true, " QM-401 v7.01a sn: 1280"}, LinkCase{false, 3, false, "Not connected"}));

TEST_F(Frame, OtherPaneTexts)
{
    EXPECT_EQ(baudPaneText(true, 115200), " 115200 ");
    EXPECT_EQ(baudPaneText(false, 115200), "");
    EXPECT_EQ(counterPaneText(7), "  7");
    // The flag turns on the translation, which replaces the word and keeps the page number.
    EXPECT_EQ(messagePaneText("Page 2", true), "Страница 2");
    EXPECT_EQ(messagePaneText("Page 2", false), "Page 2");
}

} // namespace
