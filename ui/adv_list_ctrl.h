#pragma once
// CNAdvListCtrl: a report list over QTreeWidget with selection, deletion,
// column sizing and item moving helpers, and a hook that releases the data
// of each item it deletes.

#include <QTreeWidget>

class CNAdvListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CNAdvListCtrl(QWidget* parent = nullptr);

    // The item data role: one quintptr per row, so a pointer fits.
    static constexpr int kItemDataRole = Qt::UserRole;

    QTreeWidgetItem* item(int row) const { return topLevelItem(row); }
    int getItemCount() const { return topLevelItemCount(); }
    // Inserts a row with its column-0 text at index (clamped); returns its index.
    int insertItem(int index, const QString& text);
    // 0 when the row does not exist, else 1.
    int setItemData(int row, quintptr value);
    quintptr getItemData(int row) const;

    // The first selected row, -1 when none.
    int getSel() const;
    // Selects and focuses the row, scrolled into view.
    void selectItem(int row);
    // Selects the row (the focus stays), scrolled into view.
    void setSel(int row);
    // The selection, or row 0 selected when there is none; -1 for an empty list.
    int selectFirstIfNone();
    void focusSel();
    quintptr getSelData() const;
    void deleteAll();
    // Deletes the selected row and selects the row now at its place (or the
    // last one); -1 when nothing is selected, else the deleted row's index.
    int deleteSel();
    int getColumnCount() const { return columnCount(); }
    // The larger of the header's and the contents' width; the last column
    // also fills the rest of the viewport.
    void autoSizeColumn(int column);
    void autoSizeLastColumn();
    // Copies the column-0 text and the item data of row from to a new row at
    // to (or after to when from is above it).
    void copyItem(int from, int to);
    void moveItem(int from, int to);

protected:
    // Called with a row's data before deleteAll or deleteSel deletes it.
    virtual void deleteItemData(quintptr data);
    void resizeEvent(QResizeEvent* event) override;
};
