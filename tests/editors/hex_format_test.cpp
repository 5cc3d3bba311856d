/*
 * Checks how cells, addresses and search patterns turn into text and back, and how key codes
 * become characters. Radix is passed as 0 for decimal, 1 for octal and 2 for hex, and cell width
 * in bytes as 1, 2 or 4. Tests that switch formats go through commands on a core, because the
 * block and caret must follow the change. The others call free functions with tables of input and
 * expected output.
 */
#include <gtest/gtest.h>

#include "editors/hex_commands.h"
#include "editors/hex_format.h"
#include "editors/key_map.h"
#include "hex_fixture.h"
#include "platform/codepage.h"

// The digit count is that of the largest value in the cell: 65535 needs 5 decimal digits, and 32
// bits need 11 octal ones.
TEST_F(HexFormat, CellTableAndHeaders)
{
    struct Case { int radix, bytes; const char* format; int digits; };
    const Case cases[] = {
        {0, 1, "%03u ", 3}, {0, 2, "%05u ", 5}, {0, 4, "%010u ", 10},
        {1, 1, "%03o ", 3}, {1, 2, "%06o ", 6}, {1, 4, "%011o ", 11},
        {2, 1, "%02X ", 2}, {2, 2, "%04X ", 4}, {2, 4, "%08X ", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellFormatFor(c.radix, c.bytes), c.format);
        EXPECT_EQ(digitsFor(c.radix, c.bytes), c.digits);
    }
    // A column header has two digits and is padded to sit over the middle of the cell. Eight
    // digits give (8 - 2) / 2 = 3 blanks, five give 1 and two give none.
    EXPECT_EQ(headerFormatFor(2, digitsFor(2, 4)), "   %02X");
    EXPECT_EQ(headerFormatFor(0, digitsFor(0, 2)), " %02d");
    EXPECT_EQ(headerFormatFor(2, 2), "%02X");
}

TEST_F(HexFormat, AddressFormatsFollowRadixCommands)
{
    open(64);
    EXPECT_EQ(core.addressFormat, "%06X");
    // The order matters: a fresh core starts with six hex digits, but coming back by command gives
    // five.
    const std::pair<int, const char*> steps[] = {{ID_DEC, "%06d"}, {ID_OCTAL, "%07o"}, {ID_HEX, "%05X"}};
    for (auto [id, format] : steps) {
        core.coreCommand(id);
        EXPECT_EQ(core.addressFormat, format);
    }
}

TEST_F(HexFormat, WidthChangesRescaleBlockAndKeepCaret)
{
    open(256);
    core.blockStart = 3;
    core.blockEnd = 9;
    core.moveCaretToAddress(0x25);
    core.coreCommand(ID_SHORT);
    // Both ends are divided by the new width and rounded down: 3 / 2 = 1 and 9 / 2 = 4.
    EXPECT_EQ(block(), cells(1, 4));
    EXPECT_EQ(core.caretAddress(), 0x25);
    core.coreCommand(ID_BYTE);
    // Going back multiplies both ends, so 4 becomes 8 and not 9. The round trip does not restore
    // the block, while the caret keeps its byte address 0x25 throughout.
    EXPECT_EQ(block(), cells(2, 8));
    EXPECT_EQ(core.caretAddress(), 0x25);

    core.blockStart = 3;
    core.blockEnd = 9;
    core.coreCommand(ID_LONG);
    EXPECT_EQ(block(), cells(0, 2));
    EXPECT_EQ(core.caretAddress(), 0x25);
    EXPECT_EQ(core.cellsPerLine, 4);
    EXPECT_EQ(core.mask, 0xFFFFFFFFu);
}

TEST_F(HexFormat, Cycles)
{
    open(64);
    // Byte cells are the start, so the third step closes the circle.
    const int widths[] = {2, 4, 1};
    for (int w : widths) {
        core.coreCommand(ID_CYCLE_WIDTH);
        EXPECT_EQ(core.getBytesPerCell(), w);
    }
    core.coreCommand(ID_DEC);
    const int radices[] = {1, 2, 0};
    for (int r : radices) {
        core.coreCommand(ID_CYCLE_RADIX);
        EXPECT_EQ(core.getRadix(), r);
    }
}

// Cells show the low byte last, so 12 34 reads 3412. An incomplete last cell is filled with zero,
// as in 0056.
TEST(FindText, PatternsShownAsCells)
{
    EXPECT_EQ(patternToText({0x12, 0x34}, 2, 1), "12 34 ");
    EXPECT_EQ(patternToText({0x12, 0x34}, 2, 2), "3412 ");
    EXPECT_EQ(patternToText({0x12, 0x34, 0x56}, 2, 2), "3412 0056 ");
}

// A token gives one cell from at most the number of digits a cell has; the rest, up to the next
// blank, is skipped, so "123" is 0x12. Reading ends at the first token that is no number. Values
// are cut to the cell: 300 - 256 = 44, or 0x2C, and octal 777 is 511, cut to 0xFF. A tab does not
// part tokens.
TEST(FindText, TokensReadWithTheCellDigits)
{
    struct Case { const char* text; int radix, bytes; std::vector<uint8_t> pattern; };
    const Case cases[] = {
        {"123 45", 2, 1, {0x12, 0x45}},
        {"12 zz 34", 2, 1, {0x12}},
        {"3412", 2, 2, {0x12, 0x34}},
        {"255 7", 0, 1, {0xFF, 0x07}},
        {"300", 0, 1, {0x2C}},
        {"777 10", 1, 1, {0xFF, 0x08}},
        {"  aa\tbb", 2, 1, {0xAA}},
        {"", 2, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textToPattern(c.text, c.radix, c.bytes), c.pattern) << c.text;
}

TEST(FindText, Numbers)
{
    // Empty, blank and invalid text all give -1, which callers take as nothing entered.
    EXPECT_EQ(parseNumber("", 2), -1);
    EXPECT_EQ(parseNumber("   ", 0), -1);
    EXPECT_EQ(parseNumber("g", 2), -1);
    EXPECT_EQ(parseNumber("aF", 2), 0xAF);
    EXPECT_EQ(parseNumber("17", 1), 15);
    EXPECT_EQ(parseNumber("19", 0), 19);
    EXPECT_EQ(formatNumber(0x2010, 2), "2010");
    EXPECT_EQ(formatNumber(8, 1), "10");
    EXPECT_EQ(formatNumber(12, 0), "12");
    // Puts an l before the conversion letter so that the format suits a long argument.
    EXPECT_EQ(longAddressFormat("%06X"), "%06lX");
    EXPECT_EQ(longAddressFormat("%07o"), "%07lo");
    EXPECT_EQ(longAddressFormat("%06d"), "%06ld");
}

// The Cyrillic maps work on single cp1251 bytes and follow the position of the key, not the sound:
// the letter on the H key maps to H. Results are turned into UTF-8 to compare them with the
// literals.
TEST(Keymap, Maps)
{
    EXPECT_EQ(keypadToDigit(0x60), '0');
    EXPECT_EQ(keypadToDigit(0x69), '9');
    EXPECT_EQ(keypadToDigit('A'), 'A');
    const std::pair<char, const char*> cyr[] = {{'Q', "Й"}, {'A', "Ф"}, {'M', "Ь"}, {'[', "Х"},
                                               {']', "Ъ"}, {';', "Ж"}, {',', "Б"}, {'.', "Ю"}};
    for (auto [latin, utf8] : cyr)
        EXPECT_EQ(cp1251ToUtf8(std::string(1, latinToCyrillic(latin))), utf8);
    EXPECT_EQ(latinToCyrillic('\\'), '\'');
    EXPECT_EQ(latinToCyrillic('1'), '1');
    EXPECT_EQ(cp1251ToUtf8(std::string(1, cyrillicToLower(utf8ToCp1251("Ж")[0]))), "ж");
    EXPECT_EQ(latinToLower('Q'), 'q');
    EXPECT_EQ(latinToLower('1'), '1');
    const std::pair<char, char> shifted[] = {{'9', '('}, {'2', '@'}, {'-', '_'}, {'\\', '|'},
                                            {'`', '~'}, {'"', '\''}, {'/', '?'}};
    for (auto [plain, up] : shifted)
        EXPECT_EQ(shiftedChar(plain), up);
    EXPECT_EQ(cyrillicToLatin(utf8ToCp1251("Р")[0]), 'H');
    EXPECT_EQ(cyrillicToLatin(utf8ToCp1251("ю")[0]), '.');
    // The language is in the low 16 bits, where 0x0419 is Russian.
    EXPECT_TRUE(isRussianLayout(0x04190419));
    EXPECT_FALSE(isRussianLayout(0x0409));
}

TEST(Keymap, CharKeysAndKeyToChar)
{
    // The pairs sit on both sides of the range limits: 186 to 192 and 219 to 222 count, with 185,
    // 193, 218 and 223 just outside.
    const std::pair<int, bool> keys[] = {{32, true},  {185, false}, {186, true}, {192, true}, {193, false},
                                        {218, false}, {219, true},  {222, true}, {223, false}, {'Q', true},
                                        {'0', true},  {0x60, true}, {0x61, false}, {VK_RETURN, false}};
    for (auto [vk, yes] : keys)
        EXPECT_EQ(isCharKey(vk), yes) << vk;

    auto ch = [](int vk, bool shift, bool caps, bool ru) {
        KeyInput k{vk};
        k.shift = shift;
        k.caps = caps;
        k.ruLayout = ru;
        // The cast makes codes above 0x7F compare as positive numbers where char is signed.
        return static_cast<uint8_t>(keyToChar(k));
    };
    // Caps Lock acts like Shift on a digit key too.
    EXPECT_EQ(ch('2', false, true, false), '@');
    EXPECT_EQ(ch('Q', false, true, false), 'Q');
    EXPECT_EQ(ch('Q', false, false, false), 'q');
    EXPECT_EQ(ch('Q', false, false, true), 0xE9);
    EXPECT_EQ(ch('Q', true, false, true), 0xC9);
    EXPECT_EQ(ch(VK_OEM_1, true, false, false), ':');
    EXPECT_EQ(ch(VK_OEM_7, false, false, false), '\'');
    EXPECT_EQ(ch(VK_SPACE, true, false, false), ' ');
    EXPECT_EQ(ch('7', true, false, false), '&');
}
