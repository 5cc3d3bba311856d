// The widget tests run on Qt's offscreen platform; this proves that a widget
// is laid out, exposed and rendered there.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

TEST(Offscreen, GrabsWidget)
{
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    QLabel label("Universal device programmer");
    label.setStyleSheet("QLabel { background: white; color: black; font-size: 20px; }");
    label.resize(320, 60);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));

    const QImage image = label.grab().toImage();
    EXPECT_EQ(image.size(), label.size() * label.devicePixelRatio());

    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << "the label's text was not drawn";

    ASSERT_TRUE(QDir().mkpath(ZEL_SHOTS_DIR));
    EXPECT_TRUE(image.save(QString(ZEL_SHOTS_DIR) + "/offscreen_smoke.png"));
}
