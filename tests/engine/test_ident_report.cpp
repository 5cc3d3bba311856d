// The ident report: the layouts of the 40-byte block and its table.

#include "engine/ident_report.h"

#include "common/lang.h"
#include "common/settings_vars.h"
#include "engine/device_ops.h"
#include "tests/engine/engine_fixture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Feeds hand-made ident blocks to the table builder and compares the rendered rows, then runs the
// full read against the simulated device. The first block byte selects the layout, and the bytes
// from index 2 on carry the values. All tests look at the one table behind identTable(), which
// every build replaces, so cells must be checked before rows() is called again.
class IdentReport : public EngineTest {
protected:
    Lines rows(std::initializer_list<uint8_t> head)
    {
        // Bytes not listed stay zero, so a test names only the leading part. The list must not
        // exceed 40 bytes, since the copy has no bound of its own.
        uint8_t block[40] = {};
        std::copy(head.begin(), head.end(), block);
        buildIdentTable(block);
        return drawListLines("", identTable());
    }
};

TEST_F(IdentReport, Family19)
{
    // The lock byte is 0x3C at index 10. Bits 0 and 1 are clear, giving LB1 and LB2 ON, and bits 2
    // to 5 are set, giving the four boot bits OFF.
    EXPECT_EQ(rows({19, 0, 0x1E, 0x93, 0x01, 0, 0xE1, 0xD9, 0, 0, 0x3C, 0xA5}),
              (Lines{"Manufacturer code: 1EH", "Device code: 93H,01H", "Calibration Byte: A5H",
                     "Fuse Low Byte     : E1H", "Fuse High Byte    : D9H", "LB1 ON", "LB2 ON", "Boot Lock Bit01 OFF",
                     "Boot Lock Bit02 OFF", "Boot Lock Bit11 OFF", "Boot Lock Bit12 OFF"}));
}

TEST_F(IdentReport, ValueRowsSplitAtTheFirstPercent)
{
    rows({0, 0, 0x1E, 0x8C});
    const CUDrawList& t = identTable();
    ASSERT_EQ(t.getRowCount(), 2);
    EXPECT_EQ(t.cell(0, 0)->text, "Manufacturer code: ");
    EXPECT_EQ(t.cell(0, 1)->text, "1EH");
    EXPECT_EQ(t.cell(1, 0)->text, "Device code:       ");
    EXPECT_EQ(t.cell(1, 1)->text, "8CH");
    rows({15, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 7, 9});
    EXPECT_EQ(identTable().cell(0, 0)->text, "");  // a format starting with '%'
    EXPECT_EQ(identTable().cell(0, 1)->text, "ABCDEFGH");
}

TEST_F(IdentReport, UnknownCodes)
{
    // 35 is one past 34, the highest layout rendered in these tests. The row has a single cell, so
    // asking for its second column yields a null pointer.
    for (uint8_t lo : {uint8_t{35}, uint8_t{0xFF}}) {
        EXPECT_EQ(rows({lo, lo}), (Lines{"Unknown IDENT format"}));
        EXPECT_EQ(identTable().cell(0, 1), nullptr);
    }
    EXPECT_EQ(rows({35, 0}), (Lines{"Unknown IDENT format"}));
}

TEST_F(IdentReport, Family4ShowsTheManufacturerFirst)
{
    // Both values are little-endian words: 34 02 becomes 234H and 1F 00 becomes 01FH. The
    // manufacturer is stored after the device code but printed before it.
    EXPECT_EQ(rows({4, 0, 0x34, 0x02, 0x1F, 0x00}), (Lines{"Manufacturer code: 01FH", "Device code: 234H"}));
}

TEST_F(IdentReport, LockBitPolarityByLayout)
{
    // Family 9: a 1 is "ON"; family 1: a 0 is "ON".
    EXPECT_EQ(rows({9, 0, 1, 2, 3, 0x01}),
              (Lines{"Manufacturer code: 01H", "Device code: 02H", "Configuration: 03H", "LB1 ON", "LB2 OFF",
                     "LB3 OFF"}));
    Lines l = rows({1, 0, 1, 2, 3, 0, 4, 0, 0, 0, 0x01});
    EXPECT_EQ(Lines(l.end() - 2, l.end()), (Lines{"LB1 OFF", "LB2 ON"}));
    l = rows({23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    EXPECT_EQ(l.back(), "Boot Lock Bit12  ON");
    l = rows({27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02});
    EXPECT_EQ(Lines(l.end() - 2, l.end()), (Lines{"LB1  ON", "LB2 OFF"}));
    l = rows({33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
    EXPECT_EQ(l.back(), "LB1 OFF, LB2 ON");
}

TEST_F(IdentReport, DumpRows)
{
    // Each dump takes 8 bytes, the first from index 2 and the second from index 10. In the ASCII
    // row 01, 7F and C8 turn into dots while the space is kept.
    const Lines l = rows({5, 0, 'Q', 'M', 0x01, 0x7F, 'a', ' ', 0xC8, 'z', 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "Manufacturer ID:");
    EXPECT_EQ(l[1], "  HEX: 514D017F6120C87A");
    EXPECT_EQ(l[2], "ASCII: QM..a .z");
    EXPECT_EQ(l[3], "User row:");
    EXPECT_EQ(l[4], "  HEX: 0102030405060708");
}

TEST_F(IdentReport, RegisterLinesAreNotTranslated)
{
    loadLangDataFromBytes("\"DEVID1: %02XH\" \"Kennung1: %02XH\"\n"
                          "\"Manufacturer code: %02XH\" \"Hersteller: %02XH\"\n");
    optLang = 1;
    // The values are not in block order: the DEVID bytes come from indexes 9 and 10, the CONFIG
    // bytes from index 2 on. The 5 at index 6 appears in no row.
    EXPECT_EQ(rows({34, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
              (Lines{"DEVID1: 08H", "DEVID2: 09H", "CONFIG1L: 01H", "CONFIG1H: 02H", "CONFIG2L: 03H",
                     "CONFIG2H: 04H", "CONFIG3H: 06H", "CONFIG4L: 07H"}));
    EXPECT_EQ(rows({0, 0, 0x1E, 0x8C})[0], "Hersteller: 1EH");
    // The split into cells is made on the translated format, so the first cell holds the German
    // label.
    EXPECT_EQ(identTable().cell(0, 0)->text, "Hersteller: ");
}

TEST_F(IdentReport, ReadShowsTheTableWithItsResultLine)
{
    use("avr19");
    ASSERT_EQ(readIdents(), 0);
    const Lines tables = shown("table");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].substr(0, 7), "Idents\n");
    EXPECT_NE(tables[0].find("Device code: 93H,01H"), std::string::npos);
    EXPECT_EQ(resultLines(), (Lines{"Reading Idents:0"}));
    EXPECT_EQ(okTones(), 1);
    EXPECT_EQ(requests(false, 0x80).size(), 2u);  // the preparation's and the report's
    EXPECT_TRUE(poolFull());
}

TEST_F(IdentReport, FailedReadAddsNoRow)
{
    use("rom32k");
    // Fills the table first, so the zero row count below shows that a failed read also removes old
    // rows.
    rows({0, 0, 1, 2});
    port->failWrites = 10;
    EXPECT_EQ(readIdents(), -1);
    EXPECT_EQ(identTable().getRowCount(), 0);
    EXPECT_EQ(resultLines(), (Lines{"Reading Idents:-1"}));
    EXPECT_TRUE(shown("table").empty());
}

} // namespace
