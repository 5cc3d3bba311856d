#pragma once
// The chip selection dialog: the type, manufacturer and device lists over
// the device-list index, the type-ahead name filter, the information panel
// and the parameter button.

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "common/draw_list.h"
#include "devdb/device_list.h"
#include "ui/adv_font.h"
#include "ui/lng_dialogs.h"

class CChipListCtrl;
class CChipTableStatic;
class CSortListCtrl;
class QLineEdit;
class QPushButton;

namespace devdbgui {

enum class FilterAction { Pass, Tab, Append, Backspace, Drop };

struct FilterKey {
    FilterAction action = FilterAction::Pass;
    char ch = 0;  // CP1251, upper-cased, for Append
};

// What a key does outside the filter edit: keep its handling, move on like
// Tab (Enter or Tab in the type and manufacturer lists), append its
// character, remove the last one, or drop a character without a CP1251 code.
FilterKey filterKeyAction(int key, const QString& text, Qt::KeyboardModifiers modifiers, bool focusInEdit,
                          bool focusInGroupList);

// The filter edit's text: upper-cased in CP1251, characters without a code
// dropped; cursor is moved to stay after the same characters.
QString normaliseFilterText(const QString& text, int& cursor);

} // namespace devdbgui

class CSelectChipAdv : public CLngEdgeDlg {
    Q_OBJECT
public:
    explicit CSelectChipAdv(QWidget* parent = nullptr);
    ~CSelectChipAdv() override;

    CSortListCtrl* typeList() const { return m_types; }
    CSortListCtrl* manufList() const { return m_manufs; }
    CChipListCtrl* deviceList() const { return m_devices; }
    CChipTableStatic* panel() const { return m_panel; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    QPushButton* editButton() const { return m_edit; }
    const std::string& filter() const { return m_filter; }  // CP1251
    const CUDrawList& panelTable() const { return m_table; }
    int applyCount() const { return m_applyCount; }
    int savedIndex() const { return m_savedIndex; }

    void done(int result) override;

    // Appends or removes a filter character (8 Backspace); 0 for Enter.
    int addFilterChar(char c);

protected:
    void onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTypeChanged();
    void onManufChanged();
    void onDeviceChanged();
    void fillDeviceList();
    void fillFoundDevices(const std::vector<DeviceHit>& hits);
    void showDeviceInfo();
    void applyFilter();
    void onChangeFilter(const QString& text);
    void showFilter();
    void onEditParams();
    // Selects the row and runs its list's handler once.
    void selectRow(CSortListCtrl* list, int row, bool traced);
    void selectDevice(int row, bool traced);
    void storeRect();

    DeviceListIndex m_index;
    CSortListCtrl* m_types = nullptr;
    CSortListCtrl* m_manufs = nullptr;
    CChipListCtrl* m_devices = nullptr;
    CChipTableStatic* m_panel = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QPushButton* m_edit = nullptr;
    CUDrawList m_table;
    CAdvFont m_font;
    std::string m_filter;
    const DevRecord* m_record = nullptr;
    int m_savedIndex = -1;
    int m_shownIndex = -1;
    int m_manufsType = -1;  // the type whose manufacturers are listed
    int m_applyCount = 0;
    bool m_searching = false;
    bool m_closing = false;
};
