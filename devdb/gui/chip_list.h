#pragma once
// The chip selection's device list: a view over a vector of records, so that
// a refill of 20,000 devices is one model reset; the size text is made on
// first display and cached per device.

#include <QAbstractTableModel>
#include <QTreeView>
#include <unordered_map>
#include <vector>

#include "devdb/dev_library.h"
#include "ui/table_static.h"

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(std::vector<const DevRecord*> records);
    const std::vector<const DevRecord*>& records() const { return m_records; }
    const DevRecord* record(int row) const;
    // The name (UTF-8) and the "%d x %d" size.
    QString nameText(int row) const;
    QString sizeText(int row) const;
    void sortBy(int column, bool ascending);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString titles[2];
    QIcon icon;

private:
    std::vector<const DevRecord*> m_records;
    mutable std::unordered_map<int, QString> m_sizes;  // by device index
};

class CChipListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CChipListCtrl(QWidget* parent = nullptr);

    DeviceListModel* deviceModel() const { return m_model; }
    int getItemCount() const { return m_model->rowCount(); }
    int getSel() const;
    // Selects the row and makes it current, scrolled into view.
    void selectItem(int row);
    // Selects the row (traced "setSel %d\n").
    void setSel(int row);
    quintptr getItemData(int row) const;
    // The selected row's name cut to 255 CP1251 bytes onto the clipboard.
    void copySelected();
    void autoSizeLastColumn();

signals:
    void selectionMoved();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DeviceListModel* m_model;
    bool m_ascending = true;
};

// The white information panel with the manufacturer's logo at the top right.
class CChipTableStatic : public CTableStatic {
    Q_OBJECT
public:
    explicit CChipTableStatic(QWidget* parent = nullptr);
    void setLogo(int index);
    int logo() const { return m_logo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_logo = -1;
};

namespace devdbgui {
// The 45 logos, 90 x 35 each, drawn as framed badges at first use.
const QPixmap& logoStrip();
// The row icons: 0 manufacturer, 1 device, 2 type.
QIcon rowIcon(int kind);
} // namespace devdbgui
