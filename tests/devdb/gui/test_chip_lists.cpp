// The chip dialog's lists over the generated library: refills after header
// sorting and the device list's columns.
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "buffers/device_context.h"
#include "common/settings_vars.h"
#include "devdb/ext_base.h"
#include "devdb/gui/chip_list.h"
#include "devdb/gui/select_chip.h"
#include "tests/devdb/gui/select_chip_fixture.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/sort_list_ctrl.h"

namespace {

using Names = std::vector<std::string>;

class ChipLists : public SelectChip {
protected:
    static Names rowTexts(const CSortListCtrl* list)
    {
        Names out;
        for (int r = 0; r < list->getItemCount(); ++r)
            out.push_back(list->item(r)->text(0).toStdString());
        return out;
    }
};

TEST_F(ChipLists, RefillAfterHeaderSortingShowsFillOrder)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.typeList()->selectItem(0);
    dlg.manufList()->selectItem(0);
    const Names manufs = rowTexts(dlg.manufList());
    const Names devices = deviceNames(dlg);
    ASSERT_GT(manufs.size(), 2u);
    ASSERT_GT(devices.size(), 2u);

    struct Case {
        const char* what;
        const char* keys;  // typed on the device list, '\b' for Backspace
    };
    const Case cases[] = {
        {"backspace on the empty filter", "\b"},
        {"a search and its backspace", "2\b"},
    };
    for (const Case& c : cases) {
        // Descending by name puts another manufacturer and another device first.
        dlg.manufList()->sort(0, false);
        dlg.deviceList()->deviceModel()->sortBy(0, false);
        ASSERT_NE(rowTexts(dlg.manufList()), manufs) << c.what;
        ASSERT_NE(deviceNames(dlg), devices) << c.what;
        dlg.deviceList()->setFocus();
        for (const char* k = c.keys; *k; ++k)
            QTest::keyClick(dlg.deviceList(), *k == '\b' ? Qt::Key_Backspace : static_cast<Qt::Key>(*k));
        EXPECT_EQ(rowTexts(dlg.manufList()), manufs) << c.what;
        EXPECT_EQ(dlg.manufList()->getSel(), 0) << c.what;
        EXPECT_EQ(deviceNames(dlg), devices) << c.what;
        EXPECT_EQ(devCtx().devName, devices.front()) << c.what;
    }
}

TEST_F(ChipLists, EachManufacturerRowListsItsOwnDevices)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    dlg.typeList()->selectItem(0);
    CSortListCtrl* manufs = dlg.manufList();
    const DeviceListModel* m = dlg.deviceList()->deviceModel();
    // Rows of equal counts follow each other: each still gets its own devices.
    for (int row = 1; row < manufs->getItemCount(); ++row) {
        manufs->selectItem(row);
        const int key = static_cast<int>(static_cast<intptr_t>(manufs->getItemData(row)));
        EXPECT_EQ(QString::number(m->rowCount()), manufs->item(row)->text(1)) << row;
        for (int r = 0; r < m->rowCount(); ++r)
            EXPECT_EQ(m->record(r)->manuf, key) << row << " " << m->nameText(r).toStdString();
    }
}

TEST_F(ChipLists, DeviceColumnsFitTheViewport)
{
    CSelectChipAdv dlg;
    waitActive(dlg);
    CChipListCtrl* list = dlg.deviceList();
    dlg.typeList()->selectItem(0);
    dlg.manufList()->selectItem(0);  // every device: with a vertical scroll bar
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    // The size column fills the rest of the width and no more.
    EXPECT_EQ(list->header()->length(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(list->header()->sectionSize(1), list->header()->sectionSizeHint(1));
}

} // namespace
