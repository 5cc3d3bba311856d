/*
 * Runs a grid whose cells can be plain text, drop-down, check, edit or spin cells. The cell state
 * of a row is a heap-allocated RowCells whose address is the row's item data, while the texts stay
 * in the tree items. When the current row changes, the editors of the old row store their values
 * and are deleted, and the new row gets its own. Keyboard and wheel act on column 1 of the
 * selected row, the mouse on the cell under it. Changes made by the user are announced through
 * valueChanged.
 */
#include "ui/xlist_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/colorref.h"
#include "ui/edge_dlg.h"

namespace {

const char* const kHexDigits = "1234567890abcdefABCDEF";

class XListDelegate : public QStyledItemDelegate {
public:
    explicit XListDelegate(CXListCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_grid->paintCell(*painter, option.rect, index.row(), index.column());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The 6 extra pixels are a minimum, not an addition to the base height: a font 14 pixels
        // high gives rows of at least 20.
        s.setHeight(std::max(s.height(), m_grid->fontMetrics().height() + 6));
        return s;
    }

private:
    CXListCtrl* m_grid;
};

// Also true when the focus is on a child of the widget, such as the line edit inside a spin box. A
// null widget gives false.
bool containsFocus(const QWidget* w)
{
    const QWidget* focus = QApplication::focusWidget();
    return w && focus && (focus == w || w->isAncestorOf(focus));
}

} // namespace

CXListCtrl::CXListCtrl(QWidget* parent) : CNAdvListCtrl(parent)
{
    setItemDelegate(new XListDelegate(this));
    setIndentation(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    readColours();
    // onCurrentRowChanged works with row numbers; -1 stands for no row.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
        onCurrentRowChanged(current ? indexOfTopLevelItem(current) : -1,
                            previous ? indexOfTopLevelItem(previous) : -1);
    });
}

CXListCtrl::~CXListCtrl()
{
    // The list and the editors go while their rows and cells still exist, since both calls look
    // cells up. The flag then makes onCurrentRowChanged ignore the row changes that the removal
    // causes, so no editor is created for a row that is about to go.
    closeDropDown();
    destroyEditors();
    m_removingRows = true;
    deleteAll();
}

// The colours are a snapshot of the palette, taken again when it changes. Cells keep the colour
// values stored in them, so existing rows are not recoloured by this.
void CXListCtrl::readColours() { m_sys = ui::sysColoursFrom(palette()); }

void CXListCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        readColours();
        viewport()->update();
    }
    CNAdvListCtrl::changeEvent(event);
}

int CXListCtrl::insertColumn(int column, const QString& title, int width)
{
    // Columns are added at the end, whatever index is given, so callers should use the returned
    // one. The count is kept apart from columnCount() because a QTreeWidget starts out with one
    // column.
    const int at = m_columnsInserted;
    ++m_columnsInserted;
    setColumnCount(m_columnsInserted);
    headerItem()->setText(at, title);
    setColumnWidth(at, width);
    (void)column;
    return at;
}

int CXListCtrl::insertItem(int row, const QString& text)
{
    if (row < 0)
        return -1;
    const int at = CNAdvListCtrl::insertItem(row, text);
    // The row gets one cell for each column that exists now. A column inserted later has no cell
    // in this row and cell() gives null for it, so columns belong before rows. The row owns the
    // cells until deleteItemData frees them.
    auto* cells = new RowCells(static_cast<std::size_t>(columnCount()));
    for (XCellData& c : *cells) {
        c.textColour = ui::toColorref(m_sys.windowText);
        c.backColour = ui::toColorref(m_sys.window);
    }
    setItemData(at, reinterpret_cast<quintptr>(cells));
    return at;
}

// Null for a missing row and also for a row whose data deleteItemData has just set to 0; callers
// must test for it.
RowCells* CXListCtrl::getRowCells(int row) const
{
    return item(row) ? reinterpret_cast<RowCells*>(getItemData(row)) : nullptr;
}

XCellData* CXListCtrl::cell(int row, int column) const
{
    RowCells* cells = getRowCells(row);
    if (!cells || column < 0 || column >= static_cast<int>(cells->size()))
        return nullptr;
    return &(*cells)[static_cast<std::size_t>(column)];
}

// Frees the cells of a row that is being removed. Only the data value is passed in, so the row is
// found by comparing the stored addresses.
void CXListCtrl::deleteItemData(quintptr data)
{
    // The row goes after this: its editors first, and no dangling cells for
    // the current-row change that its removal causes.
    for (int row = 0; row < getItemCount(); ++row)
        if (getItemData(row) == data) {
            dropEditors(row);
            setItemData(row, 0);
            break;
        }
    delete reinterpret_cast<RowCells*>(data);
}

// Without a text the old one stays, but both colours are set each time. A negative colour means
// the system colour, which is why the parameters have 64 bits: each 32-bit value remains usable as
// a colour.
bool CXListCtrl::setItemText(int row, int column, std::optional<QString> text, int64_t textColour,
                             int64_t backColour)
{
    XCellData* c = cell(row, column);
    if (!c)
        return false;
    if (text)
        item(row)->setText(column, *text);
    c->textColour = textColour < 0 ? ui::toColorref(m_sys.windowText) : static_cast<uint32_t>(textColour);
    c->backColour = backColour < 0 ? ui::toColorref(m_sys.window) : static_cast<uint32_t>(backColour);
    updateCell(row, column);
    return true;
}

// Changes only the displayed text: the choice index and the values list stay as they are, and
// valueChanged is left to the callers.
bool CXListCtrl::setCellText(int row, int column, const QString& text)
{
    if (!item(row) || column < 0 || column >= columnCount())
        return false;
    item(row)->setText(column, text);
    updateCell(row, column);
    return true;
}

QString CXListCtrl::cellText(int row, int column) const
{
    return item(row) ? item(row)->text(column) : QString();
}

QRect CXListCtrl::cellRect(int row, int column) const
{
    QTreeWidgetItem* it = item(row);
    return it ? visualRect(indexFromItem(it, column)) : QRect();
}

void CXListCtrl::updateCell(int row, int column) { viewport()->update(cellRect(row, column)); }

void CXListCtrl::deleteAllItems()
{
    closeDropDown();
    destroyEditors();
    // While this is set, onCurrentRowChanged does nothing; otherwise each removal could create
    // editors for the next row, which is itself about to go.
    m_removingRows = true;
    deleteAll();
    m_removingRows = false;
    m_editorRow = -1;
}

int CXListCtrl::deleteSel()
{
    m_removingRows = true;
    const int deleted = CNAdvListCtrl::deleteSel();
    m_removingRows = false;
    // The row change was ignored during the removal, so the editors of the row that is selected
    // now are created here.
    if (getSel() >= 0)
        createEditors(getSel());
    return deleted;
}

void CXListCtrl::destroyEditors()
{
    for (int row = 0; row < getItemCount(); ++row)
        dropEditors(row);
    m_editorRow = -1;
}

// Removes the editors of a row without storing their values, for rows that are going away;
// closeEditors is the variant that stores them.
void CXListCtrl::dropEditors(int row)
{
    RowCells* cells = getRowCells(row);
    if (!cells)
        return;
    for (std::size_t col = 0; col < cells->size(); ++col) {
        XCellData& c = (*cells)[col];
        QWidget* editor = c.editEditor ? static_cast<QWidget*>(c.editEditor) : c.spinEditor;
        if (!editor)
            continue;
        if (c.editEditor)
            c.editEditor->setClosing();
        if (c.spinEditor)
            c.spinEditor->detach();
        // The grid takes the focus before the editor goes, so that the keyboard stays with the
        // list.
        if (containsFocus(editor))
            setFocus();
        // The cell forgets its editors before the delete, so code that runs during it and looks
        // the cell up finds none.
        c.editEditor = nullptr;
        c.spinEditor = nullptr;
        removeItemWidget(item(row), static_cast<int>(col));
        delete editor;
    }
    if (m_editorRow == row)
        m_editorRow = -1;
}

void CXListCtrl::selectRow(int row) { selectItem(row); }

void CXListCtrl::setExtendedStyle(unsigned style)
{
    m_exStyle = style;
    viewport()->update();
}

// Only the pointer to the choices is kept, so the list must live as long as the cell uses it. A
// null list is refused even when disabling. Disabling clears just the flag and leaves the text and
// the choices alone.
bool CXListCtrl::setComboCell(int row, int column, bool enable, QStringList* choices, int visibleRows,
                              int selection)
{
    XCellData* c = cell(row, column);
    if (!c || !choices)
        return false;
    c->isCombo = enable ? 1 : 0;
    if (enable) {
        c->values = choices;
        c->visibleRows = visibleRows;
        // An index outside the list becomes 0: with 3 choices, both -1 and 3 select the first.
        c->selection = (selection < 0 || selection >= choices->size()) ? 0 : selection;
        if (!choices->isEmpty())
            setCellText(row, column, choices->at(c->selection));
    }
    return true;
}

// Makes the cell a check cell, since a checkState of -1 marks a cell without a box. The texts are
// kept by pointer and indexed by the state: entry 0 for unchecked, entry 1 for checked. Without
// texts only the box is painted.
bool CXListCtrl::setCheckCell(int row, int column, int checked, QStringList* texts)
{
    XCellData* c = cell(row, column);
    if (!c)
        return false;
    c->checkState = checked ? 1 : 0;
    c->values = texts;
    updateCell(row, column);
    return true;
}

// The first entry of values works both ways: it supplies the starting text here, and editLostFocus
// writes the edited text back into it. The list is kept by pointer and must outlive that use.
bool CXListCtrl::setEditCell(int row, int column, QStringList* values, bool hex, const QString& format)
{
    XCellData* c = cell(row, column);
    if (!c)
        return false;
    c->isEdit = 1;
    c->hexOnly = hex ? 1 : 0;
    c->values = values;
    c->format = format;
    if (values && !values->isEmpty())
        setCellText(row, column, values->front());
    // This row already has its editors and no row change will follow, so the new cell's editor is
    // created at once. createEditors leaves existing ones in place.
    if (row == m_editorRow)
        createEditors(row);
    return true;
}

bool CXListCtrl::setSpinCell(int row, int column, IXSpinExch* exchanger)
{
    XCellData* c = cell(row, column);
    if (!c)
        return false;
    c->isSpin = 1;
    c->spinExch = exchanger;
    // Without an exchanger the cell starts with an empty text.
    std::string text;
    if (exchanger)
        exchanger->getValueText(row, column, text);
    setCellText(row, column, QString::fromStdString(text));
    if (row == m_editorRow)
        createEditors(row);
    return true;
}

// --- painting ---

void CXListCtrl::paintCell(QPainter& p, const QRect& rect, int row, int column) const
{
    const XCellData* c = cell(row, column);
    const QTreeWidgetItem* it = item(row);
    if (!it)
        return;
    const bool selected = it->isSelected();
    // A row without cells is still painted, as plain text in the system colours.
    const ui::CellColours own = c ? ui::CellColours{ui::toQColor(c->textColour), ui::toQColor(c->backColour)}
                                  : ui::CellColours{m_sys.windowText, m_sys.window};
    const ui::CellState state{selected, (m_exStyle & kFullRowSelect) != 0, column, hasFocus(), m_showSelAlways};
    const QString text = it->text(column);
    p.save();

    auto plain = [&] {
        const ui::CellColours colours = ui::cellColours(state, own, m_sys);
        p.fillRect(rect, colours.back);
        if (!text.isEmpty()) {
            // A valid colour derived from the text itself takes precedence over the cell's colour
            // and the selection colour.
            const QColor special = ui::textColourFor(text);
            p.setPen(special.isValid() ? special : colours.text);
            p.drawText(rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    };

    // The kinds are tested in a fixed order, so a cell with several flags is painted as the first
    // that applies. A combo shows its frame and button only in a selected row and otherwise looks
    // like plain text.
    if (c && c->isCombo) {
        if (!selected) {
            plain();
        } else {
            p.fillRect(rect, Qt::white);
            p.setPen(m_sys.btnShadow);
            p.drawRect(rect.adjusted(0, 0, -1, -1));
            const int h = rect.height();
            // The button is a square at the right end. QRect::right() is left + width - 1, so a
            // cell 100 wide and 20 high at 0 gets a button from 80 to 99. mousePressEvent tests
            // the same left edge, so the two must change together.
            const QRect button(rect.right() + 1 - h, rect.top(), h, h);
            p.fillRect(button, m_sys.btnFace);
            drawEdge(p, button, c->comboPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT, palette());
            const int shift = c->comboPressed ? 1 : 0;
            const int cx = button.center().x() + shift, cy = button.center().y() - 1 + shift;
            p.setPen(m_sys.btnText);
            for (int i = 0; i < 3; ++i)  // 5, 3 and 1 pixels
                p.drawLine(cx - 2 + i, cy + i, cx + 2 - i, cy + i);
            // For an empty cell the selected choice is shown but not stored as the cell text.
            QString shown = text;
            if (shown.isEmpty() && c->values && c->selection >= 0 && c->selection < c->values->size())
                shown = c->values->at(c->selection);
            p.setPen(m_sys.windowText);
            p.drawText(QRect(rect.left() + 5, rect.top(), button.left() - rect.left() - 5, h),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    } else if (c && c->checkState != -1) {
        const ui::CellColours colours = ui::cellColours(state, own, m_sys);
        p.fillRect(rect, colours.back);
        const int side = rect.height() - 1;
        const QRect square(rect.left() + 4, rect.top(), side, side);
        p.fillRect(square, m_sys.window);
        const QRect frame = square.adjusted(1, 0, 0, 0);
        drawEdge(p, frame, EDGE_SUNKEN, BF_RECT, palette());
        if (c->checkState == 1) {
            p.setPen(QPen(Qt::black, 1));
            for (const QLine& line : ui::checkMarkStrokes(frame.left(), rect.top()))
                p.drawLine(line);
        }
        QString shown;
        // A state beyond the list falls back to the cell text: with a single entry, unchecked
        // shows that entry and checked the cell text.
        if (c->values && !c->values->isEmpty())
            shown = (c->checkState >= 0 && c->checkState < c->values->size()) ? c->values->at(c->checkState) : text;
        if (!shown.isEmpty()) {
            p.setPen(colours.text);
            p.drawText(QRect(square.right() + 1 + 4, rect.top(), rect.right() - square.right() - 4, rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    } else if (c && (c->isEdit || c->isSpin) && selected) {
        p.fillRect(rect, m_sys.window);  // the live editor covers it
    } else {
        plain();
    }

    if (m_exStyle & kGridLines) {
        p.setPen(m_sys.face.darker(115));
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    p.restore();
}

// --- editors ---

void CXListCtrl::onCurrentRowChanged(int current, int previous)
{
    // Also emitted when only the current column moves, e.g. to a focused editor.
    if ((current == previous && current == m_editorRow) || m_removingRows)
        return;
    // The old row goes first, so its values are stored before the new editors appear. If no
    // previous row is given, the row recorded as having editors is closed instead.
    if (previous >= 0)
        closeEditors(previous);
    else if (m_editorRow >= 0 && m_editorRow != current)
        closeEditors(m_editorRow);
    if (current >= 0)
        createEditors(current);
}

// May be called again for the same row: a cell that already has its editor keeps it.
void CXListCtrl::createEditors(int row)
{
    RowCells* cells = getRowCells(row);
    if (!cells)
        return;
    // Recorded even if no cell needs an editor yet, so that setEditCell and setSpinCell can add
    // one to this row later.
    m_editorRow = row;
    for (std::size_t col = 0; col < cells->size(); ++col) {
        XCellData& c = (*cells)[col];
        const int column = static_cast<int>(col);
        QWidget* editor = nullptr;
        if (c.isEdit && !c.editEditor) {
            c.editEditor = new CXEditCtrl(row, column, cellText(row, column), c.hexOnly ? kHexDigits : "", this);
            editor = c.editEditor;
        } else if (c.isSpin && !c.spinEditor) {
            c.spinEditor = new CXSpinCtrl(row, column, c.spinExch, this);
            editor = c.spinEditor;
        }
        if (!editor)
            continue;
        setItemWidget(item(row), column, editor);
        editor->show();
        // With several editors the last one created remains here; focusSwitch falls back to it
        // when column 1 has none.
        m_currentEditor = editor;
        // If the mouse was last pressed inside this cell, its editor is to have the focus.
        // mouseReleaseEvent gives it, once the click is over.
        if (cellRect(row, column).contains(m_lastDown))
            m_focusAfterRelease = editor;
    }
}

// Stores the values of a row's editors and then deletes them. Each cell's pointer is cleared
// before its widget is deleted, so a lookup during the deletion finds no half-destroyed editor.
void CXListCtrl::closeEditors(int row)
{
    RowCells* cells = getRowCells(row);
    if (!cells)
        return;
    for (std::size_t col = 0; col < cells->size(); ++col) {
        XCellData& c = (*cells)[col];
        const int column = static_cast<int>(col);
        if (CXSpinCtrl* spin = c.spinEditor) {
            // Must come before the text is read, so that the cell receives the normalised value.
            spin->normalise();
            setCellText(row, column, spin->getText());
            spin->detach();
            if (containsFocus(spin))
                setFocus();
            c.spinEditor = nullptr;
            removeItemWidget(item(row), column);
            delete spin;
        }
        if (CXEditCtrl* edit = c.editEditor) {
            // Qt sends no focus-out to a widget being deleted: take the value first.
            if (containsFocus(edit))
                editLostFocus(edit);
            // Set before the focus moves, because setFocus() sends this editor a focus-out
            // although its value has already been taken.
            edit->setClosing();
            if (containsFocus(edit))
                setFocus();
            c.editEditor = nullptr;
            removeItemWidget(item(row), column);
            delete edit;
        }
    }
    if (m_editorRow == row)
        m_editorRow = -1;
}

QWidget* CXListCtrl::valueEditor(int row) const
{
    const XCellData* c = cell(row, 1);
    if (!c)
        return nullptr;
    if (c->editEditor)
        return c->editEditor;
    return c->spinEditor;
}

// Switches back and forth: from anywhere else the focus goes to the grid, and from the grid to the
// editor in column 1 or, failing that, to the one created last.
void CXListCtrl::focusSwitch()
{
    if (!hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* editor = valueEditor(getSel());
    if (!editor)
        editor = m_currentEditor;
    if (editor)
        editor->setFocus(Qt::OtherFocusReason);
}

// Remembers the text that cancelEdit puts back. For a spin cell the text of column 2 is appended
// after a space, so "5" and "ms" are saved as "5 ms".
void CXListCtrl::editorFocused(CXCtrl*)
{
    m_editorFocused = true;
    const int sel = getSel();
    const XCellData* c = cell(sel, 1);
    if (!c)
        return;
    if (c->editEditor)
        m_savedText = c->editEditor->text();
    else if (c->spinEditor)
        m_savedText = c->spinEditor->getText() + ' ' + cellText(sel, 2);
}

void CXListCtrl::editLostFocus(CXEditCtrl* editor)
{
    const int row = editor->row, column = editor->column;
    XCellData* c = cell(row, column);
    if (!c)
        return;
    if (c->isEdit) {
        QString text = editor->text();
        if (!c->format.isEmpty()) {
            // The first entry of values holds the last stored value, so it is preferred to the
            // cell text as the previous value for the formatting.
            const QString previous = (c->values && !c->values->isEmpty()) ? c->values->front() : cellText(row, column);
            text = ui::formatEditValue(c->format, text, previous);
        }
        setCellText(row, column, text);
        if (c->values && !c->values->isEmpty())
            (*c->values)[0] = text;
        if (!c->format.isEmpty()) {
            editor->setText(text);
            // A formatted edit is announced twice: here with null cells, then below with the cells
            // of the row. Receivers must accept null, which spinValueChanged passes too.
            emit valueChanged(row, nullptr);
        }
    } else if (c->isSpin && c->spinEditor) {
        setCellText(row, column, c->spinEditor->getText());
    }
    emit valueChanged(row, getRowCells(row));
}

void CXListCtrl::navigationKey(int key, CXCtrl*)
{
    const int sel = getSel();
    // Return in the grid selects the next row and wraps from the last to row 0. In an editor it
    // only brings the focus back to the grid.
    if (key == Qt::Key_Return) {
        if (hasFocus()) {
            if (getItemCount() > 0)
                selectRow(sel + 1 < getItemCount() ? sel + 1 : 0);
        } else {
            focusSwitch();
        }
        return;
    }
    const XCellData* c = cell(sel, 1);
    if (!c || !(c->isCombo || c->isSpin))
        return;
    // The focus leaves the editor before the row changes, because selecting another row deletes
    // that editor. Unlike Return, this movement stops at the first and the last row.
    setFocus(Qt::OtherFocusReason);
    const int next = key == Qt::Key_Up ? sel - 1 : sel + 1;
    if (next >= 0 && next < getItemCount())
        selectRow(next);
}

void CXListCtrl::spinValueChanged(int row) { emit valueChanged(row, nullptr); }

void CXListCtrl::activateValue()
{
    const int sel = getSel();
    const XCellData* c = cell(sel, 1);
    if (!c)
        return;
    if (c->isCombo)
        openDropDown(sel, 1);
    else if (c->isEdit || c->isSpin)
        focusSwitch();
}

void CXListCtrl::cancelEdit()
{
    const int sel = getSel();
    XCellData* c = cell(sel, 1);
    if (!c)
        return;
    if (c->isSpin && c->spinEditor && c->spinExch) {
        std::string shown;
        // The exchanger takes the saved text and hands back the one to show. If that is "5 ms",
        // the second piece, "ms", also goes back into column 2.
        c->spinExch->setFromText(sel, 1, m_savedText.toStdString(), shown);
        const QString text = QString::fromStdString(shown);
        c->spinEditor->setText(text);
        const QStringList pieces = text.split(' ', Qt::SkipEmptyParts);
        if (pieces.size() >= 2)
            setCellText(sel, 2, pieces[1]);
    } else if (c->isEdit && c->editEditor) {
        c->editEditor->setText(m_savedText);
    }
    // From an editor, focusSwitch returns the focus to the grid. The other kinds have no editor to
    // leave and act as on a double click.
    if (c->isEdit || c->isSpin)
        focusSwitch();
    else
        activateAsDoubleClick(sel);
}

// --- drop-down ---

void CXListCtrl::openDropDown(int row, int column)
{
    XCellData* c = cell(row, column);
    if (!c || !c->values)
        return;
    // Only one list is open at a time. This also releases the button whose press led here, so it
    // is painted raised again.
    closeDropDown();
    const QRect rect = cellRect(row, column);
    const QRect global(viewport()->mapToGlobal(rect.topLeft()), rect.size());
    m_combo = new CXComboList(this, this);
    m_combo->setListFont(font());
    for (const QString& choice : *c->values)
        if (!choice.isEmpty())
            m_combo->addString(choice);
    QString text = cellText(row, column);
    if (text.isEmpty() && m_combo->getCount() > 0) {
        text = m_combo->getText(0);
        setCellText(row, column, text);
    }
    const int sel = m_combo->findStringExact(text);
    m_combo->setCurSel(sel < 0 ? 0 : sel);
    // Taken after an empty cell has received the first choice, so cancelling leaves that choice
    // rather than an empty cell.
    m_comboSavedText = text;
    m_comboRow = row;
    m_comboColumn = column;
    m_combo->setGeometry(ui::comboPopupRect(global, c->visibleRows));
    m_combo->show();
    m_combo->showList();
}

void CXListCtrl::closeDropDown()
{
    if (m_combo) {
        CXComboList* list = m_combo;
        // Cleared before finish(), so that a call coming back from the list no longer matches
        // m_combo and is ignored. The list is deleted later because this may be running inside one
        // of its own handlers.
        m_combo = nullptr;
        list->finish();
        list->deleteLater();
    }
    if (XCellData* c = cell(m_pressedRow, m_pressedColumn)) {
        c->comboPressed = 0;
        updateCell(m_pressedRow, m_pressedColumn);
    }
    m_pressedRow = m_pressedColumn = -1;
}

// Shows the choice in the cell while the user moves through the list. comboTake makes it final,
// and comboCancel restores the saved text.
void CXListCtrl::comboMoved(CXComboList* list)
{
    if (list == m_combo)
        setCellText(m_comboRow, m_comboColumn, list->getText(list->getCurSel()));
}

void CXListCtrl::comboTake(CXComboList* list)
{
    if (list != m_combo)
        return;
    const int index = list->getCurSel();
    const int row = m_comboRow, column = m_comboColumn;
    XCellData* c = cell(row, column);
    const QString text = list->getText(index);
    // The index and the text are read beforehand, since this gives the list up for deletion. An
    // index below 0 still closes the list but selects nothing.
    closeDropDown();
    if (index < 0 || !c)
        return;
    setCellText(row, column, text);
    c->selection = index;
    emit comboSelection(row, column);
    emit valueChanged(index, getRowCells(row));
}

void CXListCtrl::comboCancel(CXComboList* list)
{
    if (list != m_combo)
        return;
    setCellText(m_comboRow, m_comboColumn, m_comboSavedText);
    closeDropDown();
}

// --- input ---

void CXListCtrl::toggleCheck(int row, int column)
{
    XCellData* c = cell(row, column);
    if (!c || c->checkState == -1)
        return;
    c->checkState = c->checkState ? 0 : 1;
    updateCell(row, column);
    emit checkboxClicked(row, column);
    emit valueChanged(row, getRowCells(row));
}

void CXListCtrl::nextChoice(int row, int column, int direction)
{
    XCellData* c = cell(row, column);
    if (!c || !c->values || c->values->isEmpty())
        return;
    const int n = static_cast<int>(c->values->size());
    if (c->selection < 0 || c->selection >= n)
        return;
    // Adding n keeps the sum from going negative, as % would keep the sign: with 3 choices, a step
    // of -1 from 0 gives (0 - 1 + 3) % 3 = 2, the last one. The callers emit valueChanged.
    c->selection = (c->selection + direction + n) % n;
    setCellText(row, column, c->values->at(c->selection));
}

void CXListCtrl::activateAsDoubleClick(int row)
{
    XCellData* c = cell(row, 1);
    if (!c)
        return;
    if (c->isCombo && !c->comboPressed)
        nextChoice(row, 1, 1);
    else if (c->checkState != -1)
        toggleCheck(row, 1);
    else if (c->isEdit || c->isSpin)
        focusSwitch();
    emit valueChanged(row, getRowCells(row));
}

void CXListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Stored before the base class handles the press, because that can change the current row and
    // createEditors compares this point with the cells of the new editors.
    m_lastDown = pos;
    const QModelIndex index = indexAt(pos);
    if (m_combo)
        comboCancel(m_combo);
    CNAdvListCtrl::mousePressEvent(event);
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    const int row = index.row(), column = index.column();
    XCellData* c = cell(row, column);
    if (!c)
        return;
    if (c->checkState != -1) {
        toggleCheck(row, column);
    } else if (c->isCombo) {
        const QRect rect = cellRect(row, column);
        if (pos.x() >= rect.right() + 1 - rect.height()) {
            c->comboPressed = 1;
            m_pressedRow = row;
            m_pressedColumn = column;
            updateCell(row, column);
            // Queued, so the list opens from the event loop after this press has been handled. Row
            // and column are captured by value because m_pressedRow may be reset by then;
            // openDropDown looks the cell up again and does nothing if it is gone.
            QMetaObject::invokeMethod(
                this, [this, row, column] { openDropDown(row, column); }, Qt::QueuedConnection);
        }
    }
}

void CXListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    CNAdvListCtrl::mouseReleaseEvent(event);
    // Cleared after use, so that later releases leave the focus where it is.
    if (m_focusAfterRelease) {
        m_focusAfterRelease->setFocus(Qt::MouseFocusReason);
        m_focusAfterRelease = nullptr;
    }
}

void CXListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    CNAdvListCtrl::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    // Qt delivers the second press of a double click here, not to mousePressEvent, so the box is
    // toggled for it too. Column 1 is left out because activateAsDoubleClick toggles that one.
    if (XCellData* c = cell(index.row(), index.column()); c && c->checkState != -1 && index.column() != 1)
        toggleCheck(index.row(), index.column());
    activateAsDoubleClick(getSel());
}

void CXListCtrl::keyPressEvent(QKeyEvent* event)
{
    const int sel = getSel();
    XCellData* c = cell(sel, 1);
    switch (event->key()) {
    case Qt::Key_Space:
        // Edit and spin cells only move the focus here, so no valueChanged is sent before anything
        // has been edited.
        if (c && (c->isEdit || c->isSpin))
            focusSwitch();
        else
            activateAsDoubleClick(sel);
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (c && c->isCombo && c->values && !c->values->isEmpty()) {
            nextChoice(sel, 1, event->key() == Qt::Key_Left ? -1 : 1);
            emit valueChanged(sel, getRowCells(sel));
            event->accept();
            return;
        }
        if (c && c->checkState != -1) {
            toggleCheck(sel, 1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    // The keypad Enter is passed on as Return, the only one of the two that navigationKey tests
    // for.
    case Qt::Key_Enter:
        navigationKey(Qt::Key_Return, nullptr);
        event->accept();
        return;
    default:
        break;
    }
    CNAdvListCtrl::keyPressEvent(event);
}

void CXListCtrl::wheelEvent(QWheelEvent* event)
{
    const int steps = m_wheel.add(event->angleDelta().y());
    // Accepted even when no whole step has built up, so the wheel does not scroll a parent as
    // well.
    event->accept();
    for (int i = 0; i < std::abs(steps); ++i) {
        const bool up = steps > 0;
        // Read again for each step, since the previous one may have selected another row.
        const int sel = getSel();
        const XCellData* c = cell(sel, 1);
        // A spin editor with the focus takes the wheel first, then an open list; otherwise the
        // selection moves by one row and stops at the ends.
        if (c && c->spinEditor && containsFocus(c->spinEditor)) {
            c->spinEditor->stepBy(up ? 1 : -1);
        } else if (m_combo) {
            m_combo->moveSelection(up ? 0 : -1);
            comboMoved(m_combo);
        } else if (up ? sel > 0 : sel + 1 < getItemCount()) {
            selectRow(up ? sel - 1 : sel + 1);
        }
    }
}

void CXListCtrl::focusInEvent(QFocusEvent* event)
{
    // With a list open, the focus coming back is not treated as leaving an editor, so
    // m_editorFocused keeps its value.
    if (m_combo)
        return;
    CNAdvListCtrl::focusInEvent(event);
    m_editorFocused = false;
}
