/*
 * Shows selection rows in Name and Value grids and writes the user's changes straight into shared
 * state. The erase, protection and secret dialogs change a CBitSelection on each tick; they save
 * it on opening and restore it on Cancel. The range dialog instead steps the erase addresses in
 * the engine context through one shared spin exchange, which is bound to its grid while it is
 * open. Grid rows lead to records through m_rowIndex.
 */
#include "engine/gui/selection_dlgs.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>

#include "buffers/device_context.h"
#include "common/lang.h"
#include "engine/engine_context.h"
#include "engine/selections.h"
#include "ui/help.h"
#include "ui/ui_helpers.h"

namespace enginegui {

// Keeps the row order. An empty text gives no choices, and the tick becomes the value 1 or 0.
std::vector<PropertyRecord> checkRecords(const std::vector<SelectionRow>& rows)
{
    std::vector<PropertyRecord> records;
    for (const SelectionRow& r : rows) {
        PropertyRecord rec;
        rec.name = r.name;
        rec.id = r.id;
        rec.kind = r.kind == ROW_SPIN ? PropertyRecord::Spin : PropertyRecord::Check;
        rec.choices[0].text = r.text;
        rec.choiceCount = r.text.empty() ? 0 : 1;
        rec.value = r.ticked ? 1 : 0;
        records.push_back(std::move(rec));
    }
    return records;
}

// id & (id - 1) clears the lowest set bit, so anything left means more than one bit. Id 8 gives 8
// & 7 = 0 and shifts three times, so bit 3; id 6 gives 6 & 5 = 4 and returns -1. Zero is refused
// first, as the loop would never end on it.
int secretBit(uint32_t id)
{
    if (id == 0 || (id & (id - 1)) != 0)
        return -1;
    int bit = 0;
    while (!(id & 1u)) {
        id >>= 1;
        ++bit;
    }
    return bit;
}

// The shortcut is a child of the dialog and goes away with it. The window context lets F1 work
// while the grid or a button has the focus.
void addHelpKey(QWidget* dialog, int topic)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, dialog, [topic] { ui::showHelpTopic(topic); });
}

} // namespace enginegui

namespace {

CXListCtrl* newGrid(CPropertyDlg* dlg)
{
    auto* grid = new CXListCtrl;
    grid->setProperty("ctrlId", 1028);
    dlg->contentLayout()->addWidget(grid);
    return grid;
}

QPushButton* newButton(const char* text, int id)
{
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setProperty("ctrlId", id);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// --- CEraseDlg ---

CEraseDlg::CEraseDlg(int templateId, const std::string& title, const std::vector<SelectionRow>& rows,
                     CBitSelection& selection, QWidget* parent)
    : CPropertyDlg(templateId, parent), m_selection(selection), m_rows(rows), m_title(title)
{
    // Both protection templates get the renamed OK button and the grid of buttons; only 157 also
    // gets Unprotect All.
    const bool protection = templateId == 157 || templateId == 222;
    m_unprotect = templateId == 157;
    if (protection)
        m_bottomInset = 72;
    setWindowTitle(templateId == 156 ? "Erase configuration" : "Protect configuration");
    m_grid = newGrid(this);
    m_records = enginegui::checkRecords(rows);

    QPushButton* all = newButton("Select All", 1058);
    QPushButton* none = newButton("Clear All", 1059);
    connect(all, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { selectAll(false); });
    if (protection) {
        okButton()->setText("Protect Sel.");
        // Two rows at the left of the band: the selection buttons over the
        // protection buttons of template 157.
        auto* left = new QGridLayout;
        left->addWidget(all, 0, 0);
        left->addWidget(none, 0, 1);
        if (m_unprotect) {
            QPushButton* unprotect = newButton("Unprotect All", 3);
            // Closes with a code of its own, which done() does not treat as Cancel, so the ticks
            // made so far stay in the selection.
            connect(unprotect, &QPushButton::clicked, this, [this] { done(DLG_UNPROTECT_ALL); });
            // OK leaves its old layout before it joins the new one, as a widget may sit in only
            // one.
            buttonLayout()->removeWidget(okButton());
            left->addWidget(okButton(), 1, 0);
            left->addWidget(unprotect, 1, 1);
        }
        buttonLayout()->insertLayout(0, left);
    } else {
        buttonLayout()->insertWidget(0, all);
        buttonLayout()->insertWidget(1, none);
    }
    resize(ui::dialogUnits(240, 170));
}

void CEraseDlg::onInitDialog()
{
    CPropertyDlg::onInitDialog();
    setWindowTitle(QString::fromStdString(translate(m_title)));
    // Takes the copy that done() restores on Cancel.
    m_selection.save();
}

void CEraseDlg::initColumns(std::vector<ListColumn>& columns)
{
    columns.push_back({translate(std::string("Name")), 150, 0});
    columns.push_back({translate(std::string("Value")), 20, 0});
}

// The values come from the selection, not from the ticks the rows were built with. The record id
// is the bit number itself here, and without a target every row shows as off.
int CEraseDlg::loadValues()
{
    for (PropertyRecord& rec : m_records)
        rec.value = m_selection.target() && m_selection.getBit(rec.id) ? 1 : 0;
    return 0;
}

// Ignores cells with checkState -1, rows outside the index and a selection without a target;
// otherwise the bit changes at once.
void CEraseDlg::onValueChanged(int row, RowCells* cells)
{
    if (!cells || cells->size() < 2 || (*cells)[1].checkState == -1)
        return;
    if (row < 0 || row >= static_cast<int>(m_rowIndex.size()) || !m_selection.target())
        return;
    const PropertyRecord& rec = m_records[static_cast<std::size_t>(m_rowIndex[static_cast<std::size_t>(row)])];
    m_selection.setBit(rec.id, (*cells)[1].checkState != 0);
}

// Changes the selection first; refresh then brings the grid into line with it.
void CEraseDlg::selectAll(bool on)
{
    if (m_selection.target())
        m_selection.selectAll(on);
    refresh();
}

// Restores before the base class closes, so the caller finds the old bits when the dialog returns.
void CEraseDlg::done(int result)
{
    if (result == DLG_CANCEL && m_selection.target())
        m_selection.restore();
    CPropertyDlg::done(result);
}

// --- CSecrDlg ---

CSecrDlg::CSecrDlg(const std::vector<SelectionRow>& rows, CBitSelection& selection, QWidget* parent)
    : CPropertyDlg(160, parent), m_selection(selection)
{
    setWindowTitle("Secret data");
    m_grid = newGrid(this);
    m_records = enginegui::checkRecords(rows);
    // Ids are masks here, so secretBit turns them into bit numbers. A row whose id is not a single
    // bit, or a selection without a target, keeps the tick from the row.
    for (PropertyRecord& rec : m_records) {
        const int bit = enginegui::secretBit(rec.id);
        if (bit >= 0 && m_selection.target())
            rec.value = m_selection.getBit(static_cast<unsigned>(bit)) ? 1 : 0;
    }
    enginegui::addHelpKey(this, 42);
    resize(ui::dialogUnits(180, 140));
}

void CSecrDlg::onInitDialog()
{
    m_selection.save();
    CPropertyDlg::onInitDialog();
}

void CSecrDlg::initColumns(std::vector<ListColumn>& columns)
{
    columns.push_back({translate(std::string("Name")), 130, 0});
    columns.push_back({translate(std::string("Value")), 10, 0});
}

void CSecrDlg::onValueChanged(int row, RowCells* cells)
{
    if (!cells || cells->size() < 2 || (*cells)[1].checkState == -1)
        return;
    if (row < 0 || row >= static_cast<int>(m_rowIndex.size()) || !m_selection.target())
        return;
    const PropertyRecord& rec = m_records[static_cast<std::size_t>(m_rowIndex[static_cast<std::size_t>(row)])];
    const int bit = enginegui::secretBit(rec.id);
    // A row without a single-bit id changes nothing in the selection.
    if (bit >= 0)
        m_selection.setBit(static_cast<unsigned>(bit), (*cells)[1].checkState != 0);
}

void CSecrDlg::done(int result)
{
    if (result == DLG_CANCEL && m_selection.target())
        m_selection.restore();
    CPropertyDlg::done(result);
}

// --- CSpinExchSel ---

CSpinExchSel& spinExchSel()
{
    // One exchange serves every range dialog and outlives them, which is why the list is bound and
    // unbound.
    static CSpinExchSel exch;
    return exch;
}

// Does nothing while no list is bound or for rows other than 0 and 1.
void CSpinExchSel::showAddress(int row)
{
    if (!m_list || row < 0 || row > 1)
        return;
    std::string text;
    formatEraseAddr(row, text);
    m_list->setItemText(row, 1, QString::fromStdString(text), 0x000000, 0xFFFFFF);
}

void CSpinExchSel::applyText(int row, int, const std::string&) { showAddress(row); }

void CSpinExchSel::setFromText(int row, int, const std::string&, std::string& shown)
{
    formatEraseAddr(row, shown);
}

void CSpinExchSel::getValueText(int row, int, std::string& text) { formatEraseAddr(row, text); }

// Only the sign of delta counts: -3 moves the address one step down, not three. The return value
// is the row's address after the step.
int CSpinExchSel::step(int row, int, int delta)
{
    if (row < 0 || row > 1)
        return 0;
    stepEraseAddr(row, delta >= 0 ? 1 : -1);
    showAddress(row);
    const EngineContext& e = engineCtx();
    return static_cast<int>(row ? e.eraseTo : e.eraseFrom);
}

// --- CSelectDlg ---

CSelectDlg::CSelectDlg(const std::vector<SelectionRow>& rows, QWidget* parent) : CPropertyDlg(154, parent)
{
    setWindowTitle("Erase chip");
    m_grid = newGrid(this);
    m_records = enginegui::checkRecords(rows);
    resize(ui::dialogUnits(170, 110));
}

// The grid is about to be destroyed with the dialog, so the shared exchange must let go of it. The
// test leaves a binding to another dialog's grid alone.
CSelectDlg::~CSelectDlg()
{
    if (spinExchSel().list() == m_grid)
        spinExchSel().bind(nullptr);
}

void CSelectDlg::onInitDialog()
{
    // Bound before the base class sets up the dialog, so the exchange knows this grid once its
    // cells are in use.
    spinExchSel().bind(m_grid);
    CPropertyDlg::onInitDialog();
}

void CSelectDlg::initColumns(std::vector<ListColumn>& columns)
{
    columns.push_back({translate(std::string("Name")), 100, 0});
    columns.push_back({translate(std::string("Value")), 20, 0});
}

void CSelectDlg::fillList()
{
    CPropertyDlg::fillList();
    for (std::size_t row = 0; row < m_rowIndex.size(); ++row) {
        const PropertyRecord& rec = m_records[static_cast<std::size_t>(m_rowIndex[row])];
        const int r = static_cast<int>(row);
        // The text from the record goes in first; the spin exchange then takes over the cell.
        m_grid->setItemText(r, 1, QString::fromStdString(rec.choices[0].text));
        m_grid->setSpinCell(r, 1, &spinExchSel());
    }
    m_grid->selectRow(0);
}
