/*
 * Shows property records as rows of a grid, reads the grid back into them and handles the dialog's
 * keys. At start the list comes from getListCtrl, loadValues supplies the records and fillList
 * makes a row of each shown one. m_rowIndex maps rows to records for both directions, so the
 * records must not be reordered or removed between filling and reading back. Keys arrive through a
 * filter on the whole application, which lets the dialog act before the focused widget does.
 */
#include "ui/property_dlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

#include "common/lang.h"

namespace {

// Painting held off for a scope.
class UpdatesOff {
public:
    // The former state is kept, so that an inner scope ending does not switch painting on while an
    // outer one still holds it off.
    explicit UpdatesOff(QWidget* w) : m_w(w), m_was(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~UpdatesOff() { m_w->setUpdatesEnabled(m_was); }
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    QWidget* m_w;
    bool m_was;
};

bool isGridEditor(const QWidget* w)
{
    // A null widget gives false, because qobject_cast passes null through; handleKey relies on
    // this when nothing has the focus.
    return qobject_cast<const CXEditCtrl*>(w) || qobject_cast<const CXSpinEditCtrl*>(w);
}

} // namespace

CPropertyDlg::CPropertyDlg(int templateId, QWidget* parent) : CLngEdgeDlg(templateId, parent) { build(); }

CPropertyDlg::CPropertyDlg(int templateId, int topInset, QWidget* parent) : CLngEdgeDlg(templateId, topInset, parent)
{
    build();
}

CPropertyDlg::~CPropertyDlg()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
    // A derived dialog's exchanger is gone by now; its editors must not call it
    // when the window's hiding moves the focus.
    if (m_list)
        m_list->destroyEditors();
}

void CPropertyDlg::build()
{
    m_ok = new QPushButton("OK");
    m_ok->setProperty("ctrlId", 1);
    m_cancel = new QPushButton("Cancel");
    m_cancel->setProperty("ctrlId", 2);
    for (QPushButton* b : {m_ok, m_cancel}) {
        // With auto-default on, QDialog would pick a button for Enter by itself; handleKey makes
        // that choice instead.
        b->setAutoDefault(false);
        buttonLayout()->addWidget(b);
    }
    // This handler does not read the grid back; that takes a call of getValuesFromList.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void CPropertyDlg::onValueChanged(int, RowCells*) {}

void CPropertyDlg::initColumns(std::vector<ListColumn>& columns)
{
    columns.push_back({translate(std::string("Name")), 230, 0});
    columns.push_back({translate(std::string("Value")), 20, 0});
}

void CPropertyDlg::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    m_list = getListCtrl();
    // The flag keeps the filter from being installed twice and tells the destructor whether there
    // is one to remove.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (!m_list)
        return;
    connect(m_list, &CXListCtrl::valueChanged, this, [this](int row, RowCells* cells) { onValueChanged(row, cells); });
    std::vector<ListColumn> columns;
    initColumns(columns);
    for (std::size_t i = 0; i < columns.size(); ++i)
        m_list->insertColumn(static_cast<int>(i), QString::fromStdString(columns[i].title), columns[i].width);
    // Has to come before fillList, which reads m_records; the return value is not used.
    loadValues();
    m_list->setExtendedStyle(CXListCtrl::kGridLines | CXListCtrl::kFullRowSelect);
    fillList();
}

void CPropertyDlg::fillList()
{
    if (!m_list)
        return;
    m_list->deleteAllItems();
    m_rowIndex.clear();
    std::vector<std::unique_ptr<QStringList>> texts;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const PropertyRecord& rec = m_records[i];
        if (!rec.shown)
            continue;
        // With the middle one of three records hidden, rows 0 and 1 map to records 0 and 2.
        m_rowIndex.push_back(static_cast<int>(i));
        const int row = m_list->insertItem(m_list->getItemCount(), QString());
        // The count is capped at the array's 16 entries, so a larger choiceCount cannot index past
        // them.
        const uint32_t count = std::min(rec.choiceCount, PropertyRecord::kMaxChoices);
        // The grid gets a raw pointer to this list. Holding it by unique_ptr keeps that pointer
        // valid while the vector of lists grows.
        auto choices = std::make_unique<QStringList>();
        for (uint32_t k = 0; k < count; ++k)
            *choices << QString::fromStdString(rec.choices[k].text);
        if ((rec.kind == PropertyRecord::Edit || rec.kind == PropertyRecord::HexEdit) && choices->isEmpty())
            *choices << QString::fromStdString(rec.choices[0].text);  // where the edited text goes
        m_list->setItemText(row, 0, QString::fromStdString(rec.name), 0x000000, 0xFFFFFF);
        switch (rec.kind) {
        case PropertyRecord::Combo: {
            // Starts one past the last choice, which stands for no match. For choice values 10, 20
            // and 30, a record value of 20 selects 1 and a value of 25 leaves 3. The first of
            // equal values wins.
            int selected = static_cast<int>(count);
            for (uint32_t k = 0; k < count; ++k)
                if (rec.choices[k].value == rec.value) {
                    selected = static_cast<int>(k);
                    break;
                }
            m_list->setComboCell(row, 1, true, choices.get(), std::min(5, static_cast<int>(count)), selected);
            break;
        }
        case PropertyRecord::Check:
            m_list->setCheckCell(row, 1, rec.value != 0, choices.get());
            break;
        case PropertyRecord::Edit:
            m_list->setEditCell(row, 1, choices.get(), false, QString());
            break;
        case PropertyRecord::HexEdit:
            m_list->setEditCell(row, 1, choices.get(), true, "%.02X");
            break;
        default:
            break;  // spin rows are the derived dialog's
        }
        texts.push_back(std::move(choices));
    }
    m_rowTexts = std::move(texts);  // the rows that used the old ones are gone
    m_list->selectRow(0);
    m_list->autoSizeLastColumn();
}

void CPropertyDlg::getValuesFromList()
{
    if (!m_list)
        return;
    // Rows beyond the map have no record to write to and are left alone.
    for (int row = 0; row < m_list->getItemCount() && row < static_cast<int>(m_rowIndex.size()); ++row) {
        PropertyRecord& rec = m_records[static_cast<std::size_t>(m_rowIndex[static_cast<std::size_t>(row)])];
        RowCells* cells = m_list->getRowCells(row);
        if (!cells || cells->size() < 2)
            continue;
        // The first kind that fits decides what is stored. A combo gives its index, not the
        // choice's value: with values 10, 20 and 30 and the second one chosen, the record gets 1.
        // Since fillList compares with choice values, loadValues must set the records again before
        // the next fill. A check state of -1 leaves the record unchanged.
        const XCellData& c = (*cells)[1];
        if (c.isSpin && c.spinExch)
            rec.value = static_cast<uint32_t>(c.spinExch->step(row, 1, 0));
        else if (c.isCombo)
            rec.value = static_cast<uint32_t>(c.selection);
        else if (c.isEdit && c.values && !c.values->isEmpty())
            rec.choices[0].text = c.values->front().toStdString();
        else if (c.checkState != -1)
            rec.value = static_cast<uint32_t>(c.checkState);
    }
}

void CPropertyDlg::refresh()
{
    // Covers both calls, so the emptied grid is not painted between them.
    UpdatesOff off(this);
    loadValues();
    fillList();
}

void CPropertyDlg::resizeEvent(QResizeEvent* event)
{
    CLngEdgeDlg::resizeEvent(event);
    // A resize can arrive before onInitDialog has set the list.
    if (m_list)
        m_list->autoSizeLastColumn();
}

bool CPropertyDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and so sees events of other windows too; those that are
    // not key presses go straight to the base.
    if (event->type() != QEvent::KeyPress || !isVisible())
        return CLngEdgeDlg::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Each key once, at its first receiver, and only for this dialog's window.
    QWidget* focus = QApplication::focusWidget();
    if (!w || w->window() != this || (focus ? w != focus : w != this))
        return CLngEdgeDlg::eventFilter(watched, event);
    // True stops the key here, and the focused widget does not get it.
    return handleKey(static_cast<QKeyEvent*>(event)) || CLngEdgeDlg::eventFilter(watched, event);
}

bool CPropertyDlg::handleKey(QKeyEvent* key)
{
    QWidget* focus = QApplication::focusWidget();
    const bool inGrid = m_list && focus && (focus == m_list || m_list->isAncestorOf(focus));
    const int k = key->key();
    const bool editorKey = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down;
    if (editorKey && isGridEditor(focus))
        return false;  // the editor's own
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a focused button presses that button, so Enter on Cancel cancels; only outside
        // the buttons and the grid does it mean OK.
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
        } else if (inGrid) {
            // Queued, so the call runs from the event loop once this key event is through, not in
            // the middle of its delivery.
            QMetaObject::invokeMethod(m_list, &CXListCtrl::activateValue, Qt::QueuedConnection);
        } else {
            done(1);
        }
        return true;
    case Qt::Key_Escape:
        // While an editor has the focus, Escape is spent on the edit and the dialog stays open.
        if (inGrid && m_list->isEditorFocused())
            QMetaObject::invokeMethod(m_list, &CXListCtrl::cancelEdit, Qt::QueuedConnection);
        else
            done(2);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Inside the grid the arrows belong to the list; elsewhere they move the focus from
        // control to control as Tab does.
        if (inGrid)
            return false;
        focusPreviousChild();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (inGrid)
            return false;
        focusNextChild();
        return true;
    default:
        return false;
    }
}
