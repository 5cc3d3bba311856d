// The chip panel's rows.
#include "common/draw_list.h"
#include "devdb/chip_panel.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

// Joins the cells of each row with "|", reading until cell() gives null. Three cells of one blank
// each come out as " | | ", so blank cells still count while a missing one ends the row.
std::vector<std::string> rowTexts(const CUDrawList& list)
{
    std::vector<std::string> out;
    for (int r = 0; r < list.getRowCount(); ++r) {
        std::string line;
        for (int c = 0; list.cell(r, c); ++c)
            line += (c ? "|" : "") + list.cell(r, c)->text;
        out.push_back(line);
    }
    return out;
}

TEST(ChipPanelRows, IdentsParametersAndFileRows)
{
    struct Case {
        std::vector<uint8_t> idents;
        int format;
        const char* identRow;  // null: none
        const char* formatName;
    };
    // The count byte says 11 and the bytes run from A0 to AA, but the expected row ends at A9: ten
    // idents are shown at most.
    std::vector<uint8_t> eleven = {11};
    for (int i = 0; i < 11; ++i)
        eleven.push_back(static_cast<uint8_t>(0xA0 + i));
    // The first ident byte is the count. A single ident, a count of 255 and an empty block all
    // give no ident row, and format 5 gives an empty name.
    const Case cases[] = {
        {{2, 0x1E, 0x8C}, 1, "Idents: 1E 8C", "HEX"},
        {{1, 0x89}, 0, nullptr, "BIN"},
        {{255}, 2, nullptr, "SREQ"},
        {eleven, 5, "Idents: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9", ""},
        {{}, 4, nullptr, "JED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ChipPanelData data;
        data.name = "27C256";
        data.idents = c.idents;
        data.params = {{0, "Vpp", "12.50", "v"}, {3, "Pulse", "100", "mks"}};
        data.ext = "hex";
        data.format = c.format;
        CUDrawList list;
        buildChipPanel(list, data);
        std::vector<std::string> want = {"           27C256", " | | "};
        if (c.identRow)
            want.push_back(c.identRow);
        want.insert(want.end(), {"Vpp|12.50|v", "Pulse|100|mks", "File extension|HEX",
                                 std::string("File format|") + c.formatName});
        EXPECT_EQ(rowTexts(list), want);
        EXPECT_EQ(list.cell(0, 0)->textColour, 0x006E00);
        EXPECT_EQ(list.cell(0, 0)->align, 4u);
        // Row 0 is the name and row 1 the blank spacer, so an ident row moves the first parameter
        // from row 2 to row 3.
        const int firstParam = c.identRow ? 3 : 2;
        EXPECT_EQ(list.cell(firstParam, 1)->align, 5u);
        EXPECT_EQ(list.cell(list.getRowCount() - 1, 1)->align, 5u);
    }
}

TEST(ChipPanelRows, NameIsShownInUtf8)
{
    ChipPanelData data;
    data.name = "\xCA\xD0\x35\x37\x33";  // КР573 in CP1251
    CUDrawList list;
    buildChipPanel(list, data);
    // The literal is split before 573 because a hex escape would otherwise take in the digits
    // after it.
    EXPECT_EQ(list.cell(0, 0)->text, "           \xD0\x9A\xD0\xA0" "573");
}

} // namespace
