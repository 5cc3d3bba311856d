// The property dialog base: filling, reading back, keys and the shots.
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/image_button.h"
#include "ui/property_dlg.h"

namespace {

class PropertyDlg : public ::testing::Test {
protected:
    void SetUp() override { ui::resetUiState(); }
    void TearDown() override { ui::resetUiState(); }
};

// The value is that of a choice, not its position: 20 selects "Medium" in the sample records. The
// list must fit the fixed room in r.choices.
PropertyRecord combo(const char* name, std::vector<std::pair<const char*, uint32_t>> choices, uint32_t value)
{
    PropertyRecord r;
    r.name = name;
    r.kind = PropertyRecord::Combo;
    for (const auto& [text, v] : choices)
        r.choices[r.choiceCount++] = {text, v};
    r.value = value;
    return r;
}

// Kinds that hold text keep it in choices[0], which is also where an edited text is read back to.
PropertyRecord record(const char* name, uint32_t kind, const char* text = "", uint32_t value = 0)
{
    PropertyRecord r;
    r.name = name;
    r.kind = kind;
    r.choices[0].text = text;
    r.choiceCount = 1;
    r.value = value;
    return r;
}

// A derived dialog: its own grid, spin rows through a fake exchanger.
class TestDlg : public CPropertyDlg {
public:
    // The records and the grid have to be in place before the dialog is filled, since filling goes
    // through getListCtrl() and m_records. Adding the grid to the layout gives it a parent, which
    // then owns it.
    explicit TestDlg(std::vector<PropertyRecord> recs) : CPropertyDlg(500, nullptr)
    {
        setWindowTitle("Properties");
        m_records = std::move(recs);
        grid = new CXListCtrl;
        contentLayout()->addWidget(grid);
        image = new CImageButton("Extra", this);
        buttonLayout()->insertWidget(1, image);
        resize(ui::dialogUnits(240, 150));
    }
    CXListCtrl* grid;
    CImageButton* image;
    FakeSpinExch exch;
    std::vector<std::pair<int, bool>> changes;

protected:
    CXListCtrl* getListCtrl() override { return grid; }
    // The base call comes first because the loop relies on the rows and on m_rowIndex. That index
    // leads from a grid row to its record, and the two differ after a hidden record: row 4 shows
    // record 5. Spin cells are attached here because the exchanger belongs to this class.
    void fillList() override
    {
        CPropertyDlg::fillList();
        for (std::size_t row = 0; row < m_rowIndex.size(); ++row)
            if (m_records[static_cast<std::size_t>(m_rowIndex[row])].kind == PropertyRecord::Spin)
                grid->setSpinCell(static_cast<int>(row), 1, &exch);
    }
    // Keeps only whether cells were passed, so no pointer into the grid outlives the call.
    void onValueChanged(int row, RowCells* cells) override { changes.emplace_back(row, cells != nullptr); }
};

// Six records make five rows, because the one at index 4 is hidden. Later tests count on this
// order: row 0 is the combo, row 3 the spin and row 4 the "Label" text.
std::vector<PropertyRecord> sampleRecords()
{
    std::vector<PropertyRecord> recs;
    recs.push_back(combo("Speed", {{"Slow", 10}, {"Medium", 20}, {"Fast", 30}}, 20));
    PropertyRecord check = record("Verify after programming", PropertyRecord::Check, "", 1);
    check.choiceCount = 0;
    recs.push_back(check);
    recs.push_back(record("Fill byte", PropertyRecord::HexEdit, "FF"));
    recs.push_back(record("Vcc", PropertyRecord::Spin));
    recs.push_back(record("Hidden", PropertyRecord::Edit, "x"));
    recs.back().shown = false;
    recs.push_back(record("Label", PropertyRecord::Edit, "chip"));
    return recs;
}

// Handlers may post further events, and the later rounds deliver those.
void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST_F(PropertyDlg, FillsRowsAndReadsBack)
{
    std::vector<PropertyRecord> recs = sampleRecords();
    recs.push_back(combo("Unmatched", {{"A", 1}, {"B", 2}}, 99));
    PropertyRecord twelve = combo("Twelve", {}, 0);
    for (uint32_t k = 0; k < 12; ++k)
        twelve.choices[twelve.choiceCount++] = {"c" + std::to_string(k), k};
    recs.push_back(twelve);
    TestDlg dlg(recs);
    waitActive(dlg);
    CXListCtrl& grid = *dlg.grid;
    EXPECT_EQ(grid.headerItem()->text(0), "Name");
    EXPECT_EQ(grid.headerItem()->text(1), "Value");
    // Record 4 is the hidden one and has no row, so the last three rows are shifted by one.
    EXPECT_EQ(dlg.rowIndex(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
    ASSERT_EQ(grid.getItemCount(), 7);
    EXPECT_EQ(grid.cellText(4, 0), "Label");
    EXPECT_EQ(grid.cellText(0, 1), "Medium");
    EXPECT_EQ(grid.cellText(5, 1), "A");  // unmatched: entry 0
    EXPECT_EQ(grid.cellText(2, 1), "FF");
    // The drop-down is as tall as its list up to a limit: 3 choices show 3 rows, 12 choices show
    // 5.
    EXPECT_EQ((*grid.getRowCells(0))[1].visibleRows, 3);
    EXPECT_EQ((*grid.getRowCells(6))[1].visibleRows, 5);
    EXPECT_EQ((*grid.getRowCells(2))[1].format, "%.02X");
    EXPECT_TRUE((*grid.getRowCells(2))[1].hexOnly);
    EXPECT_EQ((*grid.getRowCells(1))[1].checkState, 1);
    EXPECT_EQ(grid.getSel(), 0);
    EXPECT_EQ(grid.extendedStyle(), 0x21u);

    // Drops the calls made while the grid was filled, so the check below sees only those caused by
    // reading back.
    dlg.exch.calls.clear();
    dlg.getValuesFromList();
    EXPECT_EQ(dlg.records()[0].value, 1u);  // the index, not the choice's value 20
    // The unmatched 99 is not kept: the row fell back to entry 0, and that index is what comes
    // back.
    EXPECT_EQ(dlg.records()[6].value, 0u);
    EXPECT_EQ(dlg.records()[1].value, 1u);
    // The spin record started at 0; its 5 comes from the exchanger, asked once for row 3, column 1
    // with a step of 0.
    EXPECT_EQ(dlg.records()[3].value, 5u);
    EXPECT_EQ(dlg.exch.calls, (std::vector<std::string>{"step 3,1 0"}));
    EXPECT_EQ(dlg.records()[5].choices[0].text, "chip");
}

TEST_F(PropertyDlg, ChosenEntryIsReadBackAsItsIndex)
{
    TestDlg dlg(sampleRecords());
    waitActive(dlg);
    dlg.grid->setFocus();
    pump();
    QTest::keyClick(dlg.grid, Qt::Key_Return);  // inside the grid: opens the drop-down
    pump();
    CXComboList* list = dlg.grid->comboList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(dlg.isVisible());
    // The list opens on "Medium", entry 1, so one step down reaches "Fast", entry 2.
    QTest::keyClick(list->listBox(), Qt::Key_Down);
    QTest::keyClick(list->listBox(), Qt::Key_Return);
    pump();
    dlg.getValuesFromList();
    EXPECT_EQ(dlg.records()[0].value, 2u);
    ASSERT_FALSE(dlg.changes.empty());
    // The edited row is 0, yet the first argument is 2, which equals the index of the chosen
    // entry.
    EXPECT_EQ(dlg.changes.back(), std::make_pair(2, true));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(PropertyDlg, EditorKeys)
{
    TestDlg dlg(sampleRecords());
    waitActive(dlg);
    // Selecting a text row creates its editor as a child of the grid, where findChild() can pick
    // it up.
    dlg.grid->selectRow(4);
    auto* edit = dlg.grid->findChild<CXEditCtrl*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    pump();
    QTest::keyClicks(edit, "zz");
    QTest::keyClick(edit, Qt::Key_Escape);  // restores and stays open
    pump();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.grid->cellText(4, 1), "chip");
    EXPECT_TRUE(dlg.grid->hasFocus());

    // The editor is looked up again rather than reusing the earlier pointer, as ending an edit may
    // replace it.
    edit = dlg.grid->findChild<CXEditCtrl*>();
    edit->setFocus();
    pump();
    // The typed letters replace "chip" instead of being added to it, so the old text is selected
    // when the editor gets the focus.
    QTest::keyClicks(edit, "rom");
    QTest::keyClick(edit, Qt::Key_Return);  // back to the grid, dialog open
    pump();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.grid->hasFocus());
    EXPECT_EQ(dlg.grid->cellText(4, 1), "rom");

    QTest::keyClick(dlg.grid, Qt::Key_Escape);  // not editing: Cancel
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 2);
}

TEST_F(PropertyDlg, ButtonKeys)
{
    TestDlg dlg(sampleRecords());
    int extraClicks = 0;
    QObject::connect(dlg.image, &QPushButton::clicked, [&] { ++extraClicks; });
    waitActive(dlg);
    dlg.okButton()->setFocus();
    pump();
    // Right and Down lead from OK to Cancel and Up leads back; the extra button between them in
    // the tests' layout is not where these keys land.
    QTest::keyClick(dlg.okButton(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), dlg.cancelButton());
    QTest::keyClick(dlg.cancelButton(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), dlg.okButton());
    QTest::keyClick(dlg.okButton(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), dlg.cancelButton());
    dlg.image->setFocus();
    pump();
    QTest::keyClick(dlg.image, Qt::Key_Return);  // clicks the focused image button
    EXPECT_EQ(extraClicks, 1);
    EXPECT_TRUE(dlg.isVisible());
    dlg.okButton()->setFocus();
    pump();
    // Return acts on the focused button: on the image button it left the dialog open, on OK it
    // closes with result 1.
    QTest::keyClick(dlg.okButton(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
}

// The dialog with the open drop-down drawn where it stands on the screen.
QImage grabWithPopup(QWidget& dlg, QWidget* popup)
{
    QImage img = dlg.grab().toImage();
    if (popup) {
        const QPoint at = popup->mapToGlobal(QPoint()) - dlg.mapToGlobal(QPoint());
        // Only the height grows to make room for the list; parts beyond the dialog's width would
        // be cut off.
        QImage big(img.width(), std::max(img.height(), at.y() + popup->height()), QImage::Format_RGB32);
        big.fill(Qt::white);
        QPainter p(&big);
        p.drawImage(0, 0, img);
        p.drawPixmap(at, popup->grab());
        // Painting has to end before the image is assigned, while the painter still refers to it.
        p.end();
        img = big;
    }
    return img;
}

TEST_F(PropertyDlg, Shots)
{
    std::vector<PropertyRecord> recs = sampleRecords();
    recs.push_back(record("Protection", 99));  // no kind of its own: a plain cell
    TestDlg dlg(recs);
    waitActive(dlg);
    // The record of kind 99 comes last and gets no text from its kind, so the cell is filled by
    // hand.
    dlg.grid->setCellText(dlg.grid->getItemCount() - 1, 1, "ON");
    dlg.grid->setFocus();
    pump();
    // Row 0 is selected after filling, so this opens the drop-down of "Speed".
    dlg.grid->activateValue();
    pump();
    ASSERT_NE(dlg.grid->comboList(), nullptr);
    // QImage::save() doesn't create missing directories.
    QDir().mkpath(ZEL_SHOTS_DIR);
    grabWithPopup(dlg, dlg.grid->comboList()).save(QString(ZEL_SHOTS_DIR) + "/property_dialog.png");
    // Closes the list first, so that the second shot shows the spin row alone.
    QTest::keyClick(dlg.grid->comboList()->listBox(), Qt::Key_Escape);
    pump();

    // Row 3 is "Vcc"; its spin control is looked up only after the row has been selected.
    dlg.grid->selectRow(3);
    auto* spin = dlg.grid->findChild<CXSpinCtrl*>();
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    pump();
    writeShot(dlg, "property_dialog_spin.png");
}

} // namespace
