#include <gtest/gtest.h>

#include "common/draw_list.h"

namespace {

// 7 pixels per character and 10 high; a font of size s makes it s high and
// s - 3 wide per character.
class FixedMeasurer : public ITextMeasurer {
public:
    CUSize measure(const FontSpec* font, const std::string& text) override
    {
        ++calls;
        int32_t h = font ? static_cast<int32_t>(font->getSize()) : 10;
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
    const unsigned want[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 0, 0};
    for (uint32_t code = 0; code < 11; ++code)
        EXPECT_EQ(CUDrawList::alignFlags(code), want[code]) << code;
}

TEST(DrawList, EmptyTableExtent)
{
    CUDrawList list;
    FixedMeasurer m;
    list.layout(m);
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
    list.rows[1]->at(0)->font = std::make_unique<FontSpec>(big);
    list.setColumnPadding(1);
    FixedMeasurer m;
    list.layout(m);
    // Column 0: max(21, 17) + 1; column 1: max(14, 35) + 1.  The text row adds no width.
    EXPECT_EQ(list.columnWidths, (std::vector<int32_t>{22, 36}));
    EXPECT_EQ(list.rows[1]->height, 20);
    EXPECT_EQ(list.getExtent(), (CUSize{10 + 22 + 36, 10 + 20 + 10}));

    // Nothing changed: the same extent, nothing measured.
    int calls = m.calls;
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
    EXPECT_EQ(list.rows[0]->at(0)->size, (CUSize{20, 13}));
}

TEST(DrawList, IndentsAndCentredBlocks)
{
    CUDrawList list;
    list.setColumnIndent(1, 4);
    list.addRow(new CUCellRow("a", "b", "c"));
    EXPECT_EQ(list.rows[0]->at(0)->indent, 0);
    EXPECT_EQ(list.rows[0]->at(1)->indent, 4);
    EXPECT_EQ(list.columnIndents, (std::vector<int32_t>{0, 4}));
    list.addRow(new CUCellRow("abcde", "x", "y"));
    list.addRow(new CUCellRow("abc", "x", "y"));
    list.centerColumn(0, 1, 1);
    FixedMeasurer m;
    list.layout(m);
    EXPECT_EQ(list.maxTextWidth(0, 0, 2), 35);
    EXPECT_EQ(list.maxTextWidth(0, 1, 1), 35);
    EXPECT_EQ(list.rows[1]->at(0)->indent, 0) << "the widest cell needs no indent";
    list.centredBlocks.clear();
    list.centerColumn(0, 0, 0);
    list.layout(m);
    EXPECT_EQ(list.rows[0]->at(0)->indent, (35 - 7) / 2);
}

TEST(DrawList, CellsRowsAndClear)
{
    CUDrawList list;
    list.addBlankRow();
    list.addRow(new CUCellRow("x", true));
    EXPECT_EQ(list.getRowCount(), 2);
    EXPECT_EQ(list.rows[0]->at(2)->text, " ");
    list.setCellAlign(0, 1, 7);
    list.setCellBkColor(0, 2, 0xC8C8C8);
    list.setCellTextColor(1, 0, 0xFF);
    list.setCellAlign(5, 0, 1);  // no such row: ignored
    EXPECT_EQ(list.cell(0, 1)->align, 7u);
    EXPECT_EQ(list.cell(0, 2)->background, 0xC8C8C8);
    EXPECT_EQ(list.cell(1, 0)->textColour, 0xFF);
    list.setLastRowBorder(BORDER_BOTTOM, 0x123, 2);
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

} // namespace
