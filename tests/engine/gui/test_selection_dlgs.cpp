// The erase, protection, secret and range dialogs over their selections.
#include <QPushButton>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

#include "engine/engine_context.h"
#include "engine/gui/selection_dlgs.h"
#include "engine/selections.h"
#include "buffers/device_context.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/help.h"

namespace {

using Bytes = std::array<uint8_t, 128>;

// The dialogs work on sel, which is attached to buf, so the tests can check the effect of a click
// in the raw bytes. No simulator is needed.
class SelectionDlgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        buf.fill(0);
        sel.attach(buf.data());
    }
    void TearDown() override { ui::resetUiState(); }

    Bytes buf{};
    CBitSelection sel;
};

// Builds n rows of 64k sectors, each with its index as bit number. Row 7 becomes "07 sector" with
// "070000-07FFFF 64k".
std::vector<SelectionRow> sectorRows(int n)
{
    std::vector<SelectionRow> rows;
    for (int i = 0; i < n; ++i) {
        char name[16], text[32];
        std::snprintf(name, sizeof name, "%02d sector", i);
        std::snprintf(text, sizeof text, "%06X-%06X 64k", i * 0x10000, i * 0x10000 + 0xFFFF);
        // The last field stays false even where the dialog shows a tick: the first test expects
        // row 0 ticked because of its bit in the selection.
        rows.push_back({name, ROW_CHECK, static_cast<uint32_t>(i), text, false});
    }
    return rows;
}

// Gives null for a missing button, which the template test uses to show that button 3 is absent.
QPushButton* button(QWidget& dlg, int id) { return qobject_cast<QPushButton*>(findItem(&dlg, id)); }

// Space acts on the selected row, so the row is selected and the grid focused first.
void toggle(CXListCtrl* grid, int row)
{
    grid->selectRow(row);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
}

TEST_F(SelectionDlgs, EraseTickSetsTheBitAndCancelPutsItBack)
{
    // Set before the dialog is built, because this is both the tick shown at the start and the
    // state that Cancel must bring back.
    buf[0] = 0x01;
    CEraseDlg dlg(156, "Erase configuration", sectorRows(8), sel);
    waitActive(dlg);
    EXPECT_EQ(dlg.property("dialogId").toInt(), 156);
    EXPECT_EQ(dlg.windowTitle(), "Erase configuration");
    ASSERT_EQ(dlg.list()->getItemCount(), 8);
    EXPECT_EQ(dlg.list()->cellText(0, 0), "00 sector");
    ASSERT_NE((*dlg.list()->getRowCells(7))[1].values, nullptr);
    EXPECT_EQ((*dlg.list()->getRowCells(7))[1].values->front(), "070000-07FFFF 64k");  // the check's text
    EXPECT_EQ((*dlg.list()->getRowCells(0))[1].checkState, 1);  // from the selection
    toggle(dlg.list(), 3);
    // Bit 3 joins bit 0: 01 plus 08 gives 09. The selection changes with the tick and does not
    // wait for OK.
    EXPECT_EQ(buf[0], 0x09);  // at once
    button(dlg, 2)->click();
    EXPECT_EQ(dlg.result(), DLG_CANCEL);
    EXPECT_EQ(buf[0], 0x01);
}

TEST_F(SelectionDlgs, SelectAllAndClearAllFillTheWholeSelection)
{
    // Forty rows need only five bytes of the selection, yet both buttons are expected to fill all
    // 128.
    CEraseDlg dlg(156, "Erase configuration", sectorRows(40), sel);
    waitActive(dlg);
    button(dlg, 1058)->click();
    EXPECT_EQ(buf, [] { Bytes b; b.fill(0xFF); return b; }());
    EXPECT_EQ((*dlg.list()->getRowCells(39))[1].checkState, 1);
    // A dialog left with updates switched off would no longer repaint, so they have to be on again
    // after the mass change.
    EXPECT_TRUE(dlg.updatesEnabled());
    button(dlg, 1059)->click();
    EXPECT_EQ(buf, Bytes{});
    EXPECT_EQ((*dlg.list()->getRowCells(0))[1].checkState, 0);
    button(dlg, 1)->click();
    EXPECT_EQ(dlg.result(), DLG_OK);
    EXPECT_EQ(buf, Bytes{});  // OK keeps the choice
}

TEST_F(SelectionDlgs, ProtectionTemplatesAndTheirButtons)
{
    struct Case {
        int templateId;
        std::vector<int> buttons;
        bool unprotect;
        const char* shot;
    };
    // Only template 157 has button 3, which unprotects everything. The two protection templates
    // share the taller button area and the OK caption, while 156 is the plain erase dialog.
    for (const Case& c : {Case{157, {1, 1058, 1059, 3, 2}, true, "protect_157.png"},
                          Case{222, {1, 1058, 1059, 2}, false, "protect_222.png"},
                          Case{156, {1, 1058, 1059, 2}, false, "erase_sectors.png"}}) {
        SCOPED_TRACE(c.templateId);
        const bool protection = c.templateId != 156;
        CEraseDlg dlg(c.templateId, protection ? "Protect configuration" : "Erase configuration", sectorRows(8),
                      sel);
        waitActive(dlg);
        EXPECT_EQ(dlg.bottomInset(), protection ? 72 : 40);
        for (int id : c.buttons)
            EXPECT_NE(button(dlg, id), nullptr) << id;
        EXPECT_EQ(button(dlg, 3) != nullptr, c.unprotect);
        EXPECT_EQ(button(dlg, 1)->text(), protection ? "Protect Sel." : "OK");
        writeShot(dlg, c.shot);

        // Anchors after growing the window.
        auto at = [&](int id) {
            // Mapped to the dialog's own coordinates, so positions stay comparable even if a
            // button sits inside a child widget.
            QPushButton* b = button(dlg, id);
            return QRect(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        };
        // Taken before the resize; the checks below compare shifts against these, so they do not
        // depend on absolute positions.
        const QRect all0 = at(1058), ok0 = at(1), cancel0 = at(2);
        const QSize list0 = dlg.list()->size();
        dlg.resize(dlg.width() + 120, dlg.height() + 80);
        // Lets the pending resize and layout events run before the new positions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(at(1058).left(), all0.left());  // bottom-left
        EXPECT_EQ(at(2).right() - cancel0.right(), 120);  // bottom-right
        // With button 3 present, OK keeps its distance from the left edge; in the other two
        // templates it moves right along with Cancel.
        EXPECT_EQ(at(1).right() - ok0.right(), c.unprotect ? 0 : 120);
        EXPECT_EQ(at(1058).top() - all0.top(), 80);
        EXPECT_EQ(dlg.list()->size(), list0 + QSize(120, 80));
        if (c.unprotect) {
            // Ends the dialog, so it comes after the layout checks.
            button(dlg, 3)->click();
            EXPECT_EQ(dlg.result(), DLG_UNPROTECT_ALL);
        }
    }
}

TEST_F(SelectionDlgs, SecretDialogEditsTheGivenSelection)
{
    EngineContext& e = engineCtx();
    // The global selection is all ones while the local one holds only bit 1, so a dialog that used
    // the wrong one would show the first row ticked.
    e.secretSel.fill(0xFF);
    buf[0] = 0x02;  // an action's own 128 bytes
    // The numbers 1, 2 and 4 go with bits 0, 1 and 2, unlike the sector rows, where the number is
    // the bit's index. Ticking the third row thus turns 02 into 06.
    std::vector<SelectionRow> rows = {{"First  lock bit", ROW_CHECK, 1, "", false},
                                      {"Second lock bit", ROW_CHECK, 2, "", false},
                                      {"Third  lock bit", ROW_CHECK, 4, "", false}};
    int topic = 0;
    ui::setHelpHandler([&](int t) { topic = t; });
    CSecrDlg dlg(rows, sel);
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Secret data");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 160);
    EXPECT_EQ((*dlg.list()->getRowCells(0))[1].checkState, 0);
    EXPECT_EQ((*dlg.list()->getRowCells(1))[1].checkState, 1);  // bit 1 of the selection
    toggle(dlg.list(), 2);
    EXPECT_EQ(buf[0], 0x06);
    EXPECT_EQ(e.secretSel[0], 0xFF);  // the global one is not touched
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(topic, 42);
    writeShot(dlg, "secret_dialog.png");
    // Escape has to act as Cancel, so the tick made above is taken back and the byte returns to
    // 02.
    QTest::keyClick(dlg.list(), Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), DLG_CANCEL);
    EXPECT_EQ(buf[0], 0x02);
}

// Adds the engine context, where the range dialog keeps its two addresses. It is global, so it is
// reset before and after each test.
class SelectDlgRange : public SelectionDlgs {
protected:
    void SetUp() override
    {
        SelectionDlgs::SetUp();
        resetEngineContext();
        // A device of this size ends at address 0FFFFF.
        devCtx().devSize = 0x100000;
    }
    void TearDown() override
    {
        resetEngineContext();
        SelectionDlgs::TearDown();
    }
};

TEST_F(SelectDlgRange, SpinStepsTheRangeAndTypedTextIsIgnored)
{
    EngineContext& e = engineCtx();
    // The range starts as a single 64k block, so its start cannot move up until its end has.
    e.eraseFrom = 0x10000;
    e.eraseTo = 0x1FFFF;  // from = to - 0xFFFF
    std::vector<SelectionRow> rows = {{"Erase from", ROW_SPIN, 0, "010000", false},
                                      {"Erase   to", ROW_SPIN, 1, "01FFFF", false}};
    CSelectDlg dlg(rows);
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Erase chip");
    CXListCtrl* grid = dlg.list();
    EXPECT_EQ(grid->getSel(), 0);
    EXPECT_EQ(grid->cellText(0, 1), "010000");
    // The spin handler is reached through a global accessor and tied to this dialog's grid, so the
    // steps below are made while the dialog exists.
    EXPECT_EQ(spinExchSel().list(), grid);

    // One step is 0x10000. From 010000 it would reach 020000, beyond the end at 01FFFF, so the
    // step is refused and the old address returned.
    EXPECT_EQ(spinExchSel().step(0, 1, 1), 0x10000);  // from would pass to
    EXPECT_EQ(e.eraseFrom, 0x10000u);
    // The end moves a whole block, from 01FFFF to 02FFFF, which makes room for the start to step
    // up next.
    EXPECT_EQ(spinExchSel().step(1, 1, 1), 0x2FFFF);
    EXPECT_EQ(grid->cellText(1, 1), "02FFFF");
    EXPECT_EQ(spinExchSel().step(0, 1, 0), 0x20000);  // delta 0 steps up
    EXPECT_EQ(spinExchSel().step(0, 1, -1), 0x10000);

    spinExchSel().applyText(0, 1, "123456");
    EXPECT_EQ(e.eraseFrom, 0x10000u);
    EXPECT_EQ(grid->cellText(0, 1), "010000");
    std::string shown;
    // Typed text is answered with the current address through the last argument, so the editor
    // shows 02FFFF again.
    spinExchSel().setFromText(1, 1, "FFFFFF", shown);
    EXPECT_EQ(shown, "02FFFF");
    writeShot(dlg, "select_range.png");
    dlg.cancelButton()->click();
    // Unlike the tick dialogs, Cancel undoes nothing here: each step went straight into the engine
    // context.
    EXPECT_EQ(e.eraseTo, 0x2FFFFu);  // the steps stay
}

TEST_F(SelectDlgRange, TypingIntoTheSpinCellKeepsTheAddress)
{
    std::vector<SelectionRow> rows = {{"Erase from", ROW_SPIN, 0, "000000", false},
                                      {"Erase   to", ROW_SPIN, 1, "0FFFFF", false}};
    CSelectDlg dlg(rows);
    waitActive(dlg);
    CXListCtrl* grid = dlg.list();
    grid->setFocus();
    // No row is selected first, because the dialog opens with row 0 selected.
    QTest::keyClick(grid, Qt::Key_Space);  // into the spin editor
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "77");
    // Return closes the editor and offers the text to the cell, which must put the unchanged
    // address back.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(engineCtx().eraseFrom, 0u);
    EXPECT_EQ(grid->cellText(0, 1), "000000");
}

} // namespace
