/*
 * Converts between QColor and a 32-bit value with red in the low byte, so 0x000000FF is pure red;
 * the top byte is ignored on input and zero on output, dropping alpha.
 */
#pragma once
// COLORREF values (0x00BBGGRR) at the Qt edge.

#include <QColor>

#include <cstdint>

namespace ui {

inline QColor toQColor(uint32_t colorref)
{
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

inline uint32_t toColorref(const QColor& colour)
{
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

}  // namespace ui
