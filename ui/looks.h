#pragma once
// The tool bar's image looks: luminance shifts and the grey processor over
// 32-bit images.  Pixels of the mask colour are never touched.

#include <QImage>

// The luminance processor: one offset (may be negative) applied per run.
class CImageHigh {
public:
    explicit CImageHigh(float offset) : m_offset(offset) {}
    void process(QImage& image, QRgb mask) const;

private:
    float m_offset;
};

namespace ui {

// Shifts every pixel's luminance by offset (within 0..1), hue and saturation kept.
void imageHigh(QImage& image, QRgb mask, float offset);
// 0.299 r + 0.587 g + 0.114 b, rounded.
void imageGray(QImage& image, QRgb mask);
// Lighter: +0.04 twice.
QImage makeNormalLook(const QImage& image, QRgb mask);
// Grey, then +0.08 three times.
QImage makeDisabledLook(const QImage& image, QRgb mask);

}  // namespace ui
