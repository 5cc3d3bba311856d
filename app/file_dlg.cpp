/*
 * Provides the open and save dialog, which embeds Qt's file chooser and adds a panel for the
 * buffer range, the file offset and the extra memory areas. The free functions hold the rules for
 * filters, formats, number input and check boxes. The constructor copies the caller's FileRange,
 * build creates the widgets, and showRecord puts the record into the panel. When the chooser
 * accepts, finish stores the path and takeRecord reads the panel back into the copy. The JEDEC
 * variant has no panel, so its record passes through unchanged.
 */
#include "app/file_dlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/programmer_session.h"
#include "buffers/device_context.h"
#include "common/lang.h"
#include "devdb/ext_base.h"
#include "ui/help.h"
#include "ui/lng_dialogs.h"
#include "ui/one_dialog.h"
#include "ui/ui_helpers.h"

namespace {

// Puts the extension in place of each %s, so "*.%s|*.%s" with "hex" becomes "*.hex|*.hex". Other
// percent signs are copied as they are. Looking one character ahead stays inside the string, as
// the terminating zero follows the last character.
std::string fill(const char* pattern, const std::string& ext)
{
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += ext;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }

} // namespace

// Returns the filter text and the entry to preselect, counted from 1. For opening, formats 1 and 2
// give the extension to the hex entry, and format 0 gives it to the binary entry and selects that
// one. An unknown format gives an empty filter when opening, but entry 1 when saving.
FileDialogFilter fileDialogFilter(bool open, bool jedec, const std::string& ext, int format)
{
    if (jedec)
        return {fill(open ? "JeDec (*.%s)|*.%s|Auto (*.*)|*.*||" : "JeDec (*.%s)|*.%s||", ext), 1};
    if (open) {
        if (format == 1 || format == 2)
            return {fill("Hex Files,Motorola S-Records (*.%s)|*.%s|Binary Files(*.*)|*.*|Auto (*.*)|*.*||", ext), 1};
        if (format == 0)
            return {fill("Hex Files,Motorola S-Records (*.*)|*.*|Binary Files(*.%s)|*.%s|Auto (*.*)|*.*||", ext), 2};
        return {};
    }
    const int selected = format == 0 ? 3 : format == 2 ? 2 : 1;
    return {fill("Hex Files (*.%s)|*.*|Motorola S-Records (*.%s)|*.*|Binary Files (*.%s)|*.*||", ext), selected};
}

// The numbers follow the entry order in fileDialogFilter, so the two must change together. Entry 2
// means binary when opening but S-Record when saving. Any other entry keeps the format passed in.
uint32_t formatOfEntry(bool open, int entry, uint32_t format)
{
    switch (entry) {
    case 1: return FMT_HEX;
    case 2: return open ? FMT_BINARY : FMT_SREC;
    case 3: return open ? FMT_AUTO : FMT_BINARY;
    default: return format;
    }
}

// Base 0 accepts decimal, 0x hex and octal with a leading zero: "0x1F" gives 31 and "010" gives 8.
// Negative numbers down to -2^31 wrap, so "-1" becomes 0xFFFFFFFF. Text after the number is
// ignored. On failure value is left untouched, which takeRecord relies on.
bool parseRecordField(const std::string& text, uint32_t& value)
{
    const char* start = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    const char* digits = start;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(start, &end, 0);
    if (errno == ERANGE || end == start || v < -(1LL << 31) || v > 0xFFFFFFFFLL)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// The order is fixed: initialize, extra area, configuration. showRecord and takeRecord use the
// same indexes. The two flags of an entry become the enabled and the hidden state of its box, and
// the load texts change to save texts only when saving with FILE_MEM_ALL.
std::array<ExtraCheck, 3> extraAreaChecks(bool open, uint32_t memType, const ExtraAreaDevice& device)
{
    const bool all = memType == FILE_MEM_ALL;
    std::array<ExtraCheck, 3> c;
    c[0] = {open, true, "Initialize buffer before load file"};
    c[1] = {device.hasAdditionalArea, all, device.bootloader ? "Load Bootcode space" : "Load EEPROM"};
    c[2] = {device.hasConfig, all, "Load Configuration"};
    if (all && !open) {
        c[1].text = device.bootloader ? "Save Bootcode space" : "Save EEPROM";
        c[2].text = "Save configuration";
    }
    return c;
}

std::string deviceDefaultExt()
{
    const ExtRecord* record = getExtRecord();
    return record && !record->ext.empty() ? record->ext : std::string("hex");
}

// --- CZelFileDlg ---

CZelFileDlg::CZelFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent)
    : CZelFileDlg(record, open, name, parent, false)
{
}

// The public constructor and CJedecFileDlg both delegate to this one, so build runs once per
// dialog.
CZelFileDlg::CZelFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent, bool jedec)
    : QDialog(parent ? parent : GetModalParent()), m_record(record), m_open(open)
{
    build(name, jedec);
}

void CZelFileDlg::build(const std::string& name, bool jedec)
{
    setProperty("dialogId", jedec ? QStringLiteral("JEDEC_FILE") : QStringLiteral("FILEOPEN_TEMPLATE"));
    setWindowTitle(QString::fromUtf8(translate(m_open ? "Open" : "Save As")));
    auto* layout = new QVBoxLayout(this);

    m_files = new QFileDialog(this, Qt::Widget);
    // QDialog turns a plain Qt::Widget into a dialog window; this keeps the
    // chooser inside the dialog, shown with it.
    m_files->setWindowFlags(Qt::Widget);
    m_files->setOption(QFileDialog::DontUseNativeDialog, true);
    m_files->setOption(QFileDialog::HideNameFilterDetails, true);
    m_files->setSizeGripEnabled(false);
    m_files->setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    m_files->setFileMode(m_open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const std::string ext = deviceDefaultExt();
    m_files->setDefaultSuffix(qs(ext));
    const ExtRecord* extRecord = getExtRecord();
    // Without an extension record the format counts as 1, which preselects the hex entry.
    const FileDialogFilter filter = fileDialogFilter(m_open, jedec, ext, extRecord ? extRecord->format : 1);
    if (!filter.filter.empty()) {
        m_filters = ui::qtNameFilters(ui::convertFilter(filter.filter));
        m_files->setNameFilters(m_filters);
        selectFilterEntry(filter.selected > 0 ? filter.selected : 1);
    }
    connect(m_files, &QFileDialog::filterSelected, this, [this](const QString& selected) {
        // The chooser hides the pattern details, so the reported text may lack them. If no entry
        // matches exactly, the first one that continues with " (" is taken: "Hex Files" finds "Hex
        // Files (*.hex)". m_entry counts from 1, hence the added one.
        qsizetype at = m_filters.indexOf(selected);
        for (qsizetype i = 0; at < 0 && i < m_filters.size(); ++i)
            if (m_filters[i].startsWith(selected + " ("))
                at = i;
        if (at >= 0)
            m_entry = static_cast<int>(at) + 1;
    });
    if (!name.empty())
        m_files->selectFile(qs(name));
    connect(m_files, &QFileDialog::accepted, this, &CZelFileDlg::finish);
    connect(m_files, &QFileDialog::rejected, this, [this] { done(2); });
    layout->addWidget(m_files, 1);

    if (!jedec) {
        m_extra = new QWidget(this);
        m_extra->setObjectName(QStringLiteral("FILEOPEN_TEMPLATE"));
        auto* grid = new QGridLayout(m_extra);
        static const char* const labels[] = {"Buffer From", "Buffer Upto", "File From"};
        static const char* const checks[] = {"Initialize buffer before load file", "Load EEPROM", "Load Configuration"};
        for (int i = 0; i < 3; ++i) {
            auto* label = new QLabel(QString::fromUtf8(labels[i]));
            label->setProperty("ctrlId", -1);
            m_edits[i] = new QLineEdit;
            m_edits[i]->setProperty("ctrlId", 136 + i);
            grid->addWidget(label, i, 0);
            grid->addWidget(m_edits[i], i, 1);
            m_checks[i] = new QCheckBox(QString::fromUtf8(checks[i]));
            m_checks[i]->setProperty("ctrlId", 1073 + i);
            grid->addWidget(m_checks[i], i, 2);
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 2);
        layout->addWidget(m_extra);
        // Translation needs the finished child widgets. The check box texts are set again by
        // showRecord, which depends on the mode and the device.
        translateDialog(m_extra);
    }

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    const int topic = m_open ? 19 : 20;
    connect(help, &QShortcut::activated, this, [topic] { ui::showHelpTopic(topic); });
    showRecord();
}

void CZelFileDlg::selectFilterEntry(int entry)
{
    if (entry < 1 || entry > m_filters.size())
        return;
    // In build this runs before filterSelected is connected, so m_entry has to be set here as
    // well.
    m_files->selectNameFilter(m_filters[entry - 1]);
    m_entry = entry;
}

void CZelFileDlg::showRecord()
{
    if (!m_extra)
        return;
    IProgrammerSession& session = programmerSession();
    const ExtraAreaDevice device{devCtx().isBootloader, session.hasAdditionalArea(), session.hasConfig()};
    const std::array<ExtraCheck, 3> states = extraAreaChecks(m_open, m_record.memType, device);
    const uint8_t flags[3] = {m_record.init, m_record.isEeprom, m_record.isConfig};
    for (int i = 0; i < 3; ++i) {
        m_checks[i]->setText(QString::fromUtf8(translate(states[i].text.c_str())));
        m_checks[i]->setEnabled(states[i].enabled);
        m_checks[i]->setHidden(!states[i].visible);
        // The flag is shown even in a disabled or hidden box. takeRecord reads the boxes
        // regardless of that state, so a flag the user could not see survives the round trip.
        m_checks[i]->setChecked(flags[i] != 0);
    }
    const uint32_t values[3] = {m_record.from, m_record.to, m_record.offset};
    for (int i = 0; i < 3; ++i)
    {
        char text[16];
        // The 0x prefix matters: parseRecordField would otherwise read the digits as decimal or
        // octal.
        std::snprintf(text, sizeof text, "0x%X", values[i]);
        m_edits[i]->setText(QString::fromLatin1(text));
    }
}

void CZelFileDlg::takeRecord()
{
    if (!m_extra)
        return;
    uint32_t* fields[3] = {&m_record.from, &m_record.to, &m_record.offset};
    // The result is ignored on purpose of the rule above: a field that cannot be parsed keeps the
    // record's earlier value, and the dialog still closes with OK.
    for (int i = 0; i < 3; ++i)
        parseRecordField(m_edits[i]->text().toStdString(), *fields[i]);
    m_record.format = formatOfEntry(m_open, m_entry, m_record.format);
    m_record.init = m_checks[0]->isChecked() ? 1 : 0;
    m_record.isConfig = m_checks[2]->isChecked() ? 1 : 0;
    m_record.isEeprom = m_checks[1]->isChecked() ? 1 : 0;
}

void CZelFileDlg::finish()
{
    const QStringList files = m_files->selectedFiles();
    if (files.isEmpty()) {
        // Closing with 2, as a rejected chooser does, keeps this case apart from the 1 that means
        // OK.
        done(2);
        return;
    }
    // The path is made absolute and cleaned, so "a/../b.hex" ends in "b.hex" below the current
    // directory. Path and record are both stored before done ends the dialog, so the caller finds
    // them complete.
    m_path = QDir::cleanPath(QFileInfo(files.front()).absoluteFilePath()).toStdString();
    takeRecord();
    done(1);
}

// --- CJedecFileDlg ---

CJedecFileDlg::CJedecFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent)
    : CZelFileDlg(record, open, name, parent, true)
{
}
