/*
 * Checks the texts and positions that the header models work out from an editor core, using fixed
 * text metrics and no window. Each test opens a core on a data exchange, or on none for the PLM
 * table, builds a header model over it and reads the caption list. That list has a fixed order the
 * tests index into: the caret address first, where there is one, then the column captions from
 * left to right, then the character captions.
 */
#include <gtest/gtest.h>

#include "buffers/data_exch.h"
#include "editors/header_captions.h"
#include "editors/hex_commands.h"
#include "editors/jedec_core.h"
#include "editors/plm_core.h"
#include "fuse_fixture.h"

namespace {

class HeaderCaptionsTest : public FuseEditorTest {
protected:
    // Keeps the list's order and drops the first skip texts of that row. The skip is cut to the
    // number found, so a short row gives an empty result instead of erasing past the end.
    static std::vector<std::string> row(const std::vector<HeaderCaption>& list, int y, size_t skip = 0)
    {
        std::vector<std::string> out;
        for (const HeaderCaption& c : list)
            if (c.y == y)
                out.push_back(c.text);
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(skip, out.size())));
        return out;
    }
    // Every text gets a comma after it, the last one too, so expected strings end in a comma.
    static std::string joined(const std::vector<std::string>& texts)
    {
        std::string out;
        for (const std::string& t : texts)
            out += t + ",";
        return out;
    }
};
class HeaderCaptions : public HeaderCaptionsTest {};

// th = 16 with the fixed metrics: S = 24, the text row at y 5.
TEST_F(HeaderCaptions, OrdinaryColumnCaptions)
{
    StrictExch ex(256);
    HexEditorCore ed;
    open(ed, &ex);
    HeaderModel h(ed, measurer);
    EXPECT_EQ(h.getHeight(), 24);
    std::vector<HeaderCaption> list = h.captions();
    // One address, 16 byte columns and 16 character columns; the characters therefore start at
    // index 17.
    ASSERT_EQ(list.size(), 1u + 16u + 16u);
    EXPECT_EQ(list[0], (HeaderCaption{1, 5, "000000"}));
    std::vector<std::string> cols(16);
    for (int i = 0; i < 16; ++i)
        cols[static_cast<size_t>(i)] = list[static_cast<size_t>(1 + i)].text;
    EXPECT_EQ(joined(cols), "00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,");
    int64_t x0 = ed.dataOrigin.x, cw = ed.cellSize.cx;
    EXPECT_EQ(list[1].x, x0);
    EXPECT_EQ(list[8].x, x0 + 7 * cw);
    EXPECT_EQ(list[9].x, x0 + 8 * cw + ed.midGap) << "the middle gap before column 8";
    EXPECT_EQ(joined(row(list, 5, 17)), "0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,");
    EXPECT_EQ(list[17].x, ed.cellsRightEdge() + ed.charGap);
    EXPECT_EQ(list[18].x - list[17].x, 8);

    struct Case {
        int command;
        size_t columns;
        std::string first3;
        std::string last;
    };
    // A caption is the offset of the column's first byte, so the last of 8 shorts is 7 * 2 = 0E
    // and the last of 4 longs is 3 * 4 = 0C. Leading spaces pad it as the cells widen.
    const Case formats[] = {
        {ID_SHORT, 8, " 00, 02, 04,", " 0E"},
        {ID_LONG, 4, "   00,   04,   08,", "   0C"},
    };
    for (const Case& c : formats) {
        HexEditorCore e2;
        open(e2, &ex);
        e2.coreCommand(c.command);
        std::vector<HeaderCaption> l = HeaderModel(e2, measurer).captions();
        ASSERT_EQ(l.size(), 1 + c.columns + 16) << "the character captions still run per byte";
        EXPECT_EQ(l[1].text + "," + l[2].text + "," + l[3].text + ",", c.first3);
        // Index 0 is the address, so the last column caption sits at the column count itself and
        // the last character caption 16 further on.
        EXPECT_EQ(l[c.columns].text, c.last);
        EXPECT_EQ(l[c.columns + 16].text, "F");
    }
    HexEditorCore dec;
    open(dec, &ex);
    dec.coreCommand(ID_DEC);
    std::vector<HeaderCaption> l = HeaderModel(dec, measurer).captions();
    EXPECT_EQ(l[1].text, "00");
    EXPECT_EQ(l[16].text, "15");
}

TEST_F(HeaderCaptions, CaretAddress)
{
    StrictExch ex(0x2000);
    HexEditorCore ed;
    open(ed, &ex);
    ed.moveCaretToAddress(0x1234);
    // The caption follows the caret's own byte, not the start of its line, which would be 001230.
    EXPECT_EQ(HeaderModel(ed, measurer).captions()[0].text, "001234");
    ed.coreCommand(ID_HEX);
    EXPECT_EQ(HeaderModel(ed, measurer).captions()[0].text, "01234");

    // the MCS-96 view's display base
    ex.display = 0x2000;
    // The caret is at 0 here, so the whole caption comes from the display base.
    HexEditorCore c2;
    open(c2, &ex);
    EXPECT_EQ(HeaderModel(c2, measurer).captions()[0].text, "002000");
}

TEST_F(HeaderCaptions, ClassSixTailInTheMainViewOnly)
{
    DeviceContext& d = devCtx();
    d.devClass = 6;
    d.devSize = 0x2008;  // the tail past the last whole line is the boot area
    d.bootAddr = 0x8000;
    d.mainBuf.assign(0x2008, 0);
    d.eeprSz = 0x4000;
    HexEditorCore main, second;
    open(main, getExch(0));
    main.moveCaretToAddress(0x2004);
    // The last whole line ends at 0x2000, so 0x2004 is byte 4 of the tail and shows as 0x8000 + 4.
    EXPECT_EQ(HeaderModel(main, measurer).captions()[0].text, "008004");
    open(second, getExch(1));
    // The second buffer must reach past 0x2004, or the caret could not stand there and the
    // comparison with the main view would prove nothing.
    ASSERT_GT(second.size(), 0x2000);
    second.moveCaretToAddress(0x2004);
    EXPECT_EQ(HeaderModel(second, measurer).captions()[0].text, "002004");
}

TEST_F(HeaderCaptions, FuseMapRuler)
{
    pld(100, 20);
    JedecEditorCore ed;
    open(ed, getExch(2));
    ed.moveCaretToAddress(41);
    JedecHeaderModel h(ed, measurer);
    EXPECT_EQ(h.getHeight(), 40);
    std::vector<HeaderCaption> list = h.captions();
    ASSERT_EQ(list.size(), 1u + 80u);
    // Fuse addresses are shown in decimal: 41 would read 29 in hex. The caption's y of 12 lies
    // midway between the digit rows at 4 and 20.
    EXPECT_EQ(list[0], (HeaderCaption{1, 12, "000041"}));
    std::string upper, lower;
    for (const std::string& t : row(list, 4))
        upper += t;
    for (const std::string& t : row(list, 20))
        lower += t;
    EXPECT_EQ(upper, "0000000000111111111122222222223333333333");
    EXPECT_EQ(lower, "0123456789012345678901234567890123456789");
    // Each column adds two captions, tens then units, after the address, so column n starts at
    // index 2n + 1. Columns 19 and 20 are one 8-pixel cell and the 10-pixel gap apart.
    EXPECT_EQ(list[2 * 20 + 1].x - list[2 * 19 + 1].x, 8 + 10) << "the middle gap";
}

TEST_F(HeaderCaptions, PlmRulerAndPolarityPlace)
{
    plm();
    PlmEditorCore ed;
    open(ed, nullptr);
    PlmHeaderModel h(ed, measurer);
    EXPECT_EQ(h.getHeight(), 8 + 32);
    std::vector<HeaderCaption> list = h.captions();
    // 24 columns with two captions each and no address, so column n starts at index 2n.
    ASSERT_EQ(list.size(), 48u);
    std::string upper, lower;
    for (const std::string& t : row(list, 4))
        upper += t;
    for (const std::string& t : row(list, 20))
        lower += t;
    EXPECT_EQ(upper, "1111110000000000HHHHHHHH");
    EXPECT_EQ(lower, "543210987654321076543210");
    int64_t x0 = ed.dataOrigin.x;
    EXPECT_EQ(list[0].x, x0);
    EXPECT_EQ(list[30].x, x0 + 30 * 8) << "input bit 0";
    // Columns are two characters apart, which would put column 16 at 32; the wider gap after the
    // inputs moves it to 34.
    EXPECT_EQ(list[32].x, x0 + 34 * 8) << "output bit 7";
    EXPECT_EQ(list[46].x, x0 + 48 * 8) << "output bit 0";
    // Eight letters with seven gaps make 15 characters. The field spans y 2 to 20 and so covers
    // the row of H captions above the output numbers.
    EXPECT_EQ(h.polarityRect(), (CURect{static_cast<int32_t>(x0 + 34 * 8), 18 / 8, 15 * 8, 18}));
}

} // namespace
