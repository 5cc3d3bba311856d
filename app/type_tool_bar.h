#pragma once
// The area tool bar: which memory areas an operation or a file covers.
// A label and up to three check boxes carrying the command ids 32902-32904
// in their "ctrlId" property: Main (or the single "Use secure key" box),
// EEPROM or boot-code space, Configuration.

#include <QToolBar>

class QCheckBox;
class QLabel;

constexpr int kCheckFirstId = 32902;

class CTypeToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CTypeToolBar(QWidget* parent = nullptr);

    // An optional label and a null-ended list of up to three box texts; every
    // box starts checked.  The count in use is the texts plus the label.
    void setupBar(const char* label, const char* const* names);
    void destroyControls();
    // The bar and check box 0 exist.
    bool isReady() const;
    void setChecks(bool main, bool second, bool third);
    // Fewer than two in use: (0, 0, 1).  A missing box: the trace and 0, 0, 0.
    void getChecks(int& config, int& eeprom, int& main) const;
    bool getFirstCheck() const;
    void setFirstCheck(bool state);
    void enableCheck(int i, bool enable);

    QCheckBox* check(int i) const;
    QLabel* label() const { return m_label; }
    int countInUse() const { return m_count; }

signals:
    // A box was clicked: its command id.
    void checkClicked(int ctrlId);

private:
    QLabel* m_label = nullptr;
    QAction* m_labelAction = nullptr;
    QCheckBox* m_checks[3] = {};
    QAction* m_checkActions[3] = {};
    int m_count = 0;
};
