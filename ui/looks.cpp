/*
 * Recolours images pixel by pixel through one shared loop, eachPixel, which passes over the mask
 * colour. The processors change the image they are given, while the two look builders work on a
 * converted copy and leave the caller's image alone.
 */
#include "ui/looks.h"

#include <cmath>

#include "ui/hls_color.h"

namespace ui {

namespace {

template <typename Fn>
void eachPixel(QImage& image, QRgb mask, Fn fn)
{
    // The cast below needs one QRgb per pixel; the conversion drops any alpha, and the mask test
    // ignores the top byte.
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != (mask & 0xFFFFFF))
                line[x] = fn(line[x]);
    }
}

}  // namespace

void imageHigh(QImage& image, QRgb mask, float offset)
{
    eachPixel(image, mask, [offset](QRgb p) {
        CHlsColor c;
        c.setRgb(static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p)));
        float l = c.getLuminance();
        // The sum is held to the range: 0.98 + 0.04 gives 1.
        if (offset > 0 && l < 1)
            l = std::min(l + offset, 1.0f);
        else if (offset < 0 && l > 0)
            l = std::max(l + offset, 0.0f);
        c.setLuminance(l);
        return qRgb(c.getRed(), c.getGreen(), c.getBlue());
    });
}

void imageGray(QImage& image, QRgb mask)
{
    eachPixel(image, mask, [](QRgb p) {
        const int g = static_cast<int>(std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
        return qRgb(g, g, g);
    });
}

QImage makeNormalLook(const QImage& image, QRgb mask)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 2; ++i)
        imageHigh(out, mask, 0.04f);
    return out;
}

QImage makeDisabledLook(const QImage& image, QRgb mask)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    imageGray(out, mask);
    // Each run truncates back to bytes, so the steps are not one shift of 0.24: grey 100 becomes
    // 120, 140, 160, where a single shift would give 161.
    for (int i = 0; i < 3; ++i)
        imageHigh(out, mask, 0.08f);
    return out;
}

}  // namespace ui

void CImageHigh::process(QImage& image, QRgb mask) const { ui::imageHigh(image, mask, m_offset); }
