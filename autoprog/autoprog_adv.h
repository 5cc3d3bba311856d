#pragma once
// The advanced autoprogramming dialog: the ordered list of chosen actions
// built from the available ones, the chip and the Process-on areas; Start
// runs the list's script, Load records a script file back into the list.
// While such a run lasts, nothing that changes the device, the list or the
// script can be used, and closing waits for the run's end.

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <string>

#include "script/script_gui.h"
#include "ui/adv_list_ctrl.h"
#include "ui/lng_dialogs.h"

class CImageButton;
class CScript;
class IPrgCommand;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The chosen actions: each row owns the IPrgCommand in its item data.
class CDListCtrl : public CNAdvListCtrl {
    Q_OBJECT
public:
    explicit CDListCtrl(QWidget* parent = nullptr) : CNAdvListCtrl(parent) {}
    ~CDListCtrl() override;

    IPrgCommand* action(int row) const;
    // Inserts a row for the action, which the list then owns.
    int insertAction(int row, IPrgCommand* action);

protected:
    void deleteItemData(quintptr data) override;
};

class CAutoprogAdv : public CLngEdgeDlg, public IScriptNotifier {
    Q_OBJECT
public:
    // The dialog's own notice of a run's end, outside the UM_ table.
    static constexpr unsigned kScriptEndNotice = 0x7F01;

    // runner null: CScript::instance().
    explicit CAutoprogAdv(CScript* runner = nullptr, QWidget* parent = nullptr);
    ~CAutoprogAdv() override;

    CNAdvListCtrl* availableList() const { return m_available; }
    CDListCtrl* chosenList() const { return m_chosen; }
    CImageButton* imageButton(int id) const;
    QCheckBox* areaBox(int id) const;
    QLineEdit* chipEdit() const { return m_chipEdit; }
    QPushButton* chipButton() const { return m_chipButton; }
    const std::string& chip() const { return m_chip; }  // CP1251
    bool isRunning() const { return m_running; }

    void onAdd();
    void onRemove();
    void onMoveUp();
    void onMoveDown();
    void onParams();
    void onSelectChip();
    void onStart();
    void onSaveToFile();
    void onLoadFromFile();

    // The recorder's notices and the end notice, on the UI thread.
    intptr_t onBridgeMessage(unsigned code, uintptr_t wParam, intptr_t lParam);

    // IScriptNotifier, on the script thread.
    void onScriptBegin() override {}
    void onScriptEnd() override;

    // Exit, Esc and the close box: during a run they stop it, and the dialog
    // closes when the run has ended.
    void done(int result) override;

protected:
    void onInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class RunKind { None, Start, Recording };

    void storeAdvancedList();
    void readValues();
    void showValues();
    void enableAreas();
    void dropUnsupported();
    void updateButtons();
    void beginRun(RunKind kind);
    void runEnded();
    void chosenMenu(const QPoint& at);

    CScript& m_runner;
    CImageButton* m_buttons[8] = {};
    CNAdvListCtrl* m_available = nullptr;
    CDListCtrl* m_chosen = nullptr;
    QCheckBox* m_main = nullptr;
    QCheckBox* m_eeprom = nullptr;
    QCheckBox* m_config = nullptr;
    QLineEdit* m_chipEdit = nullptr;
    QPushButton* m_chipButton = nullptr;
    QPushButton* m_exit = nullptr;
    uint32_t m_isMain = 0;
    uint32_t m_isEeprom = 0;
    uint32_t m_isConfig = 0;
    std::string m_chip;
    bool m_eepromAvailable = false;
    bool m_configAvailable = false;
    bool m_running = false;
    RunKind m_runKind = RunKind::None;
    bool m_closePending = false;
    int m_closeResult = 1;
};
