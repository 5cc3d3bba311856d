// The PLM table model: rows, fuse numbering and the line commands.

#include "buffers/plm_table.h"

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "tests/buffers/buffers_fixture.h"

namespace {

// Each test starts with a class 8 device of 4096 table bytes that plmInit has set up. A line is
// spread over three rows with separate base numbers; setLine and line gather them so that a whole
// line compares in one assertion.
class PlmTable : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        // The one-line store survives a table clear, so only this reset keeps a line stored by one
        // test out of the next.
        resetPlmState();
        setupDevice({4096, 8, 0x00, 8, 0});
        plmInit();
    }
    void TearDown() override
    {
        resetPlmState();
        BuffersTest::TearDown();
    }
    std::vector<uint8_t>& table() { return devCtx().plmTable; }
    void setLine(int line, uint16_t a, uint16_t b, uint16_t o)
    {
        plmSetRow(line, a);
        plmSetRow(kPlmRowPlaneB + line, b);
        plmSetRow(kPlmRowOutputs + line, o);
    }
    std::array<uint16_t, 3> line(int l)
    {
        return {plmGetRow(l), plmGetRow(kPlmRowPlaneB + l), plmGetRow(kPlmRowOutputs + l)};
    }
};

TEST_F(PlmTable, InitSetsTheDeviceUpAndZeroesTheTable)
{
    // A non-zero pattern goes in first, so the count of 4096 zeros below can only come from
    // plmInit.
    std::fill(table().begin(), table().end(), 0x5A);
    plmInit();
    EXPECT_EQ(devCtx().fuseCount, kPlmFuseCount);
    EXPECT_EQ(devCtx().pinCount, 28u);
    EXPECT_EQ(devCtx().fuseRow, 20u);
    EXPECT_EQ(std::count(table().begin(), table().end(), 0), 4096);
    setFuse(1, 1927);
    EXPECT_EQ(table()[768], 1);  // polarity bit 7 goes through the installed conversion
}

TEST_F(PlmTable, RowsMapToTheirBytesAndBits)
{
    // Bit b of a plane row lies in byte 16 x line + 15 - b, as mask 2 for plane A and mask 1 for
    // plane B. Here bit 15 goes to byte 80 and bit 0 to byte 95.
    plmSetRow(5, 0x8001);  // plane A of line 5: bits 15 and 0
    EXPECT_EQ(table()[16 * 5 + 0], 2);
    EXPECT_EQ(table()[16 * 5 + 15], 2);
    plmSetRow(kPlmRowPlaneB + 5, 0x0001);
    EXPECT_EQ(table()[16 * 5 + 15], 3);  // both planes share the byte
    EXPECT_EQ(plmGetRow(5), 0x8001);
    plmSetRow(kPlmRowOutputs + 2, 0x81);
    EXPECT_EQ(table()[784 + 16], 1);
    EXPECT_EQ(table()[784 + 23], 1);
    plmSetRow(kPlmRowPolarity, 0x01);
    EXPECT_EQ(table()[775], 1);
    EXPECT_EQ(plmGetRow(2000), 0x01);  // rows from 1024 up are the polarity
    plmSetRow(48, 0xFFFF);             // outside the lines: nothing
    // The output block starts at 784 and takes 8 bytes for each of 48 lines, so it ends at 1168;
    // the bytes from there on must stay zero.
    EXPECT_EQ(std::count(table().begin() + 1168, table().end(), 0), 4096 - 1168);
    EXPECT_EQ(plmGetRow(300), 0);
}

struct FuseCase {
    uint32_t fuse;
    uint32_t byte;
    uint8_t mask;
};

// GoogleTest finds this overload by its parameter type. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const FuseCase& c, std::ostream* os) { *os << "fuse" << c.fuse; }

class PlmFuses : public PlmTable, public ::testing::WithParamInterface<FuseCase> {};

TEST_P(PlmFuses, NumberingFollowsTheTable)
{
    const FuseCase& c = GetParam();
    const FuseAddr a = plmFuseAddress(c.fuse);
    EXPECT_EQ(a.byteIndex, c.byte);
    EXPECT_EQ(a.mask, c.mask);
}

// A line has 40 fuses. The first 32 alternate between plane B (even) and plane A (odd): fuse 31 is
// pair 15, so byte 15 - 15 = 0 with mask 2. The last 8 are the outputs, bit 0 in the highest byte:
// fuse 32 gives 784 + 7 = 791. Fuse 1928 is one past the end and gets mask 0.
INSTANTIATE_TEST_SUITE_P(PlmFuseCases, PlmFuses,
                         ::testing::Values(FuseCase{0, 15, 1}, FuseCase{1, 15, 2}, FuseCase{31, 0, 2},
                                           FuseCase{32, 791, 1}, FuseCase{39, 784, 1}, FuseCase{40, 31, 1},
                                           FuseCase{1919, 784 + 8 * 47, 1}, FuseCase{1920, 775, 1},
                                           FuseCase{1927, 768, 1}, FuseCase{1928, kPlmTableSize, 0}));

TEST_F(PlmTable, FuseNumbersAgreeWithRows)
{
    setFuse(1, 40 * 3 + 1);   // line 3, c 1: plane A bit 0
    setFuse(1, 40 * 3 + 30);  // c 30: plane B bit 15
    setFuse(1, 40 * 3 + 33);  // output bit 1
    EXPECT_EQ(line(3), (std::array<uint16_t, 3>{0x0001, 0x8000, 0x0002}));
}

TEST_F(PlmTable, InsertDeleteAndSwapMoveWholeLines)
{
    setLine(3, 0x1111, 0x2222, 0x33);
    setLine(47, 0xAAAA, 0x5555, 0x77);
    plmSetRow(kPlmRowPolarity, 0xC3);
    plmLineCommand(0, 3 * 40, 0);  // insert at line 3
    EXPECT_EQ(line(3), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(line(4), (std::array<uint16_t, 3>{0x1111, 0x2222, 0x33}));
    EXPECT_EQ(line(47), (std::array<uint16_t, 3>{0, 0, 0}));  // the old line 46 (empty); line 47 is lost
    // The command address is a fuse number and any fuse of the line selects it: (3 x 40 + 39) / 40
    // is still 3.
    plmLineCommand(6, 3 * 40 + 39, 0);  // delete line 3
    EXPECT_EQ(line(3), (std::array<uint16_t, 3>{0x1111, 0x2222, 0x33}));
    plmLineCommand(3, 3 * 40, 0);  // swap down
    EXPECT_EQ(line(4), (std::array<uint16_t, 3>{0x1111, 0x2222, 0x33}));
    plmLineCommand(4, 4 * 40, 0);  // swap up
    EXPECT_EQ(line(3), (std::array<uint16_t, 3>{0x1111, 0x2222, 0x33}));
    EXPECT_EQ(plmGetRow(kPlmRowPolarity), 0xC3);  // the polarity never moves
}

TEST_F(PlmTable, LastLineEdges)
{
    setLine(47, 1, 2, 3);
    setLine(46, 4, 5, 6);
    plmLineCommand(3, 47 * 40, 0);  // swap down on line 47: nothing
    EXPECT_EQ(line(47), (std::array<uint16_t, 3>{1, 2, 3}));
    plmLineCommand(6, 47 * 40, 0);  // delete line 47 clears it
    EXPECT_EQ(line(47), (std::array<uint16_t, 3>{0, 0, 0}));
    setLine(47, 1, 2, 3);
    plmLineCommand(0, 47 * 40, 0);  // insert on line 47 clears it
    EXPECT_EQ(line(47), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(line(46), (std::array<uint16_t, 3>{4, 5, 6}));
}

TEST_F(PlmTable, StoreAndRestoreUseTheOneLineStore)
{
    setLine(7, 0x0F0F, 0xF0F0, 0x5A);
    plmLineCommand(1, 9 * 40, 0);  // restore before any store: an empty line
    EXPECT_EQ(line(9), (std::array<uint16_t, 3>{0, 0, 0}));
    plmLineCommand(2, 7 * 40, 0);
    plmLineCommand(1, 9 * 40, 0);
    EXPECT_EQ(line(9), (std::array<uint16_t, 3>{0x0F0F, 0xF0F0, 0x5A}));
    plmLineCommand(5, 0, 0);  // clear table
    EXPECT_EQ(line(7), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(plmLineStore().planeA, 0x0F0F);  // the store survives
}

// Lines outside 0..47 and a swap up on line 0 would write outside the lines.
TEST_F(PlmTable, LineCommandsOutsideTheTableDoNothing)
{
    // Neighbouring lines get different bytes from this pattern, so a line moved by mistake shows
    // up in the comparison with the copy.
    for (uint32_t i = 0; i < 1168; ++i)
        table()[i] = static_cast<uint8_t>(i * 13);
    const std::vector<uint8_t> before = table();
    // Codes 2 and 5 are left out: one writes the line store, the other clears the whole table. The
    // address -40 reaches the command as a huge unsigned number.
    for (int code : {0, 1, 3, 4, 6})
        for (int64_t address : {int64_t{-40}, int64_t{48 * 40}, int64_t{0x7FFFFFFF}})
            EXPECT_EQ(plmLineCommand(code, static_cast<uint32_t>(address), 0), 0);
    plmLineCommand(4, 0, 0);  // swap up on line 0
    EXPECT_EQ(table(), before);
}

TEST_F(PlmTable, ExchangerClearAndLineCommandGoThroughTheHooks)
{
    installPlmHooks();
    setLine(1, 1, 1, 1);
    devCtx().jedExch.editCommand(0, 0, 0);
    EXPECT_EQ(line(2), (std::array<uint16_t, 3>{1, 1, 1}));
    devCtx().jedExch.clear();
    EXPECT_EQ(line(2), (std::array<uint16_t, 3>{0, 0, 0}));
}

TEST_F(PlmTable, EveryFuseFlipsExactlyItsBit)
{
    for (uint32_t f = 0; f < kPlmFuseCount; ++f) {
        std::fill(table().begin(), table().end(), 0);
        setFuse(1, f);
        const FuseAddr a = plmFuseAddress(f);
        ASSERT_EQ(table()[a.byteIndex], a.mask) << f;
        // With 4095 of the 4096 bytes zero and the remaining one equal to the mask, setFuse
        // changed that single bit and nothing else.
        ASSERT_EQ(std::count(table().begin(), table().end(), 0), 4095) << f;
        ASSERT_LT(a.byteIndex, 1168u) << f;
    }
}

} // namespace
