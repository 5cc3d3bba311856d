/*
 * Turns a hand-picked list of commands into a script and runs it, and turns a script file back
 * into such a list. The chosen rows own their command objects. Before a script is built,
 * storeAdvancedList copies them to the list shared through autoprogHooks, and readValues takes the
 * chip and areas from the widgets. A run goes through beginRun, then the runner on its own thread,
 * then onScriptEnd, which passes the end notice to onBridgeMessage and so to runEnded on the UI
 * thread. m_running spans that whole path: the handlers check it, updateButtons disables controls
 * by it, and done puts off closing while it is set.
 */
#include "autoprog/autoprog_adv.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include <filesystem>

#include "autoprog/autoprog_device.h"
#include "autoprog/autoprog_dialog.h"
#include "autoprog/autoprog_resources.h"
#include "autoprog/prg_commands.h"
#include "autoprog/script_builder.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/dev_library.h"
#include "devdb/gui/select_chip.h"
#include "devdb/settip.h"
#include "engine/command_layer.h"
#include "platform/codepage.h"
#include "script/decomp_prog.h"
#include "script/script.h"
#include "script/script_exec_env.h"
#include "ui/file_chooser.h"
#include "ui/image_button.h"
#include "ui/ui_helpers.h"

namespace {

constexpr const char* kScriptOpenFilter = "Script File (*.js)|*.js|All files(*.*)|*.*||";
constexpr int kParamsCommand = 1025;

struct ButtonSpec {
    int id;
    int image;
    int disabledImage;  // 0: none
    int style;
    const char* tip;
};
// The top row (load, save, start; parameters at the right), then the list buttons.
constexpr ButtonSpec kButtons[8] = {
    {1097, 223, 0, 20, "Load from file"},  {1089, 224, 0, 20, "Save to file"},
    {1088, 225, 0, 20, "Start script"},    {1090, 218, 221, 20, "Script parameters"},
    {1056, 193, 0, 4, "Add Action"},       {1055, 192, 0, 4, "Remove Action"},
    {1057, 195, 0, 4, "Move Up"},          {1058, 194, 0, 4, "Move Down"},
};
// Indexes into both kButtons and m_buttons, so the order here must match the rows of the table.
// The constructor also loops over the ranges kLoad to kStart and kAdd to kDown, which therefore
// have to stay contiguous.
enum { kLoad, kSave, kStart, kParams, kAdd, kRemove, kUp, kDown };

constexpr QRgb kMask = 0xFFFF00FF;
// The top row is placed in steps of 30 from x = 10, so Load, Save and Start begin at 10, 40 and 70
// and this width leaves 4 pixels between them.
constexpr int kButtonW = 26;
constexpr int kButtonH = 24;

// QString::fromStdString decodes UTF-8, so the translated text has to be UTF-8, unlike m_chip,
// which is CP1251 and converted wherever it meets a widget.
QString tr8(const char* text) { return QString::fromStdString(translate(std::string(text))); }

// Without an installed box hook the message is dropped and the caller simply carries on.
void showBox(const std::string& text)
{
    if (hooks().showBox)
        hooks().showBox(text, MB_ICONWARNING);
}

} // namespace

// --- CDListCtrl ---

CDListCtrl::~CDListCtrl() { deleteAll(); }

// Gives null for a row out of range, including the negative index of an empty selection, so
// callers pass getSel() straight in and test only the result.
IPrgCommand* CDListCtrl::action(int row) const
{
    return row < 0 || row >= getItemCount() ? nullptr : reinterpret_cast<IPrgCommand*>(getItemData(row));
}

int CDListCtrl::insertAction(int row, IPrgCommand* action)
{
    // The data goes to the index insertItem reports, not to the requested row, so the pointer
    // lands on the row really created. An action without a descriptor or caption gets an empty
    // label.
    const PrgCommandDescr* d = action->descriptor();
    const int at = insertItem(row, d && d->caption ? tr8(d->caption) : QString());
    setItemData(at, reinterpret_cast<quintptr>(action));
    return at;
}

// Item data is a plain integer to the base list; this override gives it back its type so that the
// action's destructor runs. The destructor above calls deleteAll itself because, once the base
// destructor is running, virtual calls no longer reach this override.
void CDListCtrl::deleteItemData(quintptr data) { delete reinterpret_cast<IPrgCommand*>(data); }

// --- CAutoprogAdv ---

CAutoprogAdv::CAutoprogAdv(CScript* runner, QWidget* parent)
    : CLngEdgeDlg(188, 40, parent), m_runner(runner ? *runner : CScript::instance())
{
    initAutoprogResources();
    setWindowTitle("Autoprogramming");

    for (int i = 0; i < 8; ++i) {
        auto* b = new CImageButton(this);
        b->setProperty("ctrlId", kButtons[i].id);
        // An auto-default button takes over Enter when it has the focus; turning that off leaves
        // Enter with Exit, the dialog's default button.
        b->setAutoDefault(false);
        b->setFixedSize(kButtonW, kButtonH);
        m_buttons[i] = b;
    }
    // The top row lives in the top inset; resizeEvent keeps 1090 at the right.
    for (int i = kLoad; i <= kStart; ++i)
        m_buttons[i]->move(10 + 30 * i, 8);

    // The generic parameter keeps the static type of the list passed in, so one setup serves both
    // classes and m_chosen still receives a CDListCtrl.
    auto newList = [](auto* list, int id) {
        list->setProperty("ctrlId", id);
        list->setColumnCount(1);
        list->setHeaderLabels({tr8("Action")});
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        return list;
    };
    m_available = newList(new CNAdvListCtrl, 1033);
    m_chosen = newList(new CDListCtrl, 1087);
    m_chosen->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses on the list reach eventFilter first, which is how Delete removes a row.
    m_chosen->installEventFilter(this);

    auto* listButtons = new QVBoxLayout;
    listButtons->addStretch(1);
    for (int i = kAdd; i <= kDown; ++i)
        listButtons->addWidget(m_buttons[i]);
    listButtons->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_available, 1);
    lists->addLayout(listButtons);
    lists->addWidget(m_chosen, 1);
    contentLayout()->addLayout(lists, 1);

    m_chipEdit = new QLineEdit;
    m_chipEdit->setProperty("ctrlId", 136);
    m_chipButton = new QPushButton("...");
    m_chipButton->setProperty("ctrlId", 1006);
    m_chipButton->setAutoDefault(false);
    m_chipButton->setFixedWidth(ui::dialogUnitsX(16));
    auto* group = new QGroupBox("Process on");
    group->setProperty("ctrlId", 1103);
    auto* boxes = new QVBoxLayout(group);
    auto newBox = [boxes](const char* text, int id) {
        auto* box = new QCheckBox(QString::fromUtf8(text));
        box->setProperty("ctrlId", id);
        boxes->addWidget(box);
        return box;
    };
    m_main = newBox(" Main", 1100);
    m_eeprom = newBox(" EEPROM", 1101);
    m_config = newBox(" Configuration", 1102);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chipEdit, 2);
    bottom->addStretch(1);
    bottom->addWidget(m_chipButton, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addWidget(group, 0, Qt::AlignBottom);
    contentLayout()->addLayout(bottom);

    m_exit = new QPushButton("Exit");
    m_exit->setProperty("ctrlId", 1);
    m_exit->setDefault(true);
    buttonLayout()->addWidget(m_exit);

    connect(m_exit, &QPushButton::clicked, this, [this] { done(1); });
    const std::pair<int, void (CAutoprogAdv::*)()> actions[] = {
        {kLoad, &CAutoprogAdv::onLoadFromFile}, {kSave, &CAutoprogAdv::onSaveToFile},
        {kStart, &CAutoprogAdv::onStart},       {kParams, &CAutoprogAdv::onParams},
        {kAdd, &CAutoprogAdv::onAdd},           {kRemove, &CAutoprogAdv::onRemove},
        {kUp, &CAutoprogAdv::onMoveUp},         {kDown, &CAutoprogAdv::onMoveDown},
    };
    for (const auto& [i, slot] : actions)
        connect(m_buttons[i], &QPushButton::clicked, this, slot);
    connect(m_chipButton, &QPushButton::clicked, this, &CAutoprogAdv::onSelectChip);
    connect(m_available, &QTreeWidget::itemDoubleClicked, this, [this] { onAdd(); });
    connect(m_chosen, &QTreeWidget::itemDoubleClicked, this, [this] { onParams(); });
    connect(m_chosen, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_chosen, &QWidget::customContextMenuRequested, this, &CAutoprogAdv::chosenMenu);
    resize(ui::dialogUnits(300, 220));
}

CAutoprogAdv::~CAutoprogAdv()
{
    // The rows are cloned into the shared list before deleteAll destroys their actions. The next
    // dialog fills itself from that list.
    storeAdvancedList();
    m_chosen->deleteAll();
    if (m_running) {
        // Destroyed without done (its parent went): the run must not tell us.
        m_runner.setNotifier(nullptr);
        m_runner.stop();
    }
    // The recorder knows this dialog as a bare number, which would outlive the object. It is
    // cleared only if it is still ours, so another window's registration survives.
    if (decompProg().notifyWindow() == reinterpret_cast<quintptr>(this))
        decompProg().setNotifyWindow(0);
}

CImageButton* CAutoprogAdv::imageButton(int id) const
{
    for (int i = 0; i < 8; ++i)
        if (kButtons[i].id == id)
            return m_buttons[i];
    return nullptr;
}

QCheckBox* CAutoprogAdv::areaBox(int id) const
{
    switch (id) {
    case 1100: return m_main;
    case 1101: return m_eeprom;
    case 1102: return m_config;
    default: return nullptr;
    }
}

void CAutoprogAdv::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    for (int i = 0; i < 8; ++i) {
        CImageButton* b = m_buttons[i];
        b->setImage(kButtons[i].image, kMask);
        if (kButtons[i].disabledImage)
            b->addImage(kButtons[i].disabledImage, kMask);
        b->setStyle(kButtons[i].style);
        b->setTooltip(tr8(kButtons[i].tip), true);
    }
    // The table ends at the row with a null caption. Commands the current device does not support
    // are left out.
    for (const PrgCommandDescr* row = prgCommandTable(); row->caption; ++row) {
        if (!isActionSupported(row->id))
            continue;
        const int at = m_available->insertItem(m_available->getItemCount(), tr8(row->caption));
        // These rows point into the command table and own nothing, whereas the rows of m_chosen
        // own their data.
        m_available->setItemData(at, reinterpret_cast<quintptr>(row));
    }
    // Both the hook and the list it returns may be null, in which case the dialog starts with no
    // chosen actions. Clones are inserted because the rows delete what they hold, while the shared
    // list keeps its own objects.
    if (ptrlist<IPrgCommand>* stored = autoprogHooks().advancedList ? autoprogHooks().advancedList() : nullptr)
        for (IPrgCommand* a : *stored)
            if (isActionSupported(a->descriptor()->id))
                m_chosen->insertAction(m_chosen->getItemCount(), a->clone());
    const int first = m_available->selectFirstIfNone();
    if (first >= 0)
        m_available->selectItem(first);
    for (CNAdvListCtrl* list : {static_cast<CNAdvListCtrl*>(m_available), static_cast<CNAdvListCtrl*>(m_chosen)})
        list->autoSizeColumn(0);

    const MemAreas areas = memAreasFromBits(hooks().sendMainFrame ? hooks().sendMainFrame(UM_GET_MEM_AREAS, 0, 0) : 7);
    m_isMain = areas.isMain;
    m_isEeprom = areas.isEeprom;
    m_isConfig = areas.isConfig;
    // The name has to be fetched before showValues, which writes m_chip into the edit field.
    m_chip = autoprogDevice().deviceName();
    showValues();
    enableAreas();
}

void CAutoprogAdv::resizeEvent(QResizeEvent* event)
{
    CLngEdgeDlg::resizeEvent(event);
    // Keeps the parameters button 10 pixels from the right edge: at a width of 400 it starts at
    // 400 - 10 - 26 = 364.
    m_buttons[kParams]->move(width() - 10 - kButtonW, 8);
}

bool CAutoprogAdv::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_chosen && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // During a run the key is still swallowed but removes nothing.
        if (!m_running)
            onRemove();
        return true;
    }
    return CLngEdgeDlg::eventFilter(watched, event);
}

void CAutoprogAdv::chosenMenu(const QPoint& at)
{
    // The menu acts on the selected row, not on the one under the pointer, and does not open when
    // that row has no parameters to edit.
    IPrgCommand* a = m_chosen->action(m_chosen->getSel());
    if (m_running || !a || !a->hasParams())
        return;
    QMenu menu(this);
    QAction* params = menu.addAction(tr8("Params"));
    params->setData(kParamsCommand);
    // exec returns null when the menu is dismissed. onParams tests the run state and the selection
    // again, since both can change while the menu is open.
    if (menu.exec(m_chosen->viewport()->mapToGlobal(at)) == params)
        onParams();
}

void CAutoprogAdv::storeAdvancedList()
{
    ptrlist<IPrgCommand>* stored = autoprogHooks().advancedList ? autoprogHooks().advancedList() : nullptr;
    if (!stored)
        return;
    // The shared list is replaced as a whole, so an empty dialog list empties it too. It receives
    // clones, because the rows' own actions die with the rows.
    stored->clear();
    for (int row = 0; row < m_chosen->getItemCount(); ++row)
        stored->push_back(m_chosen->action(row)->clone());
}

// No signal tracks edits to the chip field or the boxes, so this must run before m_chip and the
// area flags are used for a script. A name typed by hand replaces the one taken from the device.
void CAutoprogAdv::readValues()
{
    m_isMain = m_main->isChecked();
    m_isEeprom = m_eeprom->isChecked();
    m_isConfig = m_config->isChecked();
    m_chip = utf8ToCp1251(m_chipEdit->text().toStdString());
}

void CAutoprogAdv::showValues()
{
    m_main->setChecked(m_isMain != 0);
    m_eeprom->setChecked(m_isEeprom != 0);
    m_config->setChecked(m_isConfig != 0);
    m_chipEdit->setText(QString::fromStdString(cp1251ToUtf8(m_chip)));
}

// Reads what the current device offers, so it has to follow every device change. It affects only
// whether the EEPROM and Configuration boxes are enabled; their check marks stay as they were.
void CAutoprogAdv::enableAreas()
{
    m_eepromAvailable = hasAdditionalArea();
    m_configAvailable = hasConfig();
    updateButtons();
}

void CAutoprogAdv::dropUnsupported()
{
    // Runs from the end so that a removal shifts only rows already checked: taking row 2 of 4
    // moves row 3 to index 2, and the loop goes on with row 1.
    for (int row = m_chosen->getItemCount() - 1; row >= 0; --row) {
        if (isActionSupported(m_chosen->action(row)->descriptor()->id))
            continue;
        delete m_chosen->action(row);
        delete m_chosen->takeTopLevelItem(row);
    }
    updateButtons();
}

// Derives every enabled state from the run flag, the selection and the device, so it must be
// called after any of these changes. Exit is left out on purpose of the set, because it is what
// stops a run.
void CAutoprogAdv::updateButtons()
{
    const bool idle = !m_running;
    const IPrgCommand* selected = m_chosen->action(m_chosen->getSel());
    for (int i : {kLoad, kSave, kAdd, kRemove, kUp, kDown})
        m_buttons[i]->setEnabled(idle);
    m_buttons[kStart]->setEnabled(idle && m_chosen->getItemCount() > 0);
    m_buttons[kParams]->setEnabled(idle && selected && selected->hasParams());
    m_chipButton->setEnabled(idle);
    m_chipEdit->setEnabled(idle);
    m_available->setEnabled(idle);
    m_chosen->setEnabled(idle);
    m_main->setEnabled(idle);
    m_eeprom->setEnabled(idle && m_eepromAvailable);
    m_config->setEnabled(idle && m_configAvailable);
}

void CAutoprogAdv::onAdd()
{
    if (m_running)
        return;
    const int source = m_available->getSel();
    if (source < 0)
        return;
    const auto* row = reinterpret_cast<const PrgCommandDescr*>(m_available->getItemData(source));
    const int sel = m_chosen->getSel();
    // The new action goes below the selected row, or to the top when nothing is selected:
    // selection 2 gives row 3, no selection gives row 0. Selecting it afterwards makes repeated
    // adds follow one another in order.
    const int at = m_chosen->insertAction(sel < 0 ? 0 : sel + 1, createPrgCommand(row->id));
    m_chosen->selectItem(at);
    updateButtons();
}

void CAutoprogAdv::onRemove()
{
    if (m_running)
        return;
    m_chosen->deleteSel();
    // Removing the last row must also turn Start off.
    updateButtons();
}

void CAutoprogAdv::onMoveUp()
{
    const int sel = m_chosen->getSel();
    // Covers both no selection, which is negative, and the first row, which cannot go higher.
    if (m_running || sel <= 0)
        return;
    m_chosen->moveItem(sel, sel - 1);
    m_chosen->selectItem(sel - 1);
}

void CAutoprogAdv::onMoveDown()
{
    const int sel = m_chosen->getSel();
    // With four rows the last index is 3, and 3 >= 4 - 1 stops the move there.
    if (m_running || sel < 0 || sel >= m_chosen->getItemCount() - 1)
        return;
    m_chosen->moveItem(sel, sel + 1);
    m_chosen->selectItem(sel + 1);
}

void CAutoprogAdv::onParams()
{
    IPrgCommand* a = m_chosen->action(m_chosen->getSel());
    // Repeats the conditions of the Params button, because a double click and the context menu get
    // here without going through it. The action is edited in place, and the shared list sees the
    // change at the next storeAdvancedList.
    if (m_running || !a || !a->hasParams())
        return;
    a->editParams();
}

void CAutoprogAdv::onSelectChip()
{
    if (m_running)
        return;
    CSelectChipAdv dlg(this);
    if (RunModal(dlg) != 1)
        return;
    // The name is read back from the device state rather than from the chooser. The areas and the
    // action list are then adjusted to that device.
    m_chip = autoprogDevice().deviceName();
    m_chipEdit->setText(QString::fromStdString(cp1251ToUtf8(m_chip)));
    enableAreas();
    dropUnsupported();
}

void CAutoprogAdv::onStart()
{
    // The runner may be shared, so it can be busy with a script this dialog did not start.
    if (m_running || m_runner.isBusy()) {
        g_traceLog.printf("CAutoprogAdv::OnStart() refused: a script runs\n");
        return;
    }
    // buildScript is given the areas and the chip but no rows, so the shared list must be brought
    // up to date first.
    storeAdvancedList();
    readValues();
    std::string text;
    MemAreas areas;
    areas.isMain = m_isMain != 0;
    areas.isConfig = m_isConfig != 0;
    areas.isEeprom = m_isEeprom != 0;
    // A failed build leaves before beginRun, so the dialog stays usable.
    if (buildScript(&text, areas, m_chip) != 0)
        return;
    g_traceLog.printf("CAutoprogAdv::OnStart() script=%s\n", text.c_str());
    // Chip assignments of this run post no chip change: the snapshot
    // restores the device when the dialog closes.
    m_runner.setExecMode(0, reinterpret_cast<quintptr>(this));
    // Must come before runText: a short script could end at once, and its end notice is ignored
    // unless m_running is already set and the notifier installed.
    beginRun(RunKind::Start);
    m_runner.runText(cp1251ToUtf8(text));
}

void CAutoprogAdv::onSaveToFile()
{
    if (m_running)
        return;
    storeAdvancedList();
    readValues();
    MemAreas areas;
    areas.isMain = m_isMain != 0;
    areas.isConfig = m_isConfig != 0;
    areas.isEeprom = m_isEeprom != 0;
    // Null takes the place of the text because no script is run here, and the result is unused
    // since no later step depends on it.
    buildScript(nullptr, areas, m_chip);
}

void CAutoprogAdv::onLoadFromFile()
{
    if (m_running || m_runner.isBusy())
        return;
    ui::FileRequest request;
    request.open = true;
    request.defaultExt = "js";
    request.filter = kScriptOpenFilter;
    request.parent = this;
    std::string path;
    if (!ui::chooseFile(request, path))
        return;
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing, so a missing path
    // and a directory both end in the message.
    if (!std::filesystem::is_regular_file(path, ec)) {
        showBox(translate(std::string("File not found")));
        return;
    }
    beginRun(RunKind::Recording);
    m_runner.runFile(path, 1, reinterpret_cast<quintptr>(this));
}

void CAutoprogAdv::beginRun(RunKind kind)
{
    m_runKind = kind;
    m_running = true;
    m_runner.setNotifier(this);
    updateButtons();
}

void CAutoprogAdv::onScriptEnd()
{
    // The UI thread takes the run's end (and clears the notifier there)
    // while this thread waits, so the recorder's list is still whole.
    if (scriptExecHooks().sendDecomp)
        scriptExecHooks().sendDecomp(reinterpret_cast<quintptr>(this), kScriptEndNotice, 0, 0);
}

void CAutoprogAdv::runEnded()
{
    m_runner.setNotifier(nullptr);
    // A recording replaces the whole chosen list with clones of the recorded actions that the
    // device supports. A Start run leaves the list alone.
    if (m_runKind == RunKind::Recording) {
        m_chosen->deleteAll();
        for (IPrgCommand* a : decompProg().actions())
            if (isActionSupported(a->descriptor()->id))
                m_chosen->insertAction(m_chosen->getItemCount(), a->clone());
    }
    // Has to be cleared before dropUnsupported, whose updateButtons would otherwise keep the
    // controls disabled, and before done, which would put off the close again.
    m_running = false;
    m_runKind = RunKind::None;
    dropUnsupported();
    if (m_closePending) {
        m_closePending = false;
        done(m_closeResult);
    }
}

intptr_t CAutoprogAdv::onBridgeMessage(unsigned code, uintptr_t wParam, intptr_t)
{
    switch (code) {
    case UM_DECOMP_CHIP: {
        // wParam carries the address of the sender's string, which has to stay alive until this
        // call returns; the name is copied here.
        m_chip = *reinterpret_cast<const std::string*>(wParam);
        m_chipEdit->setText(QString::fromStdString(cp1251ToUtf8(m_chip)));
        const int index = findDevice(m_chip.c_str());
        // An unknown name stays visible in the field, but the device and the list are not touched.
        // For a known one the device is switched first, because enableAreas and dropUnsupported
        // query it.
        if (index >= 0) {
            devCtx().devIndex = index;
            settip(false);
            enableAreas();
            dropUnsupported();
        } else {
            showBox(translate(std::string("Unknown chip name")));
        }
        return 0;
    }
    case UM_DECOMP_MAIN:
        m_isMain = wParam != 0;
        m_main->setChecked(m_isMain != 0);
        return 0;
    case UM_DECOMP_CONFIG:
        m_isConfig = wParam != 0;
        m_config->setChecked(m_isConfig != 0);
        return 0;
    case UM_DECOMP_EEPROM:
        m_isEeprom = wParam != 0;
        m_eeprom->setChecked(m_isEeprom != 0);
        return 0;
    case kScriptEndNotice:
        // A notice that arrives with no run active is ignored, so one run is not finished twice.
        if (m_running)
            runEnded();
        return 0;
    default:
        return 0;
    }
}

void CAutoprogAdv::done(int result)
{
    if (m_running) {
        // The run uses the device the snapshot restores after the close.
        m_closePending = true;
        m_closeResult = result;
        m_runner.stop();
        return;
    }
    CLngEdgeDlg::done(result);
}
