// The chip selection dialog over the generated library.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/options.h"
#include "common/settings_vars.h"
#include "devdb/chip_panel.h"
#include "devdb/ext_base.h"
#include "devdb/gui/chip_list.h"
#include "devdb/gui/edit_params.h"
#include "devdb/gui/select_chip.h"
#include "devdb/par_base.h"
#include "tests/devdb/gui/select_chip_fixture.h"
#include "tests/support/trace_capture.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/image_button.h"
#include "ui/sort_list_ctrl.h"
#include "ui/ui_helpers.h"

namespace {

using devdbgui::FilterAction;
using Names = std::vector<std::string>;

// Tests the chip dialog from its key rules up to whole sessions. The first tests call the pure key
// and text functions directly; the later ones open the dialog, type or browse, and read back the
// lists, the panel and the global device context. Browsing a row already changes the current
// device, so many tests take a snapshot before the dialog opens and compare it after OK or Cancel.
// The dialog's result is 1 when a device was accepted and 2 when it was not.
TEST(SelectChipKeys, FilterKeyTable)
{
    // The character is a CP1251 byte and is 0 for every action that carries none. The two flags
    // tell where the key arrived: in the filter edit or in one of the group lists.
    struct Case {
        const char* what;
        int key;
        QString text;
        Qt::KeyboardModifiers mods;
        bool inEdit, inGroup;
        FilterAction action;
        char ch;
    };
    // The text decides what is appended, not the key code: the Q key with a Russian layout gives
    // 0xC9, the capital letter in CP1251. Shift and the keypad flag do not stop a character, while
    // Ctrl and Alt pass the key on even though it has text. A letter without a CP1251 code is
    // dropped, not passed on.
    const Case cases[] = {
        {"digit", Qt::Key_2, "2", Qt::NoModifier, false, false, FilterAction::Append, '2'},
        {"lower case", Qt::Key_C, "c", Qt::NoModifier, false, false, FilterAction::Append, 'C'},
        {"keypad digit", Qt::Key_5, "5", Qt::KeypadModifier, false, false, FilterAction::Append, '5'},
        {"shifted 9", Qt::Key_ParenLeft, "(", Qt::ShiftModifier, false, false, FilterAction::Append, '('},
        {"russian layout Q", Qt::Key_Q, QString::fromUtf8("й"), Qt::NoModifier, false, false, FilterAction::Append,
         '\xC9'},
        {"question mark", Qt::Key_Question, "?", Qt::ShiftModifier, false, false, FilterAction::Append, '?'},
        {"no cp1251 code", Qt::Key_A, QString::fromUtf8("ā"), Qt::NoModifier, false, false, FilterAction::Drop, 0},
        {"ctrl+c", Qt::Key_C, "\x03", Qt::ControlModifier, false, false, FilterAction::Pass, 0},
        {"alt+d", Qt::Key_D, "d", Qt::AltModifier, false, false, FilterAction::Pass, 0},
        {"backspace", Qt::Key_Backspace, "\b", Qt::NoModifier, false, false, FilterAction::Backspace, 0},
        {"enter in a group list", Qt::Key_Return, "\r", Qt::NoModifier, false, true, FilterAction::Tab, 0},
        {"tab in a group list", Qt::Key_Tab, "\t", Qt::NoModifier, false, true, FilterAction::Tab, 0},
        {"enter elsewhere", Qt::Key_Return, "\r", Qt::NoModifier, false, false, FilterAction::Pass, 0},
        {"escape", Qt::Key_Escape, "\x1b", Qt::NoModifier, false, false, FilterAction::Pass, 0},
        {"arrow", Qt::Key_Down, "", Qt::NoModifier, false, false, FilterAction::Pass, 0},
        {"delete", Qt::Key_Delete, "\x7f", Qt::NoModifier, false, false, FilterAction::Pass, 0},
        {"F5", Qt::Key_F5, "", Qt::NoModifier, false, false, FilterAction::Pass, 0},
        {"no text", Qt::Key_Shift, "", Qt::ShiftModifier, false, false, FilterAction::Pass, 0},
        {"in the edit", Qt::Key_2, "2", Qt::NoModifier, true, false, FilterAction::Pass, 0},
    };
    for (const Case& c : cases) {
        const devdbgui::FilterKey k = devdbgui::filterKeyAction(c.key, c.text, c.mods, c.inEdit, c.inGroup);
        EXPECT_EQ(k.action, c.action) << c.what;
        EXPECT_EQ(k.ch, c.ch) << c.what;
    }
}

TEST(SelectChipKeys, FilterEditTextIsUpperCaseCp1251)
{
    // Position 3 is after the third character, the c. One character before it is removed, so the
    // cursor must move back by one to stay after the C.
    int cursor = 3;
    EXPECT_EQ(devdbgui::normaliseFilterText(QString::fromUtf8("2āc8"), cursor), "2C8");
    EXPECT_EQ(cursor, 2);  // after the same characters
    // Both characters survive here, so only their case changes and the cursor stays.
    cursor = 2;
    EXPECT_EQ(devdbgui::normaliseFilterText(QString::fromUtf8("йq"), cursor), QString::fromUtf8("ЙQ"));
    EXPECT_EQ(cursor, 2);
}

TEST(ChipPanel, LogoIndex)
{
    // The lookups below search this table, so it has to be filled first.
    fillLogoTable();
    EXPECT_EQ(g_logoTable.size(), 45u);
    EXPECT_EQ(logoIndex("Atmel"), 3);
    EXPECT_EQ(logoIndex("Spansion"), 44);
    // Starts only now, so the captured text belongs to the failed lookup, which both returns -1
    // and leaves a trace.
    TraceCapture trace;
    EXPECT_EQ(logoIndex("Lattice"), -1);
    EXPECT_NE(trace.text().find("Image not found Lattice\n"), std::string::npos);
}

// The same over the filter/ library: more names that "28C" finds, at each
// position and in both cases.
class SelectChipFilter : public SelectChip {
protected:
    // SetUp runs after the object is fully built, so its call reaches this override and the filter
    // library is the one copied.
    const char* variant() const override { return "filter"; }
};

TEST_F(SelectChip, InitialListsCountsAndPanel)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Select device");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 137);
    // The current device's type and manufacturer are selected.
    CSortListCtrl* types = dlg.typeList();
    EXPECT_EQ(types->item(types->getSel())->text(0), "EPROM");
    EXPECT_EQ(dlg.manufList()->item(dlg.manufList()->getSel())->text(0), "Atmel");
    EXPECT_EQ(deviceNames(dlg), (Names{"27C256", "27C512", "27C1024"}));
    EXPECT_EQ(dlg.deviceList()->getSel(), 0);
    EXPECT_EQ(dlg.deviceList()->deviceModel()->sizeText(0), "32768 x 8");
    // Type counts: half the entries of the type's vectors.  The every-type
    // row has the 16 selectable devices, and 28C16, of type 0, twice.
    EXPECT_EQ(types->item(0)->text(1), "17");
    EXPECT_EQ(types->item(types->getSel())->text(1), "3");
    EXPECT_EQ(types->item(0)->text(0), "ALL");
    // Row 0 stands for everything in both lists. Both must be chosen to lift the limit to the
    // current type and manufacturer.
    types->selectItem(0);
    dlg.manufList()->selectItem(0);
    const Names all = deviceNames(dlg);
    EXPECT_EQ(std::count(all.begin(), all.end(), "28C16"), 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "X28C010"), 1);  // TAVIK is listed
    EXPECT_EQ(std::count(all.begin(), all.end(), "28C64"), 0);    // its module is absent

    // The panel follows the browsed device, so an Atmel part has to be selected again before its
    // logo is checked.
    browse(dlg, "27C256");
    ASSERT_GE(dlg.panelTable().getRowCount(), 4);
    EXPECT_EQ(dlg.panel()->logo(), 3);  // Atmel
}

TEST_F(SelectChip, PanelRowsAndLogoInTheShot)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    const CUDrawList& t = dlg.panelTable();
    ASSERT_NE(t.cell(0, 0), nullptr);
    EXPECT_EQ(t.cell(0, 0)->text, "           27C256");
    EXPECT_EQ(t.cell(0, 0)->textColour, 0x006E00);
    EXPECT_EQ(t.cell(2, 0)->text, "Idents: 1E 8C");
    // The file rows are counted from the end, so the check does not depend on how many rows stand
    // above them.
    EXPECT_EQ(t.cell(t.getRowCount() - 2, 1)->text, "HEX");
    EXPECT_EQ(t.cell(t.getRowCount() - 1, 1)->text, "SREQ");
    const QImage shot = writeShot(dlg, "select_device.png");
    // A logo is 90 pixels wide and starts 95 from the panel's right edge, which leaves a gap of 5.
    const QPoint at = dlg.panel()->mapTo(&dlg, QPoint(dlg.panel()->width() - 95, 1));
    // The strip holds the logos side by side, 90 pixels each, so index 3 starts at x = 270.
    const QImage logo = devdbgui::logoStrip().toImage().copy(3 * 90, 0, 90, 35);
    // The badge's frame colour shows where the Atmel logo is drawn.
    const QColor frame = logo.pixelColor(45, 3);
    EXPECT_GT(countColour(shot, QRect(at, QSize(90, 35)), frame, 10), 60);
    // The same count 100 pixels further left is the control: it shows that the colour comes from
    // the logo and not from the panel around it.
    EXPECT_LT(countColour(shot, QRect(at - QPoint(100, 0), QSize(90, 35)), frame, 10), 5);
}

TEST_F(SelectChipFilter, KeystrokesOnTheDeviceListFilterTheNames)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.deviceList()->setFocus();
    QTest::keyClicks(dlg.deviceList(), "28c");
    EXPECT_EQ(dlg.filter(), "28C");
    EXPECT_EQ(dlg.filterEdit()->text(), "28C");
    // By position, then by the bytes of the name: lower case after upper
    // case.  28C64 has no module.
    EXPECT_EQ(deviceNames(dlg),
              (Names{"28C16", "28C32", "X28C010", "Z28C17", "m28c01", "AB28C64", "AT28C256"}));
    EXPECT_EQ(shownName(), "28C16");
    // One refill for each of the three keys.
    EXPECT_EQ(dlg.applyCount(), 3);
    writeShot(dlg, "select_device_28C.png");

    // Three characters need three Backspaces; the fourth finds nothing to remove and must still
    // leave the full lists.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(dlg.deviceList(), Qt::Key_Backspace);  // the last one on an empty filter
    EXPECT_EQ(dlg.filter(), "");
    // Cleared: row 0 of every list and the first every-type, every-manufacturer device.
    EXPECT_EQ(dlg.typeList()->getSel(), 0);
    EXPECT_EQ(dlg.manufList()->getSel(), 0);
    EXPECT_EQ(dlg.deviceList()->getSel(), 0);
    EXPECT_EQ(shownName(), deviceNames(dlg).front());
    // Copy on the list must not put a C into the filter.
    QTest::keyClick(dlg.deviceList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dlg.filter(), "");
}

// Key events as the platform delivers them, through the dialog's key filter
// with the focus on the device list.
TEST_F(SelectChipFilter, KeyEventTable)
{
    struct Key {
        int key;
        QString text;
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    // The row count is compared only for a non-empty filter; where the filter ends up empty, the
    // test checks the first device instead and the 0 in the table is not used.
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::string filter;  // CP1251
        QString shown;
        int applies;
        std::size_t rows;
    };
    // The number of applies can be smaller than the number of keys: Ctrl+C and the letter without
    // a code add none, so three keys give 2 and two keys give 1. Backspace on an empty filter
    // still counts as one.
    const Case cases[] = {
        {"2 8 C", {{Qt::Key_2, "2"}, {Qt::Key_8, "8"}, {Qt::Key_C, "C", Qt::ShiftModifier}}, "28C", "28C", 3, 7},
        {"backspace on an empty filter", {{Qt::Key_Backspace, "\b"}}, "", "", 1, 0},
        {"keypad digit", {{Qt::Key_2, "2", Qt::KeypadModifier}, {Qt::Key_8, "8", Qt::KeypadModifier}}, "28", "28",
         2, 8},
        {"shifted 9", {{Qt::Key_ParenLeft, "(", Qt::ShiftModifier}}, "(", "(", 1, 0},
        {"russian layout Q", {{Qt::Key_Q, QString::fromUtf8("й")}}, "\xC9", QString::fromUtf8("Й"), 1, 0},
        {"ctrl+c", {{Qt::Key_2, "2"}, {Qt::Key_8, "8"}, {Qt::Key_C, "\x03", Qt::ControlModifier}}, "28", "28", 2, 8},
        {"no cp1251 code", {{Qt::Key_2, "2"}, {Qt::Key_A, QString::fromUtf8("ā")}}, "2", "2", 1, 13},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so every filter starts empty.
        CSelectChipAdv dlg;
        waitActive(dlg);
        dlg.deviceList()->setFocus();
        const int applied = dlg.applyCount();
        for (const Key& k : c.keys) {
            // Built by hand so that the key code and the text can differ, as they do for Q on a
            // Russian layout.
            QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.text);
            QApplication::sendEvent(dlg.deviceList(), &press);
            QKeyEvent release(QEvent::KeyRelease, k.key, k.mods, k.text);
            QApplication::sendEvent(dlg.deviceList(), &release);
        }
        EXPECT_EQ(dlg.filter(), c.filter) << c.what;
        EXPECT_EQ(dlg.filterEdit()->text(), c.shown) << c.what;
        EXPECT_EQ(dlg.applyCount() - applied, c.applies) << c.what;
        // The edit shows the filter but must not take the focus, or the next key would go by the
        // edit's rules.
        EXPECT_EQ(QApplication::focusWidget(), dlg.deviceList()) << c.what;
        if (c.filter.empty())  // the every-type, every-manufacturer list
            EXPECT_EQ(shownName(), deviceNames(dlg).front()) << c.what;
        else
            EXPECT_EQ(deviceNames(dlg).size(), c.rows) << c.what;
    }
}

TEST_F(SelectChip, TypingIntoTheEditUpperCasesAndAppliesOncePerEdit)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.filterEdit()->setFocus();
    QTest::keyClicks(dlg.filterEdit(), "28c");
    EXPECT_EQ(dlg.filterEdit()->text(), "28C");
    EXPECT_EQ(dlg.filter(), "28C");
    // Upper-casing rewrites the edit's text, and that rewrite must not count as another edit:
    // three letters, three applies.
    EXPECT_EQ(dlg.applyCount(), 3);
    EXPECT_EQ(deviceNames(dlg).size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), dlg.filterEdit());
}

TEST_F(SelectChip, EnterMovesOnInTheGroupListsAndAcceptsOnTheDevices)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.typeList()->setFocus();
    // In a group list Return acts as Tab, so the dialog stays open and only the focus moves.
    QTest::keyClick(dlg.typeList(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(QApplication::focusWidget(), dlg.typeList());
    browse(dlg, "27C512");
    // What Return does depends on the focused list, so the device list needs the focus for it to
    // accept.
    dlg.deviceList()->setFocus();
    QTest::keyClick(dlg.deviceList(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(shownName(), "27C512");
    EXPECT_EQ(devCtx().devSize, 65536u);  // settip(true) ran
}

TEST_F(SelectChip, CancelAfterBrowsingPutsTheDeviceBack)
{
    // Taken before the dialog opens, because browsing overwrites the index, the descriptor and the
    // parameters. The test then visits another EPROM and a GAL, so Cancel has to undo a change of
    // device type as well.
    const int index = devCtx().devIndex;
    const std::string text = paramText();
    const auto descr = devdbCtx().lib.descr.raw;
    const std::size_t size = devCtx().mainBuf.size();
    CSelectChipAdv dlg;
    waitActive(dlg);
    browse(dlg, "27C1024");
    EXPECT_EQ(shownName(), "27C1024");
    dlg.typeList()->selectItem(0);
    dlg.manufList()->selectItem(0);
    browse(dlg, "GAL16V8");
    QTest::keyClick(dlg.deviceList(), Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(devCtx().devIndex, index);
    EXPECT_EQ(shownName(), "27C256");
    EXPECT_EQ(devdbCtx().lib.descr.raw, descr);
    EXPECT_EQ(paramText(), text);
    EXPECT_EQ(devCtx().mainBuf.size(), size);
}

TEST_F(SelectChip, OkWithoutHitsIsCancel)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.deviceList()->setFocus();
    QTest::keyClicks(dlg.deviceList(), "ZZZ");
    EXPECT_EQ(dlg.deviceList()->getItemCount(), 0);
    // Item 1 is the OK button. With no row to accept it must end like Cancel and put the old
    // device back.
    qobject_cast<QPushButton*>(findItem(&dlg, 1))->click();
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(shownName(), "27C256");
}

TEST_F(SelectChip, EditOnABrowsedDeviceKeepsItsRecordAreas)
{
    // All boxes are off, so if OK took the frame's areas for this browsed device, its record would
    // end in 0:0:0 and the comparison would fail.
    frame.boxes = MemAreas{false, false, false};
    CSelectChipAdv dlg;
    waitActive(dlg);
    // The dialog opens on the current device's type and manufacturer, where the GAL is not listed.
    dlg.typeList()->selectItem(0);
    dlg.manufList()->selectItem(0);
    browse(dlg, "GAL16V8");
    const std::string before = findExtRecord(-1)->toText();  // jed:4:1:1:0
    // Queued before the click because the edit dialog is modal: click() returns only after it
    // closes, and the timer fires inside its event loop.
    QTimer::singleShot(0, [] {
        auto* params = qobject_cast<CEditParams*>(QApplication::activeModalWidget());
        ASSERT_NE(params, nullptr);
        // Makes a real change, so that OK has something to take over.
        spinExch().step(0, 1, -1);
        params->okButton()->click();
    });
    dlg.editButton()->click();
    EXPECT_EQ(findExtRecord(-1)->toText(), before);
}

// Defaults for a browsed PLD re-reads that device's values only: the loaded
// ROM keeps its data blocks, configuration and fuse map when it is chosen again.
TEST_F(SelectChip, DefaultsOnABrowsedPldKeepTheLoadedDeviceState)
{
    struct State {
        std::vector<uint8_t> resod, resou, cfg;
        std::size_t fuseMap;
        uint32_t fuseMapSize;
        bool operator==(const State&) const = default;
    };
    // Each call returns fresh copies, so the first result stays as it was while the dialog works.
    // The fuse map is compared by its sizes only.
    auto state = [] {
        return State{deviceBlocks().resod, deviceBlocks().resou, devCtx().cfgBuf, devCtx().fuseMap.size(),
                     devCtx().fuseMapSize};
    };
    const State before = state();
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.typeList()->selectItem(0);
    dlg.manufList()->selectItem(0);
    browse(dlg, "GAL16V8");
    // A failed ASSERT inside the lambda leaves only the lambda. This flag tells the test that the
    // edit dialog was really opened, used and closed.
    bool edited = false;
    QTimer::singleShot(0, [&edited] {
        auto* params = qobject_cast<CEditParams*>(QApplication::activeModalWidget());
        ASSERT_NE(params, nullptr);
        params->defaultsButton()->click();
        params->okButton()->click();
        edited = true;
    });
    dlg.editButton()->click();
    ASSERT_TRUE(edited);
    // Choosing the loaded device again is the point of the test: OK must find its state as it was
    // before the GAL's defaults were read.
    browse(dlg, "27C256");
    qobject_cast<QPushButton*>(findItem(&dlg, 1))->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(shownName(), "27C256");
    EXPECT_TRUE(state() == before);
}

TEST_F(SelectChip, CopyPutsTheNameOnTheClipboard)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    browse(dlg, "27C1024");
    // Copies the browsed row, which was not yet accepted with OK.
    dlg.deviceList()->copySelected();
    EXPECT_EQ(QApplication::clipboard()->text(), "27C1024");
}

TEST_F(SelectChip, WindowRectangleRoundTrips)
{
    QRect stored;
    {
        CSelectChipAdv dlg;
        waitActive(dlg);
        // Moves the window and also makes it 40 wider and 20 higher, so the stored size differs
        // from the one it opened with.
        dlg.setGeometry(dlg.geometry().translated(13, 7).adjusted(0, 0, 40, 20));
        stored = dlg.geometry();
        // Item 2 is Cancel: the rectangle is stored even when no device is accepted. The block's
        // end then destroys this dialog before the next one is built.
        qobject_cast<QPushButton*>(findItem(&dlg, 2))->click();
    }
    const WndRect r = decodeRect(selectChipWndRect);
    // The stored right and bottom lie one past the last pixel, while QRect counts the last pixel
    // itself. A window at left 10 and 100 wide is stored with right 110, and QRect needs 109.
    EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)), stored);
    CSelectChipAdv again;
    waitActive(again);
    // Only the size is compared for the reopened window, not its position.
    EXPECT_EQ(again.geometry().size(), stored.size());
}

} // namespace
