// The device-list index and the name search.
#include "common/settings_vars.h"
#include "devdb/device_list.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

// Loads the plain library before each test and turns index entries or hits into strings, so that
// one comparison covers content, order and duplicates. The expected lists depend on the fixture's
// devices and on which of them have their module.
class DeviceListTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        loadPlain();
    }
    std::vector<std::string> names(const std::vector<const DevRecord*>& records)
    {
        std::vector<std::string> out;
        for (const DevRecord* r : records)
            out.push_back(devNameOf(*r));
        return out;
    }
    // Gives each hit as "position name", the position being the offset at which the text starts in
    // the name: "28C" in X28C010 gives "1 X28C010".
    std::vector<std::string> found(const char* text)
    {
        std::vector<DeviceHit> hits;
        findDevices(hits, text);
        std::vector<std::string> out;
        for (const DeviceHit& h : hits)
            out.push_back(std::to_string(h.position) + " " + devNameOf(*h.record));
        return out;
    }
};

TEST_F(DeviceListTest, CountsBySkipFlags)
{
    // 16 devices have their module; 28C16 is of type ALL, X28C010 of TAVIK.
    const std::pair<int, int> cases[] = {{28, 16}, {3, 14}, {24, 15}, {20, 15}, {12, 16}, {0, 14}};
    // Flag bits 4 and 8 each add one device to the 14 found without flags: 24 and 20 hold one of
    // them and give 15, 12 and 28 hold both and give 16. Bits 1, 2 and 16 leave the count alone.
    for (const auto& [flags, count] : cases) {
        DeviceListIndex index;
        EXPECT_EQ(buildDeviceListIndex(index, flags), count) << "flags " << flags;
        // The device of type 0 is appended once for its own type and once for type key 0, which
        // are the same vector here. With flags 28 the count is 16 but the vector holds 17.
        EXPECT_EQ(index[0][-1].size(), static_cast<std::size_t>(count + ((flags & DLI_TYPE_ALL) ? 1 : 0)))
            << "flags " << flags;
    }
}

TEST_F(DeviceListTest, FourVectorsPerDevice)
{
    DeviceListIndex index;
    buildDeviceListIndex(index, 28);
    const int mcu = 4, atmel = 0, intel = 1, xicor = 6;
    EXPECT_EQ(names(index[mcu][-1]),
              (std::vector<std::string>{"N87C196KC", "PIC16F84A", "AT89S8252", "ATmega16", "ATmega128", "87C51"}));
    EXPECT_EQ(names(index[mcu][intel]), (std::vector<std::string>{"N87C196KC", "87C51"}));
    EXPECT_EQ(names(index[0][atmel]).size(), 7u);
    // Within its type a device sits under -1 and under its manufacturer, so the six devices add up
    // to 12 entries.
    std::size_t sum = 0;
    for (const auto& entry : index[mcu])
        sum += entry.second.size();
    EXPECT_EQ(sum / 2, 6u) << "a type's count is the number of its devices";
    // A type-0 device lands twice under type key 0.
    EXPECT_EQ(names(index[0][xicor]), (std::vector<std::string>{"28C16", "28C16"}));
    // The collecting keys sort first, 0 among the types and -1 among the manufacturers, so a walk
    // through the index meets them before the specific ones.
    EXPECT_EQ(index.begin()->first, 0);
    EXPECT_EQ(index[0].begin()->first, -1);

    // Not cleared: a second build appends again.
    EXPECT_EQ(buildDeviceListIndex(index, 28), 16);
    EXPECT_EQ(index[mcu][-1].size(), 12u);
}

TEST_F(DeviceListTest, TavikOnlyWithItsFlag)
{
    DeviceListIndex dialog, html;
    buildDeviceListIndex(dialog, 28);
    buildDeviceListIndex(html, 3);
    const int tavik = 7, eeprom = 2;
    EXPECT_EQ(names(dialog[eeprom][tavik]), std::vector<std::string>{"X28C010"});
    // count() shows that the key is absent, where operator[] would insert an empty vector.
    EXPECT_EQ(html[eeprom].count(tavik), 0u);
    EXPECT_EQ(html.count(0) ? html[0].count(6) : 0u, 0u) << "no type-ALL device for the HTML list";
}

TEST_F(DeviceListTest, FindDevicesOrdersByPositionThenName)
{
    EXPECT_EQ(found("28C"), (std::vector<std::string>{"0 28C16", "1 X28C010", "2 AT28C256"}))
        << "28C64 has no module";
    // Hits at the same position are ordered by name as text, not as a number: 27C1024 precedes
    // 27C256 because '1' is less than '2'.
    EXPECT_EQ(found("27C"), (std::vector<std::string>{"0 27C1024", "0 27C256", "0 27C512"}));
    EXPECT_EQ(found("MEGA"), (std::vector<std::string>{"2 ATmega128", "2 ATmega16"})) << "names are upper-cased";
    EXPECT_TRUE(found("mega").empty()) << "the text is not";
    EXPECT_TRUE(found("NOTHING").empty());
    EXPECT_EQ(found("").size(), 16u);
}

TEST_F(DeviceListTest, FindDevicesAppendsAndSortsAllHits)
{
    std::vector<DeviceHit> hits;
    findDevices(hits, "AT28");
    // Both hits start at position 0, so the name decides. 28C16 comes from the second call yet
    // ends up first, which shows that the earlier hits are sorted again with the new ones.
    findDevices(hits, "28C1");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_STREQ(devNameOf(*hits[0].record), "28C16");
    EXPECT_STREQ(devNameOf(*hits[1].record), "AT28C256");
}

TEST_F(DeviceListTest, FindDevicesInTheRussianNameSet)
{
    setActiveNameSet(true);
    // The literal is split before the last 3, because a hex escape takes in each hex digit that
    // follows it.
    EXPECT_EQ(found("\xD0\xC5"), std::vector<std::string>{"3 155\xD0\xC5" "3"});
    EXPECT_TRUE(found("RE3").empty());
}

TEST_F(DeviceListTest, IsDevTypeIgnoresCase)
{
    const DevRecord* gal = devRecordAt(indexOf("GAL16V8"));
    EXPECT_TRUE(isDevType(gal, "PLD"));
    EXPECT_TRUE(isDevType(gal, "pld"));
    EXPECT_FALSE(isDevType(gal, "PAL"));
    EXPECT_FALSE(isDevType(nullptr, "PLD"));
    EXPECT_FALSE(isDevType(gal, nullptr));
    EXPECT_TRUE(isDevManufacturer(gal, "lattice"));
}

// Works without the fixture class because it loads an altered library, and therefore resets the
// shared state itself at both ends.
TEST(DeviceListEqualNames, EqualNamesKeepIndexOrder)
{
    resetDevdbState();
    TempDir dir;
    MlbImage m(fixtureDir() + "/qm401.mlb");
    // 27C512 and 27C1024 take the name of 27C256.
    m.put16(m.indexAt(2), m.u16(m.indexAt(1)));
    m.put16(m.indexAt(3), m.u16(m.indexAt(1)));
    m.reseal();
    ASSERT_TRUE(openDevLibrary(m.write(dir)));
    ASSERT_EQ(loadDevBase(), 0);
    buildNameTables();
    // The search leaves out devices without a module, so each one is marked to make sure that all
    // three renamed entries can appear.
    for (int i = 0; i < devCount(); ++i)
        setModuleMark(i, true);
    std::vector<DeviceHit> hits;
    findDevices(hits, "27C");
    // Position and name are equal for all three, which leaves the index order 1, 2, 3 to decide.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(recordIndex(hits[0].record), 1);
    EXPECT_EQ(recordIndex(hits[1].record), 2);
    EXPECT_EQ(recordIndex(hits[2].record), 3);
    resetDevdbState();
}

} // namespace
