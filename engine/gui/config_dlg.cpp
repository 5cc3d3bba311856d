/*
 * Edits a device's configuration rows in a grid and moves them between three places: the row
 * model, the property records the grid works on, and the buffer. Loading goes from model to
 * records to grid; an edit goes back the same way through takeList and is then stored in the
 * buffer. Reading the device fills the buffer first and then the model and the grid. The hex text
 * comes from the engine, not from the grid, so it is refreshed after the buffer has changed.
 */
#include "engine/gui/config_dlg.h"

#include <QBoxLayout>
#include <QLabel>

#include "common/lang.h"
#include "common/messages.h"
#include "common/trace_log.h"
#include "engine/config_cmds.h"
#include "engine/device_ops.h"
#include "engine/gui/engine_gui_resources.h"
#include "engine/gui/selection_dlgs.h"
#include "ui/image_button.h"
#include "ui/ui_helpers.h"

namespace enginegui {

// Makes exactly one record per row, in row order, so that recordsToRows can pair them again by
// index. A choice row hands over its value as it is, while the record read back from the grid
// carries the index of the choice.
std::vector<PropertyRecord> configRecords(const ConfigRowModel& model)
{
    std::vector<PropertyRecord> records;
    for (const ConfigRow& row : model.rows) {
        PropertyRecord rec;
        rec.name = row.name;
        if (row.kind == ConfigRowKind::Edit) {
            rec.kind = PropertyRecord::Edit;
            rec.choices[0].text = row.text;
            rec.choiceCount = 1;
        } else {
            rec.kind = PropertyRecord::Combo;
            for (const ConfigChoice& c : row.choices) {
                // Choices past kMaxChoices are dropped, which keeps the write below inside the
                // array.
                if (rec.choiceCount == PropertyRecord::kMaxChoices)
                    break;
                rec.choices[rec.choiceCount++] = {c.text, c.value};
            }
            rec.value = row.value;
        }
        records.push_back(std::move(rec));
    }
    return records;
}

// Turns a combo's index back into the value of that choice: with choice values 4 and 6, index 1
// sets the row to 6. An index at or past choiceCount leaves the row's value as it was, and the
// shorter of the two lists ends the loop.
void recordsToRows(const std::vector<PropertyRecord>& records, ConfigRowModel& model)
{
    for (std::size_t k = 0; k < records.size() && k < model.rows.size(); ++k) {
        const PropertyRecord& rec = records[k];
        ConfigRow& row = model.rows[k];
        if (row.kind == ConfigRowKind::Edit)
            row.text = rec.choices[0].text;
        else if (rec.value < rec.choiceCount)
            row.value = rec.choices[rec.value].value;
    }
}

} // namespace enginegui

CConfigurationEditDlg::CConfigurationEditDlg(ConfigRowModel& model, std::function<bool()> linkFree, QWidget* parent)
    : CPropertyDlg(143, 45, parent), m_model(model), m_linkFree(std::move(linkFree))
{
    // Registers the bitmaps before setImage below asks for them.
    initEngineGuiResources();
    setWindowTitle("Configuration bits");
    m_grid = new CXListCtrl;
    m_grid->setProperty("ctrlId", 1028);
    contentLayout()->addWidget(m_grid);

    m_program = new CImageButton(this);
    m_program->setProperty("ctrlId", 1031);
    m_read = new CImageButton(this);
    m_read->setProperty("ctrlId", 1030);
    const struct {
        CImageButton* button;
        int image;
        const char* tip;
    } buttons[] = {{m_program, 185, "Program configuration"}, {m_read, 186, "Read configuration"}};
    // The buttons are placed by hand, outside the layouts: 30 wide at a pitch of 34, so at x 10
    // and 44 with a gap of 4.
    int x = 10;
    for (const auto& b : buttons) {
        b.button->setImage(b.image, qRgb(255, 0, 255));
        b.button->setStyle(CImageButton::STYLE_VCENTER);
        b.button->setTooltip(QString::fromStdString(translate(std::string(b.tip))), true);
        b.button->setGeometry(x, 8, 30, 30);
        // Keeps Enter from pressing a device button that happens to have the focus.
        b.button->setAutoDefault(false);
        x += 34;
    }
    connect(m_read, &QPushButton::clicked, this, [this] { readConfig(); });
    connect(m_program, &QPushButton::clicked, this, [this] { programConfig(); });

    m_hex = new QLabel;
    m_hex->setProperty("ctrlId", 1057);
    m_hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttonLayout()->insertWidget(0, m_hex);
    enginegui::addHelpKey(this, 41);
    resize(ui::dialogUnits(260, 180));
}

// An empty function counts as a free link.
bool CConfigurationEditDlg::linkFree() const { return !m_linkFree || m_linkFree(); }

void CConfigurationEditDlg::onInitDialog()
{
    CPropertyDlg::onInitDialog();
    setWindowTitle(QString::fromStdString(translate(std::string("Configuration bits"))));
    showHex();
}

// Rebuilds the records from the model, so the model must be up to date before the list is loaded
// again.
int CConfigurationEditDlg::loadValues()
{
    m_records = enginegui::configRecords(m_model);
    return 0;
}

void CConfigurationEditDlg::fillList()
{
    CPropertyDlg::fillList();
    // Rows of entries that do not apply to the device stay, without a choice.
    for (std::size_t row = 0; row < m_rowIndex.size(); ++row) {
        // m_rowIndex leads from the grid row to the record, and the same index fits the model
        // because configRecords skips no row.
        const std::size_t k = static_cast<std::size_t>(m_rowIndex[row]);
        if (k >= m_model.rows.size() || m_model.rows[k].enabled)
            continue;
        RowCells* cells = m_grid->getRowCells(static_cast<int>(row));
        if (cells && cells->size() > 1 && (*cells)[1].isCombo)
            m_grid->setComboCell(static_cast<int>(row), 1, false, (*cells)[1].values, (*cells)[1].visibleRows,
                                 (*cells)[1].selection);
        m_grid->setItemText(static_cast<int>(row), 0, std::nullopt, 0x808080);
    }
}

// The grid has to reach the records first, since recordsToRows reads only those.
void CConfigurationEditDlg::takeList()
{
    getValuesFromList();
    enginegui::recordsToRows(m_records, m_model);
}

void CConfigurationEditDlg::showHex() { m_hex->setText(QString::fromStdString(configHexText())); }

// The store must precede showHex: configHexText takes no model and would otherwise give the text
// from before the edit.
void CConfigurationEditDlg::applyValues()
{
    takeList();
    storeConfigRows(m_model);
    showHex();
}

// Each edit goes through to the buffer at once, without waiting for OK.
void CConfigurationEditDlg::onValueChanged(int, RowCells*) { applyValues(); }

void CConfigurationEditDlg::readConfig()
{
    if (!linkFree()) {
        g_traceLog.printf("CConfigurationEditDlg: link busy, read refused\n");
        ErrorBeep();
        return;
    }
    // The :: picks the engine function over this method of the same name. A result other than 0
    // ends here, with the model and grid untouched.
    if (::readConfig(0) != 0) {
        ErrorBeep();
        return;
    }
    // The values read are now in the buffer; they go to the model before refresh shows them.
    for (std::size_t k = 0; k < m_model.rows.size(); ++k)
        setRowFromBuffer(m_model, k);
    refresh();
    showHex();
    OkBeep();
}

void CConfigurationEditDlg::programConfig()
{
    if (!linkFree()) {
        g_traceLog.printf("CConfigurationEditDlg: link busy, program refused\n");
        ErrorBeep();
        return;
    }
    // Stores what the grid shows before programming starts.
    applyValues();
    ::programConfig(true);
}

// Result 1 is OK: the grid is taken into the model before the base class closes the dialog. Other
// results leave the model as the last edit or read left it.
void CConfigurationEditDlg::done(int result)
{
    if (result == 1)
        takeList();
    CPropertyDlg::done(result);
}

CConf1801::CConf1801(ConfigRowModel& model, std::function<bool()> linkFree, QWidget* parent)
    : CConfigurationEditDlg(model, std::move(linkFree), parent)
{
}

// Builds the rows only when the model is not already one row of eight choices, so loading again
// keeps the value chosen so far.
int CConf1801::loadValues()
{
    if (m_model.rows.size() != 1 || m_model.rows[0].choices.size() != 8)
        buildDeviceCodeRows(m_model);
    return CConfigurationEditDlg::loadValues();
}
