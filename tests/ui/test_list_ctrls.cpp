#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/trace_capture.h"
#include "ui/adv_list_ctrl.h"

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

    list.deleteAll();
    EXPECT_EQ(list.released, (std::vector<quintptr>{30, 10, 20}));
    EXPECT_EQ(list.getItemCount(), 0);
    EXPECT_EQ(list.selectFirstIfNone(), -1);
}

TEST(ListCtrls, PointerRoundTripsThroughItemData)
{
    auto owned = std::make_unique<std::string>("payload");
    CNAdvListCtrl list;
    list.setColumnCount(1);
    list.insertItem(0, "a");
    ASSERT_EQ(list.setItemData(0, reinterpret_cast<quintptr>(owned.get())), 1);
    EXPECT_EQ(reinterpret_cast<std::string*>(list.getItemData(0)), owned.get());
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
        TraceCapture trace;
        list.setSel(3);
        EXPECT_NE(trace.text().find("setSel 3\n"), std::string::npos);
    }
    EXPECT_EQ(list.getSel(), 3);
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectFirstIfNone(), 3);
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
    list.autoSizeColumn(0);
    list.autoSizeLastColumn();
    EXPECT_GE(list.columnWidth(0), list.header()->sectionSizeHint(0));
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());

    list.resize(500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
}

}  // namespace
