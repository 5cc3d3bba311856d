/*
 * Keeps the current colour in m_color and rebuilds the whole list from it after each change, so
 * the entries and the selection follow that one value. A pick by the user goes through
 * onActivated, which may ask the chooser, and is signalled only when the colour differs.
 */
#include "app/color_combo.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include "ui/colorref.h"

const uint32_t kBasicColors[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

namespace {

const QSize kSwatch(44, 12);

QIcon swatch(uint32_t colorref)
{
    QPixmap pixmap(kSwatch);
    pixmap.fill(ui::toQColor(colorref));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel pen draws drawRect one pixel wider and higher than its size, so the minus one
    // keeps the right and bottom edges inside the pixmap.
    painter.drawRect(0, 0, kSwatch.width() - 1, kSwatch.height() - 1);
    return QIcon(pixmap);
}

bool isBasic(uint32_t colorref)
{
    for (uint32_t c : kBasicColors)
        if (c == colorref)
            return true;
    return false;
}

} // namespace

ColorCombo::ColorCombo(QWidget* parent) : QComboBox(parent)
{
    setIconSize(kSwatch);
    m_chooser = [](uint32_t& colorref, QWidget* owner) {
        const QColor chosen = QColorDialog::getColor(ui::toQColor(colorref), owner);
        if (!chosen.isValid())
            return false;
        colorref = ui::toColorref(chosen);
        return true;
    };
    rebuild();
    connect(this, &QComboBox::activated, this, &ColorCombo::onActivated);
}

void ColorCombo::setColor(uint32_t colorref)
{
    // Drops the top byte, which would defeat the palette comparison: 0xFF0000FF becomes 0x0000FF
    // and matches a basic colour.
    m_color = colorref & 0xFFFFFF;
    rebuild();
}

void ColorCombo::rebuild()
{
    const QSignalBlocker blocker(this);
    clear();
    for (uint32_t c : kBasicColors)
        addItem(swatch(c), QString(), c);
    if (!isBasic(m_color))
        addItem(swatch(m_color), QString(), m_color);
    // Added without data, which is how onActivated tells this entry from a colour.
    addItem("...");
    setCurrentIndex(findData(m_color));
}

void ColorCombo::onActivated(int index)
{
    uint32_t chosen = m_color;
    const QVariant data = itemData(index);
    if (data.isValid())
        chosen = data.toUInt();
    else if (!m_chooser || !m_chooser(chosen, this))
        chosen = m_color;
    // Compared before setColor overwrites m_color. setColor runs even for an unchanged colour,
    // because after a cancelled choice the selection must move from "..." back to the colour.
    const bool changed = chosen != m_color;
    setColor(chosen);
    if (changed)
        emit colorChosen(chosen);
}
