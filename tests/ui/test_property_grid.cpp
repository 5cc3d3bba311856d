// The property grid: drawn cells, clicks, the drop-down, editors and colours.
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/xlist_ctrl.h"

namespace {

// The reset runs on both sides of each test, so that no test starts from what an earlier one left
// in the ui state.
class PropertyGrid : public ::testing::Test {
protected:
    void SetUp() override { ui::resetUiState(); }
    void TearDown() override { ui::resetUiState(); }
};

// Rows: 0 combo, 1 check, 2 "%.02X" edit, 3 spin; columns Name | Value | Unit.
struct FourRows {
    // The exchange object and the lists are declared before the grid because the grid gets their
    // addresses. Members are destroyed in reverse order, so the grid goes first and its pointers
    // hold as long as it does.
    FakeSpinExch exch;
    QStringList choices{"Slow", "Medium", "Fast"};
    QStringList checkTexts{"off", "on"};
    // An accepted edit is written back into this list, so tests look at front() as well as at the
    // cell text.
    QStringList editValues{"1F"};
    CXListCtrl grid;
    // One entry per signal in order of arrival. A null cells pointer is logged as " 0", so "value
    // 2 0" and "value 2 cells" tell two kinds of valueChanged for row 2 apart.
    std::vector<std::string> events;

    FourRows()
    {
        grid.insertColumn(0, "Name", 90);
        grid.insertColumn(1, "Value", 150);
        grid.insertColumn(2, "Unit", 40);
        for (const char* name : {"Speed", "Verify", "Mask", "Voltage"})
            grid.insertItem(grid.getItemCount(), name);
        // The selection 7 lies beyond the three choices. The cell therefore comes up with
        // selection 0, "Slow", which is where the combo tests start from.
        grid.setComboCell(0, 1, true, &choices, 3, 7);
        grid.setCheckCell(1, 1, 0, &checkTexts);
        // The format gives upper-case hex with at least two digits, so a typed "a" ends up as "0A"
        // and "5" as "05".
        grid.setEditCell(2, 1, &editValues, true, "%.02X");
        grid.setSpinCell(3, 1, &exch);
        grid.setExtendedStyle(CXListCtrl::kGridLines | CXListCtrl::kFullRowSelect);
        QObject::connect(&grid, &CXListCtrl::valueChanged, [this](int w, RowCells* cells) {
            events.push_back("value " + std::to_string(w) + (cells ? " cells" : " 0"));
        });
        QObject::connect(&grid, &CXListCtrl::comboSelection, [this](int r, int c) {
            events.push_back("combo " + std::to_string(r) + "," + std::to_string(c));
        });
        QObject::connect(&grid, &CXListCtrl::checkboxClicked, [this](int r, int c) {
            events.push_back("check " + std::to_string(r) + "," + std::to_string(c));
        });
        grid.resize(300, 160);
        // Several tests rely on focus moving between editor and grid, and Qt gives keyboard focus
        // only within an active window.
        waitActive(grid);
    }
    // Clicks at half the cell's height. A negative dx means 3 pixels inside the right edge;
    // otherwise dx counts from the left edge, so click(1, 1, 8) hits 8 pixels into the cell.
    void click(int row, int column, int dx = -1)
    {
        const QRect r = grid.cellRect(row, column);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(dx < 0 ? r.right() - 3 : r.left() + dx, r.center().y()));
    }
    // activateValue() takes no row, so the combo row has to be selected first. The pending events
    // are run before the caller asks for comboList().
    void openDropDown()
    {
        grid.selectRow(0);
        grid.activateValue();
        QCoreApplication::processEvents();
    }
};

TEST_F(PropertyGrid, OutOfRangeSelectionShowsFirstChoice)
{
    FourRows f;
    EXPECT_EQ(f.grid.cellText(0, 1), "Slow");
    EXPECT_EQ((*f.grid.getRowCells(0))[1].selection, 0);
    EXPECT_EQ(f.grid.cellText(2, 1), "1F");
    // The spin cell's text joins the exchange's value 5 with its unit "V".
    EXPECT_EQ(f.grid.cellText(3, 1), "5 V");
}

TEST_F(PropertyGrid, CheckClickAnywhereToggles)
{
    FourRows f;
    f.click(1, 1);  // far right of the cell, away from the box
    EXPECT_EQ((*f.grid.getRowCells(1))[1].checkState, 1);
    // checkboxClicked comes before valueChanged. The list is compared before the second click
    // because events are never cleared and would pile up.
    EXPECT_EQ(f.events, (std::vector<std::string>{"check 1,1", "value 1 cells"}));
    f.click(1, 1, 8);
    EXPECT_EQ((*f.grid.getRowCells(1))[1].checkState, 0);
}

TEST_F(PropertyGrid, DropDownOpensUnderCellAndTakesChoice)
{
    FourRows f;
    f.openDropDown();
    CXComboList* list = f.grid.comboList();
    ASSERT_NE(list, nullptr);
    const QRect cell = f.grid.cellRect(0, 1);
    const QPoint cellTopLeft = f.grid.viewport()->mapToGlobal(cell.topLeft());
    const QRect g = list->geometry();
    EXPECT_EQ(g.left(), cellTopLeft.x());
    // The list covers the cell's last pixel row: a cell with top 20 and height 22 ends at 41, and
    // the list starts there.
    EXPECT_EQ(g.top(), cellTopLeft.y() + cell.height() - 1);
    EXPECT_EQ(g.width(), cell.width() - 1);
    EXPECT_LE(g.height(), 3 * (cell.height() - 2));
    const int item = list->listBox()->sizeHintForRow(0);
    EXPECT_EQ((g.height() - 2 * list->frameWidth()) % item, 0);  // whole items
    EXPECT_EQ(list->getCurSel(), 0);

    QTest::keyClick(list->listBox(), Qt::Key_Down);
    EXPECT_EQ(f.grid.cellText(0, 1), "Medium");  // each move shows in the cell
    // Return is what accepts the choice. It closes the list, so the list pointer must not be used
    // after this line.
    QTest::keyClick(list->listBox(), Qt::Key_Return);
    EXPECT_EQ(f.grid.comboList(), nullptr);
    EXPECT_EQ(f.grid.cellText(0, 1), "Medium");
    EXPECT_EQ((*f.grid.getRowCells(0))[1].selection, 1);
    // Only the accepted choice is signalled. The move to "Medium" changed the cell's text but left
    // no entry of its own.
    EXPECT_EQ(f.events, (std::vector<std::string>{"combo 0,1", "value 1 cells"}));
}

TEST_F(PropertyGrid, EscapeAndOutsideClickRestoreText)
{
    FourRows f;
    f.openDropDown();
    QTest::keyClick(f.grid.comboList()->listBox(), Qt::Key_End);
    EXPECT_EQ(f.grid.cellText(0, 1), "Fast");
    QTest::keyClick(f.grid.comboList()->listBox(), Qt::Key_Escape);
    EXPECT_EQ(f.grid.comboList(), nullptr);
    EXPECT_EQ(f.grid.cellText(0, 1), "Slow");

    f.openDropDown();
    // The first list was closed by Escape, so its successor has to be fetched again.
    CXComboList* list = f.grid.comboList();
    QTest::keyClick(list->listBox(), Qt::Key_Down);
    // The point lies outside the popup, yet the event is sent to the popup's window, since that is
    // where an open popup gets mouse presses made elsewhere.
    QTest::mouseClick(list->windowHandle(), Qt::LeftButton, {}, QPoint(-30, -30));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.comboList(), nullptr);
    EXPECT_EQ(f.grid.cellText(0, 1), "Slow");
    // Neither way of cancelling sends a signal, though both runs had already changed the text in
    // the cell.
    EXPECT_TRUE(f.events.empty());
}

TEST_F(PropertyGrid, ButtonClickOpensDropDown)
{
    FourRows f;
    f.grid.selectRow(0);
    // This is the same pixel as the default click: with a width of 150 it is left + 146, and
    // right() is left + 149.
    f.click(0, 1, f.grid.cellRect(0, 1).width() - 4);
    QCoreApplication::processEvents();
    ASSERT_NE(f.grid.comboList(), nullptr);
    QTest::keyClick(f.grid.comboList()->listBox(), Qt::Key_Escape);
}

TEST_F(PropertyGrid, LeftRightCycleChoicesWithWrap)
{
    FourRows f;
    f.grid.selectRow(0);
    f.grid.setFocus();
    // Left takes selection 0 to 2 and Right takes 2 back to 0. Each key sends valueChanged alone,
    // without the comboSelection that a choice from the list brings.
    QTest::keyClick(&f.grid, Qt::Key_Left);
    EXPECT_EQ(f.grid.cellText(0, 1), "Fast");  // before the first: the last
    QTest::keyClick(&f.grid, Qt::Key_Right);
    EXPECT_EQ(f.grid.cellText(0, 1), "Slow");  // after the last: the first
    EXPECT_EQ(f.events, (std::vector<std::string>{"value 0 cells", "value 0 cells"}));
    f.grid.selectRow(1);
    // On a check row the same key toggles the box, here from 0 to 1.
    QTest::keyClick(&f.grid, Qt::Key_Right);
    EXPECT_EQ((*f.grid.getRowCells(1))[1].checkState, 1);
}

TEST_F(PropertyGrid, FormattedEditOnFocusLoss)
{
    FourRows f;
    f.grid.selectRow(2);
    // Selecting the row creates the editor as a descendant of the grid, so it can be found by
    // type.
    auto* edit = f.grid.findChild<CXEditCtrl*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QCoreApplication::processEvents();
    // The typed character replaces the old "1F"; had it been added, the text would read "1Fa".
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(edit->text(), "a");
    // Losing the focus is what formats the text and stores it in the cell, the caller's list and
    // the editor itself.
    f.grid.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.cellText(2, 1), "0A");
    EXPECT_EQ(f.editValues.front(), "0A");
    EXPECT_EQ(edit->text(), "0A");
    EXPECT_EQ(f.events, (std::vector<std::string>{"value 2 0", "value 2 cells"}));
}

TEST_F(PropertyGrid, RowChangeClosesEditorsAndKeepsSpinText)
{
    FourRows f;
    f.grid.selectRow(3);
    auto* spin = f.grid.findChild<CXSpinCtrl*>();
    ASSERT_NE(spin, nullptr);
    // The text is read as decimal: the leading zero goes and the unit is put back, giving "12 V".
    spin->setText("012");
    f.grid.selectRow(0);
    EXPECT_EQ(f.grid.cellText(3, 1), "12 V");
    // No events are processed after selectRow(), so the old editor must leave the grid's children
    // within that call, not on a later turn of the loop.
    EXPECT_EQ(f.grid.findChildren<CXSpinCtrl*>().size(), 0);
    EXPECT_EQ(f.grid.findChildren<CXEditCtrl*>().size(), 0);
    f.grid.selectRow(2);
    EXPECT_EQ(f.grid.findChildren<CXEditCtrl*>().size(), 1);
}

TEST_F(PropertyGrid, WheelClosingFocusedEditKeepsTypedValue)
{
    FourRows f;
    f.grid.selectRow(2);
    auto* edit = f.grid.findChild<CXEditCtrl*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(edit, "5");
    // A wheel step is 120 units, so two events of -60 make one. The first must be remembered
    // without moving the selection.
    sendWheel(f.grid.viewport(), -60);
    EXPECT_EQ(f.grid.getSel(), 2);  // half a step
    sendWheel(f.grid.viewport(), -60);
    EXPECT_EQ(f.grid.getSel(), 3);
    EXPECT_EQ(f.grid.cellText(2, 1), "05");
    EXPECT_EQ(f.editValues.front(), "05");
}

TEST_F(PropertyGrid, CancelEditRestoresSavedTextAndUnit)
{
    FourRows f;
    f.grid.selectRow(3);
    auto* spin = f.grid.findChild<CXSpinCtrl*>();
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.grid.isEditorFocused());
    spin->edit()->setText("99");
    f.grid.cancelEdit();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.exch.value, 5);
    EXPECT_EQ(f.grid.cellText(3, 2), "V");
    EXPECT_TRUE(f.grid.hasFocus());
    // The editor is looked up again because cancelEdit() may have replaced it, which would leave
    // the earlier pointer stale.
    auto* again = f.grid.findChild<CXSpinCtrl*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getText(), "5 V");

    f.grid.selectRow(2);
    auto* edit = f.grid.findChild<CXEditCtrl*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->setText("77");
    f.grid.cancelEdit();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.grid.cellText(2, 1), "1F");
}

TEST_F(PropertyGrid, TextColoursOfPlainCells)
{
    QStringList checkTexts{"off", "on"};
    CXListCtrl grid;
    grid.insertColumn(0, "Name", 90);
    grid.insertColumn(1, "Value", 120);
    for (const char* name : {"a", "b", "c", "d"})
        grid.insertItem(grid.getItemCount(), name);
    grid.setCellText(1, 1, "ON");
    grid.setCellText(2, 1, "Disabled");
    // The check text "on" matches the word that turns the plain cell in row 1 red, so this row
    // tells the two kinds of cell apart.
    grid.setCheckCell(3, 1, 1, &checkTexts);
    grid.resize(240, 140);
    waitActive(grid);
    // The viewport is grabbed, not the whole grid, because cellRect() is in viewport coordinates
    // and can then be used on the image directly.
    const QImage img = grid.viewport()->grab().toImage();
    const QColor red(180, 0, 0), green(0, 180, 0);
    EXPECT_GT(countColour(img, grid.cellRect(1, 1), red, 30), 5);
    EXPECT_EQ(countColour(img, grid.cellRect(1, 1), green, 30), 0);
    EXPECT_GT(countColour(img, grid.cellRect(2, 1), green, 30), 5);
    EXPECT_EQ(countColour(img, grid.cellRect(3, 1), red, 30), 0);  // check texts keep the text colour
    EXPECT_GT(countColour(img, grid.cellRect(3, 1), grid.sysColours().windowText, 30), 5);
}

} // namespace
