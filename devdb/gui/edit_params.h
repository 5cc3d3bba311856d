#pragma once
// The programming-parameters dialog: the current device's parameters as
// spin rows (Name | Value | Meas), the chip's file extension and format, and
// the buttons for the library defaults and the parameter base files.

#include <string>
#include <vector>

#include "devdb/param_rows.h"
#include "ui/cell_editors.h"
#include "ui/property_dlg.h"

class CImageButton;

// The spin cells of the parameter rows: one instance, bound to the open
// dialog's grid and rows.
class CSpinExch : public IXSpinExch {
public:
    void bind(CXListCtrl* list, std::vector<ParamRow>* rows);
    CXListCtrl* list() const { return m_list; }
    void applyText(int row, int column, const std::string& text) override;
    void setFromText(int row, int column, const std::string& text, std::string& shown) override;
    void getValueText(int row, int column, std::string& text) override;
    // delta 0 reads the value without a step.
    int step(int row, int column, int delta) override;

private:
    ParamRow* rowAt(int row) const;
    void showRow(int row);
    CXListCtrl* m_list = nullptr;
    std::vector<ParamRow>* m_rows = nullptr;
};

CSpinExch& spinExch();

class CEditParams : public CPropertyDlg {
    Q_OBJECT
public:
    // chipName: the device name as stored (CP1251).  storeAreas false keeps
    // the extension record's areas (a device other than the loaded one).
    CEditParams(const std::string& chipName, bool storeAreas = true, QWidget* parent = nullptr);
    ~CEditParams() override;

    CXListCtrl* list() const { return m_grid; }
    CImageButton* defaultsButton() const { return m_defaults; }
    CImageButton* saveButton() const { return m_save; }
    CImageButton* loadButton() const { return m_load; }
    int paramRowCount() const { return static_cast<int>(m_paramRows.size()); }

    void done(int result) override;

protected:
    void onInitDialog() override;
    CXListCtrl* getListCtrl() override { return m_grid; }
    void initColumns(std::vector<ListColumn>& columns) override;
    int loadValues() override;
    void fillList() override;

    // The autoprogramming editor has no file rows and its own OK.
    virtual bool hasFileRows() const { return true; }
    virtual void onOK();
    void closeDialog(int result) { CPropertyDlg::done(result); }

    std::vector<ParamRow> m_paramRows;
    std::string m_savedText;

private:
    void onDefaults();
    void onSave();
    void onLoad();
    // The parameter-file chooser, opening at the model's current file.
    bool chooseParFile(bool open, std::string& path);
    void takeFileRows();

    std::string m_chipName;
    bool m_storeAreas = true;
    CXListCtrl* m_grid = nullptr;
    CImageButton* m_defaults = nullptr;
    CImageButton* m_save = nullptr;
    CImageButton* m_load = nullptr;
    int m_extRow = -1;     // record indices of the file rows
    int m_formatRow = -1;
    int m_storedFormat = 1;
    bool m_formatChosen = false;
};
