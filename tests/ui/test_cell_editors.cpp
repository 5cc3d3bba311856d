// The grid's editors: the character filter, the spin field, the drop-down keys.
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "tests/ui/xlist_fixtures.h"
#include "ui/cell_editors.h"
#include "ui/ui_helpers.h"

namespace {

// Resets the UI state on both sides of each test, so that nothing a test leaves there reaches the
// next one.
class CellEditors : public ::testing::Test {
protected:
    void SetUp() override { ui::resetUiState(); }
    void TearDown() override { ui::resetUiState(); }
};

TEST_F(CellEditors, HexFilter)
{
    const QString hex = "1234567890abcdefABCDEF";
    struct Case {
        const char* what;
        int key;
        QString text;
        bool passes;
    };
    // Printable characters must belong to the set, while editing and movement keys pass whether
    // their text is a control character or empty. The per cent sign and the apostrophe check that
    // punctuation is not mistaken for such a key.
    const Case cases[] = {
        {"g", Qt::Key_G, "g", false},
        {"F", Qt::Key_F, "F", true},
        {"%", Qt::Key_Percent, "%", false},
        {"'", Qt::Key_Apostrophe, "'", false},
        {"Backspace", Qt::Key_Backspace, "\b", true},
        {"Left", Qt::Key_Left, "", true},
        {"Home", Qt::Key_Home, "", true},
        {"Delete", Qt::Key_Delete, "\x7f", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::acceptKey(hex, c.key, c.text), c.passes) << c.what;
    EXPECT_TRUE(ui::acceptKey("", Qt::Key_G, "g"));  // no set: anything
    // A paste loses only the characters outside the set; it is not refused as a whole.
    EXPECT_EQ(ui::filterPaste(hex, "1g2"), "12");

    // The same filter at work in a real field: of the four typed characters only 1 and F stay, and
    // Backspace still deletes.
    CXEditCtrl edit(0, 1, "", hex, nullptr);
    QTest::keyClicks(&edit, "1g%F");
    EXPECT_EQ(edit.text(), "1F");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1");
}

TEST_F(CellEditors, FormattedEditValues)
{
    struct Case {
        const char* format;
        const char* typed;
        const char* expected;
    };
    // With the hex format "a" is padded to 0A, and "1234" gives 12, so the first two digits count
    // and not the low byte 34. Text that does not parse, empty text, and a format with no
    // conversion or with two of them give back the previous value.
    const Case cases[] = {
        {"%.02X", "a", "0A"},      {"%.02X", "1234", "12"}, {"%.02X", "zz", "prev"},
        {"%.02X", "", "prev"},     {"%d", "12x", "12"},     {"%d", "-3", "-3"},
        {"plain", "5", "prev"},    {"%d %d", "1 2", "prev"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::formatEditValue(c.format, c.typed, "prev"), c.expected) << c.format << " " << c.typed;
}

TEST_F(CellEditors, ComboListKeys)
{
    QStringList items;
    for (const char* t : {"apple", "beta", "bravo", "cat", "dog", "echo", "fox", "golf", "hotel", "india", "juliet",
                          "kilo"})
        items << t;
    struct Case {
        int key;
        int current;
        int index;
        ui::ComboAction action;
    };
    using A = ui::ComboAction;
    // The page size passed below is 5 and a page key moves by 4, so one row stays in view: 0 goes
    // to 4, 6 back to 2. Moves stop at the ends, so 10 goes to 11 and 2 to 0. Up at the first item
    // and Down at the last still report a move, with the index unchanged.
    const Case cases[] = {
        {Qt::Key_Home, 6, 0, A::Move},     {Qt::Key_End, 2, 11, A::Move},
        {Qt::Key_PageDown, 0, 4, A::Move}, {Qt::Key_PageDown, 10, 11, A::Move},
        {Qt::Key_PageUp, 6, 2, A::Move},   {Qt::Key_PageUp, 2, 0, A::Move},
        {Qt::Key_Up, 0, 0, A::Move},       {Qt::Key_Down, 11, 11, A::Move},
        {Qt::Key_B, 0, 1, A::Move},        {Qt::Key_B, 1, 2, A::Move},  // from the item after the current
        {Qt::Key_B, 2, 1, A::Move},                                     // wraps
        {Qt::Key_A, 5, 0, A::Move},        {Qt::Key_Z, 5, 5, A::None},  // no match: stays
        {Qt::Key_Return, 3, 3, A::Take},   {Qt::Key_Space, 3, 3, A::Take},
        {Qt::Key_Escape, 3, 3, A::Cancel}, {Qt::Key_Tab, 3, 3, A::Take},
        {Qt::Key_Shift, 3, 3, A::None},
    };
    for (const Case& c : cases) {
        const ui::ComboKeyResult r = ui::comboListKey(c.key, items, c.current, 5);
        // The key is printed in hex and the start index in decimal, hence the switch of base
        // inside the message.
        EXPECT_EQ(r.index, c.index) << std::hex << c.key << " from " << std::dec << c.current;
        EXPECT_EQ(r.action, c.action) << std::hex << c.key << " from " << std::dec << c.current;
    }
}

// A grid with one spin row (Name | Value | Unit) in an active window.
struct SpinGrid {
    // Declared before the grid, so it is destroyed after it; the grid is given its address.
    FakeSpinExch exch;
    CXListCtrl grid;
    CXSpinCtrl* spin = nullptr;

    SpinGrid()
    {
        grid.insertColumn(0, "Name", 80);
        grid.insertColumn(1, "Value", 120);
        grid.insertColumn(2, "Unit", 40);
        grid.insertItem(0, "Other");
        grid.insertItem(1, "Voltage");
        // The rows and columns must exist first, as the cell is named by row 1, column 1.
        grid.setSpinCell(1, 1, &exch);
        grid.resize(260, 120);
        waitActive(grid);
        // The editor is looked up only after its row is selected. The pointer stays null if none
        // is found, so each test asserts it first.
        grid.selectRow(1);
        spin = grid.findChild<CXSpinCtrl*>();
    }
};

TEST_F(CellEditors, SpinStepsByKeysAndArrows)
{
    SpinGrid g;
    ASSERT_NE(g.spin, nullptr);
    EXPECT_EQ(g.spin->getText(), "5 V");
    QSignalSpy changed(&g.grid, &CXListCtrl::valueChanged);
    struct Case {
        const char* what;
        std::function<void()> act;
        int delta;
    };
    // From 5 the four steps give 6, 5, 6 and 5. Each case compares with the value just before it,
    // so the order of the cases does not matter.
    const Case cases[] = {
        {"Up", [&] { QTest::keyClick(g.spin->edit(), Qt::Key_Up); }, 1},
        {"Down", [&] { QTest::keyClick(g.spin->edit(), Qt::Key_Down); }, -1},
        {"upper arrow", [&] { g.spin->buttons()->upButton()->click(); }, 1},
        {"lower arrow", [&] { g.spin->buttons()->downButton()->click(); }, -1},
    };
    for (const Case& c : cases) {
        g.exch.calls.clear();
        changed.clear();
        const int before = g.exch.value;
        c.act();
        // Exactly one call and one signal per step; a step handled twice, by the field and by the
        // arrows for example, would fail here.
        ASSERT_EQ(g.exch.calls.size(), 1u) << c.what;
        EXPECT_EQ(g.exch.calls[0], "step 1,1 " + std::to_string(c.delta)) << c.what;
        EXPECT_EQ(g.spin->getText(), QString::number(before + c.delta) + " V") << c.what;
        ASSERT_EQ(changed.size(), 1) << c.what;
        EXPECT_EQ(changed[0][0].toInt(), 1);
        // For a spin cell the signal carries the row number and a null cell pointer.
        EXPECT_EQ(changed[0][1].value<RowCells*>(), nullptr);
    }
    EXPECT_EQ(g.spin->width(), g.spin->edit()->width() + CXSpinCtrl::kButtonWidth);
}

TEST_F(CellEditors, SpinEnterAppliesAndReturnsFocus)
{
    SpinGrid g;
    ASSERT_NE(g.spin, nullptr);
    g.spin->setFocus();
    // Lets pending focus events run before the focus is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(g.spin->edit()->hasFocus());
    EXPECT_TRUE(g.grid.isEditorFocused());
    g.spin->edit()->setText("42");
    g.exch.calls.clear();
    QSignalSpy changed(&g.grid, &CXListCtrl::valueChanged);
    QTest::keyClick(g.spin->edit(), Qt::Key_Return);
    // Only the first call is fixed. Enter also moves the focus to the grid, and losing focus can
    // make a call of its own, as the next test shows.
    ASSERT_GE(g.exch.calls.size(), 1u);
    EXPECT_EQ(g.exch.calls[0], "apply 1,1 42");
    EXPECT_EQ(g.exch.value, 42);
    ASSERT_GE(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].value<RowCells*>(), nullptr);
    EXPECT_TRUE(g.grid.hasFocus());
    EXPECT_FALSE(g.grid.isEditorFocused());
    EXPECT_EQ(g.spin->getText(), "42 V");
}

TEST_F(CellEditors, SpinFocusOutNormalisesWithoutSignal)
{
    SpinGrid g;
    ASSERT_NE(g.spin, nullptr);
    g.spin->setFocus();
    QCoreApplication::processEvents();
    g.spin->edit()->setText("0017");
    // Clears the calls made during set-up, so that the count below covers the loss of focus alone.
    g.exch.calls.clear();
    QSignalSpy changed(&g.grid, &CXListCtrl::valueChanged);
    g.grid.setFocus();
    QCoreApplication::processEvents();
    // Leaving the field makes a "set" call with the raw text, where Enter makes an "apply" call.
    // The text 0017 is then shown as 17 V, and no valueChanged is sent.
    ASSERT_EQ(g.exch.calls.size(), 1u);
    EXPECT_EQ(g.exch.calls[0], "set 1,1 0017");
    EXPECT_EQ(g.spin->getText(), "17 V");
    EXPECT_EQ(changed.size(), 0);
}

// Writes each callback down as a short string, so a test can compare the whole sequence and catch
// extra or misplaced calls. It does nothing else: a list that reports a cancel is not hidden by
// this host.
struct RecordingHost : CXEditorHost {
    std::vector<std::string> calls;
    void editorFocused(CXCtrl*) override { calls.push_back("focused"); }
    void editLostFocus(CXEditCtrl*) override { calls.push_back("lost"); }
    void navigationKey(int key, CXCtrl*) override { calls.push_back("nav " + std::to_string(key)); }
    void spinValueChanged(int row) override { calls.push_back("spin " + std::to_string(row)); }
    void comboMoved(CXComboList*) override { calls.push_back("moved"); }
    void comboTake(CXComboList*) override { calls.push_back("take"); }
    void comboCancel(CXComboList*) override { calls.push_back("cancel"); }
};

TEST_F(CellEditors, EditKeysGoToTheGrid)
{
    RecordingHost host;
    QWidget window;
    // The window owns the editor; the host is declared before the window and so outlives both.
    auto* edit = new CXEditCtrl(2, 1, "ab", "", &host, &window);
    waitActive(window);
    edit->setFocus();
    QCoreApplication::processEvents();
    // Gaining focus selects the whole text, so typing would replace it.
    EXPECT_EQ(edit->selectedText(), "ab");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Return);
    // The comparison covers the full list: each key reaches the host once, in order, and no "lost"
    // entry appears, because the recorder leaves the focus where it is.
    const std::vector<std::string> expected = {"focused", "nav " + std::to_string(Qt::Key_Down),
                                               "nav " + std::to_string(Qt::Key_Up),
                                               "nav " + std::to_string(Qt::Key_Return)};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(edit->text(), "ab");
}

TEST_F(CellEditors, ComboListKeysAndOutsideClick)
{
    RecordingHost host;
    CXComboList list(&host);
    for (const char* t : {"one", "two", "three"})
        list.addString(t);
    list.setCurSel(1);
    list.setGeometry(100, 100, 120, 80);
    list.show();
    list.showList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.scrollBar()->width(), CXComboList::kBarWidth);
    // Selection starts at index 1, so Down moves to 2, the last item, and reports "moved". Escape
    // then reports "cancel" with no "take" before it.
    QTest::keyClick(list.listBox(), Qt::Key_Down);
    EXPECT_EQ(list.getCurSel(), 2);
    QTest::keyClick(list.listBox(), Qt::Key_Escape);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"moved", "cancel"}));

    // Drops the cancel from Escape, so the one found below can only come from the click.
    host.calls.clear();
    // The point is relative to the list's window, so (-20, -20) lies above and to the left of it.
    // Such a click must hide the list and cancel exactly once.
    QTest::mouseClick(list.windowHandle(), Qt::LeftButton, {}, QPoint(-20, -20));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cancel"}));
}

} // namespace
