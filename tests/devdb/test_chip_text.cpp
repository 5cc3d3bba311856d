// Device descriptions: size and width of list rows, the size text, the
// current device's line.
#include "devdb/chip_text.h"
#include "devdb/device_list.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

class ChipTextTest : public DevdbTest {
protected:
    // The base set-up must run first; the tests then look up their devices by name in the library
    // loaded here.
    void SetUp() override
    {
        DevdbTest::SetUp();
        loadPlain();
    }
    // Both results start at -1, which no expected text contains, so a value left unset shows up in
    // the comparison.
    std::string organization(const DevRecord& r)
    {
        int size = -1, width = -1;
        chipOrganization(r, size, width);
        return std::to_string(size) + " x " + std::to_string(width);
    }
};

TEST_F(ChipTextTest, OrganizationOfFixtureDevices)
{
    const std::pair<const char*, const char*> cases[] = {
        {"27C256", "32768 x 8"},    {"27C1024", "65536 x 16"}, {"N87C196KC", "8192 x 8"},
        {"PIC16F84A", "1024 x 14"}, {"GAL16V8", "2194 x 1"},   {"PAL16L8", "2048 x 1"},
        {"556RT2", "1928 x 1"},     {"155RE3", "32 x 8"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(organization(*devRecordAt(indexOf(name))), expected) << name;
}

TEST_F(ChipTextTest, OrganizationRules)
{
    // The flags field carries the width. With 1200 bytes, widths 9 to 16 divide the size by 2, 17
    // to 24 by 3 and 25 to 31 by 4. Class 5 ignores a width of 16 and stays at 8. Class 2 takes
    // 0x2000 off first: (0x6000 - 0x2000) / 2 = 8192, and 0x1000 gives 0 rather than a negative
    // size. Class 8 gives 1928 x 1 with type 5 only.
    struct Case {
        uint32_t size;
        uint8_t cls;
        uint8_t width;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {1200, 0, 31, 1, "300 x 31"},  {1200, 0, 25, 1, "300 x 25"}, {1200, 0, 24, 1, "400 x 24"},
        {1200, 0, 17, 1, "400 x 17"},  {1200, 0, 16, 1, "600 x 16"}, {1200, 0, 9, 1, "600 x 9"},
        {1200, 0, 8, 1, "1200 x 8"},   {1200, 5, 16, 1, "1200 x 8"}, {0x1000, 2, 8, 4, "0 x 8"},
        {0x6000, 2, 16, 4, "8192 x 16"}, {100, 8, 8, 5, "1928 x 1"}, {100, 8, 8, 1, "100 x 8"},
    };
    for (const Case& c : cases) {
        DevRecord r;
        r.devSize = c.size;
        r.devClass = c.cls;
        r.flags = c.width;
        r.type = c.type;
        EXPECT_EQ(organization(r), c.expected) << c.size << " class " << int(c.cls) << " width " << int(c.width);
    }
    // A PLD row without a resod: 0 x 0.
    DevRecord noData = *devRecordAt(indexOf("27C256"));
    // The fixture's 27C256 has no resod, so changing the type is enough. The row is a copy, which
    // leaves the loaded library as it was.
    noData.type = 5;  // PLD
    EXPECT_EQ(organization(noData), "0 x 0");
}

// Everything the selection owns, to compare before and after a description.
struct Snapshot {
    explicit Snapshot(const DeviceContext& d, const DevLibrary& L, const DeviceBlocks& b)
        : devIndex(d.devIndex), devSize(d.devSize), fuseCount(d.fuseCount), cfgSize(d.cfgSize),
          devName(d.devName), identInfo(d.identInfo), paramText(d.paramText), devRecord(d.devRecord),
          mainBuf(d.mainBuf), cfgBuf(d.cfgBuf), fuseMap(d.fuseMap), descr(L.descr.raw), values(L.values),
          resod(b.resod), resou(b.resou)
    {
    }
    // Compares member by member: buffers by content, devName and identInfo by address. A new
    // member joins the comparison by itself but must also be filled in the constructor.
    bool operator==(const Snapshot&) const = default;

    int devIndex;
    uint32_t devSize;
    uint16_t fuseCount, cfgSize;
    const char* devName;
    const uint8_t* identInfo;
    std::string paramText;
    std::array<uint8_t, 10> devRecord;
    std::vector<uint8_t> mainBuf, cfgBuf, fuseMap;
    std::array<uint8_t, kDescrSize> descr;
    std::vector<uint16_t> values;
    std::vector<uint8_t> resod, resou;
};

TEST_F(ChipTextTest, DescribingPldRowsTouchesNoDeviceState)
{
    for (const char* current : {"GAL16V8", "PIC16F84A", "PAL16L8"}) {
        select(current);
        DeviceContext& d = devCtx();
        // Fill values that differ from each other make a rewritten configuration buffer or fuse
        // map visible.
        d.cfgBuf.assign(8, 0x3C);
        std::fill(d.fuseMap.begin(), d.fuseMap.end(), 0xA5);
        const Snapshot before(d, devdbCtx().lib, deviceBlocks());
        // The index is built after the snapshot, so building it must leave the selection alone
        // too.
        DeviceListIndex index;
        buildDeviceListIndex(index, 28);
        int size = 0, width = 0;
        for (const DevRecord* r : index[0][-1])
            chipOrganization(*r, size, width);
        chipText(true);
        EXPECT_TRUE(Snapshot(d, devdbCtx().lib, deviceBlocks()) == before) << current;
    }
}

// Units are powers of 1024 and the division cuts off: 3000000 / 1048576 is 2.86 and reads 2M, and
// one below 1M reads 1023K. Negative numbers are printed in full, without a unit.
TEST(SizeText, Units)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0"},         {1023, "1023"},     {1024, "1K"},        {1048575, "1023K"}, {1048576, "1M"},
        {3000000, "2M"}, {-5, "-5"},         {-2000000, "-2000000"}, {2147483647, "2047M"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(sizeText(n), text) << n;
}

TEST_F(ChipTextTest, CurrentDeviceLine)
{
    select("27C1024");
    EXPECT_EQ(chipText(true), " 27C1024 \t 64K x 16");
    EXPECT_EQ(chipText(false), " 27C1024  64K x 16");
    select("GAL16V8");
    EXPECT_EQ(chipText(false), " GAL16V8  2K x 1");
    // The name can be read back because findDevice stops at the tab and trims the blanks around
    // what is left.
    EXPECT_EQ(findDevice(chipText(true).c_str()), devCtx().devIndex) << "the name reads back";
}

} // namespace
