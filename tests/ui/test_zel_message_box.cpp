/*
 * Checks the message box from its parts upwards: text placement and measuring, the painted table,
 * then the whole window. A table of cells is laid out with Qt fonts, CTableStatic paints it, and
 * CZelMessageBox takes its size from that table and shows up to three buttons. Modal runs are
 * driven by a zero timer set before exec(), which does not return until the box is answered. Table
 * colours have red in the low byte, so 0x0000FF is pure red, whereas qRgb() takes red first.
 */
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/lang.h"
#include "common/settings_vars.h"
#include "tests/ui/ui_test_util.h"
#include "ui/zel_message_box.h"

#include "common/draw_list.h"
#include "ui/draw_target.h"
#include "ui/qt_font_factory.h"
#include "ui/table_static.h"

namespace {

QFont dejaVu(int pixels)
{
    QFont f("DejaVu Sans");
    // A size in pixels keeps the measurements independent of the screen's resolution in dots per
    // inch.
    f.setPixelSize(pixels);
    return f;
}

// The bounding box of the pixels that differ from the background.
QRect inkBox(const QImage& image, QRgb background)
{
    // The box starts as a null rectangle, and uniting that with a pixel gives just the pixel. An
    // image without ink returns it still null.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

class ZelMessageBox : public ::testing::Test {
protected:
    // One test loads translations and sets the global optLang, so the state is reset before and
    // after each test.
    void SetUp() override { ui::resetUiState(); }
    void TearDown() override { ui::resetUiState(); }
};

TEST_F(ZelMessageBox, AlignmentTable)
{
    using A = Qt::Alignment;
    // The codes run row by row: code / 3 picks top, middle or bottom and code % 3 left, centre or
    // right. Code 5 gives 1 and 2, the middle right. Code 9 is past the table and falls back to
    // top left.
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
        // With 90 pixels a side each third is 30 wide, so dividing the centre of the ink by 30
        // gives its column and row: x = 80 is column 2.
        QImage image(90, 90, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in a block of its own, so that painting has ended before the
            // pixels are read.
            QPainter p(&image);
            ui::QtDrawTarget target(p, dejaVu(12));
            target.setBackground(kTransparent);
            target.setTextColour(0);
            target.drawText(nullptr, "Xy", CURect{0, 0, 90, 90}, code);
        }
        const QPoint c = inkBox(image, qRgb(255, 255, 255)).center();
        const A a = want[code];
        // Centred alignments set neither the left nor the right flag and so fall through to 1; the
        // row works the same way with top and bottom.
        const int col = a & Qt::AlignLeft ? 0 : (a & Qt::AlignRight ? 2 : 1);
        const int row = a & Qt::AlignTop ? 0 : (a & Qt::AlignBottom ? 2 : 1);
        EXPECT_EQ(c.x() / 30, col) << code;
        EXPECT_EQ(c.y() / 30, row) << code;
    }
}

TEST_F(ZelMessageBox, MeasuresEmptyTextsAsALine)
{
    ui::QtTextMeasurer m(dejaVu(15));
    const QFontMetrics metrics(dejaVu(15));
    // An empty text has no width but a full line's height, which keeps a blank row in a table from
    // collapsing.
    EXPECT_EQ(m.measure(nullptr, ""), (CUSize{0, metrics.height()}));
    EXPECT_EQ(m.measure(nullptr, "Ab"), (CUSize{metrics.horizontalAdvance("Ab"), metrics.height()}));
    FontSpec big;
    big.setFace("Arial");
    big.setSize(30);
    // A text with its own font description ignores the measurer's default of 15 pixels.
    EXPECT_GT(m.measure(&big, "Ab").cy, metrics.height());
}

TEST_F(ZelMessageBox, MeasuresEachTextInItsFontOfTheMoment)
{
    // One measurer over changing and alternating descriptions, against a fresh one each time.
    FontSpec a, b;
    a.setFace("DejaVu Sans");
    a.setSize(12);
    b.setFace("DejaVu Sans");
    b.setSize(24);
    ui::QtTextMeasurer m(dejaVu(15));
    // A new measurer has nothing remembered from earlier calls, so its answer is the reference for
    // the long-lived one.
    const auto fresh = [](const FontSpec* f) { return ui::QtTextMeasurer(dejaVu(15)).measure(f, "Wide text"); };
    struct Step {
        const char* what;
        FontSpec* font;
        void (*change)(FontSpec&);
    };
    // The changes are made in place, so the address of the description stays the same while its
    // contents differ. A measurer that remembered sizes by address alone would answer "a larger"
    // with the old size.
    const Step steps[] = {
        {"a", &a, nullptr},
        {"b", &b, nullptr},
        {"a again", &a, nullptr},
        {"a larger", &a, [](FontSpec& f) { f.setSize(30); }},
        {"a bold", &a, [](FontSpec& f) { f.setBold(true); }},
        {"a in another face", &a, [](FontSpec& f) { f.setFace("DejaVu Serif"); }},
        {"the default", nullptr, nullptr},
        {"b again", &b, nullptr},
    };
    CUSize last{};
    for (const Step& s : steps) {
        // The step for the default has a null font and no change, so the font is dereferenced only
        // where there is one.
        if (s.change)
            s.change(*s.font);
        const CUSize size = m.measure(s.font, "Wide text");
        EXPECT_EQ(size, fresh(s.font)) << s.what;
        // Neighbouring steps are chosen to differ in size, so an answer left over from the step
        // before cannot pass unnoticed.
        EXPECT_NE(size, last) << s.what;
        last = size;
    }
}

TEST_F(ZelMessageBox, TableStaticPaintsBackgroundAndOpaqueCells)
{
    CUDrawList table;
    table.addRow(new CUCellRow("Address", "Buffer", "Device"));
    table.addRow(new CUCellRow("0000", "FF", "00"));
    table.setCellBkColor(1, 2, 0x0000FF);  // red behind the device byte
    // Applies to the row added last, here row 1, and so has to follow the addRow() calls.
    table.setLastRowBorder(BORDER_TOP, 0x808080, 1);
    CTableStatic stat(QColor(200, 210, 220));
    stat.setFont(dejaVu(13));
    stat.setTable(&table);
    stat.resize(220, 60);
    // Grabbing paints the widget, and that lays out the table; column widths and row heights are
    // read only after this.
    const QImage shot = stat.grab().toImage();

    EXPECT_EQ(shot.pixel(shot.width() - 2, shot.height() - 2), qRgb(200, 210, 220));
    ASSERT_TRUE(table.laidOut);
    // The opaque cell's text box is red; the transparent ones show the background.
    const CUCell* device = table.cell(1, 2);
    // Left edge of the third column: a margin of 5, then the two columns before it, each followed
    // by a gap of 2. Widths of 50 and 40 would give 5 + 50 + 2 + 40 + 2 = 99.
    const int x = 5 + table.columnWidths[0] + 2 + table.columnWidths[1] + 2;
    const int y = 2 + table.rows[0]->height;
    int red = 0, redOutside = 0;
    for (int yy = 0; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx)
            if (shot.pixel(xx, yy) == qRgb(255, 0, 0)) {
                const bool inside = QRect(x, y, device->size.cx, device->size.cy).contains(xx, yy);
                (inside ? red : redOutside)++;
            }
    // The bound is loose because the cell's text covers part of the red.
    EXPECT_GT(red, 20);
    // The fill must not spill over into the gaps or the neighbouring cells.
    EXPECT_EQ(redOutside, 0);
    // The grey border runs along the top of row 1 across the columns.
    EXPECT_EQ(shot.pixel(6, y), qRgb(128, 128, 128));
    EXPECT_EQ(shot.pixel(x + 10, y), qRgb(128, 128, 128));
}

// The shown buttons' texts, in the order 3, 1075, 1076.
QStringList shownTexts(CZelMessageBox& box)
{
    // isVisible() is false for every child of a hidden window, so the box must be showing before
    // this is called.
    QStringList out;
    for (int i = 0; i < 3; ++i)
        if (box.button(i)->isVisible())
            out << box.button(i)->text();
    return out;
}

TEST_F(ZelMessageBox, ButtonsAnswerByType)
{
    struct Case {
        int type;
        QStringList texts;
        std::vector<int> answers;  // one run per shown button, in order
    } cases[] = {
        {0, {"OK"}, {1}},
        {1, {"OK", "Cancel"}, {1, 2}},
        {3, {"Yes", "No", "Cancel"}, {6, 7, 2}},
        {4, {"Yes", "No"}, {6, 7}},
    };
    for (const Case& c : cases) {
        for (std::size_t k = 0; k < c.answers.size(); ++k) {
            // Each answer gets a fresh box, as one click ends the run.
            CZelMessageBox box("Confirmation", "Erase the device?", c.type);
            QTimer::singleShot(0, &box, [&] {
                EXPECT_EQ(shownTexts(box), c.texts) << c.type;
                std::vector<QPushButton*> shown;
                for (int i = 0; i < 3; ++i)
                    if (box.button(i)->isVisible())
                        shown.push_back(box.button(i));
                EXPECT_TRUE(shown.front()->isDefault()) << c.type;
                // focusWidget() names the child that has the focus within this window, even if the
                // window itself is not active.
                EXPECT_EQ(box.focusWidget(), shown.front()) << c.type;
                for (std::size_t j = 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[j]->isDefault());
                // k counts the shown buttons, not the three slots: for type 4, k = 1 is "No" and
                // answers 7.
                QTest::mouseClick(shown[k], Qt::LeftButton);
            });
            EXPECT_EQ(box.exec(), c.answers[k]) << "type " << c.type << " button " << k;
        }
    }

    // No buttons: only the close box ends it, with 2.
    CZelMessageBox none("Message", "x", 2);
    QTimer::singleShot(0, &none, [&] {
        EXPECT_TRUE(shownTexts(none).isEmpty());
        none.close();
    });
    EXPECT_EQ(none.exec(), 2);
    // Type 4 shows no Cancel button, yet Escape still ends it with 2.
    CZelMessageBox escape("Message", "x", 4);
    QTimer::singleShot(0, &escape, [&] { QTest::keyClick(&escape, Qt::Key_Escape); });
    EXPECT_EQ(escape.exec(), 2);
}

TEST_F(ZelMessageBox, TranslatedButtonsButNotOK)
{
    // The map has a term for "OK" as well, so a button that still reads "OK" was left alone on
    // purpose and not for want of a translation.
    loadLangDataFromBytes("\"Yes\" \"Да\"\n\"No\" \"Нет\"\n\"Cancel\" \"Отмена\"\n\"OK\" \"Хорошо\"\n");
    optLang = 1;
    CZelMessageBox yes("Q", "x", 3);
    yes.show();
    EXPECT_EQ(shownTexts(yes), (QStringList{"Да", "Нет", "Отмена"}));
    CZelMessageBox ok("Q", "x", 1);
    ok.show();
    EXPECT_EQ(shownTexts(ok), (QStringList{"OK", "Отмена"}));
}

TEST_F(ZelMessageBox, SizeFollowsTheTable)
{
    CUDrawList table;
    for (int i = 0; i < 6; ++i)
        table.addRow(new CUCellRow(("0x" + std::to_string(1000 + i)).c_str(), "a rather wide middle column",
                                   "and a third one"));
    CZelMessageBox box("Compare", &table, 0);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const CUSize e = table.getExtent();
    // The box lays out the caller's own table, not a copy, so the extent read here is the one the
    // box used.
    ASSERT_TRUE(table.laidOut) << "laid out in place";
    // The window adds 40 to the table's width and 100 to its height: a table of 300 x 120 gives a
    // box of 340 x 220.
    EXPECT_EQ(box.size(), QSize(e.cx + 40, e.cy + 100));
    CTableStatic* stat = box.tableStatic();
    EXPECT_EQ(stat->size(), QSize(e.cx, e.cy + 5));
    const QPoint at = stat->mapTo(&box, QPoint(0, 0));
    // Halving whole numbers can lose a pixel on either side, hence the tolerance of 1.
    EXPECT_LE(std::abs(at.x() + e.cx / 2 - box.width() / 2), 1) << "centred";
    EXPECT_EQ(box.windowTitle(), "Compare");

    // Its own text: one row per line, an empty line a blank row, Arial 15.
    CZelMessageBox own("", "first\n\nthird", 0);
    own.show();
    CUDrawList* mine = own.tableStatic()->table();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getRowCount(), 3);
    EXPECT_GT(mine->rows[1]->height, 0);
    EXPECT_EQ(mine->rows[0]->height, QFontMetrics(ui::fontFromSpec(*mine->font)).height());
    EXPECT_EQ(own.windowTitle(), "Message");
}

TEST_F(ZelMessageBox, LongTableStaysOnTheScreenAndScrolls)
{
    CUDrawList table;
    for (int i = 0; i < 200; ++i)
        table.addRow(new CUCellRow(std::to_string(i).c_str(), "row"));
    CZelMessageBox box("Long", &table, 0);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Two hundred rows are taller than the screen, so the fixed margin around the table no longer
    // decides the height. The box stops at the available area, and the scroll bar gets a range for
    // the rest.
    const QRect screen = box.screen()->availableGeometry();
    EXPECT_LE(box.height(), screen.height());
    EXPECT_GT(box.scrollArea()->verticalScrollBar()->maximum(), 0);
    // The single button of type 0 sits in the last of the three slots.
    EXPECT_TRUE(box.button(2)->isVisible());
}

TEST_F(ZelMessageBox, Shots)
{
    CZelMessageBox question("Confirmation", "The device is not blank.\n\nErase the device?", 4);
    question.setFont(dejaVu(13));
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    writeShot(question, "zelmsg_yesno.png");

    // A compare table: a header underlined in grey, then the differences.
    CUDrawList table;
    FontSpec font;
    font.setFace("DejaVu Sans Mono");
    font.setSize(14);
    table.setFont(&font);
    table.addRow(new CUCellRow("Address", "Buffer", "Device"));
    // Called straight after the header is added, while that is still the last row; after the loop
    // it would underline the last difference instead.
    table.setLastRowBorder(BORDER_BOTTOM, 0x808080, 1);
    const char* rows[][3] = {{"00000010", "FF", "7F"}, {"00000011", "00", "01"}, {"0000FFFE", "A5", "5A"}};
    for (const auto& r : rows)
        table.addRow(new CUCellRow(r[0], r[1], r[2]));
    table.setColumnPadding(12);
    // Light red: the low byte gives red 255, and green and blue are 128 each.
    table.setCellBkColor(2, 2, 0x8080FF);
    CZelMessageBox box("Verify", &table, 0);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = writeShot(box, "zelmsg_table.png");
    // The picture shows the whole box, so positions inside the table have to be shifted by where
    // the table widget sits.
    const QPoint origin = box.tableStatic()->mapTo(&box, QPoint(0, 0));
    // The line lies just below the header: a top margin of 2, then the header's height.
    const int underline = origin.y() + 2 + table.rows[0]->height;
    // Counts exact grey in a strip one pixel high; up to 20 pixels may be missing from the full
    // width.
    EXPECT_GT(countColour(shot, QRect(origin.x(), underline, table.getExtent().cx, 1), QColor(128, 128, 128), 0),
              table.getExtent().cx - 20);
}

}  // namespace
