/*
 * Implements the options sheet with its Link, General and View pages and the function that runs
 * it. For the first two pages, loadFrom() copies the store into page members, onInitDialog() shows
 * them in the widgets, onOK() reads the widgets back and saveTo() returns the members to the
 * store, in that order. The View page instead edits its own copies of the two style sets, which
 * runOptionsDialog() copies back. Settings and styles are written only after the dialog ends with
 * 1.
 */
#include "app/options_dlg.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>

#include <initializer_list>

#include "app/app_state.h"
#include "app/color_combo.h"
#include "app/dialog_hooks.h"
#include "app/format_sample.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "link/port_choice.h"
#include "ui/digit_edit.h"
#include "ui/help.h"
#include "ui/ui_helpers.h"

namespace {

// Tags a widget with its numeric control id and returns the same pointer, so that creating,
// tagging and assigning fit in one expression.
template <class W>
W* withId(W* widget, int id)
{
    widget->setProperty("ctrlId", id);
    return widget;
}

QGroupBox* newGroup(const char* text, int id = -1) { return withId(new QGroupBox(QString::fromUtf8(text)), id); }
QLabel* newLabel(const char* text) { return withId(new QLabel(QString::fromUtf8(text)), -1); }

struct Choice {
    const char* text;
    int ctrlId;
};

// A group box with a row of radio buttons, numbered from 0 in group.
QGroupBox* radioRow(const char* title, std::initializer_list<Choice> choices, QButtonGroup* group)
{
    auto* box = newGroup(title);
    auto* row = new QHBoxLayout(box);
    int index = 0;
    for (const Choice& choice : choices) {
        auto* radio = withId(new QRadioButton(QString::fromUtf8(choice.text)), choice.ctrlId);
        // The group id is the position in the row, not the control id, and it is what the pages
        // store: "USB" is 0 and "Com Port" is 1, whatever their ctrlId values are.
        group->addButton(radio, index++);
        row->addWidget(radio);
    }
    row->addStretch(1);
    return box;
}

// Unchecks every button of an exclusive group, which Qt does not do by itself.
void checkIndex(QButtonGroup* group, int index)
{
    // An index without a button, such as -1 or 7 in a group of four, falls through to the code
    // that clears the whole group. Exclusivity is lifted for that step because an exclusive group
    // refuses to uncheck its checked button.
    if (QAbstractButton* b = group->button(index)) {
        b->setChecked(true);
        return;
    }
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

// Copies style by style through style(i) instead of assigning the whole object, so whatever else
// the target holds stays as it is.
void copyStyles(const CStyles& from, CStyles& to)
{
    for (int i = 0; i < STYLE_COUNT; ++i)
        to.style(i) = from.style(i);
}

// Range of the size list on the View page. A list index is the size minus kMinSize, so size 10
// sits at index 7 and the list has 20 entries.
constexpr int kMinSize = 3;
constexpr int kMaxSize = 22;

} // namespace

// Topics follow the order in which COptionsDlg adds its pages: 61 for Link, 62 for General, 63 for
// View. Reordering the pages would shift the topics.
int optionsHelpTopic(int page) { return 61 + page; }

// This setter and the three after it change every style of the set, so all categories of a window
// keep a common font; only the colours are set per category.
void setFaceAll(CStyles& styles, const std::string& face)
{
    for (int i = 0; i < STYLE_COUNT; ++i)
        styles.style(i).font.setFace(face);
}

void setSizeAll(CStyles& styles, uint32_t size)
{
    for (int i = 0; i < STYLE_COUNT; ++i)
        styles.style(i).font.setSize(size);
}

void setBoldAll(CStyles& styles, bool on)
{
    for (int i = 0; i < STYLE_COUNT; ++i)
        styles.style(i).font.setBold(on);
}

void setItalicAll(CStyles& styles, bool on)
{
    for (int i = 0; i < STYLE_COUNT; ++i)
        styles.style(i).font.setItalic(on);
}

// ---- Link

CPageLink::CPageLink(QWidget* parent) : CBoundPage(136, parent)
{
    setCaption("Link");
    // Binds each setting name to the member that holds its value while the dialog is open. The
    // STORE_END row closes the table, which is passed without a count.
    const StoreVarDescr table[] = {
        {STORE_INT, "linkUsbCom", &m_usbCom, 0},
        {STORE_INT, "linkSpeed", &m_speed, 0},
        {STORE_STR, "linkPort", &m_port, 0},
        {STORE_STR, "linkRetry", &m_retry, 0},
        {STORE_END, nullptr, nullptr, 0},
    };
    addStoreVars(m_vars, table);

    m_linkType = new QButtonGroup(this);
    auto* type = radioRow("Link  type", {{"USB", 1020}, {"Com Port", 1021}}, m_linkType);

    auto* serial = newGroup("Serial", 1025);
    auto* serialRow = new QHBoxLayout(serial);
    auto* speed = newGroup("Speed", 1024);
    auto* speedColumn = new QVBoxLayout(speed);
    m_speedGroup = new QButtonGroup(this);
    // The control ids don't run in step with the positions. The stored speed is the loop index, so
    // the order here has to match the texts set in onInitDialog().
    const int speedIds[4] = {1015, 1018, 1017, 1016};
    for (int i = 0; i < 4; ++i) {
        // The numbers get their texts after the page's translation.
        m_speedRadios[i] = withId(new QRadioButton, speedIds[i]);
        m_speedGroup->addButton(m_speedRadios[i], i);
        speedColumn->addWidget(m_speedRadios[i]);
    }
    auto* portBox = newGroup("Com port", 1023);
    auto* portColumn = new QVBoxLayout(portBox);
    m_ports = withId(new QComboBox, 1085);
    m_ports->setMinimumContentsLength(12);
    portColumn->addWidget(m_ports);
    portColumn->addStretch(1);
    serialRow->addWidget(speed);
    serialRow->addWidget(portBox, 1);

    auto* retryRow = new QHBoxLayout;
    m_retryEdit = withId(new CDigitEdit(" 0123456789"), 1019);
    m_retryEdit->setMaxChars(4);
    m_retryEdit->setMaximumWidth(ui::dialogUnitsX(30));
    retryRow->addWidget(newLabel("Retry counter:"));
    retryRow->addWidget(m_retryEdit);
    retryRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(type);
    layout->addWidget(serial);
    layout->addLayout(retryRow);
    layout->addStretch(1);

    // buttonClicked reports user clicks only, not setChecked(), so onInitDialog() has to call
    // updateEnabled() itself.
    connect(m_linkType, &QButtonGroup::buttonClicked, this, [this] { updateEnabled(); });
}

void CPageLink::onInitDialog()
{
    CBoundPage::onInitDialog();
    const char* const bauds[4] = {"115200", "57600", "19200", "9600"};
    // Position 0 is the fastest rate, so a stored speed of 2 selects "19200".
    for (int i = 0; i < 4; ++i)
        m_speedRadios[i]->setText(bauds[i]);
    for (const std::string& name : getComPortList())
        m_ports->addItem(QString::fromStdString(name));
    // Must follow the filling, because Qt selects the first entry added to an empty combo box. An
    // index of -1 clears that selection, and onOK() then leaves m_port alone.
    m_ports->setCurrentIndex(getPortIndex());
    checkIndex(m_linkType, m_usbCom);
    checkIndex(m_speedGroup, m_speed);
    m_retryEdit->setText(QString::fromStdString(m_retry));
    updateEnabled();
}

void CPageLink::updateEnabled()
{
    // With no link type checked, checkedId() is -1 and the serial controls are disabled just as
    // for USB.
    const bool com = m_linkType->checkedId() == 1;
    // The speed buttons are switched directly because their ids are not in the table below, which
    // names the port list and the group boxes.
    for (QRadioButton* r : m_speedRadios)
        r->setEnabled(com);
    static const int boxes[] = {1085, 1025, 1024, 1023, 0};
    EnableItems(this, boxes, com);
}

void CPageLink::onOK()
{
    m_usbCom = m_linkType->checkedId();
    m_speed = m_speedGroup->checkedId();
    // Without a selected entry (a USB or "/dev/" port, or one not listed) the port stays.
    if (m_ports->currentIndex() >= 0)
        m_port = m_ports->currentText().toStdString();
    m_retry = m_retryEdit->text().toStdString();
}

// ---- General

namespace {

struct GeneralBox {
    int ctrlId;
    const char* text;
    const char* setting;
};

// The row position links a box to its entry in m_values and m_boxes and also sets its place on the
// page. A new row needs kBoxCount to grow with it.
const GeneralBox kGeneralBoxes[CPageOptions::kBoxCount] = {
    {1042, "Sound", "optSound"},
    {1061, "Don't mark a block by mouse", "DontUseMouseSel"},
    {1057, "Persistent block", "optPersistentBlock"},
    {1044, "Programming Confirmation", "optPrgConf"},
    {1050, "Check Device presence", "prefCheckDevPresence"},
    {1051, "Check IDENTS before operation", "prefCheckIdents"},
    {1052, "Verify after programming", "prefVerify"},
    {1058, "Advanced Autoprogramming", "optAutoprogAdv"},
    {1059, "EEPROM/BOOTCODE separate load", "optSeparateEepromLoad"},
    {1060, "Use only JEDEC editor", "UseJedecEditor"},
    {1062, "Detect Chip Area from loaded file data", "SettingsFromFile"},
};

} // namespace

CPageOptions::CPageOptions(QWidget* parent) : CBoundPage(147, parent)
{
    setCaption("General");
    // One row for each check box, two for the settings below and one for the end mark.
    StoreVarDescr table[kBoxCount + 3];
    for (int i = 0; i < kBoxCount; ++i)
        table[i] = {STORE_INT, kGeneralBoxes[i].setting, &m_values[i], 0};
    table[kBoxCount] = {STORE_INT, "prefRadioSelectChip", &m_selectChip, 0};
    // No widget of this page shows this value; it is loaded and saved with the others, and neither
    // onInitDialog() nor onOK() changes it.
    table[kBoxCount + 1] = {STORE_INT, "pref196Security", &m_196Security, 0};
    table[kBoxCount + 2] = {STORE_END, nullptr, nullptr, 0};
    addStoreVars(m_vars, table);

    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kBoxCount; ++i) {
        m_boxes[i] = withId(new QCheckBox(QString::fromUtf8(kGeneralBoxes[i].text)), kGeneralBoxes[i].ctrlId);
        layout->addWidget(m_boxes[i]);
    }
    m_chipAction = new QButtonGroup(this);
    auto* group = radioRow("Menu chip action", {{"Select new chip", 1010}, {"Cache chip list", 1011}}, m_chipAction);
    layout->addWidget(group);
    layout->addStretch(1);
}

void CPageOptions::onInitDialog()
{
    CBoundPage::onInitDialog();
    for (int i = 0; i < kBoxCount; ++i)
        m_boxes[i]->setChecked(m_values[i] != 0);
    checkIndex(m_chipAction, m_selectChip);
}

void CPageOptions::onOK()
{
    for (int i = 0; i < kBoxCount; ++i)
        m_values[i] = m_boxes[i]->isChecked() ? 1 : 0;
    // When the stored value matched neither button and the user picked none, checkedId() is -1 and
    // the old value is kept.
    if (m_chipAction->checkedId() >= 0)
        m_selectChip = m_chipAction->checkedId();
}

// ---- View

CPageFormat::CPageFormat(const CStyles& mainStyles, const CStyles& addStyles, QWidget* parent)
    : CLngPropertyPage(163, parent), m_main("mainStyles"), m_add("addStyles")
{
    setCaption("View");
    // The page works on copies, so changes show in the sample at once while the program's own
    // styles stay untouched if the dialog is cancelled.
    copyStyles(mainStyles, m_main);
    copyStyles(addStyles, m_add);

    auto* window = newGroup("Window");
    auto* windowColumn = new QVBoxLayout(window);
    m_mainRadio = withId(new QRadioButton("Main"), 1010);
    m_addRadio = withId(new QRadioButton("Add"), 1015);
    m_mainRadio->setChecked(true);
    windowColumn->addWidget(m_mainRadio);
    windowColumn->addWidget(m_addRadio);

    auto* category = newGroup("Category");
    auto* categoryColumn = new QVBoxLayout(category);
    m_elements = withId(new QListWidget, 1066);
    categoryColumn->addWidget(m_elements);

    auto* font = newGroup("Font");
    auto* fontGrid = new QGridLayout(font);
    m_face = withId(new QFontComboBox, 1061);
    m_face->setEditable(false);
    m_size = withId(new QComboBox, 1065);
    m_bold = withId(new QCheckBox("Bold"), 1067);
    m_italic = withId(new QCheckBox("Italic"), 1068);
    fontGrid->addWidget(newLabel("Name"), 0, 0);
    fontGrid->addWidget(m_face, 0, 1, 1, 3);
    fontGrid->addWidget(newLabel("Size:"), 1, 0);
    fontGrid->addWidget(m_size, 1, 1);
    fontGrid->addWidget(m_bold, 1, 2);
    fontGrid->addWidget(m_italic, 1, 3);
    fontGrid->setColumnStretch(1, 1);

    auto* colours = new QGridLayout;
    m_background = withId(new ColorCombo, 1064);
    m_foreground = withId(new ColorCombo, 1063);
    colours->addWidget(newLabel("Background:"), 0, 0);
    colours->addWidget(m_background, 0, 1);
    colours->addWidget(newLabel("Foreground:"), 1, 0);
    colours->addWidget(m_foreground, 1, 1);
    colours->setColumnStretch(2, 1);

    m_sample = withId(new CFormatSampleCtrl, 1062);
    m_sample->setStyles(m_edited);

    auto* left = new QVBoxLayout;
    left->addWidget(window);
    left->addWidget(category, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(font);
    right->addLayout(colours);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_sample);

    connect(m_mainRadio, &QRadioButton::clicked, this, [this] { selectSet(false); });
    connect(m_addRadio, &QRadioButton::clicked, this, [this] { selectSet(true); });
    connect(m_elements, &QListWidget::currentRowChanged, this, [this] { showElement(); });
    // activated and clicked fire for user actions only. Values that showElement() puts into these
    // widgets are therefore not written back into the styles.
    connect(m_face, &QComboBox::activated, this, [this](int index) {
        setFaceAll(*m_edited, m_face->itemText(index).toStdString());
        changed();
    });
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        // Turns the list index back into a size: index 0 is 3 and index 19 is 22.
        setSizeAll(*m_edited, static_cast<uint32_t>(kMinSize + index));
        changed();
    });
    connect(m_bold, &QCheckBox::clicked, this, [this](bool on) {
        setBoldAll(*m_edited, on);
        changed();
    });
    connect(m_italic, &QCheckBox::clicked, this, [this](bool on) {
        setItalicAll(*m_edited, on);
        changed();
    });
    connect(m_background, &ColorCombo::colorChosen, this, [this](uint32_t c) {
        // Without a selected row element() is -1, which is no valid style index, so the colour is
        // not stored.
        if (element() >= 0)
            m_edited->style(element()).bkColor = c;
        changed();
    });
    connect(m_foreground, &ColorCombo::colorChosen, this, [this](uint32_t c) {
        if (element() >= 0)
            m_edited->style(element()).textColor = c;
        changed();
    });
}

int CPageFormat::element() const { return m_elements->currentRow(); }

void CPageFormat::onInitDialog()
{
    CLngPropertyPage::onInitDialog();
    for (int size = kMinSize; size <= kMaxSize; ++size)
        m_size->addItem(QString::number(size));
    // Filling the list and setting the row would fire currentRowChanged and so showElement(). The
    // signal is held back and showElement() is called once at the end, when the size list is
    // filled too.
    const QSignalBlocker blocker(m_elements);
    // The row number is used directly as the style index, so these names must stay in the order of
    // the styles: row 0 edits style(0).
    for (const char* name : {"Data", "Address", "Header", "Ascii", "Selection", "Chip"})
        m_elements->addItem(QString::fromUtf8(translate(name)));
    m_elements->setCurrentRow(0);
    showElement();
}

void CPageFormat::showElement()
{
    const int index = element();
    if (index < 0)
        return;
    // Loading the widgets must not look like a user's edit, so the signals of all six are blocked
    // until the function returns.
    const QSignalBlocker b1(m_face), b2(m_size), b3(m_bold), b4(m_italic), b5(m_background), b6(m_foreground);
    TextStyle& style = m_edited->style(index);
    const uint32_t size = style.font.getSize();
    // A size outside the list, such as 30, leaves the box without a selection; the stored size
    // remains until the user picks another.
    m_size->setCurrentIndex(size >= kMinSize && size <= kMaxSize ? static_cast<int>(size) - kMinSize : -1);
    const QString face = QString::fromUtf8(style.font.getFace() ? style.font.getFace() : "");
    // MatchFixedString compares the whole name without regard to case, so a stored face still
    // matches when only its capitals differ.
    int faceIndex = m_face->findText(face, Qt::MatchFixedString);
    if (faceIndex < 0 && !face.isEmpty()) {
        // A face this system lacks is listed under its stored name and stays.
        m_face->insertItem(0, face);
        faceIndex = 0;
    }
    m_face->setCurrentIndex(faceIndex);
    m_bold->setChecked(style.font.isBold());
    m_italic->setChecked(style.font.isItalic());
    m_background->setColor(style.bkColor);
    m_foreground->setColor(style.textColor);
    m_background->setEnabled(backgroundEditable(index));
    changed();
}

void CPageFormat::selectSet(bool add)
{
    // The pointer has to change before showElement(), which reads through it. Edits made to the
    // other set stay in its own copy, so both windows can be changed in one session.
    m_edited = add ? &m_add : &m_main;
    m_sample->setStyles(m_edited);
    showElement();
}

void CPageFormat::changed()
{
    m_sample->updateGeometry();  // a new size changes the line height
    m_sample->update();
}

// ---- Sheet

COptionsDlg::COptionsDlg(const CStyles& mainStyles, const CStyles& addStyles, const std::string& caption,
                         QWidget* parent, int firstPage)
    : CLngPropertySheet(caption, parent, firstPage),
      m_link(new CPageLink),
      m_general(new CPageOptions),
      m_view(new CPageFormat(mainStyles, addStyles))
{
    // The order of the pages defines the indexes that optionsHelpTopic() and g_lastOptionsPage
    // rely on.
    addPage(m_link);
    addPage(m_general);
    addPage(m_view);
    // The page is looked up when help is asked for, so the help signal and F1 both open the topic
    // of the page then in front.
    auto help = [this] { ui::showHelpTopic(optionsHelpTopic(activeIndex())); };
    connect(this, &CLngPropertySheet::helpRequested, this, help);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, help);
}

// Must run before the dialog is shown, since the pages fill their widgets from these variables in
// onInitDialog(). The View page takes no part: it got its styles in the constructor.
void COptionsDlg::loadFrom(COptions& store)
{
    store.copyTo(m_link->vars());
    store.copyTo(m_general->vars());
}

void COptionsDlg::saveTo(COptions& store)
{
    store.setFrom(m_link->vars());
    store.setFrom(m_general->vars());
}

void COptionsDlg::done(int result)
{
    // Recorded for any result, so the sheet reopens on the same page after a cancel too.
    g_lastOptionsPage = activeIndex();
    CLngPropertySheet::done(result);
}

bool runOptionsDialog(QWidget* parent, COptions& store)
{
    // Console mode shows no dialog; the call is traced and reported like a cancel, with nothing
    // changed.
    if (g_consoleMode) {
        traceMissingDialog("optionsDialog");
        return false;
    }
    COptionsDlg dlg(getMainStyles(), getAddStyles(), "Options", parent, g_lastOptionsPage);
    dlg.loadFrom(store);
    if (RunModal(dlg) != 1)
        return false;
    // The pages belong to dlg, which lives until the function returns, so their values can still
    // be read after the modal loop has ended.
    dlg.saveTo(store);
    copyStyles(dlg.viewPage().mainStyles(), getMainStyles());
    copyStyles(dlg.viewPage().addStyles(), getAddStyles());
    return true;
}
