// The configuration description, its buffer, the field functions and the
// editor's rows.

#include "devdb/config_desc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One configuration entry before it is packed into bytes. The mask needs a text for each value its
// bits can take: two bits need four, and an unused value needs an empty one.
struct Entry {
    std::string name;
    uint32_t mask;
    uint8_t flags;
    std::vector<std::string> texts;
};

// Writes each entry as its name with a NUL, the mask in four bytes with the lowest first, the
// flags byte, then the texts with a NUL each. The closing zero stands where the next name would
// begin. Leaving it out lets another description be appended.
Bytes description(const std::vector<Entry>& entries, bool closed = true)
{
    Bytes b;
    for (const Entry& e : entries) {
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.push_back(0);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(e.mask >> (8 * i)));
        b.push_back(e.flags);
        for (const std::string& t : e.texts) {
            b.insert(b.end(), t.begin(), t.end());
            b.push_back(0);
        }
    }
    if (closed)
        b.push_back(0);
    return b;
}

// A text starting with byte 1 describes a hex field: the first buffer byte, counted from 1, and
// the number of bytes. The pair (3, 2) means buffer bytes 2 and 3.
std::string byteField(uint8_t first, uint8_t count) { return std::string{'\x01', static_cast<char>(first), static_cast<char>(count)}; }

// Bit 31 marks this form, the first bit sits from bit 16 up, and the low half is the unshifted
// mask rather than a number of bits. packed(13, 0x7) is 0x800D0007 and covers bits 13 to 15.
constexpr uint32_t packed(uint32_t firstBit, uint32_t width) { return 0x80000000u | firstBit << 16 | width; }

// The code under test keeps its state in globals, so they are reset on both sides of each test.
// Tests set the device bits first, then the description, because allocating the buffer uses both.
class ConfigData : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBuffersState();
        resetDeviceBlocks();
        resetConfigDescState();
        DeviceContext& d = devCtx();
        d.hasConfig = 1;
        d.inio = 0x08;
        setBits(0xFFFFFFFF);
    }
    void TearDown() override
    {
        resetBuffersState();
        resetDeviceBlocks();
        resetConfigDescState();
    }
    // Stores the device's 32 bits in resod bytes 6 to 9, lowest first, and clears the rest of the
    // block. An entry whose mask lies outside these bits is disabled.
    void setBits(uint32_t bits)
    {
        Bytes& r = deviceBlocks().resod;
        r.assign(24, 0);
        for (int i = 0; i < 4; ++i)
            r[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(bits >> (8 * i));
    }
    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    void describe(const std::vector<Entry>& entries)
    {
        deviceBlocks().resou = description(entries);
        ASSERT_EQ(allocConfigBuffer(), 0);
    }
    Bytes values() const { return Bytes(devCtx().cfgBuf.begin(), devCtx().cfgBuf.begin() + devCtx().cfgSize); }
    Bytes mask1() const
    {
        const auto& b = devCtx().cfgBuf;
        return Bytes(b.begin() + devCtx().cfgSize, b.begin() + 2 * devCtx().cfgSize);
    }
    // The second mask follows the values and the first mask, so it starts at twice cfgSize. Its
    // own length can be shorter.
    Bytes mask2() const
    {
        const auto& b = devCtx().cfgBuf;
        const size_t at = 2u * devCtx().cfgSize;
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + devCtx().cfgSize2));
    }
};

// Osc takes bits 0 and 1, WDT bit 2 and CP bits 13 to 15, which makes the first mask 07 E0. Only
// WDT has flag 1, so the second mask is 04 and one byte is enough for it.
TEST_F(ConfigData, BitFieldsBuildTheBufferAndItsMasks)
{
    describe({{"Osc", 0x0003, 0, {"LP", "XT", "HS", "RC"}},
              {"WDT", 0x0004, 1, {"Off", "On"}},
              {"CP", packed(13, 0x7), 0, {"0", "1", "2", "3", "4", "5", "6", "7"}}});
    EXPECT_EQ(devCtx().cfgSize, 2);  // bits 13-15 reach byte 1
    EXPECT_EQ(devCtx().cfgSize2, 1);
    EXPECT_EQ(devCtx().cfgBuf.size(), 2u * (2 + 1));
    EXPECT_EQ(values(), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(mask1(), (Bytes{0x07, 0xE0}));
    EXPECT_EQ(mask2(), (Bytes{0x04}));
    EXPECT_EQ(computePresetMask(parseConfigDescription()), 0x4u);
}

TEST_F(ConfigData, EntryOutsideTheDeviceBitsDoesNotApply)
{
    setBits(0x0C);
    describe({{"A", 0x00000003, 0, {"0", "1", "2", "3"}}, {"B", 0x0C, 0, {"0", "1", "2", "3"}}});
    EXPECT_EQ(mask1(), (Bytes{0x0C}));
    ConfigRowModel m;
    ASSERT_EQ(buildConfigRows(m), 0);
    ASSERT_EQ(m.rows.size(), 2u);
    // An entry that does not apply still gets its row and all its choices; it is only disabled and
    // left out of the mask.
    EXPECT_FALSE(m.rows[0].enabled);
    EXPECT_TRUE(m.rows[1].enabled);
    EXPECT_EQ(m.rows[0].choices.size(), 4u);
}

TEST_F(ConfigData, FieldFunctions)
{
    // Mask 0x68 has bits 3, 5 and 6. The value 0x28 sets the lower two, which pack to binary 011,
    // or 3; expandBits reverses this.
    EXPECT_EQ(compressBits(0x28, 0x68), 3u);
    EXPECT_EQ(expandBits(3, 0x68), 0x28u);
    EXPECT_EQ(fieldBytes(packed(13, 0x7)), 2u);
    EXPECT_EQ(fieldBytes(0x00010000), 3u);
    EXPECT_EQ(fieldBytes(0x01), 1u);
    uint8_t buf[4] = {0x00, 0x00, 0xFF, 0xFF};
    setField(buf, 2, 0xA0 << 8 | 0x0F, 0xFFFF);
    EXPECT_EQ(buf[0], 0x0F);
    EXPECT_EQ(buf[1], 0xA0);
    // For a packed mask the result keeps the marker and first bit in its upper half, so the value
    // alone is the low half.
    EXPECT_EQ(getField(buf, 2, packed(13, 0x7)), 0x800D0000u | 5u);  // bits 13-15 of A00F: 101
    // Writing 2 replaces 101 in the top three bits with 010, which turns A0 into 40.
    setField(buf, 2, 2, packed(13, 0x7));
    EXPECT_EQ(buf[1], 0x40);
}

// A field over more bytes than the buffer has reads the missing ones as
// 0xFF and never writes them.
TEST_F(ConfigData, AccessStaysInsideTheBuffer)
{
    // The length passed is 2, so the third byte is a guard. Reading gives 12 and 34 from the
    // buffer and FF for the two missing bytes, and the mask then clears the top bit: 7FFF3412.
    uint8_t buf[3] = {0x12, 0x34, 0x77};
    EXPECT_EQ(getField(buf, 2, 0xFFFFFFFF >> 1), 0x7FFF3412u);
    setField(buf, 2, 0, 0x00FFFFFF);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], 0x77);
}

TEST_F(ConfigData, ByteFieldShowsAndStoresHex)
{
    describe({{"ID", 0x1, 0, {byteField(3, 2), ""}}});
    EXPECT_EQ(devCtx().cfgSize, 4);
    EXPECT_EQ(mask1(), (Bytes{0, 0, 0xFF, 0xFF}));
    devCtx().cfgBuf[2] = 0x12;
    devCtx().cfgBuf[3] = 0x34;
    const Bytes resou = deviceBlocks().resou;
    ConfigRowModel m;
    ASSERT_EQ(buildConfigRows(m), 0);
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(m.rows[0].kind, ConfigRowKind::Edit);
    // The text shows the highest byte first, so 12 34 in the buffer reads 3412.
    EXPECT_EQ(m.rows[0].text, "3412");
    EXPECT_EQ(deviceBlocks().resou, resou);  // the description is never written
    // Digits pair up from the right: BC goes to the first byte and the lone A becomes 0A in the
    // second.
    m.rows[0].text = "ABC";
    storeConfigRows(m);
    EXPECT_EQ(values(), (Bytes{0xFF, 0xFF, 0xBC, 0x0A}));
    m.rows[0].text = "123456789A";  // longer than the field: only its two bytes
    storeConfigRows(m);
    EXPECT_EQ(values(), (Bytes{0xFF, 0xFF, 0x9A, 0x78}));
}

struct HexCase {
    const char* text;
    Bytes want;
};

// A pair without hex digits gives 0 and a blank counts as no digit, so "1 2" splits into " 2" and
// "1" and yields 02 01.
TEST(ConfigDataHex, ParseReadsPairsFromTheEnd)
{
    for (const HexCase& c : {HexCase{"ABC", {0xBC, 0x0A, 0}}, HexCase{"1234", {0x34, 0x12, 0}},
                             HexCase{"zz12", {0x12, 0, 0}}, HexCase{"", {0, 0, 0}}, HexCase{"1 2", {0x02, 0x01, 0}}}) {
        uint8_t out[3] = {};
        parseHexBytes(c.text, out, 3);
        EXPECT_EQ(Bytes(out, out + 3), c.want) << c.text;
    }
}

TEST_F(ConfigData, RowsRoundTripEveryEntryEnabledOrNot)
{
    setBits(0x0F);
    describe({{"Osc", 0x0003, 0, {"LP", "", "HS", "RC"}}, {"Off", 0x0100, 0, {"No", "Yes"}}});
    ConfigRowModel m;
    ASSERT_EQ(buildConfigRows(m), 0);
    EXPECT_EQ(m.rows[0].choices.size(), 3u);  // empty texts are not offered
    // A choice keeps its position in the description as its value. Dropping the empty text for 1
    // leaves HS at index 1 with value 2, so the value must not be taken from the list index.
    EXPECT_EQ(m.rows[0].choices[1].value, 2u);
    EXPECT_EQ(m.rows[0].value, 3u);
    m.rows[0].value = 2;
    m.rows[1].value = 0;  // a disabled row beyond the buffer: stored into nothing
    storeConfigRows(m);
    EXPECT_EQ(values(), (Bytes{0xFE}));
    setRowFromBuffer(m, 0);
    EXPECT_EQ(m.rows[0].value, 2u);
}

// A description that runs past its block ends there; 2^31 texts are not
// looked for.
TEST_F(ConfigData, DescriptionEndsWithinItsBlock)
{
    Bytes b = description({{"A", 0x3, 0, {"0", "1", "2", "3"}}}, false);
    const Bytes huge = description({{"B", 0x7FFFFFFF, 0, {"x", "y"}}}, false);
    b.insert(b.end(), huge.begin(), huge.end());
    const auto entries = parseConfigDescription(b.data(), b.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "A");
    // Three bytes hold the name, its NUL and one byte of the mask, so not even the first entry is
    // complete.
    EXPECT_TRUE(parseConfigDescription(b.data(), 3).empty());
}

TEST_F(ConfigData, DeviceCodeDevices)
{
    // With bit 0x04 set, a buffer is made without any description. The code fills the low three
    // bits, hence mask 07 00 and eight choices. Storing 2 over F5 gives F2, with the other bits
    // kept.
    devCtx().inio = 0x08 | 0x04;
    deviceBlocks().resou.clear();
    ASSERT_EQ(allocConfigBuffer(), 0);
    EXPECT_EQ(devCtx().cfgSize, 2);
    EXPECT_EQ(devCtx().cfgSize2, 0);
    EXPECT_EQ(devCtx().cfgBuf, (Bytes{0xFF, 0xFF, 0x07, 0x00}));  // mask 1 holds the code's field
    devCtx().cfgBuf[0] = 0xF5;
    ConfigRowModel m;
    buildDeviceCodeRows(m);
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(m.rows[0].name, "Device Code");
    EXPECT_EQ(m.rows[0].choices.size(), 8u);
    EXPECT_EQ(m.rows[0].choices[7].text, "7");
    EXPECT_EQ(m.rows[0].value, 5u);
    m.rows[0].value = 2;
    storeConfigRows(m);
    EXPECT_EQ(devCtx().cfgBuf[0], 0xF2);
    EXPECT_EQ(devCtx().cfgBuf[1], 0xFF);
}

// A missing configuration is no failure for the allocation, which returns 0 and leaves the buffer
// empty. Building rows does report it, with -1.
TEST_F(ConfigData, NoConfigurationOrNoDescriptionAllocatesNothing)
{
    devCtx().hasConfig = 0;
    EXPECT_EQ(allocConfigBuffer(), 0);
    EXPECT_TRUE(devCtx().cfgBuf.empty());
    devCtx().hasConfig = 1;
    deviceBlocks().resou.clear();
    EXPECT_EQ(allocConfigBuffer(), 0);
    EXPECT_TRUE(devCtx().cfgBuf.empty());
    ConfigRowModel m;
    EXPECT_EQ(buildConfigRows(m), -1);
    EXPECT_TRUE(m.rows.empty());
}

TEST_F(ConfigData, CopyRestoresTheWholeBuffer)
{
    describe({{"Osc", 0x0003, 1, {"a", "b", "c", "d"}}});
    saveConfigCopy();
    const Bytes before = devCtx().cfgBuf;
    devCtx().cfgBuf[0] = 0;
    restoreConfigCopy();
    EXPECT_EQ(devCtx().cfgBuf, before);
    EXPECT_EQ(configHexText(), "FF");
    EXPECT_EQ(presetBytes(), (Bytes{0x03}));
}

TEST_F(ConfigData, InstalledAsTheSelectionsConfigurationSetUp)
{
    deviceBlocks().resou = description({{"Osc", 0x0003, 0, {"a", "b", "c", "d"}}});
    installConfigDescHooks();
    // Called through the hook, the allocation must do the same as the direct call in the other
    // tests.
    EXPECT_EQ(bufferHooks().allocConfigBuffer(), 0);
    EXPECT_EQ(devCtx().cfgSize, 1);
}

} // namespace
