#pragma once
// The Name | Value dialogs of the erase, protection and secret selections:
// each shows the rows the engine built and edits what it is given.

#include <string>
#include <vector>

#include "engine/dialog_runner.h"
#include "ui/cell_editors.h"
#include "ui/property_dlg.h"

class CBitSelection;
class QPushButton;

// Templates 156 (erase), 157 and 222 (protection).  A ticked row sets its
// bit at once; Cancel puts the selection back as it was on opening.
class CEraseDlg : public CPropertyDlg {
    Q_OBJECT
public:
    CEraseDlg(int templateId, const std::string& title, const std::vector<SelectionRow>& rows,
              CBitSelection& selection, QWidget* parent = nullptr);

    CXListCtrl* list() const { return m_grid; }
    void done(int result) override;

protected:
    void onInitDialog() override;
    CXListCtrl* getListCtrl() override { return m_grid; }
    void initColumns(std::vector<ListColumn>& columns) override;
    int loadValues() override;
    void onValueChanged(int row, RowCells* cells) override;

private:
    void selectAll(bool on);

    CXListCtrl* m_grid = nullptr;
    CBitSelection& m_selection;
    std::vector<SelectionRow> m_rows;
    std::string m_title;
    bool m_unprotect = false;
};

// Template 160 "Secret data": rows with the id 1 << i over bit i.
class CSecrDlg : public CPropertyDlg {
    Q_OBJECT
public:
    CSecrDlg(const std::vector<SelectionRow>& rows, CBitSelection& selection, QWidget* parent = nullptr);

    CXListCtrl* list() const { return m_grid; }
    void done(int result) override;

protected:
    void onInitDialog() override;
    CXListCtrl* getListCtrl() override { return m_grid; }
    void initColumns(std::vector<ListColumn>& columns) override;
    void onValueChanged(int row, RowCells* cells) override;

private:
    CXListCtrl* m_grid = nullptr;
    CBitSelection& m_selection;
};

// The spin cells of the range erase: row 0 is from, row 1 to.  Typed text
// is never taken; the cell always shows the row's address.
class CSpinExchSel : public IXSpinExch {
public:
    void bind(CXListCtrl* list) { m_list = list; }
    CXListCtrl* list() const { return m_list; }
    void applyText(int row, int column, const std::string& text) override;
    void setFromText(int row, int column, const std::string& text, std::string& shown) override;
    void getValueText(int row, int column, std::string& text) override;
    int step(int row, int column, int delta) override;

private:
    void showAddress(int row);
    CXListCtrl* m_list = nullptr;
};

CSpinExchSel& spinExchSel();

// Template 154 "Erase chip" over the erase range.
class CSelectDlg : public CPropertyDlg {
    Q_OBJECT
public:
    explicit CSelectDlg(const std::vector<SelectionRow>& rows, QWidget* parent = nullptr);
    ~CSelectDlg() override;

    CXListCtrl* list() const { return m_grid; }

protected:
    void onInitDialog() override;
    CXListCtrl* getListCtrl() override { return m_grid; }
    void initColumns(std::vector<ListColumn>& columns) override;
    void fillList() override;

private:
    CXListCtrl* m_grid = nullptr;
};

namespace enginegui {
// The records of check rows; the value is the ticked state.
std::vector<PropertyRecord> checkRecords(const std::vector<SelectionRow>& rows);
// The bit number of a secret row's id (1 << i); -1 when it is not a power of two.
int secretBit(uint32_t id);
// F1 on the dialog opens the help topic.
void addHelpKey(QWidget* dialog, int topic);
} // namespace enginegui
