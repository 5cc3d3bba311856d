// The about box: its link list, its controls and how UM_ABOUT reaches it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include "app/about_dlg.h"
#include "app/dialog_hooks.h"
#include "app/dialog_install.h"
#include "app/ui_bridge.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "engine/command_layer.h"
#include "tests/app/app_fixture.h"
#include "ui/help.h"
#include "ui/hyper_link.h"

namespace {

class About : public AppTest {};

// One row of the split table: name labels the test, links is the raw string and expected holds the
// three links it must give.
struct SplitCase {
    const char* name;
    const char* links;
    std::array<AboutLink, 3> expected;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class AboutSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AboutSplit, FieldsGoToTheirLinks)
{
    const std::array<AboutLink, 3> got = splitAboutLinks(GetParam().links);
    for (size_t i = 0; i < got.size(); ++i) {
        // The index is streamed into each check, so a failure shows which of the three links is
        // wrong.
        EXPECT_EQ(got[i].text, GetParam().expected[i].text) << i;
        EXPECT_EQ(got[i].toolTip, GetParam().expected[i].toolTip) << i;
        EXPECT_EQ(got[i].target, GetParam().expected[i].target) << i;
    }
}

// Fields are taken in threes: text, tool tip, target. With five fields the second link keeps its
// text and tip but has an empty target, and the third is empty throughout. Eight separators
// enclose nine empty fields, which must give the same result as an empty string. The last argument
// builds the test names from the case names, so these must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, AboutSplit,
    ::testing::Values(
        SplitCase{"NineFields", "Site;Home page;https://a.example/;Mail;Write us;mailto:x@a.example;Docs;Manual;https://d.example/",
                  {{{"Site", "Home page", "https://a.example/"},
                    {"Mail", "Write us", "mailto:x@a.example"},
                    {"Docs", "Manual", "https://d.example/"}}}},
        SplitCase{"FiveFields", "Site;Home page;https://a.example/;Mail;Write us",
                  {{{"Site", "Home page", "https://a.example/"}, {"Mail", "Write us", ""}, {"", "", ""}}}},
        SplitCase{"OnlySeparators", ";;;;;;;;", {{{"", "", ""}, {"", "", ""}, {"", "", ""}}}},
        SplitCase{"Empty", "", {{{"", "", ""}, {"", "", ""}, {"", "", ""}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(About, ControlsCarryTheirIdsAndTheThirdLinkHidesWithoutText)
{
    // Six fields fill two links, which leaves the third without text.
    CAboutDlg dlg("Version 1.0", "Site;Home page;https://a.example/;Mail;Write us;mailto:x@a.example");
    // A child widget counts as visible only when its window is shown, so the visibility checks
    // below need this call.
    dlg.show();
    EXPECT_EQ(dlg.property("dialogId").toInt(), 100);
    EXPECT_EQ(dlg.windowTitle(), "About Tavik Quillon");
    EXPECT_EQ(dlg.infoText()->property("ctrlId").toInt(), 1003);
    EXPECT_EQ(dlg.infoText()->text(), "Version 1.0");
    EXPECT_EQ(dlg.infoText()->font().pixelSize(), 21);
    // The three links have consecutive ids: 1082, 1083 and 1084.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dlg.link(i)->property("ctrlId").toInt(), 1082 + i);
    EXPECT_TRUE(dlg.link(0)->isVisible());
    EXPECT_EQ(dlg.link(0)->toolTip(), "Home page");
    EXPECT_EQ(dlg.link(1)->url(), "mailto:x@a.example");
    EXPECT_FALSE(dlg.link(2)->isVisible());
}

TEST_F(About, F1ShowsTopic71)
{
    std::vector<int> topics;
    ui::setHelpHandler([&](int topic) { topics.push_back(topic); });
    CAboutDlg dlg("text", "");
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(&dlg, Qt::Key_F1);
    // The handler holds a reference to the local topics, so it is removed before that vector goes
    // out of scope.
    ui::setHelpHandler(nullptr);
    EXPECT_EQ(topics, std::vector<int>{71});
}

// Qt calls the handler by its slot name, which needs Q_OBJECT. Because the class is defined in a
// .cpp file, its generated code comes in through the .moc include at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(About, LinkClickOpensItsTarget)
{
    UrlRecorder recorder;
    // Takes over https links for this test, so the click reaches the recorder and no browser
    // starts.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    CAboutDlg dlg("text", "Site;Home page;https://a.example/page");
    dlg.show();
    QTest::mouseClick(dlg.link(0), Qt::LeftButton);
    // Unregistered before the ASSERT below, which may leave the test early; the recorder is a
    // local object and must not stay registered.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(recorder.urls.size(), 1u);
    EXPECT_EQ(recorder.urls[0].toString(), "https://a.example/page");
}

TEST_F(About, WindowModeRunsTheInstalledHook)
{
    FrameHarness h;
    std::string seen;
    dialogHooks().aboutBox = [&](QWidget*, const std::string& text, const std::string& links) {
        seen = text + "|" + links;
    };
    AboutRecord record{"Info", "a;b;c"};
    // The record travels as an address inside the message. This works because handleMessage is
    // called directly, while the local record still exists.
    h.frame->handleMessage(BridgeMsg(UM_ABOUT, reinterpret_cast<uintptr_t>(&record)));
    EXPECT_EQ(seen, "Info|a;b;c");
}

TEST_F(About, ConsoleModePrintsTheTextAndOpensNoWindow)
{
    FrameHarness h;
    // With the dialog hooks installed, a message handler that ignored console mode would be able
    // to open a window, and the loop below would see it.
    installWindowDialogs();
    g_consoleMode = true;
    std::string printed;
    hooks().conPrint = [&](const std::string& text) { printed += text; };
    AboutRecord record{"Info text", "a;b;c"};
    h.frame->handleMessage(BridgeMsg(UM_ABOUT, reinterpret_cast<uintptr_t>(&record)));
    EXPECT_NE(printed.find("Info text"), std::string::npos);
    // Only a visible QDialog fails the check; hidden dialogs and other kinds of window are
    // tolerated.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << w->metaObject()->className();
    // The installed hook itself opens nothing either.
    dialogHooks().aboutBox(h.frame.get(), "x", "");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << w->metaObject()->className();
}

} // namespace

#include "test_about.moc"
