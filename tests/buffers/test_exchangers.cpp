/*
 * Checks the exchangers, the views through which main memory, second memory and fuses are read,
 * written, filled, cleared and mirrored. A parameterized suite runs the same rules for geometry,
 * bounds, masks and clearing over a table of device set-ups. Single tests then cover what differs
 * between views, such as mirroring and size rules. In each of them the device is set up first,
 * since getExch and the view sizes depend on the device context, and the result is often checked
 * directly in the buffers behind the view.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "buffers/data_exch.h"
#include "buffers/plm_table.h"
#include "common/settings_vars.h"
#include "tests/buffers/buffers_fixture.h"

namespace {

// One exchanger over one device set-up.
struct ExchCase {
    const char* name;
    // Kept as a function and called inside the test, because SetUp resets the device context
    // before each test body.
    std::function<void()> setup;
    int memType;
    // size counts the cells of the view, base is the buffer index of view address 0, and display
    // is the address shown for that cell.
    uint32_t size, base, display;
    // This can lie beyond size: the eeprom6 view shows 64 cells but accepts writes up to the end
    // of the second memory.
    uint32_t writeEnd;           // writes at or past this address change nothing
    uint8_t evenMask, oddMask;   // what a write of 0xFF keeps (fuse views: 1 and 1)
    uint8_t cleared;             // a cell after clear() (even address)
    bool fuses;
};

// Returns a copy of the whole buffer behind a view, spare bytes included, so that a later
// comparison also catches stray writes outside the view. Types other than 0 and 1 give the fuse
// map, which fits the PLD entry of the table but not a PLM.
std::vector<uint8_t> snapshot(int memType)
{
    DeviceContext& d = devCtx();
    if (memType == 0)
        return d.mainBuf;
    if (memType == 1)
        return {d.secondMem.begin(), d.secondMem.end()};
    return d.fuseMap;
}

// The masks follow from the set-up. 12 bits keep 0x0FFF, so an odd byte keeps 0x0F, while class 6
// forces odd bytes to zero. The mcs96 view starts at 0x2000 in the buffer, which leaves 0x4000 -
// 0x2000 cells.
const ExchCase kCases[] = {
    {"rom8", [] { setupDevice({8192, 0, 0xFF, 8}); }, 0, 8192, 0, 0, 8192, 0xFF, 0xFF, 0xFF, false},
    {"rom12", [] { setupDevice({8192, 0, 0xFF, 12}); }, 0, 8192, 0, 0, 8192, 0xFF, 0x0F, 0xFF, false},
    {"rom4", [] { setupDevice({4096, 0, 0x00, 4}); }, 0, 4096, 0, 0, 4096, 0x0F, 0x0F, 0x00, false},
    {"mcs96", [] { setupDevice({0x4000, 2, 0xFF, 8}); }, 0, 0x2000, 0x2000, 0x2000, 0x2000, 0xFF, 0xFF, 0xFF, false},
    {"eeprom6", [] { setupClass6({}); }, 1, 64, 0, 0x4200, kSecondMemSpace, 0xFF, 0x00, 0xFF, false},
    {"pld", [] { setupDevice({256, 9, 0xFF, 8, 100}); }, 2, 100, 0, 0, 100, 1, 1, 1, true},
};

// Runs each test below once for every entry of kCases. The tests call the entry's setup before
// getExch, because the device class selects the exchanger.
class ExchangerConformance : public BuffersTest, public ::testing::WithParamInterface<ExchCase> {};

TEST_P(ExchangerConformance, ViewGeometry)
{
    const ExchCase& c = GetParam();
    c.setup();
    IDataExch* e = getExch(c.memType);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size(), c.size);
    EXPECT_EQ(e->baseOffset(), c.base);
    EXPECT_EQ(e->displayBase(), c.display);
    // The chip size is the full device size even where the view is smaller, as with mcs96 or
    // eeprom6.
    EXPECT_EQ(e->chipSize(), devCtx().devSize);
    EXPECT_EQ(e->editCommand(1, 0, 0), 0);
}

TEST_P(ExchangerConformance, WritesAtAndPastTheEndChangeNothing)
{
    const ExchCase& c = GetParam();
    c.setup();
    IDataExch* e = getExch(c.memType);
    auto before = snapshot(c.memType);
    e->write(c.writeEnd, 0x12345678, 4);
    e->write(c.writeEnd + 7, 0x12345678, 1);
    // Adding the length to this address wraps around to the start of memory, so a bounds check on
    // the sum alone would let the write through.
    e->write(0xFFFFFFFF, 0x12345678, 4);
    EXPECT_EQ(snapshot(c.memType), before);
}

TEST_P(ExchangerConformance, LastCellAndClippedWrite)
{
    const ExchCase& c = GetParam();
    c.setup();
    IDataExch* e = getExch(c.memType);
    // A fuse view holds one fuse per cell, so there is no multi-byte write to clip. Setting and
    // clearing the last fuse is tested instead.
    if (c.fuses) {
        e->write(c.size - 1, 1, 1);
        EXPECT_EQ(e->read(c.size - 1), 1u);
        e->write(c.size - 1, 0, 1);
        EXPECT_EQ(e->read(c.size - 1), 0u);
        return;
    }
    auto before = snapshot(c.memType);
    // A 4-byte write two bytes before the end stores two bytes.
    const uint32_t at = c.writeEnd - 2;
    e->write(at, 0x44332211, 4);
    auto after = snapshot(c.memType);
    // View addresses become buffer indexes by adding the base: for mcs96, 0x1FFE becomes 0x3FFE.
    const uint32_t buf = at + c.base;
    // Which mask applies depends on the parity of the buffer index. For rom12 the second byte 0x22
    // is stored as 0x02, and for eeprom6 as 0.
    uint8_t m0 = (buf & 1) ? c.oddMask : c.evenMask, m1 = (buf & 1) ? c.evenMask : c.oddMask;
    EXPECT_EQ(after[buf], 0x11 & m0);
    EXPECT_EQ(after[buf + 1], 0x22 & m1);
    // With the two expected changes undone, comparing the whole buffers shows that nothing else
    // moved.
    after[buf] = before[buf];
    after[buf + 1] = before[buf + 1];
    EXPECT_EQ(after, before) << "only two bytes change";
    EXPECT_EQ(e->read(at + 1) & 0xFF, 0x22u & m1) << "read at the last address";
}

TEST_P(ExchangerConformance, MaskByParityAndClear)
{
    const ExchCase& c = GetParam();
    c.setup();
    IDataExch* e = getExch(c.memType);
    if (c.fuses) {
        e->write(2, 0xFF, 1);
        EXPECT_EQ(e->read(2), 1u);
        e->write(2, 0xFE, 1);
        EXPECT_EQ(e->read(2), 0u) << "bit 0 of the value";
    } else {
        e->write(0, 0xFFFF, 2);
        // The first byte written lands in the low half of the value read. rom12 gives 0x0FFF and
        // eeprom6 gives 0x00FF.
        EXPECT_EQ(e->read(0) & 0xFFFF, static_cast<uint32_t>(c.evenMask | c.oddMask << 8));
        // This leaves a cell that is not blank on devices whose blank value is 0xFF, so clear has
        // something to restore.
        e->write(4, 0x00, 1);
    }
    e->clear();
    // Odd cells are skipped because masking can give them another value than the even ones, for
    // example zero in eeprom6.
    for (uint32_t a = 0; a < c.size; a += 2)
        ASSERT_EQ(e->read(a) & (c.fuses ? 1 : 0xFF), c.cleared) << "cell " << a;
}

INSTANTIATE_TEST_SUITE_P(All, ExchangerConformance, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Exchangers : public BuffersTest {};

TEST_F(Exchangers, GetExchByMemoryType)
{
    setupDevice({8192, 0});
    DeviceContext& d = devCtx();
    EXPECT_EQ(getExch(0), &d.romExch);
    EXPECT_EQ(getExch(1), &d.eepromExch);
    EXPECT_EQ(getExch(2), &d.jedExch);
    // Unknown memory types give a null pointer, so a caller has to check before using the view.
    EXPECT_EQ(getExch(3), nullptr);
    EXPECT_EQ(getExch(-1), nullptr);
    setupDevice({0x4000, 2});
    EXPECT_EQ(getExch(0), &d.exch196);
    EXPECT_EQ(getExch(0)->read(0) & 0xFF, 0xFFu);
    d.mainBuf[0x2000] = 0x5A;
    EXPECT_EQ(getExch(0)->read(0) & 0xFF, 0x5Au) << "view address 0 is buffer address 0x2000";
}

TEST_F(Exchangers, MirrorOfTheMainView)
{
    // The 3072-byte device must refuse the mirror with an error sound and leave its data alone.
    struct Case {
        uint32_t size;
        unsigned width;
        bool changes;
    } cases[] = {{3072, 8, false}, {4096, 8, true}, {4096, 16, true}};
    for (const Case& c : cases) {
        setupDevice({c.size, 0, 0xFF, c.width});
        DeviceContext& d = devCtx();
        // Adding i >> 8 makes neighbouring 256-byte pages differ. With i * 7 alone the content
        // would repeat on each page, and a mirror working page by page would pass.
        for (uint32_t i = 0; i < c.size; ++i)
            d.mainBuf[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        auto before = d.mainBuf;
        tones.clear();
        getExch(0)->mirror();
        if (!c.changes) {
            EXPECT_EQ(d.mainBuf, before) << c.size;
            EXPECT_EQ(errorTonesCount(), 1) << "error tones for " << c.size;
            continue;
        }
        EXPECT_EQ(errorTonesCount(), 0);
        for (uint32_t i = 0; i < c.size; ++i) {
            // In word mode the words change places but each keeps its byte order: byte 0 comes
            // from 4094 and byte 1 from 4095. In byte mode byte 0 comes from 4095.
            uint32_t from = c.width > 8 ? (c.size - 2 - (i & ~1u)) + (i & 1) : c.size - 1 - i;
            ASSERT_EQ(d.mainBuf[i], before[from]) << "width " << c.width << " at " << i;
        }
    }
}

TEST_F(Exchangers, SecondMemoryBounds)
{
    setupDevice({8192, 0});
    DeviceContext& d = devCtx();
    IDataExch* e = getExch(1);
    d.secondMem[8191] = 0x77;
    EXPECT_EQ(e->read(8192), 0u);
    EXPECT_EQ(e->read(8191) & 0xFF, 0x77u);
    // A marker in the first spare byte shows whether the 4-byte write below runs past 8191.
    d.secondMem[8192] = 0xEE;
    e->write(8190, 0x44332211, 4);
    EXPECT_EQ(d.secondMem[8190], 0x11);
    EXPECT_EQ(d.secondMem[8191], 0x22);
    EXPECT_EQ(d.secondMem[8192], 0xEE) << "the spare bytes are not written";
}

TEST_F(Exchangers, SecondMemorySize)
{
    DeviceContext& d = devCtx();
    CEepromExch& e = d.eepromExch;
    d.devClass = 2;
    // With this preference on, the key size wins over the 512 bytes of EEPROM.
    pref196Security = 1;
    d.eeprSz = 512;
    EXPECT_EQ(e.size(), 16u) << "MCS-96 security key";
    pref196Security = 0;
    EXPECT_EQ(e.size(), 512u);
    d.eeprSz = 0;
    // Without an EEPROM the encryption units give the size: code 3 stands for 4 units of 16 bytes
    // each.
    d.optionWord = 3 << 2;
    d.encUnits = encUnitsFor(d.optionWord);
    EXPECT_EQ(e.size(), 4u * 16);
}

TEST_F(Exchangers, OddBytesStayZero)
{
    setupClass6({});
    DeviceContext& d = devCtx();
    CEepromExch& e = d.eepromExch;
    // A write, a fill and a clear are all tried, since each of them could put a value into the odd
    // bytes.
    e.write(10, 0xFFFFFFFF, 4);
    e.fill(20, 40, 0xAB);
    e.clear();
    e.fill(0, 9000, 0x5C);  // cut at 8192
    for (uint32_t a = 1; a < kSecondMemSpace; a += 2)
        ASSERT_EQ(d.secondMem[a], 0) << a;
    EXPECT_EQ(d.secondMem[8190], 0x5C);
}

TEST_F(Exchangers, SecondMemoryMirrorKeepsDataBytesEven)
{
    setupClass6({0x4000, 32});
    DeviceContext& d = devCtx();
    // Data sits in the even bytes alone, counting up from 0x10. A plain byte reversal would move
    // it to odd addresses, so the mirror has to swap whole pairs: byte 0 gets 0x1F from byte 30.
    for (uint32_t i = 0; i < 32; ++i)
        d.secondMem[i] = (i & 1) ? 0 : static_cast<uint8_t>(0x10 + i / 2);
    d.eepromExch.mirror();
    for (uint32_t i = 0; i < 32; i += 2)
        EXPECT_EQ(d.secondMem[i], 0x10 + (30 - i) / 2) << i;
    for (uint32_t i = 1; i < 32; i += 2)
        EXPECT_EQ(d.secondMem[i], 0) << i;

    // Without the odd-zero rule the mirror is a plain reversal of all 32 bytes.
    d.oddBytesZero = 0;
    std::iota(d.secondMem.begin(), d.secondMem.begin() + 32, 0);
    d.eepromExch.mirror();
    EXPECT_EQ(d.secondMem[0], 31);
    EXPECT_EQ(d.secondMem[31], 0);
}

TEST_F(Exchangers, SmallMcs96DeviceHasAnEmptyView)
{
    // The device ends below 0x2000, where the view starts. Subtracting would wrap to a huge
    // unsigned size, so the view must report 0 and ignore accesses.
    setupDevice({0x1000, 2});
    IDataExch* e = getExch(0);
    auto before = devCtx().mainBuf;
    EXPECT_EQ(e->size(), 0u);
    EXPECT_EQ(e->read(0), 0u);
    e->write(0, 0x12, 1);
    e->clear();
    EXPECT_EQ(devCtx().mainBuf, before);
}

TEST_F(Exchangers, RomFillAndDataMask)
{
    setupDevice({64, 0, 0xFF, 12});
    DeviceContext& d = devCtx();
    // Just the low byte 0x34 of the pattern is used, giving the word 0x0034, unlike bfill with
    // BFILL_WORD, which stores the full word.
    d.romExch.fill(0, 4, 0x1234);  // word mode: the byte pattern as a word
    EXPECT_EQ(mainBytes(0, 4), std::string("\x34\x00\x34\x00", 4));
    std::fill(d.mainBuf.begin(), d.mainBuf.end(), 0xFF);
    applyDataMask();
    EXPECT_EQ(mainBytes(0, 4), std::string("\xFF\x0F\xFF\x0F", 4));
    EXPECT_EQ(d.mainBuf[64], 0xFF) << "spare bytes are not part of the image";
}

TEST_F(Exchangers, FuseViewClearsToTheBlankValue)
{
    setupDevice({64, 9, 0x00, 8, 40});
    IDataExch* e = getExch(2);
    // All fuses are set first, because with a blank value of 0 an untouched map would pass without
    // any clearing.
    for (uint32_t n = 0; n < 40; ++n)
        e->write(n, 1, 1);
    e->clear();
    for (uint32_t n = 0; n < 40; ++n)
        ASSERT_EQ(e->read(n), 0u);
    EXPECT_EQ(e->size(), 40u);
}

} // namespace

// A fuse view that shows fewer cells than the device has fuses still writes
// every fuse below the fuse count: the PLM editor stores the polarity so.
TEST_F(Exchangers, ShortFuseViewWritesUpToTheFuseCount)
{
    resetPlmState();
    setupDevice({4096, 8, 0x00, 8, 0});
    // This must follow setupDevice, which stores a fuse count of 0. Afterwards the full view has
    // 1928 cells, 8 more than the shortened one.
    plmInit();
    struct LinesOnly : JedDataExch {
        uint32_t size() override { return JedDataExch::size() - 8; }
    } e;
    ASSERT_EQ(e.size(), 1920u);
    // These eight cells are hidden by size() but lie below the fuse count, and together they form
    // the polarity row.
    for (uint32_t n = 1920; n < 1928; ++n)
        e.write(n, 1, 1);
    EXPECT_EQ(plmGetRow(kPlmRowPolarity), 0xFF);
    std::vector<uint8_t> before = devCtx().plmTable;
    // 1928 is the first address past the last fuse, so nothing may change from here on.
    e.write(1928, 1, 1);
    e.write(0xFFFFFFFFu, 1, 1);
    EXPECT_EQ(devCtx().plmTable, before);
}
