/*
 * Adds row-index operations to a tree widget used as a flat list. Rows are top-level items, and
 * each can carry one integer value in column 0. The selection helpers build on one another, and
 * deletion passes a row's value to a virtual hook before the row goes. The last column is fitted
 * again on every resize.
 */
#include "ui/adv_list_ctrl.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>

#include "common/trace_log.h"

CNAdvListCtrl::CNAdvListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setHeaderHidden(false);
    // Qt's own stretching is off because autoSizeLastColumn does the filling and also keeps the
    // column wide enough for its contents.
    header()->setStretchLastSection(false);
}

int CNAdvListCtrl::insertItem(int index, const QString& text)
{
    // With three rows an index of 9 becomes 3, which appends, and -1 becomes 0.
    index = std::clamp(index, 0, topLevelItemCount());
    auto* row = new QTreeWidgetItem;
    row->setText(0, text);
    insertTopLevelItem(index, row);
    return index;
}

int CNAdvListCtrl::setItemData(int row, quintptr value)
{
    QTreeWidgetItem* it = item(row);
    if (!it)
        return 0;
    it->setData(0, kItemDataRole, QVariant::fromValue<quintptr>(value));
    return 1;
}

quintptr CNAdvListCtrl::getItemData(int row) const
{
    const QTreeWidgetItem* it = item(row);
    // A missing row and a row without data both give 0, so callers cannot tell them apart.
    return it ? it->data(0, kItemDataRole).value<quintptr>() : 0;
}

int CNAdvListCtrl::getSel() const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void CNAdvListCtrl::selectItem(int row)
{
    if (QTreeWidgetItem* it = item(row)) {
        setCurrentItem(it, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollToItem(it);
    }
}

void CNAdvListCtrl::setSel(int row)
{
    g_traceLog.printf("setSel %d\n", row);
    if (QTreeWidgetItem* it = item(row)) {
        // Goes through the selection model because setCurrentItem would also move the current
        // item.
        selectionModel()->select(indexFromItem(it),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollToItem(it);
    }
}

int CNAdvListCtrl::selectFirstIfNone()
{
    const int sel = getSel();
    if (sel >= 0)
        return sel;
    // Does nothing on an empty list, so the second lookup then returns -1.
    selectItem(0);
    return getSel();
}

void CNAdvListCtrl::focusSel()
{
    const int sel = getSel();
    selectItem(sel < 0 ? 0 : sel);
}

quintptr CNAdvListCtrl::getSelData() const { return getItemData(getSel()); }

void CNAdvListCtrl::deleteAll()
{
    while (topLevelItemCount() > 0) {
        // The hook runs while the row still exists; the value is lost once the row is deleted.
        deleteItemData(getItemData(0));
        delete takeTopLevelItem(0);
    }
}

int CNAdvListCtrl::deleteSel()
{
    const int sel = getSel();
    if (sel < 0)
        return -1;
    deleteItemData(getItemData(sel));
    delete takeTopLevelItem(sel);
    const int count = topLevelItemCount();
    // Of four rows, deleting row 3 leaves three and selects row 2; deleting row 1 selects the new
    // row 1.
    if (count > 0)
        selectItem(sel < count ? sel : count - 1);
    return sel;
}

void CNAdvListCtrl::autoSizeColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    resizeColumnToContents(column);  // the larger of contents and header
    if (column == columnCount() - 1) {
        int others = 0;
        for (int c = 0; c < column; ++c)
            others += columnWidth(c);
        const int rest = viewport()->width() - others;
        if (rest > columnWidth(column))
            setColumnWidth(column, rest);
    }
}

void CNAdvListCtrl::autoSizeLastColumn() { autoSizeColumn(columnCount() - 1); }

void CNAdvListCtrl::copyItem(int from, int to)
{
    const QTreeWidgetItem* source = item(from);
    if (!source)
        return;
    const QString text = source->text(0);
    const quintptr data = getItemData(from);
    // Moving row 1 to 3 in a list of four inserts at 4; once the original is gone, the copy sits
    // at 3.
    const int at = insertItem(from < to ? to + 1 : to, text);
    setItemData(at, data);
}

void CNAdvListCtrl::moveItem(int from, int to)
{
    if (!item(from))
        return;
    copyItem(from, to);
    // A copy inserted above has pushed the original down by one. The data hook is not called,
    // because the value lives on in the moved row.
    delete takeTopLevelItem(from > to ? from + 1 : from);
}

void CNAdvListCtrl::deleteItemData(quintptr) {}

void CNAdvListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    autoSizeLastColumn();
}
