/*
 * Checks how a CUDrawList measures its cells, caches the resulting layout and draws it. Text
 * measurers with fixed character sizes replace real fonts, so that widths and positions can be
 * worked out by hand. Layout fills column widths, row heights and indents from the measured cells;
 * draw lays the table out if needed and then sends texts and border lines to a target, which
 * records them along with the colours in force. Several cases call layout repeatedly, because some
 * changes discard the cached result and others leave it alone.
 */
#include <gtest/gtest.h>

#include "common/draw_list.h"

namespace {

// 7 pixels per character and 10 high; a font of size s makes it s high and
// s - 3 wide per character.
class FixedMeasurer : public ITextMeasurer {
public:
    CUSize measure(const FontSpec* font, const std::string& text) override
    {
        // Counting the calls lets a test tell a reused layout from one that was measured again
        // with the same result.
        ++calls;
        int32_t h = font ? static_cast<int32_t>(font->getSize()) : 10;
        // With a font of size 20 a character is 17 wide and 20 high; without a font it is 7 by 10.
        int32_t w = font ? h - 3 : 7;
        return {w * static_cast<int32_t>(text.size()), h};
    }
    int calls = 0;
};

TEST(DrawList, Defaults)
{
    CUCell cell;
    EXPECT_EQ(cell.align, 3u);
    EXPECT_EQ(cell.textColour, 0);
    EXPECT_EQ(cell.background, -1);
    EXPECT_EQ(cell.font, nullptr);
    EXPECT_EQ(cell.text, "");
    // A null text pointer has to give an empty cell.
    EXPECT_EQ(CUCell(static_cast<const char*>(nullptr)).text, "");
    CUDrawList list;
    EXPECT_EQ(list.columnGap, 2);
    EXPECT_EQ(list.rowGap, 0);
    EXPECT_EQ(list.leftMargin, 5);
    EXPECT_EQ(list.topMargin, 2);
    CUCellRow row("a", "b", "c");
    EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(row.textRow, 0);
    for (const CUBorder& b : row.borders)
        EXPECT_EQ(b.on, 0);
}

TEST(DrawList, AlignFlags)
{
    // A code from 0 to 8 is 3 * vertical + horizontal and becomes 4 * vertical + horizontal: code
    // 5 is 3 * 1 + 2 and gives 4 + 2 = 6. Codes past 8 give 0.
    const unsigned want[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 0, 0};
    for (uint32_t code = 0; code < 11; ++code)
        EXPECT_EQ(CUDrawList::alignFlags(code), want[code]) << code;
}

TEST(DrawList, EmptyTableExtent)
{
    CUDrawList list;
    FixedMeasurer m;
    list.layout(m);
    // The extent is 10 plus the column widths, and its height is the sum of the row heights. The
    // default top margin of 2 does not show up in it.
    EXPECT_EQ(list.getExtent(), (CUSize{10, 0}));
}

TEST(DrawList, LayoutWidthsAndHeights)
{
    CUDrawList list;
    list.addRow(new CUCellRow("abc", "de"));
    list.addRow(new CUCellRow("a", "defgh"));
    list.addTextRow("a text row longer than every column");
    FontSpec big;
    big.setSize(20);
    // Only this cell gets the larger font, so it raises the height of its own row and takes part
    // in the width of column 0.
    list.rows[1]->at(0)->font = std::make_unique<FontSpec>(big);
    list.setColumnPadding(1);
    FixedMeasurer m;
    list.layout(m);
    // Column 0: max(21, 17) + 1; column 1: max(14, 35) + 1.  The text row adds no width.
    EXPECT_EQ(list.columnWidths, (std::vector<int32_t>{22, 36}));
    // A row is as high as its tallest cell: 20 from the large font against 10 from its neighbour.
    EXPECT_EQ(list.rows[1]->height, 20);
    EXPECT_EQ(list.getExtent(), (CUSize{10 + 22 + 36, 10 + 20 + 10}));

    // Nothing changed: the same extent, nothing measured.
    int calls = m.calls;
    // The measurer's counter must stand still here, since a finished layout is reused until
    // something discards it.
    list.layout(m);
    EXPECT_EQ(m.calls, calls);
    EXPECT_EQ(list.getExtent(), (CUSize{68, 40}));

    // A text row after layout leaves the layout as it was.
    list.addTextRow("late");
    list.layout(m);
    EXPECT_EQ(list.getExtent(), (CUSize{68, 40}));
    // Something that clears the layout measures again.
    list.setSpacing(3, 1);
    list.layout(m);
    // The late text row is now counted: 10 + 20 + 10 + 10 = 50. The new row gap of 1 is not part
    // of the extent.
    EXPECT_EQ(list.getExtent().cy, 50);
}

TEST(DrawList, TableFontAndCellFont)
{
    CUDrawList list;
    FontSpec font;
    font.setSize(13);
    list.setFont(&font);
    list.addRow(new CUCellRow("ab", false));
    FixedMeasurer m;
    list.layout(m);
    // The cell has no font of its own and falls back to the table's: two characters of 13 - 3 = 10
    // make 20, at a height of 13.
    EXPECT_EQ(list.rows[0]->at(0)->size, (CUSize{20, 13}));
}

TEST(DrawList, IndentsAndCentredBlocks)
{
    CUDrawList list;
    // The indent is set before there are rows: it is remembered per column, with 0 filled in for
    // column 0, and handed to the cells of rows added later.
    list.setColumnIndent(1, 4);
    list.addRow(new CUCellRow("a", "b", "c"));
    EXPECT_EQ(list.rows[0]->at(0)->indent, 0);
    EXPECT_EQ(list.rows[0]->at(1)->indent, 4);
    EXPECT_EQ(list.columnIndents, (std::vector<int32_t>{0, 4}));
    list.addRow(new CUCellRow("abcde", "x", "y"));
    list.addRow(new CUCellRow("abc", "x", "y"));
    // The arguments are a column and its first and last row. This block holds just row 1, whose
    // five characters are the widest text of the column at 35.
    list.centerColumn(0, 1, 1);
    FixedMeasurer m;
    list.layout(m);
    EXPECT_EQ(list.maxTextWidth(0, 0, 2), 35);
    EXPECT_EQ(list.maxTextWidth(0, 1, 1), 35);
    EXPECT_EQ(list.rows[1]->at(0)->indent, 0) << "the widest cell needs no indent";
    // Blocks accumulate, so the earlier one is removed before another is tried.
    list.centredBlocks.clear();
    list.centerColumn(0, 0, 0);
    list.layout(m);
    // The block holds only row 0, yet its 7 pixels are centred in the column's 35 and not in the
    // block's own widest text, which would give 0. The indent is 14.
    EXPECT_EQ(list.rows[0]->at(0)->indent, (35 - 7) / 2);
}

TEST(DrawList, CellsRowsAndClear)
{
    CUDrawList list;
    list.addBlankRow();
    list.addRow(new CUCellRow("x", true));
    EXPECT_EQ(list.getRowCount(), 2);
    // A blank row has at least three cells, each of these holding a space, so the cell setters
    // below can address columns 1 and 2.
    EXPECT_EQ(list.rows[0]->at(2)->text, " ");
    list.setCellAlign(0, 1, 7);
    list.setCellBkColor(0, 2, 0xC8C8C8);
    list.setCellTextColor(1, 0, 0xFF);
    list.setCellAlign(5, 0, 1);  // no such row: ignored
    // The cell keeps the alignment code as given, 7, and not the flags that alignFlags would make
    // of it.
    EXPECT_EQ(list.cell(0, 1)->align, 7u);
    EXPECT_EQ(list.cell(0, 2)->background, 0xC8C8C8);
    EXPECT_EQ(list.cell(1, 0)->textColour, 0xFF);
    list.setLastRowBorder(BORDER_BOTTOM, 0x123, 2);
    // The last row is row 1 here, the one added after the blank row.
    EXPECT_EQ(list.rows[1]->borders[BORDER_BOTTOM].on, 1);
    EXPECT_EQ(list.rows[1]->borders[BORDER_BOTTOM].width, 2u);
    list.centerColumn(0, 0, 1);
    FixedMeasurer m;
    list.layout(m);
    list.clear();
    EXPECT_EQ(list.getRowCount(), 0);
    EXPECT_TRUE(list.columnWidths.empty());
    EXPECT_FALSE(list.laidOut);
    EXPECT_EQ(list.centredBlocks.size(), 1u) << "centred blocks stay";
    list.setLastRowBorder(BORDER_TOP, 0, 1);  // no rows: nothing
}

// The toolkit's test measurer: 7 pixels per character, 13 high, any text.
class Measurer713 : public ITextMeasurer {
public:
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        return {7 * static_cast<int32_t>(text.size()), 13};
    }
};

// Records what a table draws.
class RecordingTarget : public IDrawTarget {
public:
    struct Text {
        std::string text;
        CURect rect;
        uint32_t align;
        bool textOut;
        // The colours that were set on the target when the text was drawn.
        int32_t colour, background;
    };
    struct Line {
        int32_t x1, y1, x2, y2, colour;
        uint32_t width;
    };
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        return {7 * static_cast<int32_t>(text.size()), 13};
    }
    void drawText(const FontSpec*, const std::string& text, const CURect& rect, uint32_t align) override
    {
        // Copies the current colours into the entry, because the table sets them separately and
        // may change them before the next text.
        texts.push_back({text, rect, align, false, colour, background});
    }
    void textOut(const FontSpec*, int32_t x, int32_t y, const std::string& text) override
    {
        // This call has a position but no area or alignment, so these are stored as 0 and the true
        // marks the entry as coming from here.
        texts.push_back({text, {x, y, 0, 0}, 0, true, colour, background});
    }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c, uint32_t w) override
    {
        lines.push_back({x1, y1, x2, y2, c, w});
    }
    void setTextColour(int32_t c) override { colour = c; }
    void setBackground(int32_t c) override { background = c; }

    std::vector<Text> texts;
    std::vector<Line> lines;
    // Both start at a value that the cases never set, so a text drawn before the table sets its
    // colours would stand out.
    int32_t colour = 0x777777, background = 0x777777;
};

TEST(DrawList, RepeatedLayoutsPadOnce)
{
    CUDrawList list;
    list.addRow(new CUCellRow("ab", "c"));
    list.addRow(new CUCellRow("abcd", ""));
    list.setColumnPadding(30);
    Measurer713 m;
    list.layout(m);
    // Column 0 is 4 * 7 + 30 = 58 and column 1 is 7 + 30 = 37, so the width is 10 + 58 + 37 = 105.
    // Two rows of 13 make 26.
    EXPECT_EQ(list.getExtent(), (CUSize{105, 26}));
    list.layout(m);
    EXPECT_EQ(list.getExtent(), (CUSize{105, 26}));
    list.addRow(new CUCellRow("a", "b"));
    list.layout(m);
    // A cell row added after the layout discards it, unlike a text row: the height grows to 3 * 13
    // = 39. The widths must be rebuilt from the texts, since padding the old ones again would give
    // 88 and 67.
    EXPECT_EQ(list.getExtent(), (CUSize{105, 39}));
    EXPECT_EQ(list.columnWidths, (std::vector<int32_t>{58, 37}));
    list.setSpacing(2, 0);
    list.layout(m);
    // A change of spacing also forces a new layout, and the padding must again be counted once.
    EXPECT_EQ(list.columnWidths, (std::vector<int32_t>{58, 37}));
}

TEST(DrawList, DrawLaysOutAndPlacesCells)
{
    CUDrawList list;
    list.addRow(new CUCellRow("abc", "de", "f"));
    list.addRow(new CUCellRow("a", "b", "c"));
    list.addTextRow("free text");
    for (int c = 0; c < 3; ++c)
        list.setColumnIndent(c, 0);
    // Every code in row 0 (0..2) and row 1 (3..5) with an indent of 4.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // Row 0 gets codes 0 to 2 and row 1 gets 3 to 5, so a cell's code equals its position
            // in the drawing order and the loop below can use its index for both.
            list.setCellAlign(r, c, static_cast<uint32_t>(3 * r + c));
            list.cell(r, c)->indent = 4;
        }
    list.setCellBkColor(0, 1, 0x00FF00);
    list.setCellTextColor(1, 2, 0x0000FF);
    RecordingTarget t;
    // No layout call comes first: draw has to do it, with the target itself as the measurer.
    list.draw(t);
    ASSERT_TRUE(list.laidOut);
    // Six cells and the one text row.
    ASSERT_EQ(t.texts.size(), 7u);

    // Column widths 21, 14, 7; gap 2; margins 5 and 2; rows 13 high.
    const int32_t x[3] = {5, 5 + 21 + 2, 5 + 21 + 2 + 14 + 2};
    const int32_t w[3] = {21, 14, 7};
    for (std::size_t i = 0; i < 6; ++i) {
        const RecordingTarget::Text& d = t.texts[i];
        const uint32_t code = static_cast<uint32_t>(i);
        // The indent of 4 moves only left-aligned cells, those whose code is a multiple of 3.
        // Centred and right-aligned ones keep the column's own left edge.
        const int32_t shift = (code == 0 || code == 3) ? 4 : 0;
        EXPECT_EQ(d.align, code) << "vertical codes reach the target in every row";
        // The rectangle is left, top, width and height. Its width stays that of the column even
        // when the indent moves the left edge. For i = 4 it is left 28, top 2 + 13 = 15, width 14,
        // height 13.
        EXPECT_EQ(d.rect, (CURect{x[i % 3] + shift, 2 + 13 * static_cast<int32_t>(i / 3), w[i % 3], 13}))
            << "code " << code;
        EXPECT_FALSE(d.textOut);
    }
    EXPECT_EQ(t.texts[0].background, kTransparent);
    EXPECT_EQ(t.texts[1].background, 0x00FF00);
    EXPECT_EQ(t.texts[5].colour, 0x0000FF);
    EXPECT_TRUE(t.texts[6].textOut);
    EXPECT_EQ(t.texts[6].rect.left, 5);
    // The text row starts at the left margin, below the top margin of 2 and two rows of 13.
    EXPECT_EQ(t.texts[6].rect.top, 2 + 26);
    EXPECT_EQ(t.texts[6].text, "free text");

    // Code 6 shifts too; the centred bottom codes do not.
    CUDrawList bottom;
    bottom.addRow(new CUCellRow("a", "b", "c"));
    for (int c = 0; c < 3; ++c) {
        bottom.setCellAlign(0, c, static_cast<uint32_t>(6 + c));
        bottom.cell(0, c)->indent = 3;
    }
    RecordingTarget t2;
    bottom.draw(t2);
    // Code 6 is left-aligned, so its indent of 3 is added to the margin; codes 7 and 8 below start
    // at 14 and 23 without it.
    EXPECT_EQ(t2.texts[0].rect.left, 5 + 3);
    EXPECT_EQ(t2.texts[1].rect.left, 5 + 7 + 2);
    EXPECT_EQ(t2.texts[2].rect.left, 5 + 7 + 2 + 7 + 2);
}

TEST(DrawList, BordersSpanTheColumnsAndGaps)
{
    CUDrawList list;
    list.addRow(new CUCellRow("Address", "Buffer", "Device"));
    list.setLastRowBorder(BORDER_BOTTOM, 0x808080, 1);
    // Set after the bottom border and also drawn after it, which agrees with the fixed order of
    // sides.
    list.setRowBorder(0, BORDER_LEFT, 0x1, 2);
    RecordingTarget t;
    list.draw(t);
    ASSERT_EQ(t.lines.size(), 2u);
    // Sides in the order top, right, bottom, left.  49 + 42 + 42 wide with
    // two gaps of 2: from x 5 to 5 + 137.
    const RecordingTarget::Line& under = t.lines[0];
    EXPECT_EQ(under.x1, 5);
    EXPECT_EQ(under.x2, 5 + 49 + 42 + 42 + 2 * 2);
    EXPECT_EQ(under.y1, 2 + 13);
    EXPECT_EQ(under.y2, 2 + 13);
    EXPECT_EQ(under.colour, 0x808080);
    const RecordingTarget::Line& left = t.lines[1];
    // A vertical line at the left margin, from the top of the row at 2 to its bottom at 2 + 13 =
    // 15.
    EXPECT_EQ((std::vector<int32_t>{left.x1, left.y1, left.x2, left.y2}), (std::vector<int32_t>{5, 2, 5, 15}));
    EXPECT_EQ(left.width, 2u);

    // A set rowWidth wins.
    list.rowWidth = 50;
    RecordingTarget t2;
    list.draw(t2);
    // The line runs from 5 to 5 + 50, whatever the columns add up to.
    EXPECT_EQ(t2.lines[0].x2, 55);
}

} // namespace
