#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "common/draw_list.h"
#include "ui/draw_target.h"
#include "ui/table_static.h"

namespace {

QFont dejaVu(int pixels)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(pixels);
    return f;
}

// The bounding box of the pixels that differ from the background.
QRect inkBox(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ZelMessageBox, AlignmentTable)
{
    using A = Qt::Alignment;
    const A want[10] = {
        Qt::AlignTop | Qt::AlignLeft,     Qt::AlignTop | Qt::AlignHCenter,    Qt::AlignTop | Qt::AlignRight,
        Qt::AlignVCenter | Qt::AlignLeft, Qt::AlignCenter,                    Qt::AlignVCenter | Qt::AlignRight,
        Qt::AlignBottom | Qt::AlignLeft,  Qt::AlignBottom | Qt::AlignHCenter, Qt::AlignBottom | Qt::AlignRight,
        Qt::AlignTop | Qt::AlignLeft,
    };
    for (uint32_t code = 0; code < 10; ++code)
        EXPECT_EQ(ui::alignmentOf(code), want[code]) << code;

    // The target places a text by its code: ink in the matching third of the cell.
    for (uint32_t code = 0; code < 10; ++code) {
        QImage image(90, 90, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            ui::QtDrawTarget target(p, dejaVu(12));
            target.setBackground(kTransparent);
            target.setTextColour(0);
            target.drawText(nullptr, "Xy", CURect{0, 0, 90, 90}, code);
        }
        const QPoint c = inkBox(image, qRgb(255, 255, 255)).center();
        const A a = want[code];
        const int col = a & Qt::AlignLeft ? 0 : (a & Qt::AlignRight ? 2 : 1);
        const int row = a & Qt::AlignTop ? 0 : (a & Qt::AlignBottom ? 2 : 1);
        EXPECT_EQ(c.x() / 30, col) << code;
        EXPECT_EQ(c.y() / 30, row) << code;
    }
}

TEST(ZelMessageBox, MeasuresEmptyTextsAsALine)
{
    ui::QtTextMeasurer m(dejaVu(15));
    const QFontMetrics metrics(dejaVu(15));
    EXPECT_EQ(m.measure(nullptr, ""), (CUSize{0, metrics.height()}));
    EXPECT_EQ(m.measure(nullptr, "Ab"), (CUSize{metrics.horizontalAdvance("Ab"), metrics.height()}));
    FontSpec big;
    big.setFace("Arial");
    big.setSize(30);
    EXPECT_GT(m.measure(&big, "Ab").cy, metrics.height());
}

TEST(ZelMessageBox, TableStaticPaintsBackgroundAndOpaqueCells)
{
    CUDrawList table;
    table.addRow(new CUCellRow("Address", "Buffer", "Device"));
    table.addRow(new CUCellRow("0000", "FF", "00"));
    table.setCellBkColor(1, 2, 0x0000FF);  // red behind the device byte
    table.setLastRowBorder(BORDER_TOP, 0x808080, 1);
    CTableStatic stat(QColor(200, 210, 220));
    stat.setFont(dejaVu(13));
    stat.setTable(&table);
    stat.resize(220, 60);
    const QImage shot = stat.grab().toImage();

    EXPECT_EQ(shot.pixel(shot.width() - 2, shot.height() - 2), qRgb(200, 210, 220));
    ASSERT_TRUE(table.laidOut);
    // The opaque cell's text box is red; the transparent ones show the background.
    const CUCell* device = table.cell(1, 2);
    const int x = 5 + table.columnWidths[0] + 2 + table.columnWidths[1] + 2;
    const int y = 2 + table.rows[0]->height;
    int red = 0, redOutside = 0;
    for (int yy = 0; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx)
            if (shot.pixel(xx, yy) == qRgb(255, 0, 0)) {
                const bool inside = QRect(x, y, device->size.cx, device->size.cy).contains(xx, yy);
                (inside ? red : redOutside)++;
            }
    EXPECT_GT(red, 20);
    EXPECT_EQ(redOutside, 0);
    // The grey border runs along the top of row 1 across the columns.
    EXPECT_EQ(shot.pixel(6, y), qRgb(128, 128, 128));
    EXPECT_EQ(shot.pixel(x + 10, y), qRgb(128, 128, 128));
}

}  // namespace
