/*
 * Checks the shared device context and the small rules built on it: start values, data masks,
 * class predicates, buffer allocation, fuse access and load defaults. The tests change fields of
 * the one context that devCtx returns and then call the function that must react to them.
 * Reallocation is therefore an explicit second step after a size change. The last test leaves the
 * context aside and checks how a file region is mapped into a plain buffer.
 */
#include <gtest/gtest.h>

#include "buffers/fuse_map.h"
#include "buffers/file_range.h"
#include "common/hooks.h"
#include "tests/buffers/buffers_fixture.h"

namespace {

class DeviceState : public BuffersTest {};

TEST_F(DeviceState, StartValues)
{
    const DeviceContext& d = devCtx();
    EXPECT_EQ(d.devIndex, -1);
    EXPECT_EQ(d.devSize, 8192u);
    EXPECT_EQ(d.blankByte, 0xFF);
    EXPECT_EQ(d.dataMask, 0xFFFF);
    EXPECT_EQ(d.viewMode, 1u);
    EXPECT_EQ(d.fuseRow, 20u);
    EXPECT_EQ(d.pinCount, 20u);
    // The buffer holds devSize bytes plus 4 spare ones: 8192 + 4.
    EXPECT_EQ(d.mainBuf.size(), 8196u);
    EXPECT_EQ(d.secondMem.size(), 8196u);
}

TEST_F(DeviceState, DataMaskRule)
{
    // Up to 8 bits the mask is repeated in both bytes, so 4 gives 0x0F0F. Above 8 it covers one
    // word, so 12 gives 0x0FFF.
    struct Case {
        unsigned width;
        uint16_t mask;
    } cases[] = {{8, 0xFFFF}, {4, 0x0F0F}, {1, 0x0101}, {12, 0x0FFF}, {16, 0xFFFF}, {9, 0x01FF}};
    for (const Case& c : cases)
        EXPECT_EQ(dataMaskForWidth(c.width), c.mask) << c.width;
}

TEST_F(DeviceState, EncryptUnits)
{
    // Bits 2 to 4 of the option word hold a code n. Zero means no units, and the other codes here
    // give 1 << (n - 1), so 7 gives 64. The other bits are ignored: 0x03 still gives 0, and the
    // negative value made from 0x801C gives 64.
    struct Case {
        int optionWord;
        uint32_t units;
    } cases[] = {{0, 0}, {0x03, 0}, {1 << 2, 1}, {2 << 2, 2}, {7 << 2, 64}, {static_cast<int16_t>(0x801C), 64}};
    for (const Case& c : cases)
        EXPECT_EQ(encUnitsFor(c.optionWord), c.units) << c.optionWord;
}

TEST_F(DeviceState, ClassPredicates)
{
    DeviceContext& d = devCtx();
    // 7, 8 and 9 sit on both sides of the borders: class 8 alone is a PLM, lower classes are ROMs
    // and higher ones PLDs.
    for (uint32_t cls : {0u, 7u, 8u, 9u, 12u}) {
        d.devClass = cls;
        EXPECT_EQ(isRom(), cls < 8);
        EXPECT_EQ(isPlm(), cls == 8);
        EXPECT_EQ(isPld(), cls > 8);
    }
}

TEST_F(DeviceState, MainBufferKeepsItsCommonPart)
{
    setupDevice({0x8000, 0, 0xFF});
    DeviceContext& d = devCtx();
    d.mainBuf[0x10] = 0x42;
    d.mainBuf[0x7FFF] = 0x43;
    // Size and blank value change together, so the added upper half shows that new bytes take the
    // current blank value while old ones stay.
    d.devSize = 0x10000;
    d.blankByte = 0x00;
    d.reallocMainBuf();
    EXPECT_EQ(d.mainBuf.size(), 0x10004u);
    EXPECT_EQ(d.mainBuf[0x10], 0x42);
    EXPECT_EQ(d.mainBuf[0x7FFF], 0x43);
    EXPECT_EQ(d.mainBuf[0x8000], 0x00);
    d.mainBuf[0x9000] = 0x44;
    // Shrinking gives up the byte at 0x9000, so growing again must not bring 0x44 back.
    d.devSize = 0x8000;
    d.reallocMainBuf();
    d.devSize = 0x10000;
    d.reallocMainBuf();
    EXPECT_EQ(d.mainBuf[0x9000], 0x00) << "the upper part is blank again";
    EXPECT_EQ(d.mainBuf[0x10], 0x42);
}

TEST_F(DeviceState, FuseMapAllocation)
{
    int setups = 0;
    bufferHooks().pldUserAreaSetup = [&] { ++setups; };
    DeviceContext& d = devCtx();
    d.devClass = 9;
    d.devSize = 100;
    // No map has been allocated yet. The size in the message is two bytes for each unit of
    // devSize, 2 * 100.
    EXPECT_EQ(checkPlmMem(), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"No enough Memory ! (200 byte)"});
    EXPECT_EQ(allocFuseMap(), 0);
    EXPECT_EQ(d.fuseMap.size(), 200u);
    EXPECT_EQ(d.fuseMapSize, 100u);
    EXPECT_EQ(setups, 1);
    d.fuseMap[5] = 0x55;
    EXPECT_EQ(allocFuseMap(), 0);
    EXPECT_EQ(d.fuseMap[5], 0x55) << "same size: kept";
    d.devSize = 50;
    EXPECT_EQ(allocFuseMap(), 0);
    EXPECT_EQ(d.fuseMap.size(), 100u);
    // The user area set-up ran once for each of the three allocations, including the one that kept
    // the map.
    EXPECT_EQ(setups, 3);
    EXPECT_EQ(checkPlmMem(), 0);
    freeFuseMap();
    EXPECT_TRUE(d.fuseMap.empty());
    EXPECT_EQ(d.fuseMapSize, 0u);
}

TEST_F(DeviceState, FuseAccessIsBoundedByTheFuseBuffer)
{
    setupDevice({4, 9, 0x00, 8, 100});  // an 8-byte fuse map: fuses 0-63
    DeviceContext& d = devCtx();
    setFuse(1, 63);
    setFuse(1, 64);
    setFuse(1, 1000);
    EXPECT_EQ(d.fuseMap.size(), 8u);
    // Fuse n is bit n % 8 of byte n / 8, so fuse 63 is the top bit of byte 7.
    EXPECT_EQ(d.fuseMap[7], 0x80);
    EXPECT_NE(getFuse(63), 0);
    EXPECT_EQ(getFuse(64), 0);
    // Fuse 99 is below the fuse count of 100 but past the 64 fuses of the map, so the buffer size
    // is the limit that counts.
    EXPECT_EQ(getFuse(99), 0);

    setupDevice({64, 8, 0x00, 8, 40});  // PLM: the PLM table is the fuse buffer
    setFuse(1, 9);
    EXPECT_EQ(d.plmTable[1], 0x02);
    // The count of 40 fuses covers bytes 0 to 4 exactly.
    fillFuses(1);
    EXPECT_EQ(d.plmTable[4], 0xFF);
    EXPECT_EQ(d.plmTable[5], 0x00) << "fuses past the count stay";
}

TEST_F(DeviceState, HooksReadTheDeviceState)
{
    setupDevice({0x1234, 0});
    // The hooks were installed during SetUp, before these values were stored, so they have to read
    // the context when they are called.
    devCtx().viewMode = 0;
    EXPECT_EQ(hooks().deviceSize(), 0x1234u);
    EXPECT_EQ(hooks().displayRadixFlags(), 0);
}

TEST_F(DeviceState, LoadParamsDefaults)
{
    setupDevice({0x800, 0});
    FileRange r;
    r.pof = 1;
    r.init = 0;
    r.memType = 0;
    initLoadParams(r);
    EXPECT_EQ(r.from, 0u);
    // The end of a load range is inclusive: 0x800 - 1.
    EXPECT_EQ(r.to, 0x7FFu);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.format, 5u);
    EXPECT_EQ(r.init, 1);
    EXPECT_EQ(r.isEeprom, 1);
    EXPECT_EQ(r.isConfig, 1);
    EXPECT_EQ(r.memType, 1u);
    EXPECT_EQ(r.pof, 1) << "left as it was";
}

TEST_F(DeviceState, AreasBeforeAndAfterTheDocumentManager)
{
    EXPECT_TRUE(isEepromArea(1));
    EXPECT_TRUE(isConfigArea(1));
    EXPECT_FALSE(isEepromArea(2));
    EXPECT_TRUE(isEepromArea(0));
    EXPECT_FALSE(isConfigArea(0));
    FileRange options;
    options.isEeprom = 0;
    options.isConfig = 0;
    // Once the document supplies options, their flags decide for area 1. Area 0 remains the EEPROM
    // whatever the flags say.
    bufferHooks().docOptions = [&]() -> const FileRange* { return &options; };
    EXPECT_FALSE(isEepromArea(1));
    EXPECT_TRUE(isEepromArea(0));
    EXPECT_FALSE(isConfigArea(2));
}

TEST_F(DeviceState, RegionsStoreOnlyInside)
{
    uint8_t buf[8] = {};
    // File [100, 104) -> buffer address 2 of a buffer based at 0, 8 bytes.
    SBuffDescr r(0, 100, 2, 6, 0, buf, 8);
    // Addresses 95 to 109 run past both ends of the region. Just 100 to 103, the letters d to g,
    // may land, at buffer positions 2 to 5.
    for (uint32_t a = 95; a < 110; ++a)
        r.setByte(a, static_cast<uint8_t>(a));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), std::string("\0\0defg\0\0", 8));
    // Four bytes were stored, so written is a flag and not a count.
    EXPECT_EQ(r.written, 1);

    uint8_t span[8] = {};
    SBuffDescr s(0, 100, 2, 6, 0, span, 8);
    const uint8_t data[15] = {95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    s.setSpan(95, data, 15);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(span), 8), std::string(reinterpret_cast<char*>(buf), 8))
        << "a span stores what single bytes would";

    uint8_t small[4] = {};
    SBuffDescr clipped(0, 0, 2, 10, 0, small, 4);  // region longer than its buffer
    // File address 0 maps to buffer position 2, so 95 and 96 fill the last two bytes and the other
    // six are dropped at the buffer's end.
    clipped.setSpan(0, data, 8);
    EXPECT_EQ(small[3], 96);
    EXPECT_EQ(small[2], 95);
}

} // namespace
