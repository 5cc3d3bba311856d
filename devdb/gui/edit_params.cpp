/*
 * Runs the dialog that edits the current chip's programming parameters, with two more rows for
 * file extension and format. Spin cells write straight into the live parameters through the shared
 * CSpinExch, so the dialog takes a snapshot on opening and cancelling restores it. The file rows
 * stay in the grid until OK hands them to the extension base. Defaults and a loaded parameter file
 * change the live values too, then refresh the rows.
 */
#include "devdb/gui/edit_params.h"

#include <QBoxLayout>
#include <cstdio>

#include "buffers/device_context.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_hooks.h"
#include "devdb/ext_base.h"
#include "devdb/gui/devdb_gui_resources.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"
#include "platform/codepage.h"
#include "ui/file_chooser.h"
#include "ui/help.h"
#include "ui/image_button.h"
#include "ui/ui_helpers.h"

#include <QShortcut>

namespace {

constexpr const char* kParFilter = "Parameters File(*.par)|*.par|All Files(*.*)|*.*||";

int model() { return devdbHooks().programmerModel ? devdbHooks().programmerModel() : 1; }

} // namespace

// --- CSpinExch ---

CSpinExch& spinExch()
{
    static CSpinExch exch;
    return exch;
}

// Keeps both pointers without owning them. The vector may be refilled, as loadValues does, but it
// must stay at its address until the next bind.
void CSpinExch::bind(CXListCtrl* list, std::vector<ParamRow>* rows)
{
    m_list = list;
    m_rows = rows;
}

// The pointer is good only until the rows are rebuilt. Null covers both an unbound exchange and
// rows past the parameters, such as the file rows.
ParamRow* CSpinExch::rowAt(int row) const
{
    if (!m_rows || row < 0 || row >= static_cast<int>(m_rows->size()))
        return nullptr;
    return &(*m_rows)[static_cast<std::size_t>(row)];
}

void CSpinExch::showRow(int row)
{
    ParamRow* r = rowAt(row);
    if (!r || !m_list)
        return;
    m_list->setItemText(row, 1, QString::fromStdString(r->value));
    m_list->setItemText(row, 2, QString::fromStdString(r->meas));
}

void CSpinExch::applyText(int row, int column, const std::string& text)
{
    std::string shown;
    setFromText(row, column, text, shown);
    showRow(row);
}

void CSpinExch::setFromText(int row, int, const std::string& text, std::string& shown)
{
    ParamRow* r = rowAt(row);
    if (!r)
        return;
    // The row's unit is appended, so typing 5 in a row measured in "ms" is parsed as "5 ms". The
    // row is then read back, because the accepted value and unit are what must be shown.
    setParamFromText((text + " " + r->meas).c_str(), r->index);
    refreshParamRow(*r);
    shown = r->value;
    if (m_list)
        m_list->setItemText(row, 2, QString::fromStdString(r->meas));
}

void CSpinExch::getValueText(int row, int, std::string& text)
{
    if (ParamRow* r = rowAt(row))
        text = r->value;
}

int CSpinExch::step(int row, int, int delta)
{
    ParamRow* r = rowAt(row);
    if (!r)
        return 0;
    int value = 0;
    // A delta of 0 only reads the current value; any other delta changes the parameter through
    // stepParam.
    if (delta == 0) {
        ParamInfo info;
        getParam(r->index, info);
        value = info.value;
    } else {
        value = stepParam(r->index, delta);
    }
    refreshParamRow(*r);
    showRow(row);
    return value;
}

// --- CEditParams ---

CEditParams::CEditParams(const std::string& chipName, bool storeAreas, QWidget* parent)
    : CPropertyDlg(146, 30, parent), m_chipName(chipName), m_storeAreas(storeAreas)
{
    initDevdbGuiResources();
    setWindowTitle("Programming Parameters");
    m_grid = new CXListCtrl;
    m_grid->setProperty("ctrlId", 1032);
    contentLayout()->addWidget(m_grid);
    connect(m_grid, &CXListCtrl::comboSelection, this, [this](int row, int) {
        // Grid rows are mapped to record numbers through m_rowIndex before the comparison with
        // m_formatRow, which is a record number.
        if (row >= 0 && row < static_cast<int>(m_rowIndex.size()) && m_rowIndex[static_cast<std::size_t>(row)] == m_formatRow)
            m_formatChosen = true;
    });

    m_defaults = new CImageButton(this);
    m_defaults->setProperty("ctrlId", 1057);
    m_save = new CImageButton(this);
    m_save->setProperty("ctrlId", 1038);
    m_load = new CImageButton(this);
    m_load->setProperty("ctrlId", 1039);
    int x = 10;
    for (CImageButton* b : {m_defaults, m_save, m_load}) {
        b->setGeometry(x, 3, 26, 24);
        // An auto-default button in a dialog can be pressed by Enter; these three must react only
        // when used directly. They sit at x 10, 40 and 70.
        b->setAutoDefault(false);
        x += 30;
    }
    connect(m_defaults, &QPushButton::clicked, this, [this] { onDefaults(); });
    connect(m_save, &QPushButton::clicked, this, [this] { onSave(); });
    connect(m_load, &QPushButton::clicked, this, [this] { onLoad(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ui::showHelpTopic(43); });
    resize(ui::dialogUnits(330, 220));
}

CEditParams::~CEditParams()
{
    // The exchange is shared, so it is released only if it still points at this grid; another
    // dialog may have bound it since.
    if (spinExch().list() == m_grid)
        spinExch().bind(nullptr, nullptr);
}

void CEditParams::onInitDialog()
{
    // Both snapshots must be taken before any edit: the text tells onOK whether something changed,
    // the other is what restoreParams goes back to.
    paramsToText(m_savedText, false);
    saveParamsForCancel();
    spinExch().bind(m_grid, &m_paramRows);
    CPropertyDlg::onInitDialog();
    const struct {
        CImageButton* button;
        int image;
        const char* tip;
    } images[] = {{m_defaults, 182, "Set default parameters"},
                  {m_save, 179, "Save parameters to file"},
                  {m_load, 180, "Load parameters from file"}};
    for (const auto& i : images) {
        i.button->setImage(i.image, qRgb(255, 0, 255));
        i.button->setTooltip(QString::fromStdString(translate(std::string(i.tip))), true);
    }
    char title[512];
    std::snprintf(title, sizeof title, translateFormat("Programming parameters for %s"),
                  cp1251ToUtf8(m_chipName).c_str());
    setWindowTitle(QString::fromUtf8(title));
}

void CEditParams::initColumns(std::vector<ListColumn>& columns)
{
    columns.push_back({translate(std::string("Name")), 330, 0});
    columns.push_back({translate(std::string("Value")), 70, 0});
    columns.push_back({translate(std::string("Meas")), 20, 0});
}

// Parameter rows come first, so record i belongs to m_paramRows[i], which fillList and CSpinExch
// depend on. With 3 parameters the extension is record 3 and the format record 4; both stay -1
// when there are no file rows.
int CEditParams::loadValues()
{
    m_paramRows = buildParamRows();
    m_records.clear();
    for (const ParamRow& row : m_paramRows) {
        PropertyRecord rec;
        rec.name = row.name;
        rec.kind = PropertyRecord::Spin;
        rec.id = static_cast<uint32_t>(row.index);
        m_records.push_back(std::move(rec));
    }
    m_extRow = m_formatRow = -1;
    if (!hasFileRows())
        return 0;
    std::string ext;
    int format = 1;
    getExtRecord()->getFile(ext, format);
    // The stored number is kept beside the combo entry, so that a format the user never touched is
    // handed back unchanged instead of passing through the entry table.
    m_storedFormat = format;
    m_formatChosen = false;

    PropertyRecord extRec;
    extRec.name = translate(std::string("File extension"));
    extRec.kind = PropertyRecord::Edit;
    extRec.choices[0].text = cp1251ToUtf8(upcase1251(ext));
    extRec.choiceCount = 1;
    m_extRow = static_cast<int>(m_records.size());
    m_records.push_back(extRec);

    PropertyRecord formatRec;
    formatRec.name = translate(std::string("File format"));
    formatRec.kind = PropertyRecord::Combo;
    for (uint32_t e = 0; e < 5; ++e)
        formatRec.choices[formatRec.choiceCount++] = {kFormatEntries[e], e};
    formatRec.value = static_cast<uint32_t>(formatEntry(format));
    m_formatRow = static_cast<int>(m_records.size());
    m_records.push_back(formatRec);
    return 0;
}

void CEditParams::fillList()
{
    CPropertyDlg::fillList();
    // Only the parameter rows get a unit and a spin cell; the file rows keep what the base class
    // filled in.
    for (std::size_t row = 0; row < m_paramRows.size(); ++row) {
        const int r = static_cast<int>(row);
        m_grid->setItemText(r, 1, QString::fromStdString(m_paramRows[row].value));
        m_grid->setItemText(r, 2, QString::fromStdString(m_paramRows[row].meas));
        m_grid->setSpinCell(r, 1, &spinExch());
    }
    m_grid->selectRow(0);
}

void CEditParams::takeFileRows()
{
    if (m_extRow < 0)
        return;
    getValuesFromList();
    // Back to CP1251 before the cut, so that 31 bytes are 31 characters. The extension was shown
    // in upper case, and updateExtRecord stores it in lower case.
    std::string ext = utf8ToCp1251(m_records[static_cast<std::size_t>(m_extRow)].choices[0].text);
    if (ext.size() > 31)
        ext.resize(31);
    const uint32_t entry = m_records[static_cast<std::size_t>(m_formatRow)].value;
    const int format = m_formatChosen ? entryFormat(static_cast<int>(entry)) : m_storedFormat;
    updateExtRecord(ext, format, m_storeAreas);
}

// Compares the parameters with the text taken on opening and asks only about a real change.
// Refusing restores the parameters but still closes the dialog, and the file rows are taken in
// either case.
void CEditParams::onOK()
{
    std::string now;
    paramsToText(now, false);
    if (now != m_savedText) {
        // Parameters that equal the device context's text are accepted without a question.
        bool take = now == devCtx().paramText;
        if (!take) {
            const Hooks& h = hooks();
            const int answer = h.showMessage ? h.showMessage(translate(std::string("Warning")),
                                                             translate(std::string("Parameters have been changed. Are You Shure ?")),
                                                             static_cast<unsigned>(MB_YESNO) | MB_ICONWARNING)
                                             : IDYES;
            // Any answer but No accepts, and without a message hook the change is accepted as
            // well.
            take = answer != IDNO;
        }
        if (take) {
            // The mark has to be set before saveChipExt, which writes nothing while the parameters
            // count as unchanged.
            setParamsChanged(true);
            setResendRequest(true);
            saveChipExt(m_storeAreas);
        } else {
            restoreParams();
        }
    }
    takeFileRows();
    closeDialog(1);
}

// Result 1 goes through onOK, which closes the dialog itself; any other result first puts back the
// parameters saved on opening.
void CEditParams::done(int result)
{
    if (result == 1) {
        onOK();
        return;
    }
    restoreParams();
    closeDialog(result);
}

void CEditParams::onDefaults()
{
    const int index = devCtx().devIndex;
    readDevDescr(index);
    // With the record gone, refresh shows the extension and format that getExtRecord derives from
    // the chip's description just read.
    removeExtRecord(index);
    refresh();
}

bool CEditParams::chooseParFile(bool open, std::string& path)
{
    ui::FileRequest request;
    request.open = open;
    request.defaultExt = "par";
    request.filter = kParFilter;
    request.initialName = getParFileName(model());
    request.parent = this;
    return ui::chooseFile(request, path);
}

void CEditParams::onSave()
{
    std::string path;
    if (!chooseParFile(false, path))
        return;
    // The new name is adopted only after a successful write, so a failed save keeps the previous
    // file name.
    if (writeParFile(path) == 0)
        setParFileName(path);
}

void CEditParams::onLoad()
{
    std::string path;
    if (!chooseParFile(true, path))
        return;
    FILE* stream = openFileReport(path, "r");
    if (!stream)
        return;
    const int result = readParFile(stream, true);
    // The error state must be read before fclose, after which the stream may not be used.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        fileError(3);
        return;
    }
    // Only results 0 and 1 make the chosen file the current one and rebuild the rows.
    if (result == 0 || result == 1) {
        setParFileName(path);
        refresh();
    }
}
