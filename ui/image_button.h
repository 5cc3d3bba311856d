#pragma once
// CImageButton: a push button that draws a bitmap (and optionally its text)
// itself, with a second bitmap shown while it is disabled.

#include <QPixmap>
#include <QPushButton>
#include <QRect>

namespace ui {

struct ImageButtonRects {
    QRect image, text, focus;  // empty when not used
};
// The rectangles of a W x H button holding a w x h image, by the style bits
// (1 text, 2 image right, 4 image centred vertically with the text beside it,
// 8 image at the bottom, 16 image centred horizontally, 32 layout focus).
ImageButtonRects layoutRects(int W, int H, int w, int h, int style);

}  // namespace ui

class CImageButton : public QPushButton {
    Q_OBJECT
public:
    enum : int { STYLE_TEXT = 1, STYLE_RIGHT = 2, STYLE_VCENTER = 4, STYLE_BOTTOM = 8, STYLE_HCENTER = 16,
                 STYLE_FOCUS = 32 };

    explicit CImageButton(QWidget* parent = nullptr);
    CImageButton(const QString& text, QWidget* parent);

    // The bitmap :/bitmaps/<id>, masked by the colour; false when it cannot be loaded.
    bool setImage(int id, QRgb mask);
    // The disabled look (image 1); false when it cannot be loaded or no image is set.
    bool addImage(int id, QRgb mask);
    bool setStyle(int flags);
    int style() const { return m_style; }
    // The tooltip text (none for a null text) and whether it shows.
    void setTooltip(const QString& text, bool activate);

    bool hasImage() const { return !m_images[0].isNull(); }
    bool hasDisabledImage() const { return !m_images[1].isNull(); }
    const ui::ImageButtonRects& rects() const { return m_rects; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layout();

    QPixmap m_images[2];
    QRgb m_mask = 0;
    int m_style = 37;
    ui::ImageButtonRects m_rects;
};
