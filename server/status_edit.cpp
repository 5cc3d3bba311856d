/*
 * Colours a read-only line edit through its palette. Each setter stores one colour and calls
 * applyColors, which sets both stored colours again, so changing one keeps the other.
 */
#include "server/status_edit.h"

#include <QPalette>

QColor colorFromColorref(std::uint32_t colorref)
{
    // Red is the lowest byte: 0x0000B4 gives red 180, green 0, blue 0.
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

CStatusEdit::CStatusEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    // The starting background is the palette's button colour, read before applyColors changes the
    // palette.
    m_bk = palette().color(QPalette::Button);
    m_text = Qt::black;
    applyColors();
}

void CStatusEdit::setBkColor(const QColor& color)
{
    m_bk = color;
    applyColors();
}

void CStatusEdit::setTextColor(const QColor& color)
{
    m_text = color;
    applyColors();
}

// Every colour group, so focus and read-only state never change the look.
void CStatusEdit::applyColors()
{
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, m_bk);
        pal.setColor(group, QPalette::Window, m_bk);
        pal.setColor(group, QPalette::Text, m_text);
        pal.setColor(group, QPalette::WindowText, m_text);
    }
    setPalette(pal);
    update();
}
