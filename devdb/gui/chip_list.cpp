/*
 * Shows a vector of device records as a two-column list of name and size, and paints the
 * manufacturer logos and row icons from code. The control reads through DeviceListModel, which
 * makes texts on demand and resets as a whole when the records are replaced or sorted. A reset
 * drops the selection, so whoever causes one has to select a row again, as the header click does.
 * Selection changes leave the control as selectionMoved. The drawing helpers build pixmaps and
 * therefore need a running QApplication.
 */
#include "devdb/gui/chip_list.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "common/lang.h"
#include "common/trace_log.h"
#include "devdb/chip_panel.h"
#include "devdb/chip_text.h"
#include "platform/codepage.h"
#include "ui/sort_list_ctrl.h"

// --- DeviceListModel ---

void DeviceListModel::setRecords(std::vector<const DevRecord*> records)
{
    // Order counts in this comparison: the same records in another order, for example after
    // sortBy, still cause a reset.
    if (records == m_records)
        return;  // the view keeps its rows, selection and layout
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

// Null for a row out of range, including the -1 that getSel returns without a selection; the
// callers below rely on this instead of checking the row.
const DevRecord* DeviceListModel::record(int row) const
{
    return row >= 0 && row < static_cast<int>(m_records.size()) ? m_records[static_cast<std::size_t>(row)] : nullptr;
}

QString DeviceListModel::nameText(int row) const
{
    const DevRecord* r = record(row);
    const char* name = r ? devNameOf(*r) : nullptr;
    return name ? QString::fromStdString(cp1251ToUtf8(name)) : QString();
}

QString DeviceListModel::sizeText(int row) const
{
    const DevRecord* r = record(row);
    if (!r)
        return {};
    // The cache is keyed by device index, not by row, so its texts stay usable when the list is
    // filtered or sorted. An organization of 8192 by 8 is shown as "8192 x 8".
    auto it = m_sizes.find(r->index);
    if (it == m_sizes.end()) {
        int size = 0, width = 0;
        chipOrganization(*r, size, width);
        it = m_sizes.emplace(r->index, QString::asprintf("%d x %d", size, width)).first;
    }
    return it->second;
}

// The keys are made once per row up front, so the comparisons don't convert names again; sorting
// by size also fills the size cache for the whole list.
void DeviceListModel::sortBy(int column, bool ascending)
{
    beginResetModel();
    std::vector<std::pair<QString, const DevRecord*>> keyed;
    keyed.reserve(m_records.size());
    for (int row = 0; row < static_cast<int>(m_records.size()); ++row)
        keyed.emplace_back(column == 0 ? nameText(row) : sizeText(row), m_records[static_cast<std::size_t>(row)]);
    // The descending order swaps the test instead of reversing the result, so rows with equal keys
    // keep their previous order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int c = ui::compareCells(column == 0 ? 0 : 1, a.first, b.first);
        return ascending ? c < 0 : c > 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_records[i] = keyed[i].second;
    endResetModel();
}

// A valid parent has no rows. The tree view asks this for each item, and any other answer would
// give the devices children.
int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? nameText(index.row()) : sizeText(index.row());
    if (role == Qt::DecorationRole && index.column() == 0)
        return icon;
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return titles[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// --- CChipListCtrl ---

CChipListCtrl::CChipListCtrl(QWidget* parent) : QTreeView(parent), m_model(new DeviceListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A click on the column that carries the sort indicator turns the direction round; another
        // column starts ascending.
        m_ascending = header()->sortIndicatorSection() == column ? !m_ascending : true;
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        m_model->sortBy(column, m_ascending);
        // Sorting resets the model and loses the selection, so the first row is selected anew.
        selectItem(0);
    });
    // This has to follow setModel, which gives the view a new selection model. A model reset
    // clears the selection without this signal, so selectionMoved comes only with the next
    // selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectionMoved(); });
}

int CChipListCtrl::getSel() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Unlike setSel, this also moves the current index, from which the arrow keys continue. A row out
// of range leaves the selection as it is.
void CChipListCtrl::selectItem(int row)
{
    if (row < 0 || row >= getItemCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void CChipListCtrl::setSel(int row)
{
    g_traceLog.printf("setSel %d\n", row);
    if (row < 0 || row >= getItemCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

// The record's address as an integer; null, and so normally 0, for a row out of range.
quintptr CChipListCtrl::getItemData(int row) const { return reinterpret_cast<quintptr>(m_model->record(row)); }

void CChipListCtrl::copySelected()
{
    const DevRecord* r = m_model->record(getSel());
    const char* name = r ? devNameOf(*r) : nullptr;
    std::string bytes = name ? name : "";
    // The cut is made on the CP1251 bytes, where one byte is one character, so the conversion to
    // UTF-8 afterwards never meets half a character. Without a selection the clipboard receives an
    // empty text.
    if (bytes.size() > 255)
        bytes.resize(255);
    QApplication::clipboard()->setText(QString::fromStdString(cp1251ToUtf8(bytes)));
}

void CChipListCtrl::autoSizeLastColumn()
{
    // The stretched column fills the rest of the width down to its title.  The
    // header would keep it at least at its size before stretching and at the
    // font's widest glyph, which can push the columns a few pixels past the
    // viewport and show a horizontal scroll bar for nothing.
    QHeaderView* h = header();
    const int last = m_model->columnCount() - 1;
    const int before = h->minimumSectionSize();
    // sectionSizeHint never returns less than the minimum section size, so the minimum is lowered
    // to 0 to learn the title's real width.
    h->setMinimumSectionSize(0);
    const int title = h->sectionSizeHint(last);
    h->setMinimumSectionSize(title);
    // Once the minimum equals the title width, later calls skip the resize. With a minimum of 100
    // and a title of 60 the column first shrinks to 60, then stretching widens it to the space
    // left.
    if (title != before) {
        h->setStretchLastSection(false);
        h->resizeSection(last, title);
    }
    h->setStretchLastSection(true);
}

void CChipListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (getSel() < 0)
        return;
    QMenu menu(this);
    QAction* copy = menu.addAction(QString::fromStdString(translate(std::string("Copy"))));
    copy->setProperty("ctrlId", 1025);
    connect(copy, &QAction::triggered, this, [this] { copySelected(); });
    menu.exec(event->globalPos());
}

// --- CChipTableStatic ---

CChipTableStatic::CChipTableStatic(QWidget* parent) : CTableStatic(QColor(255, 255, 255), parent) {}

void CChipTableStatic::setLogo(int index)
{
    m_logo = index;
    update();
}

void CChipTableStatic::paintEvent(QPaintEvent* event)
{
    CTableStatic::paintEvent(event);
    // The strip holds logos 0 to 44; any other index, such as the initial -1, leaves the panel
    // without one.
    if (m_logo < 0 || m_logo >= 45)
        return;
    QPainter painter(this);
    // The logo is drawn over the finished table, 5 pixels from the right edge: at width 400 it
    // covers x 305 to 394. Logo 2 is taken from x 180 of the strip.
    painter.drawPixmap(width() - 95, 1, devdbgui::logoStrip(), m_logo * 90, 0, 90, 35);
}

namespace devdbgui {

// Built on the first call and then shared. kLogoNames must have an entry for each of the 45
// places.
const QPixmap& logoStrip()
{
    static const QPixmap strip = [] {
        QImage image(90 * 45, 35, QImage::Format_ARGB32);
        image.fill(Qt::transparent);  // white is the strip's transparent colour
        QPainter p(&image);
        static const QColor colours[] = {QColor(30, 70, 160), QColor(150, 30, 30), QColor(20, 110, 60),
                                         QColor(110, 60, 140), QColor(160, 100, 20)};
        for (int i = 0; i < 45; ++i) {
            const QRect badge(i * 90 + 2, 3, 85, 29);
            const QColor c = colours[i % 5];
            p.setPen(QPen(c, 2));
            // A quarter of each channel plus 190 makes a pale fill of the frame's hue and cannot
            // pass 255: 160 becomes 230, and even 255 gives 253.
            p.setBrush(QColor(c.red() / 4 + 190, c.green() / 4 + 190, c.blue() / 4 + 190));
            p.drawRoundedRect(badge, 6, 6);
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(11);
            p.setFont(f);
            p.setPen(c.darker(130));
            const QString name = QString::fromLatin1(kLogoNames[i]);
            // The text area is 79 pixels wide, so a name elided at 160 pixels takes about two
            // wrapped lines.
            p.drawText(badge.adjusted(3, 1, -3, -1), Qt::AlignCenter | Qt::TextWordWrap,
                       QFontMetrics(f).elidedText(name, Qt::ElideRight, 160));
        }
        return QPixmap::fromImage(image);
    }();
    return strip;
}

QIcon rowIcon(int kind)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (kind) {
    case 0:  // manufacturer: a factory
        p.fillRect(2, 8, 14, 8, QColor(120, 80, 40));
        p.fillRect(4, 3, 3, 5, QColor(90, 90, 90));
        p.fillRect(10, 5, 3, 3, QColor(90, 90, 90));
        break;
    case 1:  // device: a chip
        p.fillRect(5, 2, 8, 14, QColor(50, 50, 50));
        // Pins at y 3, 6, 9, 12 and 15 on both sides, within the body that spans y 2 to 15.
        for (int y = 3; y < 16; y += 3) {
            p.fillRect(3, y, 2, 1, QColor(150, 150, 150));
            p.fillRect(13, y, 2, 1, QColor(150, 150, 150));
        }
        break;
    default:  // type: a folder
        p.fillRect(2, 5, 6, 2, QColor(220, 180, 40));
        p.fillRect(2, 7, 14, 8, QColor(230, 200, 60));
        break;
    }
    return QIcon(pixmap);
}

} // namespace devdbgui
