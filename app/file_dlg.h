#pragma once
// The program's own file dialogs for a buffer load or save: a non-native
// file chooser with, for memories and microcontrollers, an extra area that
// edits the load/save record.  CJedecFileDlg serves fuse-map and PLM devices.

#include <QDialog>

#include <array>
#include <string>

#include "buffers/file_range.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QWidget;

// The filter of a dialog and its 1-based preselected entry (0: Qt's first).
struct FileDialogFilter {
    std::string filter;  // empty: no filter
    int selected = 0;
};
FileDialogFilter fileDialogFilter(bool open, bool jedec, const std::string& ext, int format);
// The record's format after choosing the 1-based entry.
uint32_t formatOfEntry(bool open, int entry, uint32_t format);
// An edit's number: base 0 as strtoll, at least one digit, trailing junk
// ignored; a value in [-2^31, 2^32 - 1] gives its low 32 bits.  false keeps
// the field.
bool parseRecordField(const std::string& text, uint32_t& value);

// What the check boxes 1073, 1074 and 1075 show.
struct ExtraCheck {
    bool enabled = true;
    bool visible = true;
    std::string text;  // English
    bool operator==(const ExtraCheck&) const = default;
};
struct ExtraAreaDevice {
    bool bootloader = false;
    bool hasAdditionalArea = false;
    bool hasConfig = false;
};
std::array<ExtraCheck, 3> extraAreaChecks(bool open, uint32_t memType, const ExtraAreaDevice& device);

// The device's default extension ("hex" without a device or an extension).
std::string deviceDefaultExt();

class CZelFileDlg : public QDialog {
    Q_OBJECT
public:
    CZelFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    QFileDialog* fileDialog() const { return m_files; }
    // The extra area (null for the JEDEC dialog).
    QWidget* extraArea() const { return m_extra; }
    QLineEdit* edit(int i) const { return m_edits[i]; }       // 136, 137, 138
    QCheckBox* check(int i) const { return m_checks[i]; }     // 1073, 1074, 1075
    // The 1-based chosen filter entry (0 without filters).
    int filterEntry() const { return m_entry; }
    void selectFilterEntry(int entry);
    // After OK: the chosen path (absolute) and the working record.
    const std::string& pathName() const { return m_path; }
    const FileRange& record() const { return m_record; }
    void copyRangeBack(FileRange& record) const { record = m_record; }

protected:
    CZelFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent, bool jedec);
    virtual void showRecord();
    virtual void takeRecord();

    FileRange m_record;
    bool m_open;

private:
    void build(const std::string& name, bool jedec);
    void finish();

    QFileDialog* m_files = nullptr;
    QWidget* m_extra = nullptr;
    std::array<QLineEdit*, 3> m_edits = {};
    std::array<QCheckBox*, 3> m_checks = {};
    QStringList m_filters;
    int m_entry = 0;
    std::string m_path;
};

class CJedecFileDlg : public CZelFileDlg {
    Q_OBJECT
public:
    CJedecFileDlg(const FileRange& record, bool open, const std::string& name, QWidget* parent = nullptr);

protected:
    void showRecord() override {}
    void takeRecord() override { m_record.pof = filterEntry() == 2 ? 1 : 0; }
};
