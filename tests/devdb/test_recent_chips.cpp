// The recent-device list: settings values, menu items and the current line.
#include "common/hooks.h"
#include "devdb/chip_text.h"
#include "devdb/recent_chips.h"
#include "platform/settings_backend.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

class RecentChipsTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        loadPlain();
    }
    // A reference to the object recentChipList() hands out, not a copy, so a test that changes
    // entries changes what rememberCurrentChip and fillRecentChipMenu see.
    CRecentChipList& list = recentChipList();
};

TEST_F(RecentChipsTest, LoadAndSaveTenValues)
{
    MemorySettingsBackend backend;
    // Values 0 to 11 exist except 4. Loading closes the gap instead of leaving an empty entry, so
    // chipLst_5 ends up at entries[4] and nine entries remain.
    for (int i = 0; i < 12; ++i)
        if (i != 4)
            backend.write("", "chipLst_" + std::to_string(i), "chip " + std::to_string(i));
    // An overlong value is cut to 255 characters on loading, not dropped.
    backend.write("", "chipLst_2", std::string(300, 'x'));
    list.load(backend);
    ASSERT_EQ(list.entries.size(), 9u) << "0-9 only, the missing one skipped";
    EXPECT_EQ(list.entries[0], "chip 0");
    EXPECT_EQ(list.entries[2], std::string(255, 'x'));
    EXPECT_EQ(list.entries[4], "chip 5");

    MemorySettingsBackend out;
    out.write("", "chipLst_9", "old 9");
    list.entries.resize(3);
    list.save(out);
    EXPECT_EQ(out.read("", "chipLst_0"), "chip 0");
    EXPECT_EQ(out.read("", "chipLst_2"), std::string(255, 'x'));
    EXPECT_FALSE(out.exists("", "chipLst_3"));
    EXPECT_EQ(out.read("", "chipLst_9"), "old 9") << "higher values are left alone";

    // With twelve entries only the first ten are written, chipLst_0 to chipLst_9.
    list.entries.assign(12, "e");
    list.save(out);
    EXPECT_TRUE(out.exists("", "chipLst_9"));
    EXPECT_FALSE(out.exists("", "chipLst_10"));
}

TEST_F(RecentChipsTest, MenuItemsAndCommands)
{
    list.entries = {" 27C256 \t 32K x 8", " NOCHIP \t 1K x 8", " 155RE3 \t 32 x 8"};
    const std::vector<RecentMenuItem> items = list.appendToMenu();
    ASSERT_EQ(items.size(), 2u);
    // The id is 1064 plus the position in entries, counted before unknown chips are left out.
    // NOCHIP at position 1 gets no item, yet 155RE3 at position 2 keeps 1066.
    EXPECT_EQ(items[0].id, 1064);
    EXPECT_EQ(items[0].text, " 27C256 \t 32K x 8");
    EXPECT_EQ(items[1].id, 1066) << "an unknown entry keeps its id";

    std::string text = "unchanged";
    EXPECT_EQ(list.chipByCommand(1064 + 3, text), -1);
    EXPECT_EQ(list.chipByCommand(1063, text), -1);
    EXPECT_EQ(text, "unchanged");
    // The id is in range but the chip is unknown: the result is -1 as for a bad id, yet text has
    // been replaced.
    EXPECT_EQ(list.chipByCommand(1065, text), -1);
    EXPECT_EQ(text, " NOCHIP \t 1K x 8");
    EXPECT_EQ(list.chipByCommand(1066, text), 0) << "device 0 is a valid answer";
    EXPECT_EQ(recentChipIndex(1064, text), indexOf("27C256"));
    EXPECT_EQ(fillRecentChipMenu().size(), 2u);
}

TEST_F(RecentChipsTest, AddCurrentPutsTheLineFirstAndKeepsTen)
{
    select("27C256");
    rememberCurrentChip();
    EXPECT_EQ(list.entries, std::vector<std::string>{" 27C256 \t 32K x 8"});
    // Choosing 27C256 again moves its line to the front, so four additions leave three entries.
    for (const char* name : {"27C512", "155RE3", "27C256"}) {
        select(name);
        list.addCurrent();
    }
    EXPECT_EQ(list.entries,
              (std::vector<std::string>{" 27C256 \t 32K x 8", " 155RE3 \t 32 x 8", " 27C512 \t 64K x 8"}));
    for (int i = 0; i < devCount(); ++i) {
        devCtx().devIndex = i;
        settip(true);
        list.addCurrent();
    }
    ASSERT_EQ(list.entries.size(), 10u);
    EXPECT_EQ(list.entries.front(), chipText(true));
    std::string text;
    // The newest is first, so entry 9 is the tenth device from the end: with 18 devices that is 17
    // - 9 = 8.
    EXPECT_EQ(list.chipByCommand(1064 + 9, text), devCount() - 10);
}

TEST_F(RecentChipsTest, InstalledForTheSettingsStore)
{
    installDevdbHooks();
    EXPECT_EQ(hooks().recentDevices, &list);
}

} // namespace
