// The options sheet: its bound copies, its pages' rules, the style sample and
// the hook that runs it over the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/color_combo.h"
#include "app/dialog_hooks.h"
#include "app/dialog_install.h"
#include "app/editor_wiring.h"
#include "app/format_sample.h"
#include "app/options_dlg.h"
#include "buffers/device_context.h"
#include "buffers/plm_table.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_dir.h"
#include "ui/digit_edit.h"
#include "ui/draw_target.h"
#include "ui/help.h"
#include "ui/ui_helpers.h"

namespace {

// Ids are unique only within a page: 1061 is a check box on the General page and the font box on
// the View page. The page passed in therefore decides which control is found, and a W that does
// not match its class gives null.
template <class W>
W* item(QWidget* page, int id)
{
    return qobject_cast<W*>(findItem(page, id));
}

// A settings store over memory with every setting registered.
struct Store {
    Store() { registerSettings(options.getVars()); }
    MemorySettingsBackend backend;
    // Built on the backend, so it must stay declared after it. The constructor body registers the
    // settings once both exist.
    COptions options{backend};
};

class Options : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Fixes the port list to COM2 and COM3 whatever ports the machine has, so index 0 of the
        // list is COM2 throughout these tests.
        ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", "COM2=/dev/null;COM3=/dev/null");
        resetAllAppState();  // the port list is read again
    }
    void TearDown() override
    {
        ports.reset();
        AppTest::TearDown();
    }

    // A sheet over the store, shown on the Link, General or View page.
    std::unique_ptr<COptionsDlg> openSheet(COptions& store, int page = 0)
    {
        // Shown without a modal loop, so the test keeps control and works the pages itself.
        // Nothing is written back unless the test calls saveTo.
        auto dlg = std::make_unique<COptionsDlg>(getMainStyles(), getAddStyles(), "Options", nullptr, page);
        dlg->loadFrom(store);
        dlg->show();
        for (int i = 0; i < dlg->pageCount(); ++i)
            dlg->setActivePage(i);  // every page initialised
        dlg->setActivePage(page);
        return dlg;
    }

    // Runs the installed hook, acting on the modal sheet once it shows.
    bool runHook(COptions& store, const std::function<void(COptionsDlg&)>& act)
    {
        bool acted = false;
        // The timer fires inside the modal loop that the hook starts below. The hook returns only
        // when the sheet closes, so act must end in accept or reject.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            acted = true;
            act(*dlg);
        });
        const bool ok = dialogHooks().optionsDialog(nullptr, store);
        EXPECT_TRUE(acted) << "the sheet never ran modally";
        return ok;
    }

    // Held by pointer so that SetUp and TearDown decide when the variable is set and put back,
    // rather than the fixture's construction.
    std::unique_ptr<ScopedEnv> ports;
};

// Every text 8 pixels a character and 16 high.
class FixedMeasurer : public ITextMeasurer {
public:
    // The font is ignored, so expected positions can be worked out by hand: five characters are
    // always 40 wide.
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        return {static_cast<int32_t>(8 * text.size()), 16};
    }
};

TEST_F(Options, SampleRunsFollowTheWidthsAndGaps)
{
    FixedMeasurer m;
    CStyles styles("s");
    EXPECT_EQ(sampleLineHeight(m, styles), 24);
    // With 8 pixels a character, "013" spans 2 to 26 and a gap of 10 puts "00 01" at 36; that ends
    // at 76, so "02 03" starts at 86. In the second row the text part starts 20 after the data,
    // 125 to 145. "..As" is 32 wide and "cii" follows at 177 without a gap, because the two are
    // one text of 16 characters split where the selection ends.
    const std::vector<SampleRun> expected = {
        {2, 4, "013", STYLE_HEADER, false},
        {36, 4, "00 01", STYLE_HEADER, false},
        {86, 4, "02 03", STYLE_HEADER, false},
        {136, 4, "0123456789ABCDEF", STYLE_HEADER, false},
        {1, 24, "020", STYLE_ADDRESS, true},
        {35, 24, "FF FF", STYLE_DATA, true},
        {85, 24, "41 73", STYLE_SELECTION, true},
        {145, 24, "..As", STYLE_SELECTION, true},
        {177, 24, "cii.........", STYLE_ASCII, true},
    };
    EXPECT_EQ(sampleRuns(m, styles), expected);
}

TEST_F(Options, SampleGrabShowsPanelRunsAndBackground)
{
    CStyles styles("s");
    // Style colours keep red in the low byte, so 0x102030 must show up below as QColor(0x30, 0x20,
    // 0x10). The selection's pure green reads the same in either order.
    styles.style(STYLE_DATA).bkColor = 0x102030;
    styles.style(STYLE_SELECTION).bkColor = 0x00C000;
    CFormatSampleCtrl sample;
    sample.setStyles(&styles);
    sample.resize(400, 90);
    const QImage image = sample.grab().toImage();
    // The corner lies outside the runs and keeps the panel's button colour, not a style's
    // background.
    EXPECT_EQ(image.pixelColor(1, 1), sample.palette().color(QPalette::Button));

    ui::QtTextMeasurer measurer(sample.font());
    // Real font widths vary by machine, so the place to probe is computed with the sample's own
    // font and not written down as a number.
    const std::vector<SampleRun> runs = sampleRuns(measurer, styles);
    // Index 6 is the selected data run, as in the expected list of the test above; the assertion
    // on its text guards that order.
    const SampleRun& selection = runs[6];
    ASSERT_EQ(selection.text, "41 73");
    // The top left pixel of a run shows its background, clear of the glyphs.
    EXPECT_EQ(image.pixelColor(selection.x, selection.y), QColor(0x00, 0xC0, 0x00));
    // Near the bottom edge of the 90 pixel high control, where the data background fills the
    // space.
    EXPECT_EQ(image.pixelColor(5, 85), QColor(0x30, 0x20, 0x10));
}

TEST_F(Options, RoundTripOfEveryBoundSetting)
{
    Store st;
    MemorySettingsBackend& backend = st.backend;
    backend.write("", "RegVersion", "1");
    const std::map<std::string, std::string> before = {
        {"linkUsbCom", "0"},      {"linkSpeed", "2"},          {"linkPort", "COM3"},
        {"linkRetry", "7"},       {"optSound", "1"},           {"DontUseMouseSel", "0"},
        {"optPersistentBlock", "1"}, {"optPrgConf", "0"},      {"prefCheckDevPresence", "1"},
        {"prefCheckIdents", "0"}, {"prefVerify", "1"},         {"optAutoprogAdv", "0"},
        {"optSeparateEepromLoad", "1"}, {"UseJedecEditor", "0"}, {"SettingsFromFile", "1"},
        {"prefRadioSelectChip", "1"}, {"pref196Security", "1"},
    };
    for (const auto& [name, value] : before)
        backend.write("", name, value);
    COptions& store = st.options;
    // Brings the backend's texts into the settings before the sheet reads them; the checks inside
    // the hook rely on it.
    store.load(false);
    installWindowDialogs();

    const bool ok = runHook(store, [](COptionsDlg& dlg) {
        // Unlike openSheet, the hook does not walk through the pages, so each is activated before
        // its controls are used.
        for (int i = 0; i < dlg.pageCount(); ++i)
            dlg.setActivePage(i);
        QWidget* link = &dlg.linkPage();
        EXPECT_TRUE(item<QRadioButton>(link, 1020)->isChecked());
        EXPECT_TRUE(item<QRadioButton>(link, 1017)->isChecked());
        EXPECT_EQ(item<QComboBox>(link, 1085)->currentText(), "COM3");
        EXPECT_EQ(item<QLineEdit>(link, 1019)->text(), "7");
        // Must come before the speed and the port: with 1020 checked those controls are disabled,
        // and a click on a disabled button does nothing.
        item<QRadioButton>(link, 1021)->click();
        item<QRadioButton>(link, 1016)->click();
        item<QComboBox>(link, 1085)->setCurrentIndex(0);
        item<QLineEdit>(link, 1019)->setText("12");
        QWidget* general = &dlg.generalPage();
        // One click flips each of the eleven flags from optSound to SettingsFromFile, whichever
        // way it was loaded: optSound goes from 1 to 0, optPrgConf from 0 to 1.
        for (int id : {1042, 1061, 1057, 1044, 1050, 1051, 1052, 1058, 1059, 1060, 1062})
            item<QCheckBox>(general, id)->click();
        item<QRadioButton>(general, 1010)->click();
        dlg.accept();
    });
    ASSERT_TRUE(ok);
    // The comparison is made on the backend's texts, so the accepted values have to be saved there
    // first.
    store.save();
    // No click touches pref196Security, so it must come out as the 1 it went in with.
    const std::map<std::string, std::string> after = {
        {"linkUsbCom", "1"},      {"linkSpeed", "3"},          {"linkPort", "COM2"},
        {"linkRetry", "12"},      {"optSound", "0"},           {"DontUseMouseSel", "1"},
        {"optPersistentBlock", "0"}, {"optPrgConf", "1"},      {"prefCheckDevPresence", "0"},
        {"prefCheckIdents", "1"}, {"prefVerify", "0"},         {"optAutoprogAdv", "1"},
        {"optSeparateEepromLoad", "0"}, {"UseJedecEditor", "1"}, {"SettingsFromFile", "0"},
        {"prefRadioSelectChip", "0"}, {"pref196Security", "1"},
    };
    // The lookup with at throws for a name that was never written, so a missing setting fails the
    // test as a wrong value does.
    for (const auto& [name, value] : after)
        EXPECT_EQ(backend.keys().at("").at(name), value) << name;
}

TEST_F(Options, CancelStoresNothing)
{
    Store st;
    COptions& store = st.options;
    optSound = 1;
    linkPort = "COM3";
    // The styles are compared as one text, which covers the elements and attributes it holds
    // without naming them.
    const std::string styles = getMainStyles().toString();
    installWindowDialogs();
    // One box is changed on the General page and one on the View page, so both the settings and
    // the styles have something to lose on reject.
    const bool ok = runHook(store, [](COptionsDlg& dlg) {
        dlg.setActivePage(1);
        item<QCheckBox>(&dlg.generalPage(), 1042)->click();
        dlg.setActivePage(2);
        item<QCheckBox>(&dlg.viewPage(), 1067)->click();
        dlg.reject();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(optSound, 1);
    EXPECT_EQ(linkPort, "COM3");
    EXPECT_EQ(getMainStyles().toString(), styles);
}

TEST_F(Options, ConsoleModeOpensNothing)
{
    Store st;
    COptions& store = st.options;
    installWindowDialogs();
    g_consoleMode = true;
    bool opened = false;
    // Closes a sheet that opens despite console mode; its modal loop would otherwise hold the test
    // for good.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = true;
            static_cast<QDialog*>(w)->reject();
        }
    });
    EXPECT_FALSE(dialogHooks().optionsDialog(nullptr, store));
    // With no modal loop the timer has not fired yet. It must do so here, before the check and
    // while the captured flag still exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

TEST_F(Options, ReopensOnTheLastPageAndHelpFollowsThePage)
{
    Store st;
    COptions& store = st.options;
    installWindowDialogs();
    std::vector<int> topics;
    ui::setHelpHandler([&](int topic) { topics.push_back(topic); });
    runHook(store, [](COptionsDlg& dlg) {
        EXPECT_EQ(dlg.activeIndex(), 0);
        dlg.setActivePage(2);
        dlg.reject();
    });
    // The page is remembered after a reject as well, although the settings are not.
    EXPECT_EQ(g_lastOptionsPage, 2);
    runHook(store, [](COptionsDlg& dlg) {
        EXPECT_EQ(dlg.activeIndex(), 2);
        // Button 9 belongs to the sheet and not to a page, and its topic follows the active page:
        // 61, 62 and 63 for pages 0 to 2. F1 on page 1 then adds another 62.
        for (int page : {0, 1, 2}) {
            dlg.setActivePage(page);
            item<QPushButton>(&dlg, 9)->click();
        }
        dlg.setActivePage(1);
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_F1);
        dlg.accept();
    });
    EXPECT_EQ(topics, (std::vector<int>{61, 62, 63, 62}));
    EXPECT_EQ(g_lastOptionsPage, 1);
}

TEST_F(Options, SerialControlsFollowTheLinkType)
{
    Store st;
    COptions& store = st.options;
    // Set before the sheet opens, so the first check covers the state made by loading and the
    // later ones the state made by clicks.
    linkUsbCom = 0;
    auto dlg = openSheet(store);
    QWidget* link = &dlg->linkPage();
    const int group[] = {1015, 1018, 1017, 1016, 1085, 1025, 1024, 1023};
    auto enabled = [&](bool expected) {
        for (int id : group)
            EXPECT_EQ(findItem(link, id)->isEnabled(), expected) << id;
    };
    enabled(false);
    item<QRadioButton>(link, 1021)->click();
    enabled(true);
    item<QRadioButton>(link, 1020)->click();
    enabled(false);
}

TEST_F(Options, UnloadedPageChecksNoRadioAndRetriesThree)
{
    // Built without loadFrom, unlike openSheet, so the controls show what they hold before any
    // setting reaches them.
    COptionsDlg dlg(getMainStyles(), getAddStyles(), "Options", nullptr, 0);
    dlg.show();
    QWidget* link = &dlg.linkPage();
    for (int id : {1020, 1021, 1015, 1018, 1017, 1016})
        EXPECT_FALSE(item<QRadioButton>(link, id)->isChecked()) << id;
    EXPECT_EQ(item<QLineEdit>(link, 1019)->text(), "3");
    // The port list is enabled by button 1021, and here neither link type is checked.
    EXPECT_FALSE(findItem(link, 1085)->isEnabled());
}

TEST_F(Options, RetryEditTakesDigitsAndBlanksUpToFour)
{
    Store st;
    COptions& store = st.options;
    auto dlg = openSheet(store);
    auto* edit = item<CDigitEdit>(&dlg->linkPage(), 1019);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Loading has put the retry count into the edit, which would use up some of the four
    // characters.
    edit->clear();
    QTest::keyClicks(edit, " 12");
    EXPECT_EQ(edit->text(), " 12");
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(edit->text(), " 12");
    // The 3 fits as the fourth character and the 4 is refused, so " 12" becomes " 123".
    QTest::keyClicks(edit, "34");
    EXPECT_EQ(edit->text(), " 123") << "a fifth character is refused";
    // A full edit must still take editing keys: the limit applies to added characters only.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), " 12");
}

struct PortCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* before;
    int pick;  // list entry the user picks, -1 none
    const char* after;
};

class OptionsPort : public Options, public ::testing::WithParamInterface<PortCase> {};

TEST_P(OptionsPort, OkKeepsAPortThatIsNotListed)
{
    const PortCase& c = GetParam();
    Store st;
    COptions& store = st.options;
    // The fixture lists COM2 and COM3 only, so USB1, /dev/ttyUSB0 and COM9 have no entry to select
    // and could easily be lost on OK.
    linkPort = c.before;
    auto dlg = openSheet(store);
    auto* list = item<QComboBox>(&dlg->linkPage(), 1085);
    if (c.pick >= 0)
        list->setCurrentIndex(c.pick);
    dlg->accept();
    // No hook runs here, so the test itself carries the accepted values back to the settings.
    dlg->saveTo(store);
    EXPECT_EQ(linkPort, c.after);
}

// A pick of -1 leaves the list alone and the port must come back unchanged, listed or not. Only
// "Picked" chooses an entry: index 0 turns COM3 into COM2.
INSTANTIATE_TEST_SUITE_P(Table, OptionsPort,
                         ::testing::Values(PortCase{"Usb", "USB1", -1, "USB1"},
                                           PortCase{"DevPath", "/dev/ttyUSB0", -1, "/dev/ttyUSB0"},
                                           PortCase{"Absent", "COM9", -1, "COM9"},
                                           PortCase{"Listed", "COM3", -1, "COM3"},
                                           PortCase{"Picked", "COM3", 0, "COM2"}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return info.param.name; });

class OptionsView : public Options {
protected:
    void SetUp() override
    {
        Options::SetUp();
        dlg = openSheet(store.options, 2);
        page = &dlg->viewPage();
        elements = item<QListWidget>(page, 1066);
    }
    void TearDown() override
    {
        // The sheet goes before the base class resets the application state; page and elements
        // point into it and are invalid from here on.
        dlg.reset();
        Options::TearDown();
    }
    Store store;
    std::unique_ptr<COptionsDlg> dlg;
    // Owned by the sheet, as is the list below; neither may be deleted here.
    CPageFormat* page = nullptr;
    QListWidget* elements = nullptr;
};

TEST_F(OptionsView, FontAttributesChangeAllSixElementsEachItsOwn)
{
    CStyles& set = page->edited();
    // Sizes run from 10 upwards while faces and weights alternate, so copying one element's whole
    // font over the others would show up.
    for (int i = 0; i < STYLE_COUNT; ++i) {
        set.style(i).font.setSize(static_cast<uint32_t>(10 + i));
        set.style(i).font.setFace(i % 2 ? "Face A" : "Face B");
        set.style(i).font.setBold(i % 2 != 0);
    }
    // Selecting a row loads that element into the controls. Its index must be odd for the box to
    // be checked, since only odd elements were made bold.
    elements->setCurrentRow(STYLE_ADDRESS);
    auto* bold = item<QCheckBox>(page, 1067);
    ASSERT_TRUE(bold->isChecked());
    bold->click();
    for (int i = 0; i < STYLE_COUNT; ++i) {
        EXPECT_FALSE(set.style(i).font.isBold()) << i;
        // Clearing bold has to leave each size as it was: element 2 still has 12.
        EXPECT_EQ(set.style(i).font.getSize(), static_cast<uint32_t>(10 + i)) << i;
    }
    item<QCheckBox>(page, 1068)->click();
    auto* size = item<QComboBox>(page, 1065);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the tests emit it
    // themselves.
    emit size->activated(size->findText("6"));
    auto* face = item<QFontComboBox>(page, 1061);
    // The last face stands for any other choice, as the installed fonts differ between machines;
    // the list needs at least two.
    ASSERT_GT(face->count(), 1);
    const QString picked = face->itemText(face->count() - 1);
    emit face->activated(face->count() - 1);
    for (int i = 0; i < STYLE_COUNT; ++i) {
        EXPECT_TRUE(set.style(i).font.isItalic()) << i;
        EXPECT_EQ(set.style(i).font.getSize(), 6u) << i;
        EXPECT_EQ(set.style(i).font.getFace(), picked.toStdString()) << i;
        EXPECT_FALSE(set.style(i).font.isBold()) << i;
    }
    // The pages edit copies, so the application's own style still has the size of a freshly built
    // set.
    EXPECT_EQ(getMainStyles().style(0).font.getSize(), CStyles("x").style(0).font.getSize())
        << "nothing applies before OK";
}

TEST_F(OptionsView, ColourChangesTheSelectedElementOnly)
{
    elements->setCurrentRow(STYLE_ASCII);
    std::vector<uint32_t> before;
    for (int i = 0; i < STYLE_COUNT; ++i)
        before.push_back(page->edited().style(i).textColor);
    auto* foreground = item<ColorCombo>(page, 1063);
    // Picks a colour that differs from the present one, otherwise a change that did nothing would
    // pass.
    const uint32_t chosen = before[STYLE_ASCII] == 0x0000FF ? 0x00FF00 : 0x0000FF;
    emit foreground->activated(foreground->findData(chosen));
    for (int i = 0; i < STYLE_COUNT; ++i)
        EXPECT_EQ(page->edited().style(i).textColor, i == STYLE_ASCII ? chosen : before[i]) << i;
    EXPECT_EQ(foreground->color(), chosen);
}

TEST_F(OptionsView, ColourChooserAndItsCancel)
{
    elements->setCurrentRow(STYLE_DATA);
    auto* background = item<ColorCombo>(page, 1064);
    const uint32_t old = page->edited().style(STYLE_DATA).bkColor;
    // Stands in for the colour window, which would block the test; false means that the user
    // cancelled.
    background->setChooser([](uint32_t&, QWidget*) { return false; });
    emit background->activated(background->count() - 1);
    EXPECT_EQ(page->edited().style(STYLE_DATA).bkColor, old);
    // The combo has to go back to the old colour and not stay on the last entry, which only opens
    // the chooser.
    EXPECT_EQ(background->color(), old);
    // The comma expression stores the colour through the reference and then returns true, as a
    // confirmed choice.
    background->setChooser([](uint32_t& c, QWidget*) { return c = 0x123456, true; });
    emit background->activated(background->count() - 1);
    EXPECT_EQ(page->edited().style(STYLE_DATA).bkColor, 0x123456u);
    EXPECT_EQ(background->itemData(background->currentIndex()).toUInt(), 0x123456u) << "listed as its own swatch";
}

TEST_F(OptionsView, HeaderHasNoBackground)
{
    auto* background = findItem(page, 1064);
    for (int i = 0; i < STYLE_COUNT; ++i) {
        // Visits the elements in turn, so the box must also come back on after the header has
        // switched it off.
        elements->setCurrentRow(i);
        EXPECT_EQ(background->isEnabled(), i != STYLE_HEADER) << i;
    }
}

TEST_F(OptionsView, MainAndAddShowTheirOwnSet)
{
    // Written straight into the sets, past the controls, so what the controls show afterwards
    // proves which set they were loaded from.
    page->mainStyles().style(STYLE_DATA).font.setSize(9);
    page->addStyles().style(STYLE_DATA).font.setSize(17);
    page->addStyles().style(STYLE_DATA).font.setItalic(true);
    page->mainStyles().style(STYLE_DATA).font.setItalic(false);
    const uint32_t mainChip = page->mainStyles().style(STYLE_CHIP).font.getSize();
    elements->setCurrentRow(STYLE_DATA);
    auto* size = item<QComboBox>(page, 1065);
    auto* italic = item<QCheckBox>(page, 1068);
    // Switches the page to the additional set; on the Link page the same id is a different radio
    // button.
    item<QRadioButton>(page, 1015)->click();
    EXPECT_EQ(&page->edited(), &page->addStyles());
    EXPECT_EQ(size->currentText(), "17");
    EXPECT_TRUE(italic->isChecked());
    // A size applies to the whole set being edited: the chip element gets 5 although the data
    // element is selected, while the main set keeps its own.
    emit size->activated(size->findText("5"));
    EXPECT_EQ(page->addStyles().style(STYLE_CHIP).font.getSize(), 5u);
    EXPECT_EQ(page->mainStyles().style(STYLE_CHIP).font.getSize(), mainChip);
    item<QRadioButton>(page, 1010)->click();
    EXPECT_EQ(size->currentText(), "9");
    EXPECT_FALSE(italic->isChecked());
}

TEST_F(Options, UnknownFaceAndOddSizeSurviveOk)
{
    // The size is written in hexadecimal: 40 is 64, which the size list does not offer.
    getMainStyles().fromString("ffffff:0:0:0:40:Terminal;");
    // Taken after parsing, so the comparison is between two texts that toString wrote and not with
    // the literal above.
    const std::string main = getMainStyles().toString();
    const std::string add = getAddStyles().toString();
    Store st;
    COptions& store = st.options;
    installWindowDialogs();
    ASSERT_TRUE(runHook(store, [](COptionsDlg& dlg) {
        dlg.setActivePage(2);
        QWidget* page = &dlg.viewPage();
        EXPECT_EQ(item<QFontComboBox>(page, 1061)->currentText(), "Terminal");
        EXPECT_EQ(item<QComboBox>(page, 1065)->currentIndex(), -1) << "64 is outside 3-22";
        // Moving to another element reloads the controls, and the empty size choice must not be
        // written back as a size on the way.
        item<QListWidget>(page, 1066)->setCurrentRow(STYLE_CHIP);
        dlg.accept();
    }));
    EXPECT_EQ(getMainStyles().toString(), main);
    EXPECT_EQ(getAddStyles().toString(), add);
}

TEST_F(Options, JedecEditorAfterOkOnThePlmDevice)
{
    installEditorViews();
    installWindowDialogs();
    FrameHarness h;
    selectFakeDevice({8, 0, 0, 0, false, 0x1000});
    devCtx().ensurePlmTable();
    installPlmHooks();
    plmInit();
    // The views choose their editor when they are built, so this has to follow the selection of
    // the device and the set-up of its table.
    h.frame->rebuildViews();
    // Fetches the view anew on each call, because the command may replace it. A view of another
    // kind gives an empty name, so the check fails instead of crashing.
    auto editorClass = [&] {
        auto* view = qobject_cast<CHexView*>(h.frame->view(0));
        return view ? std::string(view->editor()->metaObject()->className()) : std::string();
    };
    ASSERT_EQ(editorClass(), "CPlmWnd");
    bool acted = false;
    // Queued before the command, which runs the sheet modally and returns only once this handler
    // has accepted it.
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget())) {
            acted = true;
            dlg->setActivePage(1);
            item<QCheckBox>(&dlg->generalPage(), 1060)->click();
            dlg->accept();
        }
    });
    h.doc.onCommand(32795);
    EXPECT_TRUE(acted);
    EXPECT_EQ(UseJedecEditor, 1);
    // The flag alone does not show the result: the editor on screen must have been swapped by the
    // time the command returns.
    EXPECT_EQ(editorClass(), "CJedecWnd");
    // A global that outlives this test, so it is put back for those that follow.
    UseJedecEditor = 0;
}

} // namespace

namespace {

QImage writeOptionsShot(QWidget& widget, const QString& name)
{
    const QString dir = QStringLiteral(ZEL_SHOTS_DIR "/main_window");
    // Creates missing parent directories too and succeeds when the path is already there.
    QDir().mkpath(dir);
    const QImage image = widget.grab().toImage();
    image.save(dir + "/" + name);
    return image;
}

// Distinct colours inside a rectangle of the image.
int colourCount(const QImage& image, const QRect& rect)
{
    QSet<QRgb> seen;
    // Clips to the image so that no pixel is read outside it; a rectangle that misses the image
    // altogether counts 0 colours.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST_F(Options, Shots)
{
    // With link type 1 the serial controls are enabled, so the Link page is shown with its port
    // and speed usable.
    linkUsbCom = 1;
    linkPort = "COM3";
    getAddStyles().style(STYLE_DATA).bkColor = 0xE0FFFF;
    struct Language {
        int lang;
        const char* suffix;
    };
    for (const Language& l : {Language{0, ""}, Language{1, "_ru"}}) {
        if (l.lang == 1) {
            ASSERT_EQ(loadLangData(ZEL_SOURCE_DIR "/data/lng.dat"), 0);
        }
        // Set before the sheet is built, so that its texts are made in this language.
        setLanguage(l.lang);
        Store st;
        auto dlg = openSheet(st.options);
        const char* const names[] = {"link", "general", "view"};
        for (int page = 0; page < 3; ++page) {
            dlg->setActivePage(page);
            // Lets pending layout and paint events run, so the shot shows the page just activated.
            QCoreApplication::processEvents();
            const QImage shot = writeOptionsShot(*dlg, QString("options_%1%2.png").arg(names[page], l.suffix));
            EXPECT_FALSE(shot.isNull());
        }
        auto* sample = findItem(&dlg->viewPage(), 1062);
        // The grab covers the whole sheet, so the sample's rectangle is moved from its own
        // coordinates to the sheet's.
        const QRect sampleRect(sample->mapTo(dlg.get(), QPoint(0, 0)), sample->size());
        // The loop ended on page 2, so the View page with the sample is the one in the picture.
        const QImage view = dlg->grab().toImage();
        EXPECT_GT(colourCount(view, sampleRect), 4) << "the sample is drawn";
        // The smallest size the layout asks for, where cut-off or overlapping texts would show;
        // this shot is only saved, not checked.
        dlg->resize(dlg->minimumSizeHint());
        QCoreApplication::processEvents();
        writeOptionsShot(*dlg, QString("options_view_small%1.png").arg(l.suffix));
    }
}

} // namespace
