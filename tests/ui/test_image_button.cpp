/*
 * Checks where the image button places its picture, text and focus frame, and which picture it
 * paints in each state. The layout function is tested alone with numbers; the other tests load
 * images by id, grab the widget and count pixels of known colours. A button needs its main image
 * before it accepts one for the disabled state.
 */
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/ui/ui_test_util.h"
#include "ui/image_button.h"

namespace {

constexpr QRgb kMagenta = qRgb(255, 0, 255);
constexpr int kArrow = 9001, kArrowDisabled = 9002;
// The normal arrow is recognised by blue pixels and the disabled one by grey, so counting a colour
// tells which image was painted.
const QColor kBlue(0, 0, 200), kGrey(128, 128, 128);

// Takes the four edges, with the right and bottom ones exclusive: r(12, 7, 28, 23) is 16 by 16
// pixels.
QRect r(int l, int t, int right, int b) { return QRect(l, t, right - l, b - t); }

TEST(ImageButton, LayoutRects)
{
    // The image is 16 by 16 throughout. Style 20 centres it: (40 - 16) / 2 = 12 and (30 - 16) / 2
    // = 7. With text, 6 pixels separate image, text and border, as in style 37 where the image
    // ends at 22, the text starts at 28 and stops at 94. The focus frame is the text area grown by
    // 2 on each side, and without text both are empty.
    struct Case {
        int W, H, style;
        QRect image, text, focus;
    } cases[] = {
        {40, 30, 20, r(12, 7, 28, 23), {}, {}},
        {100, 30, 37, r(6, 7, 22, 23), r(28, 6, 94, 24), r(26, 4, 96, 26)},
        {60, 50, 25, r(22, 28, 38, 44), r(6, 6, 54, 22), r(4, 4, 56, 24)},
        {100, 30, 1 | 2 | 4, r(78, 7, 94, 23), r(6, 6, 72, 24), r(4, 4, 74, 26)},
        {60, 50, 1, r(6, 6, 22, 22), r(6, 28, 54, 44), r(4, 26, 56, 46)},
        {10, 10, 4 | 16, r(6, 6, 22, 22), {}, {}},  // no room: the image stays at 6
    };
    for (const Case& c : cases) {
        const ui::ImageButtonRects got = ui::layoutRects(c.W, c.H, 16, 16, c.style);
        EXPECT_EQ(got.image, c.image) << "style " << c.style;
        EXPECT_EQ(got.text, c.text) << "style " << c.style;
        EXPECT_EQ(got.focus, c.focus) << "style " << c.style;
    }
}

TEST(ImageButton, DisabledShowsOnlyTheAddedImage)
{
    // The two buttons differ only in the added image. It is added after the button was disabled,
    // so it must take effect without another change of state.
    CImageButton with, without;
    for (CImageButton* b : {&with, &without}) {
        b->setStyle(20);
        b->resize(40, 30);
        ASSERT_TRUE(b->setImage(kArrow, kMagenta));
        b->setEnabled(false);
    }
    ASSERT_TRUE(with.addImage(kArrowDisabled, kMagenta));
    const QRect image = with.rects().image;
    EXPECT_EQ(image, QRect(12, 7, 16, 16));

    const QImage a = with.grab().toImage();
    EXPECT_GT(countColour(a, image, kGrey, 2), 30);
    EXPECT_EQ(countColour(a, image, kBlue, 30), 0);

    const QImage b = without.grab().toImage();
    EXPECT_EQ(countColour(b, image, kGrey, 2), 0);
    EXPECT_EQ(countColour(b, image, kBlue, 30), 0);
    // All 256 pixels of the image area have the button colour: a disabled button without its own
    // image shows nothing, not a greyed copy.
    EXPECT_EQ(countColour(b, image, without.palette().color(QPalette::Button), 0), 16 * 16);

    // Enabling brings back the blue arrow, so the added image has not replaced the first one.
    with.setEnabled(true);
    EXPECT_GT(countColour(with.grab().toImage(), image, kBlue, 2), 30);
}

TEST(ImageButton, PressedShiftsByOnePixel)
{
    CImageButton button;
    button.setStyle(20);
    button.resize(40, 30);
    ASSERT_TRUE(button.setImage(kArrow, kMagenta));
    // Finds the smallest rectangle around all blue pixels. It starts out null, and uniting a null
    // rectangle with a pixel gives just that pixel.
    auto blueBox = [](const QImage& img) {
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == kBlue)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect up = blueBox(button.grab().toImage());
    // Without any blue pixel the comparison below would say nothing about a shift.
    ASSERT_FALSE(up.isEmpty());
    EXPECT_GE(up.left(), 12);
    button.setDown(true);
    EXPECT_EQ(blueBox(button.grab().toImage()), up.translated(1, 1));
}

TEST(ImageButton, FailedLoadsChangeNothing)
{
    CImageButton button;
    EXPECT_FALSE(button.addImage(kArrowDisabled, kMagenta)) << "no image set first";
    EXPECT_FALSE(button.hasDisabledImage());
    EXPECT_FALSE(button.setImage(1, kMagenta));
    ASSERT_TRUE(button.setImage(kArrow, kMagenta));
    EXPECT_FALSE(button.addImage(12345, kMagenta));
    EXPECT_FALSE(button.hasDisabledImage());
    ASSERT_TRUE(button.addImage(kArrowDisabled, kMagenta));
    // A failed load keeps the disabled image that was there before, and none of the loads has
    // touched the style, which is still its initial 37.
    EXPECT_FALSE(button.addImage(12345, kMagenta));
    EXPECT_TRUE(button.hasDisabledImage()) << "the earlier image stays";
    EXPECT_EQ(button.style(), 37);
    EXPECT_TRUE(button.setStyle(21));

    button.setTooltip("Start", true);
    EXPECT_EQ(button.toolTip(), "Start");
    // An empty text with true leaves the tool tip as it is. Only false removes it, whatever text
    // comes with it.
    button.setTooltip(QString(), true);
    EXPECT_EQ(button.toolTip(), "Start");
    button.setTooltip("Start", false);
    EXPECT_EQ(button.toolTip(), "");
}

TEST(ImageButton, Shot)
{
    QWidget row;
    row.setStyleSheet("");
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    row.setFont(font);
    auto* layout = new QHBoxLayout(&row);
    auto add = [&](const QString& text, int style, QSize size) {
        auto* b = new CImageButton(text, &row);
        b->setStyle(style);
        b->setFixedSize(size);
        b->setImage(kArrow, kMagenta);
        layout->addWidget(b);
        return b;
    };
    add("&Start", 37, {100, 30});
    add("", 20, {40, 30});
    add("Next", 25, {60, 50});
    CImageButton* disabled = add("&Stop", 37, {100, 30});
    disabled->addImage(kArrowDisabled, kMagenta);
    disabled->setEnabled(false);
    add("Pressed", 37, {100, 30})->setDown(true);
    CImageButton* focused = add("Focus", 37, {100, 30});
    row.show();
    // The row must be the active window, or setFocus would not give the button the keyboard focus
    // that its frame depends on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row));
    focused->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(focused->hasFocus());
    const QImage shot = writeShot(row, "imagebuttons.png");
    // The focused button has its black frame.
    const QPoint corner = focused->mapTo(&row, QPoint(0, 0));
    EXPECT_EQ(QColor(shot.pixel(corner)), QColor(Qt::black));
}

}  // namespace
