/*
 * Measures and draws table texts and lines through a QPainter. Each text call first resolves its
 * FontSpec to a QFont through the measurer, which remembers the last one made, so measuring and
 * drawing use the same font. Text colour and background are painter state: they are set before the
 * text calls and stay until changed, and line drawing leaves them untouched.
 */
#include "ui/draw_target.h"

#include <QFontMetrics>

#include "ui/colorref.h"
#include "ui/qt_font_factory.h"

namespace ui {

Qt::Alignment alignmentOf(uint32_t code)
{
    // Codes 0 to 8 count through a 3 by 3 grid row by row: 5 = 1 * 3 + 2 is the middle row and
    // right column. Code 0 and unknown codes fall to top left.
    switch (code) {
    case 1: return Qt::AlignTop | Qt::AlignHCenter;
    case 2: return Qt::AlignTop | Qt::AlignRight;
    case 3: return Qt::AlignVCenter | Qt::AlignLeft;
    case 4: return Qt::AlignCenter;
    case 5: return Qt::AlignVCenter | Qt::AlignRight;
    case 6: return Qt::AlignBottom | Qt::AlignLeft;
    case 7: return Qt::AlignBottom | Qt::AlignHCenter;
    case 8: return Qt::AlignBottom | Qt::AlignRight;
    default: return Qt::AlignTop | Qt::AlignLeft;
    }
}

QFont QtTextMeasurer::fontOf(const FontSpec* font) const
{
    if (!font)
        return m_default;
    const char* face = font->getFace();
    const std::string_view name = face ? face : "";
    // The valid flag is needed because an empty face, size 0 and no styles would otherwise match
    // the blank cache before any font was made.
    if (!m_last.valid || m_last.face != name || m_last.size != font->getSize() || m_last.bold != font->isBold() ||
        m_last.italic != font->isItalic()) {
        m_last.face = name;
        m_last.size = font->getSize();
        m_last.bold = font->isBold();
        m_last.italic = font->isItalic();
        m_last.font = fontFromSpec(*font);
        m_last.valid = true;
    }
    return m_last.font;
}

CUSize QtTextMeasurer::measure(const FontSpec* font, const std::string& text)
{
    const QFontMetrics metrics(fontOf(font));
    return {metrics.horizontalAdvance(QString::fromUtf8(text)), metrics.height()};
}

QtDrawTarget::QtDrawTarget(QPainter& painter, const QFont& defaultFont)
    : m_painter(painter), m_measurer(defaultFont)
{
}

CUSize QtDrawTarget::measure(const FontSpec* font, const std::string& text) { return m_measurer.measure(font, text); }

void QtDrawTarget::drawText(const FontSpec* font, const std::string& text, const CURect& rect, uint32_t align)
{
    m_painter.setFont(m_measurer.fontOf(font));
    // TextDontClip lets a text wider than its cell run past the rectangle, which then only serves
    // to align it.
    m_painter.drawText(QRect(rect.left, rect.top, rect.width, rect.height),
                       int(alignmentOf(align)) | Qt::TextSingleLine | Qt::TextDontClip, QString::fromUtf8(text));
}

void QtDrawTarget::textOut(const FontSpec* font, int32_t x, int32_t y, const std::string& text)
{
    const QFont f = m_measurer.fontOf(font);
    m_painter.setFont(f);
    const QString s = QString::fromUtf8(text);
    const QFontMetrics metrics(f);
    // The box is exactly the text's advance by the line height, so y is the top of the line and
    // not its baseline.
    m_painter.drawText(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, s);
}

void QtDrawTarget::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, uint32_t width)
{
    // The pen also carries the text colour, so it is saved here; without the restore, later texts
    // would take the line's colour.
    m_painter.save();
    // The flat cap ends a wide line at its end points, where QPen's default square cap would
    // extend it by half the width.
    m_painter.setPen(QPen(toQColor(static_cast<uint32_t>(colour)), static_cast<int>(width), Qt::SolidLine,
                          Qt::FlatCap));
    m_painter.drawLine(x1, y1, x2, y2);
    m_painter.restore();
}

void QtDrawTarget::setTextColour(int32_t colour) { m_painter.setPen(toQColor(static_cast<uint32_t>(colour))); }

void QtDrawTarget::setBackground(int32_t colour)
{
    // Opaque text fills the text's own box, as the platform's opaque mode does.
    if (colour == kTransparent) {
        m_painter.setBackgroundMode(Qt::TransparentMode);
    } else {
        m_painter.setBackgroundMode(Qt::OpaqueMode);
        m_painter.setBackground(toQColor(static_cast<uint32_t>(colour)));
    }
}

}  // namespace ui
