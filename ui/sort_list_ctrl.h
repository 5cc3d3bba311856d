#pragma once
// CSortListCtrl: a CNAdvListCtrl whose rows sort by a column when its header
// is clicked; CSortHeaderCtrl draws the sort arrow.

#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>

#include <array>
#include <vector>

#include "ui/adv_list_ctrl.h"

namespace ui {

// -1, 0 or 1: type 1 compares the texts as numbers, any other type as text
// in a fixed English collation (case-insensitive first, lower before upper).
int compareCells(int type, const QString& s1, const QString& s2);

struct ArrowLine {
    bool highlight;  // highlight pen, else shadow pen
    int x1, y1, x2, y2;
    bool operator==(const ArrowLine&) const = default;
};
// The strokes of the sort arrow of a header item with right edge R, bottom
// edge B and the unit o (a quarter of the item's height).
std::vector<ArrowLine> sortArrowLines(int right, int bottom, int o, bool ascending);

}  // namespace ui

class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    // Remembers the sorted column; its section is drawn by this header from now on.
    void setSortArrow(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool isAscending() const { return m_ascending; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // Room for the text between its margins, and for the arrow on the sorted column.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_sortColumn = -1;
    bool m_ascending = true;
    int m_pressed = -1;
    QSet<int> m_ownerDrawn;
};

class CSortListCtrl : public CNAdvListCtrl {
    Q_OBJECT
public:
    enum : int { kMaxColumnTypes = 10 };
    enum : int { TYPE_TEXT = 0, TYPE_NUMBER = 1 };

    explicit CSortListCtrl(QWidget* parent = nullptr);

    // The columns that rows and sorting cover (after the header columns exist).
    void setColumnCount(int count);
    void setColumnType(int column, int type);
    void setImageList(const QList<QIcon>& icons) { m_icons = icons; }
    // Appends a row: texts[0] in column 0 with the image, the rest in columns
    // 1 .. count - 1.  Returns the row index.
    int addItem(int image, const QStringList& texts);
    void deleteAllItems();
    // Sorts by the column; a column outside the covered ones does nothing.
    void sort(int column, bool ascending);

    int sortColumn() const { return m_sortColumn; }
    bool isAscending() const { return m_ascending; }
    CSortHeaderCtrl* sortHeader() const { return m_header; }
    // The comparison of two rows by the current sort column (ascending).
    bool rowLess(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;

private:
    void onHeaderClicked(int column);

    CSortHeaderCtrl* m_header;
    std::array<int, kMaxColumnTypes> m_columnTypes{};
    int m_columnCount = 0;
    int m_sortColumn = -1;
    bool m_ascending = true;
    QList<QIcon> m_icons;
};
