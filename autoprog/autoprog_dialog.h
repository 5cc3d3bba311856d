#pragma once
// The simple autoprogramming dialog: one check box per operation, bound to
// its setting; Start runs the ticked operations, Save Script writes them.

#include <vector>

#include "buffers/file_range.h"
#include "ui/lng_dialogs.h"

class QCheckBox;

class CAutoProgDialog : public CLngEdgeDlg {
    Q_OBJECT
public:
    explicit CAutoProgDialog(QWidget* parent = nullptr);

    QCheckBox* box(int actionId) const;

    // The boxes into their settings.
    void storeBoxes();
    void onStart();
    void onSaveScript();

protected:
    void onInitDialog() override;

private:
    std::vector<std::pair<int, QCheckBox*>> m_boxes;  // action id, box
};

// The main frame's Process-on boxes from UM_GET_MEM_AREAS (bits 4 main,
// 2 EEPROM, 1 configuration).
MemAreas memAreasFromBits(intptr_t bits);
