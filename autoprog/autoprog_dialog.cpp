/*
 * Builds one check box per row of the shared box table and carries the ticks between the boxes and
 * the settings behind them. The constructor reads the settings, onInitDialog greys out what the
 * current device can't do, and storeBoxes writes the ticks back. Start and Save Script both store
 * first, because what follows works from the settings and not from the widgets. Neither button
 * closes the dialog; Exit ends it with code 2 and stores nothing.
 */
#include "autoprog/autoprog_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>

#include "autoprog/autoprog_device.h"
#include "autoprog/script_builder.h"
#include "common/hooks.h"
#include "common/um_codes.h"
#include "ui/help.h"
#include "ui/ui_helpers.h"

namespace {

// The boxes' texts, by action id.
const char* boxText(int id)
{
    // An id without a case, such as 5, gets an empty label.
    switch (id) {
    case 0: return "Erase Device";
    case 1: return "Blank Check";
    case 2: return "Reload File";
    case 3: return "Data Fit Check";
    case 4: return "Program";
    case 6: return "Compare";
    case 7: return "Check Test Vectors";
    case 8: return "Program Protection";
    case 9: return "Program Encrypt Array";
    case 10: return "Program Secret Bits";
    default: return "";
    }
}

// Qt makes a dialog's push buttons auto-default, so Enter would press whichever has the focus;
// turning that off leaves Enter to the button set as default.
QPushButton* newButton(const char* text, int id)
{
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setProperty("ctrlId", id);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The bits are independent: 5 gives main and configuration without EEPROM, 0 gives no area.
MemAreas memAreasFromBits(intptr_t bits)
{
    MemAreas areas;
    areas.isMain = (bits & 4) != 0;
    areas.isEeprom = (bits & 2) != 0;
    areas.isConfig = (bits & 1) != 0;
    return areas;
}

CAutoProgDialog::CAutoProgDialog(QWidget* parent) : CLngEdgeDlg(149, parent)
{
    setWindowTitle("Autoprogramming");
    auto* column = new QVBoxLayout;
    const AutoprogBox* boxes = autoprogBoxes();
    for (std::size_t i = 0; i < autoprogBoxCount(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(boxText(boxes[i].id)));
        box->setProperty("ctrlId", boxes[i].ctrlId);
        // A row may have no setting behind it; its box starts unticked and storeBoxes passes over
        // it.
        box->setChecked(boxes[i].setting && *boxes[i].setting != 0);
        column->addWidget(box);
        m_boxes.emplace_back(boxes[i].id, box);
    }
    // The boxes keep to the centre.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addLayout(column);
    centre->addStretch(1);
    contentLayout()->addStretch(1);
    contentLayout()->addLayout(centre);
    contentLayout()->addStretch(1);

    QPushButton* save = newButton("Save Script", 1089);
    QPushButton* start = newButton("Start", 1051);
    QPushButton* exit = newButton("Exit", 2);
    start->setDefault(true);
    buttonLayout()->insertWidget(0, save);
    buttonLayout()->addWidget(start);
    buttonLayout()->addWidget(exit);
    connect(start, &QPushButton::clicked, this, [this] { onStart(); });
    connect(save, &QPushButton::clicked, this, [this] { onSaveScript(); });
    connect(exit, &QPushButton::clicked, this, [this] { done(2); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { ui::showHelpTopic(44); });
    resize(ui::dialogUnits(190, 200));
}

// Null for an action that has no box, so callers must check.
QCheckBox* CAutoProgDialog::box(int actionId) const
{
    for (const auto& [id, b] : m_boxes)
        if (id == actionId)
            return b;
    return nullptr;
}

// Disabling a box leaves its tick alone, so storeBoxes still writes 1 for a ticked box the device
// does not support.
void CAutoProgDialog::onInitDialog()
{
    CLngEdgeDlg::onInitDialog();
    for (const auto& [id, b] : m_boxes)
        b->setEnabled(autoprogDevice().isActionAvailable(id));
}

// Rows and boxes are matched by action id. Any nonzero setting shows as ticked and comes back as
// 1.
void CAutoProgDialog::storeBoxes()
{
    const AutoprogBox* boxes = autoprogBoxes();
    for (std::size_t i = 0; i < autoprogBoxCount(); ++i)
        if (QCheckBox* b = box(boxes[i].id); b && boxes[i].setting)
            *boxes[i].setting = b->isChecked() ? 1 : 0;
}

void CAutoProgDialog::onStart()
{
    storeBoxes();
    if (hooks().sendMainFrame)
        hooks().sendMainFrame(UM_RUN_AUTOPROG, 0, 0);
}

void CAutoProgDialog::onSaveScript()
{
    storeBoxes();
    // Without a main frame to ask, 7 selects all three areas.
    const intptr_t bits = hooks().sendMainFrame ? hooks().sendMainFrame(UM_GET_MEM_AREAS, 0, 0) : 7;
    buildScript(nullptr, memAreasFromBits(bits), autoprogDevice().deviceName());
}
