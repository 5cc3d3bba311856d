/*
 * Sorts a list by the column whose header is clicked and draws the arrow in that header. A click
 * leads to sort, which stores column and direction, passes them to the header and calls sortItems.
 * Qt then compares rows through SortItem, which asks the list's rowLess, and that picks a number
 * or text comparison by the column's type. The header keeps its own copy of column and direction
 * for painting, so changes have to go through sort to keep the two in step.
 */
#include "ui/sort_list_ctrl.h"

#include <QCollator>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "common/strings.h"
#include "common/trace_log.h"

namespace ui {

int compareCells(int type, const QString& s1, const QString& s2)
{
    // Numbers compare by value, so "9" comes before "10"; as text "10" comes first.
    if (type == CSortListCtrl::TYPE_NUMBER) {
        const int a = parseInt(s1.toUtf8().constData());
        const int b = parseInt(s2.toUtf8().constData());
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Built on the first call and then reused, since a sort makes many comparisons. The fixed
    // locale keeps the order the same whatever the user's language is.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setNumericMode(false);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int r = collator.compare(s1, s2);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// R and B are the exclusive right and bottom edges, o a quarter of the height. For R = 100, B =
// 20, o = 5 the ascending arrow has its tip near x = 90 at the top and its base from x = 83 to 95
// at y = 14. The descending one has its flat side at y = 5, from x = 84 to 94, and points down to
// y = 15.
std::vector<ArrowLine> sortArrowLines(int R, int B, int o, bool ascending)
{
    if (ascending)
        return {{true, R - 2 * o, o, R - o, B - o - 1},
                {true, R - o, B - o - 1, R - 3 * o - 2, B - o - 1},
                {false, R - 3 * o - 1, B - o - 1, R - 2 * o, o - 1}};
    return {{true, R - o - 1, o, R - 2 * o - 1, B - o},
            {false, R - 2 * o - 2, B - o, R - 3 * o - 1, o},
            {false, R - 3 * o - 1, o, R - o - 1, o}};
}

}  // namespace ui

namespace {

// A row that sorts through its list's comparison.
class SortItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // A row that is in no CSortListCtrl falls back to Qt's own comparison.
        if (const auto* list = qobject_cast<const CSortListCtrl*>(treeWidget()))
            return list->rowLess(*this, other);
        return QTreeWidgetItem::operator<(other);
    }
};

}  // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setStretchLastSection(false);
}

void CSortHeaderCtrl::setSortArrow(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    // Columns are only added here, so one that has been sorted keeps this drawing after the arrow
    // moves to another column.
    m_ownerDrawn.insert(column);
    viewport()->update();
}

void CSortHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    // A press beyond the last section gives -1, the same value that means no section is pressed.
    if (event->button() == Qt::LeftButton)
        m_pressed = logicalIndexAt(event->position().toPoint());
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void CSortHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the base handler, which can emit sectionClicked and so start a sort; a
    // repaint from there already shows the header released.
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
    viewport()->update();
}

QSize CSortHeaderCtrl::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (m_ownerDrawn.contains(logicalIndex) && model()) {
        // Must allow for the margins and arrow of paintSection. At height 20, o is 5: the text
        // needs 10 + 4 more pixels, and the sorted column another 15.
        const int o = size.height() / 4;
        const QString text = model()->headerData(logicalIndex, orientation()).toString();
        const int width = fontMetrics().horizontalAdvance(text) + 2 * o + 4 +
                          (logicalIndex == m_sortColumn ? 3 * o : 0);
        size.setWidth(std::max(size.width(), width));
    }
    return size;
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!m_ownerDrawn.contains(logicalIndex)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().color(QPalette::Button));

    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const Qt::Alignment align =
        model() ? Qt::Alignment(model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt())
                : Qt::Alignment();
    // A section without an alignment reads as 0 and ends up left-aligned.
    Qt::Alignment flags = Qt::AlignVCenter;
    if (align & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else if (align & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;

    // Exclusive right and bottom edges, as the platform's rectangles have.
    int left = rect.left(), top = rect.top();
    int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    // A pressed section's text moves one pixel right and two down; the arrow stays, as it is
    // placed from rect.
    if (m_pressed == logicalIndex) {
        left += 1;
        top += 2;
        right += 1;
    }
    const int o = rect.height() / 4;
    const bool sorted = logicalIndex == m_sortColumn;
    // Leaves the arrow its space. In a sorted section 100 wide and 20 high starting at x = 0, the
    // text runs from 5 to 80 and the arrow begins at 83.
    if (sorted)
        right -= 3 * o;
    left += o;
    right -= o;
    // In a very narrow column the margins can use up the whole width; then no text is drawn.
    if (right > left && bottom > top) {
        const QRect textRect(left, top, right - left, bottom - top);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(textRect, int(flags) | Qt::TextSingleLine | Qt::TextDontClip,
                          fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
    if (sorted) {
        const QPen light(palette().color(QPalette::Light), 1);
        const QPen dark(palette().color(QPalette::Dark), 1);
        for (const ui::ArrowLine& l :
             ui::sortArrowLines(rect.left() + rect.width(), rect.top() + rect.height(), o, m_ascending)) {
            painter->setPen(l.highlight ? light : dark);
            painter->drawLine(l.x1, l.y1, l.x2, l.y2);
        }
    }
    painter->restore();
}

CSortListCtrl::CSortListCtrl(QWidget* parent) : CNAdvListCtrl(parent), m_header(new CSortHeaderCtrl(this))
{
    setHeader(m_header);
    m_header->setSectionsClickable(true);  // setHeader resets it to the sorting state
    connect(m_header, &QHeaderView::sectionClicked, this, &CSortListCtrl::onHeaderClicked);
}

void CSortListCtrl::setColumnCount(int count)
{
    m_columnCount = count;
    // The widget's columns only grow here. A smaller count still limits what addItem fills and
    // which columns sort accepts.
    if (columnCount() < count)
        QTreeWidget::setColumnCount(count);
}

void CSortListCtrl::setColumnType(int column, int type)
{
    if (column < 0 || column >= kMaxColumnTypes) {
        g_traceLog.printf("setColumnType: column %d out of range\n", column);
        return;
    }
    m_columnTypes[static_cast<std::size_t>(column)] = type;
}

int CSortListCtrl::addItem(int image, const QStringList& texts)
{
    // A plain QTreeWidgetItem would bypass rowLess and the column types. The widget takes
    // ownership in addTopLevelItem.
    auto* row = new SortItem;
    row->setText(0, texts.value(0));
    if (image >= 0 && image < m_icons.size())
        row->setIcon(0, m_icons[image]);
    // Texts beyond the column count are dropped and missing ones leave empty cells, so
    // setColumnCount belongs before the first row.
    for (int c = 1; c < m_columnCount && c < texts.size(); ++c)
        row->setText(c, texts[c]);
    addTopLevelItem(row);
    // The index holds only until rows are sorted or removed.
    return topLevelItemCount() - 1;
}

void CSortListCtrl::deleteAllItems() { clear(); }

bool CSortListCtrl::rowLess(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const
{
    // Columns past the type table can still be sorted, as text.
    const int type = m_sortColumn >= 0 && m_sortColumn < kMaxColumnTypes
                         ? m_columnTypes[static_cast<std::size_t>(m_sortColumn)]
                         : TYPE_TEXT;
    // Answers for ascending order only; sortItems applies the direction itself.
    return ui::compareCells(type, a.text(m_sortColumn), b.text(m_sortColumn)) < 0;
}

void CSortListCtrl::sort(int column, bool ascending)
{
    if (column < 0 || column >= m_columnCount)
        return;
    // Stored before sortItems, because rowLess reads m_sortColumn during the sort; set later, the
    // rows would be ordered by the previous column.
    m_sortColumn = column;
    m_ascending = ascending;
    m_header->setSortArrow(column, ascending);
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CSortListCtrl::onHeaderClicked(int column)
{
    // A new column starts ascending and a repeated click reverses it: clicks on 2, 2, 0, 2 give
    // ascending, descending, ascending, ascending, if 2 was not the sorted column before.
    sort(column, column == m_sortColumn ? !m_ascending : true);
}
