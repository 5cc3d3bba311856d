#pragma once
// The base of the Name | Value dialogs: a translated edge dialog around a
// property grid.  Derived dialogs give the records, the grid and the reaction
// to changes; the base fills the grid from the records, reads it back and
// gives the grid a dialog's keys.

#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/lng_dialogs.h"
#include "ui/xlist_ctrl.h"

class QPushButton;

struct PropertyChoice {
    std::string text;
    uint32_t value = 0;
};

struct PropertyRecord {
    enum Kind : uint32_t { Combo = 0, Check = 1, Edit = 2, Spin = 3, HexEdit = 4 };
    static constexpr uint32_t kMaxChoices = 16;

    std::string name;  // the caller translates it
    uint32_t id = 0;   // the caller's own number
    uint32_t choiceCount = 0;
    PropertyChoice choices[kMaxChoices];
    // The selected choice's value when filled, its index after reading back;
    // a check box's state.
    uint32_t value = 0;
    uint32_t kind = Edit;
    bool shown = true;
};

struct ListColumn {
    std::string title;
    int width = 0;
    int format = 0;
};

class CPropertyDlg : public CLngEdgeDlg {
    Q_OBJECT
public:
    CPropertyDlg(int templateId, QWidget* parent);
    CPropertyDlg(int templateId, int topInset, QWidget* parent);
    ~CPropertyDlg() override;

    // loadValues, then fillList, with painting held off meanwhile.
    void refresh();
    // The grid back into the records.
    void getValuesFromList();

    std::vector<PropertyRecord>& records() { return m_records; }
    const std::vector<int>& rowIndex() const { return m_rowIndex; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    virtual void onValueChanged(int row, RowCells* cells);
    virtual void initColumns(std::vector<ListColumn>& columns);
    virtual int loadValues() { return 0; }
    virtual CXListCtrl* getListCtrl() { return nullptr; }
    virtual void fillList();

    void onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CXListCtrl* m_list = nullptr;
    std::vector<PropertyRecord> m_records;
    std::vector<int> m_rowIndex;

private:
    void build();
    bool handleKey(QKeyEvent* key);

    // The choice texts of each row: the grid's cells point into them, so
    // they are replaced only after the rows are gone.
    std::vector<std::unique_ptr<QStringList>> m_rowTexts;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_filtering = false;
};
