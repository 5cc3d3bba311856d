/*
 * Checks where the hex editor core places cells and characters, what it renders for a line and
 * which address the caret stands on. The tests open a buffer of a given size, switch formats
 * through coreCommand and compare positions, runs or addresses with fixed numbers. The exchanger
 * logs the addresses read, which lets the render tests prove that nothing past the end of the data
 * is touched.
 */
#include <gtest/gtest.h>

#include "editors/hex_commands.h"
#include "editors/hex_format.h"
#include "hex_fixture.h"
#include "platform/codepage.h"

TEST_F(HexLayout, Geometry)
{
    struct Case { int width, radix; int64_t cell, originX, cell8X, rightEdge, lineWidth; };
    // Characters are 8 pixels wide: a hex byte takes two digits and a blank, 3 * 8 = 24, and an
    // octal long eleven digits and a blank, 96. The right edge adds the cells and a 20-pixel
    // middle gap to the origin, as in 68 + 16 * 24 + 20 = 472. The line width adds 40, then 128
    // for sixteen characters, then 30, giving 670.
    const Case cases[] = {
        {1, RADIX_HEX, 24, 68, 280, 472, 670},
        {2, RADIX_HEX, 40, 68, 0, 408, 606},
        {4, RADIX_OCT, 96, 76, 0, 76 + 20 + 96 * 4, 76 + 20 + 96 * 4 + 40 + 30 + 128},
    };
    for (const Case& c : cases) {
        open(256);
        if (c.radix == RADIX_OCT)
            core.coreCommand(ID_OCTAL);
        core.coreCommand(c.width == 1 ? ID_BYTE : c.width == 2 ? ID_SHORT : ID_LONG);
        EXPECT_EQ(core.cellSize.cx, c.cell);
        EXPECT_EQ(core.cellSize.cy, 18);
        EXPECT_EQ(core.dataOrigin.x, c.originX);
        if (c.width == 1) {
            EXPECT_EQ(core.cellToPoint(8, 0).x, c.cell8X);
        }
        EXPECT_EQ(core.cellsRightEdge(), c.rightEdge);
        EXPECT_EQ(core.lineWidth(), c.lineWidth);
    }
}

TEST_F(HexLayout, PointToCell)
{
    open(256);
    struct Case { int64_t x; int64_t column; int digit; };
    // Every x resolves to a cell: left of the data it clamps to cell 0, digit 0, and far right to
    // cell 15, digit 1. The gap starts at 68 + 24 * 8 = 260 and counts as cell 8, whose digits
    // start at 280.
    const Case cases[] = {
        {68 + 16, 0, 1},         // the blank after cell 0's digits
        {10, 0, 0},              // the address column
        {68 + 24 * 8 + 5, 8, 0}, // the middle gap
        {1000, 15, 1},
        {280 + 8, 8, 1},
    };
    for (const Case& c : cases) {
        int digit = -1;
        EXPECT_EQ(core.pointToCell(c.x, digit), c.column) << c.x;
        EXPECT_EQ(digit, c.digit) << c.x;
    }
}

TEST_F(HexLayout, CharColumnAndLines)
{
    open(256);
    int64_t byte = -1;
    EXPECT_TRUE(core.charColumnByte({512, 0}, byte));
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(core.charColumnByte({640, 0}, byte));
    devCtx().devClass = 8;
    EXPECT_FALSE(core.charColumnByte({512, 0}, byte));

    // A partly filled line counts as a whole one, so 20 bytes need two lines, while an empty
    // buffer has none.
    const std::pair<uint32_t, int64_t> sizes[] = {{0, 0}, {16, 1}, {20, 2}};
    for (auto [n, lines] : sizes) {
        open(n);
        EXPECT_EQ(core.totalLines(), lines);
    }
}

TEST_F(HexRender, ShortLastLineReadsNothingBeyond)
{
    open(20);
    ramp();
    EXPECT_EQ(core.totalLines(), 2);
    HexLine line = core.renderLine(1);
    EXPECT_EQ(line.address.text, "000010");
    int cells = 0, chars = 0;
    for (const HexRun& r : line.runs) {
        if (r.text.empty())
            continue;
        (r.style == STYLE_ASCII ? chars : cells) += 1;
    }
    EXPECT_EQ(cells, 4);
    EXPECT_EQ(chars, 4);
    for (uint32_t a : ex.reads)
        EXPECT_LT(a, 20u);
    EXPECT_TRUE(core.renderLine(2).runs.empty());
}

TEST_F(HexRender, Addresses)
{
    devCtx().devClass = 6;
    devCtx().devSize = 0x1008;
    devCtx().bootAddr = 0x8000;
    open(0x1008, 0xFF);
    HexLine tail = core.renderLine(0x100);
    EXPECT_EQ(tail.address.text, "008000");
    EXPECT_EQ(tail.runs[7].text, "FF ");
    EXPECT_EQ(tail.runs[8].text, "");
    for (uint32_t a : ex.reads)
        EXPECT_LT(a, 0x1008u);

    devCtx().devClass = 1;
    open(0x2000);
    EXPECT_EQ(core.formatAddress(0x1230), "001230");
    core.coreCommand(ID_HEX);
    EXPECT_EQ(core.formatAddress(0x1230), "01230");

    ex.display = 0x2000;
    core.addressFormat = "%06X";
    EXPECT_EQ(core.renderLine(0).address.text, "002000");
}

TEST_F(HexRender, SecondMemoryIsNotRemapped)
{
    devCtx().devClass = 6;
    devCtx().devSize = 0x1008;
    devCtx().bootAddr = 0x8000;
    // The device fields match the tail test above, but exchanger 1 is attached, so 0x1000 must
    // come back unchanged instead of as 0x8000.
    core.attach(getExch(1), &styles, &measurer);
    int64_t a = 0x1000;
    core.remapTailAddress(a);
    EXPECT_EQ(a, 0x1000);
}

TEST_F(HexRender, Characters)
{
    open(16);
    const std::pair<uint8_t, const char*> cases[] = {{0x00, "."}, {0x1F, "."}, {0xFF, "."}, {0x20, " "},
                                                    {0x7F, "\x7F"}, {0x41, "A"}, {0xC0, "А"}};
    for (size_t i = 0; i < std::size(cases); ++i)
        ex.bytes[i] = cases[i].first;
    HexLine line = core.renderLine(0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cp1251ToUtf8(line.runs[16 + i].text), cases[i].second) << i;
    EXPECT_EQ(line.runs[16].x, 512);
}

TEST_F(HexRender, BlockStylesAndBars)
{
    open(32);
    // The ends are given in reverse order on purpose: the block must still cover cells 3 to 5,
    // both included.
    core.blockStart = 5;
    core.blockEnd = 3;
    HexLine line = core.renderLine(0);
    for (int c = 0; c < 16; ++c) {
        bool in = c >= 3 && c <= 5;
        EXPECT_EQ(line.runs[static_cast<size_t>(c)].style, in ? STYLE_SELECTION : STYLE_DATA) << c;
        EXPECT_EQ(line.runs[static_cast<size_t>(c)].bar, in) << c;
        EXPECT_EQ(line.runs[static_cast<size_t>(16 + c)].style, in ? STYLE_SELECTION : STYLE_ASCII) << c;
        EXPECT_TRUE(line.runs[static_cast<size_t>(16 + c)].bar);
    }
    EXPECT_EQ(line.address.style, STYLE_ADDRESS);
    EXPECT_TRUE(line.address.bar);
    EXPECT_EQ(line.runs[8].x, 280);
}

TEST_F(HexRender, FrozenReadsNothing)
{
    open(64);
    HexEditorCore::setFrozenFlag(true);
    HexLine line = core.renderLine(0);
    core.keyDown(K('A'));
    // The flag is static and would outlive this core, so it is cleared before the checks run.
    HexEditorCore::setFrozenFlag(false);
    EXPECT_TRUE(line.runs.empty());
    EXPECT_TRUE(ex.reads.empty());
    EXPECT_TRUE(ex.writes.empty());
}

TEST_F(Caret, AddressRoundTripsInEveryFormat)
{
    open(64);
    for (int radix : {0, 1, 2}) {
        for (int width : {1, 2, 4}) {
            core.coreCommand(radix == 0 ? ID_DEC : radix == 1 ? ID_OCTAL : ID_HEX);
            core.coreCommand(width == 1 ? ID_BYTE : width == 2 ? ID_SHORT : ID_LONG);
            for (int64_t a = 8; a < 8 + width; ++a) {
                core.addressToCaret(a);
                EXPECT_EQ(core.caretAddress(), a) << radix << " " << width;
            }
        }
    }
}

TEST_F(Caret, TwoByteCellDigits)
{
    open(16);
    ex.bytes[6] = 0x12;
    ex.bytes[7] = 0x34;
    core.coreCommand(ID_SHORT);
    EXPECT_EQ(core.renderLine(0).runs[3].text, "3412 ");
    // Cell 3 shows byte 7 before byte 6, so digits 0 and 1 belong to address 7 and digits 2 and 3
    // to address 6. Moving to an address selects the last digit of its byte.
    core.caretCell = 3;
    core.digitPos = 0;
    EXPECT_EQ(core.caretAddress(), 7);
    core.moveCaretToAddress(7);
    EXPECT_EQ(core.digitPos, 1);
    core.moveCaretToAddress(6);
    EXPECT_EQ(core.digitPos, 3);
}
