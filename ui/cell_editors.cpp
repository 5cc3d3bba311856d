/*
 * Provides the in-place editors of a grid cell: a text edit with a character filter, a spin edit
 * with arrow buttons, and a popup list with its own scroll bar. The editors do not move between
 * cells or close themselves on Return; they tell the host, which decides. The spin editor keeps no
 * value of its own: it sends typed text and steps to an exchanger and then shows what the
 * exchanger gives back. The popup reports a move, a choice or a cancel, and its finished flag
 * stops further reports once it is done.
 */
#include "ui/cell_editors.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace {
bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
} // namespace

// --- CXEditCtrl ---

CXEditCtrl::CXEditCtrl(int row, int column, const QString& text, const QString& allowed, CXEditorHost* host,
                       QWidget* parent)
    : QLineEdit(text, parent), CXCtrl(row, column), m_allowed(allowed), m_host(host)
{
}

void CXEditCtrl::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Done after the base class has handled the focus, so typing replaces the whole text.
    selectAll();
    if (m_host)
        m_host->editorFocused(this);
}

void CXEditCtrl::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // While the editor is being closed the loss of focus is a consequence of that, so the host is
    // not told again.
    if (m_host && !m_closing)
        m_host->editLostFocus(this);
}

void CXEditCtrl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (m_host)
            m_host->navigationKey(key, this);
        event->accept();
        return;
    }
    if (isReturn(key)) {
        // The keypad's Enter is passed on as Key_Return too, so the host has one key to handle.
        if (m_host)
            m_host->navigationKey(Qt::Key_Return, this);
        event->accept();
        return;
    }
    // Must stand before the modifier test below, which would let Ctrl+V through to the base class
    // and insert the clipboard unfiltered.
    if (event->matches(QKeySequence::Paste)) {
        insert(ui::filterPaste(m_allowed, QApplication::clipboard()->text()));
        event->accept();
        return;
    }
    // Combinations with Ctrl or Alt bypass the character filter so that shortcuts such as copy and
    // select all keep working.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
        ui::acceptKey(m_allowed, key, event->text())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();  // a character outside the set is dropped
}

void CXEditCtrl::keyReleaseEvent(QKeyEvent* event)
{
    // The press was handled above, so its release is swallowed as well and does not travel on to a
    // parent widget.
    if (isReturn(event->key())) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

// --- CXSpinEditCtrl ---

CXSpinEditCtrl::CXSpinEditCtrl(CXSpinCtrl* spin) : QLineEdit(spin), m_spin(spin) {}

void CXSpinEditCtrl::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_focusText = text();
    if (m_spin->host())
        m_spin->host()->editorFocused(m_spin);
    selectAll();
}

void CXSpinEditCtrl::focusOutEvent(QFocusEvent* event)
{
    // Text that was typed but not confirmed with Return goes through the exchanger here, and its
    // normalised form replaces it.
    m_spin->normalise();
    QLineEdit::focusOutEvent(event);
}

void CXSpinEditCtrl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        m_spin->stepBy(key == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    if (isReturn(key)) {
        // The typed text has to reach the exchanger before the host reacts to the key, since the
        // host may move on to another cell.
        m_spin->applyTyped();
        if (m_spin->host())
            m_spin->host()->navigationKey(Qt::Key_Return, m_spin);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// --- CXESpinCtrl ---

CXESpinCtrl::CXESpinCtrl(CXSpinCtrl* spin) : QWidget(spin)
{
    auto make = [&](Qt::ArrowType arrow, int delta) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        // Keeps the focus in the edit while the buttons are used; losing it would trigger the
        // normalising step in the middle of stepping.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, spin, [spin, delta] { spin->stepBy(delta); });
        return b;
    };
    m_up = make(Qt::UpArrow, 1);
    m_down = make(Qt::DownArrow, -1);
}

void CXESpinCtrl::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 21 gives 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

// --- CXSpinCtrl ---

CXSpinCtrl::CXSpinCtrl(int row, int column, IXSpinExch* exchanger, CXEditorHost* host, QWidget* parent)
    : QWidget(parent), CXCtrl(row, column), m_exch(exchanger), m_host(host)
{
    // The edit must exist before the focus proxy is set and before showValue writes to it.
    m_edit = new CXSpinEditCtrl(this);
    m_buttons = new CXESpinCtrl(this);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    showValue();
}

QString CXSpinCtrl::getText() const { return m_edit->text(); }

void CXSpinCtrl::setText(const QString& text) { m_edit->setText(text); }

void CXSpinCtrl::showValue()
{
    // Without an exchanger the text stays empty and the edit is cleared.
    std::string text;
    if (m_exch)
        m_exch->getValueText(row, column, text);
    m_edit->setText(QString::fromStdString(text));
}

void CXSpinCtrl::stepBy(int delta)
{
    // The step's return value is not used; the text is read back from the exchanger, so any limit
    // it applies shows up. The host is told last, when the new value is already visible.
    if (m_exch)
        m_exch->step(row, column, delta);
    showValue();
    if (m_host)
        m_host->spinValueChanged(row);
}

void CXSpinCtrl::applyTyped()
{
    if (m_exch)
        m_exch->applyText(row, column, m_edit->text().toStdString());
    showValue();
    if (m_host)
        m_host->spinValueChanged(row);
}

// Unlike applyTyped, this takes the text to display from the same call and does not notify the
// host.
void CXSpinCtrl::normalise()
{
    if (!m_exch)
        return;
    std::string shown;
    m_exch->setFromText(row, column, m_edit->text().toStdString(), shown);
    m_edit->setText(QString::fromStdString(shown));
}

void CXSpinCtrl::resizeEvent(QResizeEvent*)
{
    // A cell narrower than the buttons gives the edit a width of zero, not a negative one.
    const int editWidth = std::max(width() - kButtonWidth, 0);
    m_edit->setGeometry(0, 0, editWidth, height());
    m_buttons->setGeometry(editWidth, 0, kButtonWidth, height());
}

// --- CXComboList ---

CXComboList::CXComboList(CXEditorHost* host, QWidget* parent) : QFrame(parent, Qt::Popup), m_host(host)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    m_list = new CXListBox(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes one scroll step equal one row, so the inner scroll position can be set from row
    // numbers.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->setUniformItemSizes(true);
    // Key presses arrive at the list itself and mouse events at its viewport, so both need the
    // filter.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setFocusPolicy(Qt::NoFocus);
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        QScrollBar* inner = m_list->verticalScrollBar();
        // The visible bar runs over all rows, but the list stops when its last page shows. With 10
        // rows and 4 visible, bar values 7 to 9 all give position 6.
        inner->setValue(std::min(value, inner->maximum()));
    });
}

CXComboList::~CXComboList()
{
    // The list is deleted while this object's members still exist, and the flag keeps events sent
    // during the deletion away from the host.
    m_finished = true;
    delete m_list;
}

void CXComboList::setListFont(const QFont& font) { m_list->setFont(font); }
void CXComboList::addString(const QString& text) { m_list->addItem(text); }
int CXComboList::getCount() const { return m_list->count(); }

int CXComboList::findStringExact(const QString& text) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->text() == text)
            return i;
    return -1;
}

void CXComboList::setCurSel(int index)
{
    if (index >= 0 && index < m_list->count())
        m_list->setCurrentRow(index);
}

int CXComboList::getCurSel() const { return m_list->currentRow(); }

QString CXComboList::getText(int index) const
{
    const QListWidgetItem* item = m_list->item(index);
    return item ? item->text() : QString();
}

void CXComboList::moveSelection(int direction)
{
    const int cur = getCurSel();
    // A positive or zero direction goes towards the first row, a negative one towards the last; at
    // either end the selection stays put.
    if (direction >= 0) {
        if (cur > 0)
            setCurSel(cur - 1);
    } else if (cur < getCount() - 1) {
        setCurSel(cur + 1);
    }
    syncBar();
}

int CXComboList::visibleItems() const
{
    const int itemHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : 0;
    // A height of 100 with rows of 18 gives 5. The result is at least 1, also for an empty list,
    // so a page step is never zero.
    return itemHeight > 0 ? std::max(m_list->viewport()->height() / itemHeight, 1) : 1;
}

QStringList CXComboList::items() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void CXComboList::layoutParts()
{
    const QRect inner = contentsRect();
    m_list->setGeometry(inner.left(), inner.top(), std::max(inner.width() - kBarWidth, 0), inner.height());
    m_bar->setGeometry(inner.right() + 1 - kBarWidth, inner.top(), kBarWidth, inner.height());
}

void CXComboList::resizeEvent(QResizeEvent*) { layoutParts(); }

void CXComboList::syncBar()
{
    // The bar follows the selection without signalling back; otherwise its handler would scroll
    // the list to put the current row on top instead of just bringing it into view.
    const QSignalBlocker block(m_bar);
    m_bar->setValue(std::max(getCurSel(), 0));
    m_list->scrollToItem(m_list->currentItem());
}

void CXComboList::showList()
{
    m_list->setFocus();
    // Size and scroll range are worked out on the first call only, so the rows and the font must
    // be set before it.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    if (m_list->count() > 0)
        resize(width(), ui::wholeItemHeight(height(), frameWidth(), m_list->sizeHintForRow(0)));
    layoutParts();
    // Forces the pending layout now, because the list's scroll maximum must be up to date before a
    // position is set below.
    m_list->doItemsLayout();
    const int cur = std::max(getCurSel(), 0);
    {
        const QSignalBlocker block(m_bar);
        m_bar->setRange(0, std::max(getCount() - 1, 0));
        m_bar->setPageStep(visibleItems());
        m_bar->setValue(cur);
    }
    // Leaves one row visible above the current one where possible: row 5 puts row 4 on top, and
    // row 0 stays at 0.
    m_list->verticalScrollBar()->setValue(std::max(cur - 1, 0));
}

void CXComboList::finish()
{
    // Set before hiding, because hideEvent would otherwise report a cancel after a choice was
    // already made.
    m_finished = true;
    hide();
}

bool CXComboList::eventFilter(QObject* watched, QEvent* event)
{
    if (m_finished || !m_host)
        return QFrame::eventFilter(watched, event);
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const ui::ComboKeyResult r = ui::comboListKey(key->key(), items(), getCurSel(), visibleItems());
        switch (r.action) {
        case ui::ComboAction::Move:
            setCurSel(r.index);
            syncBar();
            m_host->comboMoved(this);
            break;
        case ui::ComboAction::Take:
            m_host->comboTake(this);
            break;
        case ui::ComboAction::Cancel:
            m_host->comboCancel(this);
            break;
        case ui::ComboAction::None:
            break;
        }
        // Every key press is consumed, even one without an action, so the list's own key handling
        // never changes the selection.
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A release on empty space below the rows takes nothing, but is still consumed.
            if (QListWidgetItem* item = m_list->itemAt(mouse->position().toPoint())) {
                m_list->setCurrentItem(item);
                m_host->comboTake(this);
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CXComboList::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!m_finished && m_host) {
        // Set before the call so that the host can hide or finish the popup in response without a
        // second cancel.
        m_finished = true;
        m_host->comboCancel(this);
    }
}
