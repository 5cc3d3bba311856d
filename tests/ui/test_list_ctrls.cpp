/*
 * Tests the two list controls: moving, deleting and selecting rows in the plain one, and sorting
 * by header click or by call in the other. Small helpers fill a list with predictable rows and
 * read a column back, so most checks compare whole columns. Item data goes along with its row and
 * is handed to a virtual function when the row is deleted, which a recording subclass uses to log
 * the order. Tests that depend on widths or real clicks show the window first.
 */
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/trace_capture.h"
#include "ui/adv_list_ctrl.h"
#include "ui/sort_list_ctrl.h"

namespace {

// Records the data of every row it is asked to release.
class RecordingList : public CNAdvListCtrl {
public:
    std::vector<quintptr> released;

protected:
    void deleteItemData(quintptr data) override { released.push_back(data); }
};

// Rows "1".."n" in column 0, "c1-1".. in column 1, item data 10 * row number.
void fill(CNAdvListCtrl& list, int n)
{
    // Each new row goes in at the current count, that is at the end. Data of 10 times the row
    // number lets a row be recognised after it has moved.
    list.setColumnCount(2);
    for (int i = 1; i <= n; ++i) {
        const int row = list.insertItem(list.getItemCount(), QString::number(i));
        list.item(row)->setText(1, QString("c1-%1").arg(i));
        list.setItemData(row, static_cast<quintptr>(10 * i));
    }
}

QStringList column(const CNAdvListCtrl& list, int c)
{
    QStringList out;
    for (int i = 0; i < list.getItemCount(); ++i)
        out << list.item(i)->text(c);
    return out;
}

TEST(ListCtrls, MoveItemCarriesColumnZeroAndData)
{
    // The target is the index the row has afterwards: moving 0 to 3 takes out "1", lets the others
    // close up and puts it back at index 3, in front of "5".
    struct Case {
        int from, to;
        QStringList order;
        std::vector<quintptr> data;
    } cases[] = {
        {0, 3, {"2", "3", "4", "1", "5"}, {20, 30, 40, 10, 50}},
        {3, 0, {"4", "1", "2", "3", "5"}, {40, 10, 20, 30, 50}},
    };
    for (const Case& c : cases) {
        CNAdvListCtrl list;
        fill(list, 5);
        list.moveItem(c.from, c.to);
        EXPECT_EQ(column(list, 0), c.order) << c.from << "->" << c.to;
        std::vector<quintptr> data;
        for (int i = 0; i < list.getItemCount(); ++i)
            data.push_back(list.getItemData(i));
        EXPECT_EQ(data, c.data);
        // The moved row has only its column-0 text; the others keep theirs.
        const int moved = c.order.indexOf(QString::number(c.from + 1));
        for (int i = 0; i < list.getItemCount(); ++i) {
            const QString want = i == moved ? QString() : QString("c1-%1").arg(c.order[i]);
            EXPECT_EQ(list.item(i)->text(1), want) << i;
        }
    }
}

TEST(ListCtrls, DeleteSel)
{
    RecordingList list;
    fill(list, 3);
    // With nothing selected the call gives -1 and releases nothing. Otherwise it returns the index
    // of the deleted row.
    EXPECT_EQ(list.deleteSel(), -1);
    EXPECT_TRUE(list.released.empty());
    EXPECT_EQ(list.getItemCount(), 3);

    list.selectItem(2);
    EXPECT_EQ(list.getSelData(), 30u);
    EXPECT_EQ(list.deleteSel(), 2);
    EXPECT_EQ(list.released, std::vector<quintptr>{30});
    EXPECT_EQ(list.getSel(), 1);  // the new last row

    list.selectItem(0);
    list.deleteSel();
    EXPECT_EQ(column(list, 0), QStringList{"2"});
    EXPECT_EQ(list.getSel(), 0);  // the row now at the deleted one's place

    // Row 2 is the only one left, so deleteAll adds just its 20 to the log; rows deleted earlier
    // are not released twice.
    list.deleteAll();
    EXPECT_EQ(list.released, (std::vector<quintptr>{30, 10, 20}));
    EXPECT_EQ(list.getItemCount(), 0);
    EXPECT_EQ(list.selectFirstIfNone(), -1);
}

TEST(ListCtrls, PointerRoundTripsThroughItemData)
{
    // The string belongs to the unique_ptr and the list only carries its address. Being declared
    // first, it also outlives the list.
    auto owned = std::make_unique<std::string>("payload");
    CNAdvListCtrl list;
    list.setColumnCount(1);
    list.insertItem(0, "a");
    ASSERT_EQ(list.setItemData(0, reinterpret_cast<quintptr>(owned.get())), 1);
    EXPECT_EQ(reinterpret_cast<std::string*>(list.getItemData(0)), owned.get());
    // A row that does not exist is refused with 0 on writing and reads as 0, so a reader cannot
    // tell it from a row whose data is 0.
    EXPECT_EQ(list.setItemData(1, 5), 0);
    EXPECT_EQ(list.getItemData(1), 0u);
}

TEST(ListCtrls, SelectionHelpers)
{
    CNAdvListCtrl list;
    fill(list, 4);
    EXPECT_EQ(list.getSel(), -1);
    EXPECT_EQ(list.selectFirstIfNone(), 0);
    {
        // The capture covers only this one call, so the message cannot stem from the selection
        // made before.
        TraceCapture trace;
        list.setSel(3);
        EXPECT_NE(trace.text().find("setSel 3\n"), std::string::npos);
    }
    EXPECT_EQ(list.getSel(), 3);
    // Selecting row 3 has replaced row 0. selectFirstIfNone then keeps the existing selection and
    // returns it.
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectFirstIfNone(), 3);
    // Being selected and being current are separate in Qt; this makes the selected row the current
    // one as well.
    list.focusSel();
    EXPECT_EQ(list.currentItem(), list.item(3));
}

TEST(ListCtrls, LastColumnFillsTheViewport)
{
    CNAdvListCtrl list;
    list.setHeaderLabels({"Name", "V"});
    list.insertItem(0, "a");
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The first column has to get its width before the last one, which takes whatever is left of
    // the viewport.
    list.autoSizeColumn(0);
    list.autoSizeLastColumn();
    EXPECT_GE(list.columnWidth(0), list.header()->sectionSizeHint(0));
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());

    // Nobody calls autoSizeLastColumn this time: the list has to refit the column itself when its
    // size changes.
    list.resize(500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
}

// Three columns: a number, a text, a second text; rows added in the order given.
void fillSort(CSortListCtrl& list, const std::vector<QStringList>& rows)
{
    list.setHeaderLabels({"Size", "Name", "Maker"});
    list.setColumnCount(3);
    // Only the first column is numeric; the other two keep the default and sort as text.
    list.setColumnType(0, CSortListCtrl::TYPE_NUMBER);
    for (const QStringList& r : rows)
        list.addItem(-1, r);
}

void clickHeader(CSortListCtrl& list, int column)
{
    QHeaderView* h = list.header();
    // The middle of the section is hit because a press near its border would resize the column.
    // The position is in the viewport's coordinates, so the click goes to the viewport and not to
    // the header itself.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

TEST(ListCtrls, CompareCells)
{
    // Type 1 compares numbers, and text that is no number counts as 0, so "x" equals "0". The
    // other types shown compare as text: "10" comes before "2", and case decides only between
    // equal letters, lower case first. Codes 7 and 11 behave like 0.
    struct Case {
        int type;
        const char *a, *b;
        int want;
    } cases[] = {
        {1, "2", "10", -1},  {1, "100", "100", 0}, {1, "-5", "3", -1}, {1, "x", "0", 0},
        {0, "10", "2", -1},  {0, "a", "A", -1},    {0, "A", "b", -1},  {0, "b", "B", -1},
        {0, "abc", "abc", 0}, {7, "10", "2", -1},  {11, "b", "a", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::compareCells(c.type, c.a, c.b), c.want) << c.type << " " << c.a << " " << c.b;
}

TEST(ListCtrls, HeaderClicksSortAndFlip)
{
    CSortListCtrl list;
    // Two rows share the number 2 so that their order can be checked. As text, "10" and "100"
    // would come before "2", so the first click also proves a numeric comparison.
    fillSort(list, {{"10", "b"}, {"2", "A"}, {"100", "a"}, {"2", "B"}});
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    ASSERT_TRUE(list.header()->sectionsClickable());
    clickHeader(list, 0);
    EXPECT_EQ(column(list, 0), (QStringList{"2", "2", "10", "100"}));
    EXPECT_EQ(column(list, 1), (QStringList{"A", "B", "b", "a"}));  // equal rows keep their order
    clickHeader(list, 0);
    EXPECT_EQ(column(list, 0), (QStringList{"100", "10", "2", "2"}));
    EXPECT_FALSE(list.isAscending());

    // Another column after a descending sort: ascending, by the collator.
    clickHeader(list, 1);
    EXPECT_TRUE(list.isAscending());
    EXPECT_EQ(column(list, 1), (QStringList{"a", "A", "b", "B"}));

    // Rows added after a sort are appended, not sorted in.
    list.addItem(-1, {"1", "0"});
    EXPECT_EQ(column(list, 1).last(), "0");
}

TEST(ListCtrls, TextSortIgnoresTheProcessLocale)
{
    const QByteArray old = qgetenv("LANG");
    // Plain byte order, as in the C locale, would put A and B before a. The expected order keeps
    // each letter's two cases together, and the old value is put back at the end.
    qputenv("LANG", "C");
    CSortListCtrl list;
    fillSort(list, {{"1", "b"}, {"2", "A"}, {"3", "a"}, {"4", "B"}, {"5", "10"}, {"6", "2"}});
    list.sort(1, true);
    EXPECT_EQ(column(list, 1), (QStringList{"10", "2", "a", "A", "b", "B"}));
    qputenv("LANG", old);
}

TEST(ListCtrls, UserValueAndColumnTypeBounds)
{
    CSortListCtrl list;
    fillSort(list, {{"3", "c"}, {"1", "a"}});
    // Rows are numbered from 0, so with two rows index 2 is the first invalid one and 1 the last
    // valid.
    EXPECT_EQ(list.setItemData(2, 9), 0);
    EXPECT_EQ(list.setItemData(1, 9), 1);
    EXPECT_EQ(list.getItemData(1), 9u);

    // Out-of-range column types and sort columns change nothing.
    {
        TraceCapture trace;
        list.setColumnType(10, 1);
        list.setColumnType(-1, 1);
        EXPECT_NE(trace.text().find("setColumnType"), std::string::npos);
    }
    // The list has three columns, so 3 is just past the end. Both calls leave the list unsorted,
    // which shows as -1 in the list and in its header.
    list.sort(3, true);
    list.sort(-1, true);
    EXPECT_EQ(list.sortColumn(), -1);
    EXPECT_EQ(column(list, 0), (QStringList{"3", "1"}));
    EXPECT_EQ(list.sortHeader()->sortColumn(), -1);

    list.deleteAllItems();
    EXPECT_EQ(list.getItemCount(), 0);
}

TEST(ListCtrls, ColumnsBeyondTheTypeTableSortAsText)
{
    CSortListCtrl list;
    // Column types are accepted only up to index 9, as the test above shows. Column 11 has none
    // and must still sort: as numbers the result would be 8, 9, 10.
    list.setColumnCount(12);
    for (const char* t : {"9", "10", "8"}) {
        QStringList texts(12, QString());
        texts[11] = t;
        list.addItem(-1, texts);
    }
    list.sort(11, true);
    EXPECT_EQ(column(list, 11), (QStringList{"10", "8", "9"}));
}

TEST(ListCtrls, SortArrowLines)
{
    using L = ui::ArrowLine;
    // The arguments are the right edge, the height and an offset, which the shot test takes as a
    // quarter of the header height. The leading flag chooses between two colours. In the
    // descending arrow the left end is 100 - 3 * 5 - 1 = 84.
    EXPECT_EQ(ui::sortArrowLines(100, 20, 5, true),
              (std::vector<L>{{true, 90, 5, 95, 14}, {true, 95, 14, 83, 14}, {false, 84, 14, 90, 4}}));
    EXPECT_EQ(ui::sortArrowLines(100, 20, 5, false),
              (std::vector<L>{{true, 94, 5, 89, 15}, {false, 88, 15, 84, 5}, {false, 84, 5, 94, 5}}));
}

TEST(ListCtrls, ShotSortedDescending)
{
    CSortListCtrl list;
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    list.setFont(font);
    fillSort(list, {{"2", "27C256", "Maker A"}, {"100", "AT89C51", "Maker B"}, {"10", "PIC16F84", "Maker C"},
                    {"64", "28C64", "Maker A"}});
    list.resize(360, 150);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Sorting comes before the widths are set, and the arrow's position is computed only
    // afterwards because it depends on the final width of column 0.
    list.sort(0, false);
    for (int c = 0; c < 3; ++c)
        list.autoSizeColumn(c);
    EXPECT_EQ(column(list, 0), (QStringList{"100", "64", "10", "2"}));

    const QImage shot = list.grab().toImage();
    // The arrow of the sorted column uses the highlight and the shadow colours.
    QHeaderView* h = list.header();
    const int R = h->sectionViewportPosition(0) + h->sectionSize(0);
    const int o = h->height() / 4;
    // The picture is of the whole list, so the header's own coordinates have to be shifted by its
    // position within it.
    const QPoint offset = h->mapTo(&list, QPoint(0, 0));
    // This point lies on the left side of the arrow, one of its lines flagged false, and those are
    // drawn in the Dark colour. The mask removes the alpha byte, which may differ between the
    // image and the palette.
    EXPECT_EQ(shot.pixel(offset + QPoint(R - 3 * o - 1, o + 2)) & 0xFFFFFF,
              list.palette().color(QPalette::Dark).rgb() & 0xFFFFFF);
    // Saving does not create directories, so the folder for the shots has to exist first.
    ASSERT_TRUE(QDir().mkpath(ZEL_SHOTS_DIR));
    EXPECT_TRUE(shot.save(QString(ZEL_SHOTS_DIR) + "/sortlist_desc.png"));
}

}  // namespace
