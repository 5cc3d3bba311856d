/*
 * Builds the main tool bar from a fixed command table and a strip of images. loadImages cuts one
 * cell per button, makeIcon renders its three looks, and a triggered button reports its id through
 * the command signal. The id is also stored as the action's data, which setTexts, refreshEnabled
 * and button read back. Those three work on m_buttons, so they have an effect only after
 * loadImages succeeded.
 */
#include "app/tool_bar24.h"

#include <QAction>
#include <QPixmap>

#include "app/menu_model.h"
#include "ui/looks.h"

QPixmap maskedPixmap(QImage image, QRgb mask)
{
    // ARGB32 gives each pixel one 32-bit word, which the QRgb cast below relies on.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Alpha is left out of the comparison, so a mask pixel matches whatever its opacity; 0
        // makes it fully transparent.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

const std::vector<int>& CToolBar24::buttonIds()
{
    static const std::vector<int> ids = {57601, 57603, 0,     32798, 0,     32786, 32773, 32774, 32775,
                                         32778, 0,     32781, 32911, 0,     32795, 57664};
    return ids;
}

CToolBar24::CToolBar24(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("mainToolBar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setIconSize(QSize(32, 24));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
}

QIcon CToolBar24::makeIcon(const QImage& cell, QRgb mask)
{
    const QImage plain = cell.convertToFormat(QImage::Format_ARGB32);
    QIcon icon;
    // Masking comes last because it sets the mask pixels to 0, after which the look functions
    // could no longer find them by the mask colour.
    icon.addPixmap(maskedPixmap(ui::makeNormalLook(plain, mask), mask), QIcon::Normal);
    icon.addPixmap(maskedPixmap(plain, mask), QIcon::Active);
    icon.addPixmap(maskedPixmap(ui::makeDisabledLook(plain, mask), mask), QIcon::Disabled);
    return icon;
}

bool CToolBar24::loadImages(int cx, int cy, int bitmapId, QRgb mask)
{
    const QImage strip(QStringLiteral(":/bitmaps/%1").arg(bitmapId));
    int buttons = 0;
    for (int id : buttonIds())
        buttons += id != 0 ? 1 : 0;
    // Checked before anything is cleared, so a failed load keeps the present buttons. The table
    // has 12 buttons, so cells 32 wide need a strip of at least 384 pixels. cx must not be 0.
    if (strip.isNull() || strip.height() < cy || strip.width() / cx < buttons)
        return false;
    clear();
    m_buttons.clear();
    int cell = 0;
    for (int id : buttonIds()) {
        // Separators use up no cell: 32798 is the fourth table entry but takes cell 2, which
        // starts at x = 64 when cx is 32.
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(makeIcon(strip.copy(cell * cx, 0, cx, cy), mask), QString());
        action->setData(id);
        action->setProperty("ctrlId", id);
        connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
        m_buttons.push_back(action);
        ++cell;
    }
    return true;
}

void CToolBar24::setTexts(const std::function<std::string(int id)>& menuText)
{
    for (QAction* action : m_buttons) {
        const QString tip = QString::fromStdString(commandTip(menuText(action->data().toInt())));
        action->setText(tip);
        action->setToolTip(tip);
        action->setStatusTip(tip);
    }
}

void CToolBar24::refreshEnabled(const std::function<bool(int id)>& enabled)
{
    for (QAction* action : m_buttons)
        action->setEnabled(enabled(action->data().toInt()));
}

QAction* CToolBar24::button(int id) const
{
    for (QAction* action : m_buttons)
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}
