#pragma once
// The configuration-bits editor over the engine's row model: choice rows and
// byte-field edit rows, the hex text of the values, and the read and program
// buttons.  The caller keeps and restores the configuration copy.

#include <functional>

#include "devdb/config_desc.h"
#include "ui/property_dlg.h"

class CImageButton;
class QLabel;

class CConfigurationEditDlg : public CPropertyDlg {
    Q_OBJECT
public:
    // linkFree: whether the buttons may use the link now (null: always).
    CConfigurationEditDlg(ConfigRowModel& model, std::function<bool()> linkFree = {}, QWidget* parent = nullptr);

    CXListCtrl* list() const { return m_grid; }
    QLabel* hexText() const { return m_hex; }
    CImageButton* readButton() const { return m_read; }
    CImageButton* programButton() const { return m_program; }

    // The list back into the model, the model into the buffer, the hex text.
    void applyValues();
    void readConfig();
    void programConfig();
    void done(int result) override;

protected:
    void onInitDialog() override;
    CXListCtrl* getListCtrl() override { return m_grid; }
    int loadValues() override;
    void fillList() override;
    void onValueChanged(int row, RowCells* cells) override;

    ConfigRowModel& m_model;

private:
    void takeList();
    void showHex();
    bool linkFree() const;

    std::function<bool()> m_linkFree;
    CXListCtrl* m_grid = nullptr;
    CImageButton* m_read = nullptr;
    CImageButton* m_program = nullptr;
    QLabel* m_hex = nullptr;
};

// The "Device Code" editor: one row with the choices "0" to "7".
class CConf1801 : public CConfigurationEditDlg {
    Q_OBJECT
public:
    CConf1801(ConfigRowModel& model, std::function<bool()> linkFree = {}, QWidget* parent = nullptr);

protected:
    int loadValues() override;
};

namespace enginegui {
// The rows as property records: a choice row as a combo of its choices, a
// byte field as an edit of its hex text.
std::vector<PropertyRecord> configRecords(const ConfigRowModel& model);
// The records read back from the grid into the rows (a combo's value is the
// chosen index).
void recordsToRows(const std::vector<PropertyRecord>& records, ConfigRowModel& model);
} // namespace enginegui
