#pragma once
// The drawn tables' measurer and drawing target over Qt.

#include <QFont>
#include <QPainter>
#include <string>

#include "common/draw_list.h"

namespace ui {

// The Qt alignment of a table cell's alignment code.
Qt::Alignment alignmentOf(uint32_t code);

// Any text, empty or not, is the font's line height by its advance width.
class QtTextMeasurer : public ITextMeasurer {
public:
    // defaultFont: the font of texts without a font of their own (the widget's).
    explicit QtTextMeasurer(const QFont& defaultFont) : m_default(defaultFont) {}
    CUSize measure(const FontSpec* font, const std::string& text) override;
    QFont fontOf(const FontSpec* font) const;

private:
    QFont m_default;
    // The last font made, by its description: a table's cells mostly share one.
    mutable struct {
        std::string face;
        uint32_t size = 0;
        bool bold = false, italic = false, valid = false;
        QFont font;
    } m_last;
};

// Draws over a painter; texts are not clipped to their cells.
class QtDrawTarget : public IDrawTarget {
public:
    QtDrawTarget(QPainter& painter, const QFont& defaultFont);
    CUSize measure(const FontSpec* font, const std::string& text) override;
    void drawText(const FontSpec* font, const std::string& text, const CURect& rect, uint32_t align) override;
    void textOut(const FontSpec* font, int32_t x, int32_t y, const std::string& text) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, uint32_t width) override;
    void setTextColour(int32_t colour) override;
    void setBackground(int32_t colour) override;

private:
    QPainter& m_painter;
    QtTextMeasurer m_measurer;
};

}  // namespace ui
