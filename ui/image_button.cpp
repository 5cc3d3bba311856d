/*
 * Paints a push button from cached rectangles for the bitmap, the text and the focus frame.
 * layoutRects derives them from the button size, the size of image 0 and the style bits; a
 * successful setImage, setStyle and a resize refresh them, and paintEvent just reads them. Image 1
 * is drawn at the place laid out for image 0, so its own size has no effect on the layout.
 */
#include "ui/image_button.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "ui/edge_dlg.h"

namespace ui {

namespace {
// Rectangles from platform edges: right and bottom exclusive.
QRect edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }
}  // namespace

// With style 37, a 100 x 30 button and a 16 x 16 image, the image spans x 6..22 and y 7..23, the
// text x 28..94 and y 6..24, and the focus frame x 26..96 and y 4..26. Bit 32 is not read here;
// paintEvent uses it to choose the focus rectangle.
ImageButtonRects layoutRects(int W, int H, int w, int h, int style)
{
    const int R = W, B = H;
    int left = 6, top = 6, right = 6 + w, bottom = 6 + h;
    if (style & 2) {
        left = R - w - 6;
        right = left + w;
    }
    // Vertical centring wins over the bottom bit. An image at least as tall as the button keeps
    // top 6; otherwise the margin is never below 4, so H 20 with h 16 gives 4, not 2.
    if (style & 4) {
        if (H - h > 0) {
            top = std::max((H - h) / 2, 4);
            bottom = top + h;
        }
    } else if (style & 8) {
        top = std::max(H - h - 6, 6);
        bottom = top + h;
    }
    // Applied last, so horizontal centring overrides the right-hand placement; the text side below
    // still follows bit 2.
    if ((style & 16) && W - w > 0) {
        left = std::max((W - w) / 2, 4);
        right = left + w;
    }
    ImageButtonRects r;
    r.image = edges(left, top, right, bottom);
    // Without the text bit both rectangles stay empty, so a button with STYLE_FOCUS but no
    // STYLE_TEXT draws no dotted frame. In a button too small for the margins they get a negative
    // size, which paintEvent also treats as empty.
    if (style & 1) {
        int tTop, tBottom, fTop, fBottom, tLeft, tRight, fLeft, fRight;
        if (style & 4) {
            tTop = 6, tBottom = B - 6, fTop = 4, fBottom = B - 4;
        } else if (style & 8) {
            tTop = 6, tBottom = top - 6, fTop = 4, fBottom = top - 4;
        } else {
            tTop = bottom + 6, tBottom = B - 6, fTop = bottom + 4, fBottom = B - 4;
        }
        // Only vertical centring puts the text beside the image; otherwise it takes the full width
        // above or below it.
        if (!(style & 4)) {
            tLeft = 6, tRight = R - 6, fLeft = 4, fRight = R - 4;
        } else if (style & 2) {
            tLeft = 6, tRight = left - 6, fLeft = 4, fRight = left - 4;
        } else {
            tLeft = right + 6, tRight = R - 6, fLeft = right + 4, fRight = R - 4;
        }
        r.text = edges(tLeft, tTop, tRight, tBottom);
        r.focus = edges(fLeft, fTop, fRight, fBottom);
    }
    return r;
}

}  // namespace ui

namespace {

// Returns a null pixmap when the image cannot be loaded, which both callers report as failure. The
// mask's alpha is forced to 0xFF because the whole 32-bit pixel is compared and opaque pixels
// carry that alpha.
QPixmap loadMasked(int id, QRgb mask)
{
    const QImage image(QString(":/bitmaps/%1").arg(id));
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor((mask & 0xFFFFFFu) | 0xFF000000u, Qt::MaskInColor)));
    return pixmap;
}

}  // namespace

CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) {}

CImageButton::CImageButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

// Both images are dropped before loading, so addImage has to be called again after each setImage,
// and a failed load leaves the button with no image.
bool CImageButton::setImage(int id, QRgb mask)
{
    m_images[0] = QPixmap();
    m_images[1] = QPixmap();
    const QPixmap image = loadMasked(id, mask);
    if (image.isNull()) {
        update();
        return false;
    }
    m_images[0] = image;
    m_mask = mask;
    layout();
    update();
    return true;
}

bool CImageButton::addImage(int id, QRgb mask)
{
    if (!hasImage())
        return false;
    // A failed load keeps the disabled image set earlier.
    const QPixmap image = loadMasked(id, mask);
    if (image.isNull())
        return false;
    m_images[1] = image;
    update();
    return true;
}

// Replaces the whole flag set; bits to be kept must be passed again.
bool CImageButton::setStyle(int flags)
{
    m_style = flags;
    layout();
    update();
    return true;
}

// A null text leaves the current tooltip alone. With activate false the tooltip is cleared and the
// text is not kept, so showing it later needs another call with the text.
void CImageButton::setTooltip(const QString& text, bool activate)
{
    if (text.isNull())
        return;
    setToolTip(activate ? text : QString());
}

void CImageButton::layout()
{
    const QSize image = hasImage() ? m_images[0].size() : QSize(0, 0);
    m_rects = ui::layoutRects(width(), height(), image.width(), image.height(), m_style);
}

void CImageButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    layout();
    update();
}

void CImageButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect item = rect();
    const bool focus = hasFocus();
    const bool pressed = isDown();
    const bool enabled = isEnabled();

    p.fillRect(item, pal.color(QPalette::Button));
    // With focus, the frame moves in by one pixel to make room for the black outline around the
    // button.
    const QRect frame = focus ? item.adjusted(1, 1, -1, -1) : item;
    const QRect focusRect = frame.adjusted(3, 3, -3, -3);
    if (!pressed)
        drawEdge(p, frame, EDGE_RAISED, BF_RECT, pal);
    // A one-pixel pen paints a rectangle one pixel wider and taller than its size, hence the -1 on
    // right and bottom.
    if (enabled) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        if (focus)
            p.drawRect(item.adjusted(0, 0, -1, -1));
        if (pressed)
            p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (focus) {
        const QRect r = (m_style & STYLE_FOCUS) ? m_rects.focus : focusRect;
        if (!r.isEmpty()) {
            p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
    // Disabled shows image 1 only: there is no greyed fallback.
    const QPixmap& image = enabled ? m_images[0] : m_images[1];
    if (!image.isNull())
        p.drawPixmap(m_rects.image.topLeft() + shift, image);

    const QRect textRect = m_rects.text.translated(shift);
    if (!textRect.isEmpty() && !text().isEmpty()) {
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        // A copy in the Base colour, one pixel down and right, lies under the disabled text and
        // gives it an engraved look.
        if (!enabled) {
            p.setPen(pal.color(QPalette::Base));
            p.drawText(textRect.translated(1, 1), flags, text());
            p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        } else {
            p.setPen(pal.color(QPalette::WindowText));
        }
        p.drawText(textRect, flags, text());
    }
}
