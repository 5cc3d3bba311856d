/*
 * Checks colour conversion between RGB and hue, luminance and saturation, then the pixel filters
 * that give images their normal and disabled looks. Exact values are read from two-pixel images
 * whose second pixel holds the mask colour, which the filters must leave alone. The last test runs
 * the same filters over a strip of colour blocks, stacks the strip and both results enlarged, and
 * samples the rendered sheet by coordinates.
 */
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/ui/ui_test_util.h"
#include "ui/hls_color.h"
#include "ui/looks.h"

namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

// Red goes in the low byte and blue in the third, the reverse of QRgb, so these values suit
// CHlsColor but must not be compared with qRgb(). rgb(255, 0, 0) is 0x0000FF.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

TEST(Hls, Conversions)
{
    CHlsColor red(rgb(255, 0, 0));
    // Pure red reports the top of the hue circle, 360, while 0 is what a grey without hue reports
    // below.
    EXPECT_FLOAT_EQ(red.getHue(), 360.0f);
    EXPECT_FLOAT_EQ(red.getSaturation(), 1.0f);
    EXPECT_FLOAT_EQ(red.getLuminance(), 0.5f);

    CHlsColor grey(rgb(128, 128, 128));
    EXPECT_EQ(grey.getSaturation(), 0.0f);
    EXPECT_EQ(grey.getHue(), 0.0f);
    grey.setLuminance(1);
    EXPECT_EQ(grey.getRgb(), rgb(255, 255, 255));

    CHlsColor c(rgb(200, 100, 50));
    EXPECT_NEAR(c.getHue(), 20.0f, 1e-4);
    c.setHue(c.getHue());  // forces the way back through HLS
    // Blue went in as 50 and returns as 49, so a round trip through HLS can lose a step.
    EXPECT_EQ(c.getRgb(), rgb(200, 100, 49));
    EXPECT_EQ(c.getRed(), 200);
}

TEST(Hls, SettersKeepTheOtherSideInStep)
{
    CHlsColor c(rgb(10, 20, 30));
    c.setRed(255);
    EXPECT_EQ(c.getRgb(), rgb(255, 20, 30));
    c.setRgb(0, 0, 255);
    EXPECT_FLOAT_EQ(c.getHue(), 240.0f);
    // The order is hue, luminance, saturation. With the last two swapped, a luminance of 1 would
    // give white instead of green.
    c.setHls(120, 0.5f, 1);
    EXPECT_EQ(c.getRgb(), rgb(0, 255, 0));
    // With no saturation the three channels equal the luminance: 0.5 * 255 = 127.5, and the
    // fraction is dropped.
    c.setSaturation(0);
    EXPECT_EQ(c.getRgb(), rgb(127, 127, 127));
    EXPECT_EQ(c.getBlue(), 127);
}

QImage onePixel(QRgb p)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, p);
    image.setPixel(1, 0, kMagenta);
    return image;
}

TEST(Looks, Values)
{
    // The disabled look lifts black and mid grey by 60 (0 to 60, 128 to 188), and white stays at
    // 255 instead of wrapping round.
    struct Case {
        QRgb in;
        bool disabled;
        QRgb want;
    } cases[] = {
        {qRgb(0, 0, 128), false, qRgb(0, 0, 168)},
        {qRgb(255, 0, 0), false, qRgb(254, 40, 40)},
        {qRgb(255, 255, 255), false, qRgb(255, 255, 255)},
        {qRgb(0, 0, 0), true, qRgb(60, 60, 60)},
        {qRgb(128, 128, 128), true, qRgb(188, 188, 188)},
        {qRgb(255, 255, 255), true, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        const QImage in = onePixel(c.in);
        const QImage out = c.disabled ? ui::makeDisabledLook(in, kMagenta) : ui::makeNormalLook(in, kMagenta);
        EXPECT_EQ(QColor(out.pixel(0, 0)), QColor(c.want)) << std::hex << c.in << (c.disabled ? " disabled" : "");
        EXPECT_EQ(out.pixel(1, 0), kMagenta) << "the mask stays";
    }

    // The grey processor alone: 0.299 r + 0.587 g + 0.114 b, rounded.
    QImage g = onePixel(qRgb(200, 100, 50));
    ui::imageGray(g, kMagenta);
    EXPECT_EQ(g.pixel(0, 0), qRgb(124, 124, 124));  // 59.8 + 58.7 + 5.7
    EXPECT_EQ(g.pixel(1, 0), kMagenta);

    // A negative offset darkens, and stops at black.
    QImage dark = onePixel(qRgb(20, 20, 20));
    CImageHigh(-0.5f).process(dark, kMagenta);
    EXPECT_EQ(dark.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(Looks, Shot)
{
    // A tool-bar-like strip: colour blocks on the magenta mask.
    QImage strip(96, 24, QImage::Format_RGB32);
    strip.fill(kMagenta);
    {
        // The inner scope ends the painter before the filters read the strip.
        QPainter p(&strip);
        const QColor colours[] = {QColor(0, 0, 128), QColor(255, 0, 0), QColor(0, 128, 0),
                                  QColor(0, 0, 0), QColor(128, 128, 128), QColor(255, 200, 0)};
        for (int i = 0; i < 6; ++i)
            p.fillRect(2 + 16 * i, 4, 12, 16, colours[i]);
    }
    const QImage normal = ui::makeNormalLook(strip, kMagenta);
    const QImage disabled = ui::makeDisabledLook(strip, kMagenta);
    QImage sheet(96 * 3, 24 * 3 * 3, QImage::Format_RGB32);
    {
        QPainter p(&sheet);
        int y = 0;
        for (const QImage* image : {static_cast<const QImage*>(&strip), &normal, &disabled}) {
            p.drawImage(QRect(0, y, 96 * 3, 24 * 3), *image);
            y += 24 * 3;
        }
    }
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.resize(sheet.size());
    const QImage shot = writeShot(label, "looks.png");
    // The sheet is enlarged three times, so (9, 24) is strip pixel (3, 8), inside the first block.
    // Each band is 72 high, hence the offsets 72 and 144.
    EXPECT_EQ(QColor(shot.pixel(3 * 3, 8 * 3)), QColor(0, 0, 128));
    EXPECT_EQ(QColor(shot.pixel(3 * 3, 72 + 8 * 3)), QColor(0, 0, 168));
    EXPECT_EQ(QColor(shot.pixel(1, 144 + 1)), QColor(255, 0, 255));
}

}  // namespace
