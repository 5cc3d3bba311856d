/*
 * Lets the user pick a device by type and manufacturer or by typing a name filter. Selecting a
 * type refills the manufacturers, selecting a manufacturer refills the devices, and the selected
 * device goes through showDeviceInfo() into the shared devCtx() at once. Typing takes another
 * path, from eventFilter() or the filter edit to applyFilter(), which puts the search hits
 * straight into the device list while m_searching holds the chain back. Because browsing already
 * changes devCtx().devIndex, done() puts m_savedIndex back unless OK finds a chosen row.
 */
#include "devdb/gui/select_chip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <cstdio>

#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/options.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "devdb/chip_panel.h"
#include "devdb/dev_library.h"
#include "devdb/gui/chip_list.h"
#include "devdb/gui/devdb_gui_resources.h"
#include "devdb/gui/edit_params.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"
#include "devdb/param_rows.h"
#include "devdb/settip.h"
#include "platform/codepage.h"
#include "ui/help.h"
#include "ui/sort_list_ctrl.h"
#include "ui/ui_helpers.h"

namespace devdbgui {

// Special keys are sorted out first, and what remains counts as typed text. Plain "a" gives Append
// with 'A', while Ctrl+A gives Pass and reaches the focused control. With focus in the edit
// everything passes, since the edit reports its changes through onChangeFilter().
FilterKey filterKeyAction(int key, const QString& text, Qt::KeyboardModifiers modifiers, bool focusInEdit,
                          bool focusInGroupList)
{
    if (focusInEdit)
        return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return {focusInGroupList ? FilterAction::Tab : FilterAction::Pass, 0};
    case Qt::Key_Backspace:
        return {FilterAction::Backspace, 0};
    case Qt::Key_Escape:
    case Qt::Key_Control:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return {};
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return {};
    // A character outside the basic plane takes two UTF-16 units; converting only the first would
    // hand half a character to utf8ToCp1251().
    const QString first = text.left(text.at(0).isHighSurrogate() ? 2 : 1);
    const std::string bytes = utf8ToCp1251(first.toStdString());
    // A '?' from the conversion stands for a character without a code, unless '?' itself was
    // typed; that one is appended.
    if (bytes.size() != 1 || (bytes[0] == '?' && first != "?"))
        return {FilterAction::Drop, 0};
    return {FilterAction::Append, static_cast<char>(upper1251(static_cast<uint8_t>(bytes[0])))};
}

// Each character is judged alone, and the new cursor counts the kept characters that began before
// the old one. With "a", a Chinese character and "b" and the cursor at 3, the result is "AB" with
// the cursor at 2.
QString normaliseFilterText(const QString& text, int& cursor)
{
    QString out;
    int newCursor = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        const std::string bytes = utf8ToCp1251(ch.toStdString());
        if (bytes.size() == 1 && (bytes[0] != '?' || ch == "?")) {
            const char up = static_cast<char>(upper1251(static_cast<uint8_t>(bytes[0])));
            out += QString::fromStdString(cp1251ToUtf8(std::string(1, up)));
            if (i < cursor)
                ++newCursor;
        }
        // Together with the loop's own ++i this steps over both halves of a surrogate pair.
        i += n - 1;
    }
    cursor = newCursor;
    return out;
}

} // namespace devdbgui

namespace {

// Converts CP1251 device text for Qt; a null name, as getGroupName() may give, becomes an empty
// string.
QString fromDevice(const char* bytes) { return bytes ? QString::fromStdString(cp1251ToUtf8(bytes)) : QString(); }

CSortListCtrl* newGroupList(int id)
{
    auto* list = new CSortListCtrl;
    list->setProperty("ctrlId", id);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    return list;
}

void setColumns(CSortListCtrl* list, const char* second, int w0, int w1)
{
    list->setHeaderLabels({QString::fromStdString(translate(std::string("Name"))),
                           QString::fromStdString(translate(std::string(second)))});
    list->setColumnCount(2);
    list->setColumnType(1, 1);
    list->setColumnWidth(0, w0);
    list->setColumnWidth(1, w1);
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

// The item data of the selected row, which holds the type or manufacturer number. Without a
// selection it gives 0, and the callers look that up in m_index like any other number.
quintptr selData(const CSortListCtrl* list)
{
    const int sel = list->getSel();
    return sel >= 0 ? list->getItemData(sel) : 0;
}

} // namespace

CSelectChipAdv::CSelectChipAdv(QWidget* parent) : CLngEdgeDlg(137, parent)
{
    initDevdbGuiResources();
    setWindowTitle("Select device");
    m_types = newGroupList(1027);
    m_panel = new CChipTableStatic;
    m_panel->setProperty("ctrlId", 1039);
    m_panel->setFixedWidth(ui::dialogUnitsX(315));
    m_manufs = newGroupList(1028);
    m_devices = new CChipListCtrl;
    m_devices->setProperty("ctrlId", 1006);
    m_devices->setFixedWidth(ui::dialogUnitsX(260));
    auto* search = new QLabel("Search:");
    search->setProperty("ctrlId", 1086);
    m_filterEdit = new QLineEdit;
    m_filterEdit->setProperty("ctrlId", 1031);
    m_filterEdit->setFixedWidth(ui::dialogUnitsX(80));
    m_edit = new QPushButton("Edit...");
    m_edit->setProperty("ctrlId", 1034);
    // An auto-default button would take Enter from OK while it has the focus, so OK alone keeps
    // that role.
    m_edit->setAutoDefault(false);

    auto* grid = new QGridLayout;
    auto* searchRow = new QHBoxLayout;
    searchRow->addStretch(1);
    searchRow->addWidget(search);
    searchRow->addWidget(m_filterEdit);
    grid->addLayout(searchRow, 0, 0, 1, 2);
    grid->addWidget(m_types, 1, 0);
    grid->addWidget(m_panel, 1, 1);
    auto* editRow = new QHBoxLayout;
    editRow->addStretch(1);
    editRow->addWidget(m_edit);
    grid->addLayout(editRow, 2, 0, 1, 2);
    grid->addWidget(m_manufs, 3, 0);
    grid->addWidget(m_devices, 3, 1);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    contentLayout()->addLayout(grid);

    auto* ok = new QPushButton("OK");
    ok->setProperty("ctrlId", 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setProperty("ctrlId", 2);
    auto* help = new QPushButton("Help");
    help->setProperty("ctrlId", 57670);
    for (QPushButton* b : {ok, cancel, help}) {
        if (b != ok)
            b->setAutoDefault(false);
        buttonLayout()->addWidget(b);
    }
    // Result 1 accepts the selected device; done() treats any other code as a cancel.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(help, &QPushButton::clicked, this, [] { ui::showHelpTopic(5); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [] { ui::showHelpTopic(5); });
    connect(m_edit, &QPushButton::clicked, this, [this] { onEditParams(); });

    connect(m_types, &QTreeWidget::itemSelectionChanged, this, [this] { onTypeChanged(); });
    connect(m_manufs, &QTreeWidget::itemSelectionChanged, this, [this] { onManufChanged(); });
    connect(m_devices, &CChipListCtrl::selectionMoved, this, [this] { onDeviceChanged(); });
    connect(m_devices, &QAbstractItemView::doubleClicked, this, [this] { done(1); });
    // textEdited comes only from the user's own changes. The setText() calls in showFilter() and
    // onChangeFilter() don't emit it, so they can't start the filter again.
    connect(m_filterEdit, &QLineEdit::textEdited, this, [this](const QString& t) { onChangeFilter(t); });
    resize(ui::dialogUnits(447, 321));
}

CSelectChipAdv::~CSelectChipAdv() = default;

// Fills the type list and selects the current device's type, which runs the whole chain down to
// the information panel. The index to restore must be noted before that, because showDeviceInfo()
// overwrites devCtx().devIndex.
void CSelectChipAdv::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    m_panel->setTable(&m_table);
    if (g_logoTable.empty())
        fillLogoTable();
    // Starting m_shownIndex at the loaded device spares showDeviceInfo() a readDevDescr() until
    // another device is selected.
    m_savedIndex = m_shownIndex = devCtx().devIndex;
    saveParamsForCancel();
    buildDeviceListIndex(m_index, DLI_TAVIK | DLI_TYPE_ALL | DLI_MANUF_ALL);

    const QList<QIcon> icons = {devdbgui::rowIcon(0), devdbgui::rowIcon(1), devdbgui::rowIcon(2)};
    m_types->setImageList(icons);
    m_manufs->setImageList(icons);
    m_devices->deviceModel()->icon = icons[1];
    setColumns(m_types, "Count", 90, 20);
    setColumns(m_manufs, "Count", 170, 50);
    m_devices->deviceModel()->titles[0] = QString::fromStdString(translate(std::string("Name")));
    m_devices->deviceModel()->titles[1] = QString::fromStdString(translate(std::string("Size")));
    m_devices->setColumnWidth(0, 275);

    const DevRecord* current = devRecordAt(devCtx().devIndex);
    int noted = -1;
    {
        // Signals stay off while rows are added, so that no handler runs on a half-filled list;
        // selectRow() below runs it once.
        const QSignalBlocker block(m_types);
        for (const auto& [type, manufs] : m_index) {
            std::size_t count = 0;
            for (const auto& [m, records] : manufs)
                count += records.size();
            // The halving counts on every record being listed twice within a type: groups of 30
            // and 10 plus a joint one of 40 add up to 80 and show 40.
            const int row = m_types->addItem(2, {fromDevice(getGroupName(1, type)), QString::number(count / 2)});
            m_types->setItemData(row, static_cast<quintptr>(type));
            if (current && current->type == type)
                noted = row;
        }
    }
    selectRow(m_types, noted >= 0 ? noted : 0, true);
    m_types->autoSizeLastColumn();
    m_font.create("Verdana", 16, false, false);
    m_table.setFont(&m_font);

    const WndRect r = decodeRect(selectChipWndRect);
    // A stored width of 0 means there is no rectangle to restore, and the size from the
    // constructor stays.
    if (r.right - r.left != 0)
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);

    // Typing in any control but the edit feeds the filter. This comes last because findChildren()
    // reaches only the widgets that exist now.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != m_filterEdit)
            w->installEventFilter(this);
}

// The handler is called directly because a row that is already selected would emit no signal. With
// the signal left on, a real change would run it twice. Any list other than m_types counts as the
// manufacturer list.
void CSelectChipAdv::selectRow(CSortListCtrl* list, int row, bool)
{
    {
        const QSignalBlocker block(list);
        list->selectItem(row);
    }
    if (list == m_types)
        onTypeChanged();
    else
        onManufChanged();
}

void CSelectChipAdv::selectDevice(int row, bool)
{
    {
        const QSignalBlocker block(m_devices);
        m_devices->selectItem(row);
    }
    onDeviceChanged();
}

// setText() moves the cursor to the end, so equal text is left alone and typing in the middle of
// the edit isn't disturbed.
void CSelectChipAdv::showFilter()
{
    const QString text = QString::fromStdString(cp1251ToUtf8(m_filter));
    if (m_filterEdit->text() != text)
        m_filterEdit->setText(text);
}

// Lists the manufacturers of the selected type and moves on to one of them: the current device's
// if it is among them, else row 0. A selection made outside a search drops the filter, since the
// device list will no longer show its hits.
void CSelectChipAdv::onTypeChanged()
{
    if (!m_searching) {
        m_filter.clear();
        showFilter();
    }
    g_traceLog.printf("CSelectChipAdv::OnItemchangedType() sel=%d \n", m_types->getSel());
    const int t = static_cast<int>(selData(m_types));
    const DevRecord* current = devRecordAt(devCtx().devIndex);
    int noted = -1;
    std::vector<int> manufs;
    const auto it = m_index.find(t);
    if (it != m_index.end())
        for (const auto& [m, records] : it->second) {
            const char* name = getGroupName(0, m);
            g_traceLog.printf("name=%s\n", name ? name : "");
            if (current && current->manuf == m)
                noted = static_cast<int>(manufs.size());
            manufs.push_back(m);
        }
    // The filter selects the listed type again on every keystroke: its rows
    // stay as they are unless a header click has reordered them.
    bool same = t == m_manufsType && m_manufs->getItemCount() == static_cast<int>(manufs.size());
    // Compares the rows with the index order one by one, as an equal count alone would miss a
    // reordered list.
    for (std::size_t row = 0; same && row < manufs.size(); ++row)
        same = static_cast<int>(static_cast<intptr_t>(m_manufs->getItemData(static_cast<int>(row)))) == manufs[row];
    if (!same) {
        m_manufs->setUpdatesEnabled(false);
        {
            const QSignalBlocker block(m_manufs);
            m_manufs->deleteAllItems();
            // The iterator is used only inside this loop, and manufs has entries only when the
            // type was found.
            for (const int m : manufs) {
                const int row = m_manufs->addItem(
                    0, {fromDevice(getGroupName(0, m)), QString::number(it->second.at(m).size())});
                m_manufs->setItemData(row, static_cast<quintptr>(static_cast<intptr_t>(m)));
            }
        }
        m_manufsType = t;
    }
    g_traceLog.printf("m_listManuf.setCurSel selIdx=%d\n", noted);
    selectRow(m_manufs, noted >= 0 ? noted : 0, true);
    // The same flag switched painting off above; it must not change in between, or the list would
    // stay frozen.
    if (!same) {
        m_manufs->autoSizeLastColumn();
        m_manufs->setUpdatesEnabled(true);
    }
}

void CSelectChipAdv::onManufChanged()
{
    if (!m_searching) {
        m_filter.clear();
        showFilter();
    }
    fillDeviceList();
}

// Shows the records of the selected type and manufacturer, or an empty list when the index has no
// such pair. During a search it does nothing, because fillFoundDevices() supplies the rows.
void CSelectChipAdv::fillDeviceList()
{
    if (m_searching)
        return;
    const int t = static_cast<int>(selData(m_types));
    const int m = static_cast<int>(static_cast<intptr_t>(selData(m_manufs)));
    std::vector<const DevRecord*> records;
    const auto ti = m_index.find(t);
    if (ti != m_index.end()) {
        const auto mi = ti->second.find(m);
        if (mi != ti->second.end())
            records = mi->second;
    }
    const DevRecord* current = devRecordAt(devCtx().devIndex);
    int noted = -1;
    // Records are matched by address, and this has to happen before the list is moved into the
    // model below.
    for (std::size_t i = 0; i < records.size() && noted < 0; ++i)
        if (records[i] == current)
            noted = static_cast<int>(i);
    {
        const QSignalBlocker block(m_devices);
        m_devices->deviceModel()->setRecords(std::move(records));
    }
    selectDevice(noted >= 0 ? noted : 0, false);
    m_devices->autoSizeLastColumn();
}

// Replaces the device rows with the search hits in the order given and selects the first, which
// makes it the current device in devCtx().
void CSelectChipAdv::fillFoundDevices(const std::vector<DeviceHit>& hits)
{
    std::vector<const DevRecord*> records;
    records.reserve(hits.size());
    for (const DeviceHit& h : hits)
        records.push_back(h.record);
    {
        const QSignalBlocker block(m_devices);
        m_devices->deviceModel()->setRecords(std::move(records));
    }
    selectDevice(0, false);
    m_devices->autoSizeLastColumn();
}

// Without a selected row, as after a search with no hits, the panel and devCtx() keep the device
// shown before.
void CSelectChipAdv::onDeviceChanged()
{
    if (m_devices->getSel() >= 0)
        showDeviceInfo();
}

// Makes the selected device current and redraws its panel. When the model has no record for the
// selection, the last m_record is used again, and nothing happens if there has never been one.
void CSelectChipAdv::showDeviceInfo()
{
    if (const DevRecord* r = m_devices->deviceModel()->record(m_devices->getSel()))
        m_record = r;
    if (!m_record)
        return;
    DeviceContext& d = devCtx();
    d.devIndex = m_record->index;
    d.devName = devNameOf(*m_record);
    // The description is read only when the index changes, whereas the parameter file below is
    // loaded on every call, also after onEditParams() for the same device.
    if (d.devIndex != m_shownIndex) {
        readDevDescr(d.devIndex);
        m_shownIndex = d.devIndex;
    }
    loadParFile();
    saveParamsForCancel();
    buildChipPanel(m_table, currentChipPanel());
    const char* manuf = getGroupName(0, m_record->manuf);
    m_panel->setLogo(logoIndex(manuf ? manuf : ""));
    m_panel->update();
}

// Expects a CP1251 character already upper-cased, as filterKeyAction() delivers it. One byte is
// one character there, so Backspace can drop the last byte: "27C" becomes "27".
int CSelectChipAdv::addFilterChar(char c)
{
    if (c == 13)
        return 0;
    if (c == 8) {
        if (!m_filter.empty())
            m_filter.pop_back();
    } else {
        m_filter += c;
    }
    showFilter();
    applyFilter();
    return 1;
}

// Brings typed or pasted text into the form m_filter needs before searching.
void CSelectChipAdv::onChangeFilter(const QString& text)
{
    int cursor = m_filterEdit->cursorPosition();
    const QString clean = devdbgui::normaliseFilterText(text, cursor);
    if (clean != text) {
        m_filterEdit->setText(clean);
        // setText() has put the cursor at the end; this returns it to the user's place.
        m_filterEdit->setCursorPosition(cursor);
    }
    m_filter = utf8ToCp1251(clean.toStdString());
    applyFilter();
}

// A filter searches through findDevices() regardless of the selected groups, so both group lists
// go to row 0. An empty filter returns to normal browsing from the first rows.
void CSelectChipAdv::applyFilter()
{
    ++m_applyCount;
    if (m_filter.empty()) {
        // Row 0 of each list in turn, each list's handler once.
        for (CSortListCtrl* list : {m_types, m_manufs}) {
            {
                const QSignalBlocker block(list);
                // onTypeChanged() may have picked the current device's manufacturer, so the second
                // pass moves m_manufs to row 0 again. The device list is reset after the loop for
                // the same reason.
                list->setSel(0);
            }
            list == m_types ? onTypeChanged() : onManufChanged();
        }
        {
            const QSignalBlocker block(m_devices);
            m_devices->setSel(0);
        }
        onDeviceChanged();
        return;
    }
    // While this is set, the handlers called by selectRow() neither clear m_filter nor fill the
    // device list. It must hold until the hits are in place.
    m_searching = true;
    selectRow(m_types, 0, false);
    selectRow(m_manufs, 0, false);
    std::vector<DeviceHit> hits;
    findDevices(hits, m_filter.c_str());
    fillFoundDevices(hits);
    m_searching = false;
    // Typing begun in another control continues in the device list, where the arrow keys move
    // through the hits; typing in the edit keeps its focus.
    if (!IsFocusInEdit())
        m_devices->setFocus();
}

bool CSelectChipAdv::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return CLngEdgeDlg::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    // Qt offers an unaccepted key to the parent widgets too, and those carry this filter as well.
    // Only the focused widget counts, or one keystroke could be appended twice.
    if (watched != focus)
        return CLngEdgeDlg::eventFilter(watched, event);
    const bool group = focus == m_types || focus == m_manufs;
    const devdbgui::FilterKey k =
        devdbgui::filterKeyAction(key->key(), key->text(), key->modifiers(), IsFocusInEdit(), group);
    switch (k.action) {
    case devdbgui::FilterAction::Tab:
        focusNextChild();
        return true;
    case devdbgui::FilterAction::Backspace:
        addFilterChar(8);
        return true;
    case devdbgui::FilterAction::Append:
        addFilterChar(k.ch);
        return true;
    case devdbgui::FilterAction::Drop:
        return true;
    case devdbgui::FilterAction::Pass:
        break;
    }
    return CLngEdgeDlg::eventFilter(watched, event);
}

// The areas are stored only when the selected device is the one the dialog opened with. Afterwards
// showDeviceInfo() loads the parameter file again and rebuilds the panel.
void CSelectChipAdv::onEditParams()
{
    const char* name = devCtx().devName;
    CEditParams dlg(name ? name : "", devCtx().devIndex == m_savedIndex, this);
    RunModal(dlg);
    showDeviceInfo();
}

// The right and bottom edges are exclusive, unlike QRect::right(). Left 100 and width 600 store
// 700, and onInitDialog() gets back 700 - 100 = 600.
void CSelectChipAdv::storeRect()
{
    const QRect g = geometry();
    encodeRect(WndRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, selectChipWndRect);
}

// Settles which device stays current. m_closing stops a second call that arrives while the base
// class is closing the dialog.
void CSelectChipAdv::done(int result)
{
    if (m_closing)
        return;
    storeRect();
    DeviceContext& d = devCtx();
    if (result == 1) {
        const DevRecord* chosen = m_devices->deviceModel()->record(m_devices->getSel());
        if (chosen) {
            d.devIndex = chosen->index;
            // Confirming the device the dialog opened with is no change and skips settip().
            if (d.devIndex != m_savedIndex)
                settip(true);
        } else {
            result = 2;  // a filter without hits: nothing chosen
        }
    }
    // Also reached from an OK without a chosen row, since result was set to 2 above; browsing has
    // moved devIndex, so the old one is put back.
    if (result != 1) {
        d.devIndex = m_savedIndex;
        settip(false);
    }
    m_closing = true;
    CLngEdgeDlg::done(result);
    m_closing = false;
}
