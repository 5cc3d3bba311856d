// Chip selection: the device state settip builds, the buffers it prepares,
// its calls upwards and the library reload pair.
#include <new>
#include <sys/resource.h>

#include "buffers/data_exch.h"
#include "devdb/ext_base.h"
#include "devdb/par_base.h"
#include "tests/devdb/devdb_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

class SettipTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        loadPlain();
    }
};

// One row of expected values after a full selection. Most fields are compared with the
// DeviceContext member of similar name; word is compared with bit 2 of viewMode.
struct StateCase {
    const char* name;
    uint8_t blank;
    uint16_t mask;
    uint32_t mainStart;
    uint32_t eeprSz;
    uint32_t eeBase;
    uint32_t cfgFileAddr;
    uint32_t bootAddr;
    bool word;
    uint32_t encUnits;
    uint32_t oddZero;
};

// Every fixture device, selected in this order, so each also shows that
// nothing of the device before it stays behind.
TEST_F(SettipTest, DeviceStateOfEveryFixtureDevice)
{
    const StateCase cases[] = {
        {"155RE3", 0x00, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"27C256", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"27C512", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"27C1024", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, true, 0, 0},
        {"N87C196KC", 0xFF, 0xFFFF, 0x2000, 0, 0, 0, 0, false, 0, 0},
        {"PIC16F84A", 0xFF, 0x3FFF, 0, 64, 0x4200, 0x400E, 0, true, 0, 1},
        {"AT89S8252", 0xFF, 0xFFFF, 0, 256, 0x2000, 0, 0, false, 0, 0},
        {"ATmega16", 0xFF, 0xFFFF, 0, 2048, 0x810000, 0x820000, 0x3F00, true, 0, 0},
        {"ATmega128", 0xFF, 0xFFFF, 0, 8192, 0x810000, 0x820000, 0x1FE00, true, 0, 0},
        {"87C51", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 2, 0},
        {"87C52", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 4, 0},
        {"GAL16V8", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"PAL16L8", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"556RT2", 0x00, 0x0101, 0, 0, 0, 0, 0, false, 0, 0},
        {"28C16", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"X28C010", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"28C64", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
        {"AT28C256", 0xFF, 0xFFFF, 0, 0, 0, 0, 0, false, 0, 0},
    };
    // The table has to name every device of the fixture library. A device added there without a
    // row here stops the test at this point.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(devCount()));
    // A reference to the one shared context, so after each select it shows the newly chosen
    // device.
    const DeviceContext& d = devCtx();
    for (const StateCase& c : cases) {
        select(c.name);
        EXPECT_STREQ(d.devName, c.name);
        EXPECT_EQ(devdbCtx().chipType, c.name);
        // The size has no column in the table; it is checked against the library record at the
        // index the selection arrived at.
        EXPECT_EQ(d.devSize, devRecordAt(d.devIndex)->devSize) << c.name;
        EXPECT_EQ(d.blankByte, c.blank) << c.name;
        EXPECT_EQ(d.dataMask, c.mask) << c.name;
        EXPECT_EQ(d.mainStart, c.mainStart) << c.name;
        EXPECT_EQ(d.eeprSz, c.eeprSz) << c.name;
        EXPECT_EQ(d.eeBase, c.eeBase) << c.name;
        EXPECT_EQ(d.cfgFileAddr, c.cfgFileAddr) << c.name;
        EXPECT_EQ(d.bootAddr, c.bootAddr) << c.name;
        EXPECT_EQ((d.viewMode & 4) != 0, c.word) << c.name;
        EXPECT_EQ(d.encUnits, c.encUnits) << c.name;
        EXPECT_EQ(d.oddBytesZero, c.oddZero) << c.name;
        EXPECT_EQ(d.identInfo, devdbCtx().lib.descr.identInfo()) << c.name;
        // The buffer is four bytes longer than the device: 27C256 with 0x8000 bytes gets 0x8004.
        EXPECT_EQ(d.mainBuf.size(), d.devSize + 4u) << c.name;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettipTest, DescriptorFlags)
{
    const DeviceContext& d = devCtx();
    select("PIC16F84A");
    EXPECT_EQ(d.hasConfig, 1u);
    EXPECT_FALSE(d.isBootloader);
    select("ATmega128");
    EXPECT_TRUE(d.isBootloader);
    EXPECT_EQ(d.hasConfig, 0u);
    select("ATmega16");
    EXPECT_EQ(d.optionWord, -29) << "sign-extended";
    select("PAL16L8");
    EXPECT_EQ(d.isPalDevice, 1u);
    EXPECT_EQ(d.inio, 0xA2);
}

TEST_F(SettipTest, MainBufferGrowsWithBlankBytesAndKeepsItsContent)
{
    DeviceContext& d = devCtx();
    select("27C256");
    std::fill(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11);
    select("27C512");
    ASSERT_EQ(d.mainBuf.size(), 0x10004u);
    // A count equal to the length of the range means that every byte in it has the value.
    EXPECT_EQ(std::count(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11), 0x8000);
    EXPECT_EQ(std::count(d.mainBuf.begin() + 0x8000, d.mainBuf.begin() + 0x10000, 0xFF), 0x8000);

    // The upper half gets a mark of its own, so that a later growth that brought old bytes back
    // would show.
    std::fill(d.mainBuf.begin() + 0x8000, d.mainBuf.begin() + 0x10000, 0x22);
    select("27C256");
    ASSERT_EQ(d.mainBuf.size(), 0x8004u);
    EXPECT_EQ(std::count(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11), 0x8000);
    select("27C512");
    EXPECT_EQ(std::count(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11), 0x8000);
    // The range takes in 0x8000 to 0x8003, which were the four spare bytes of the smaller buffer.
    // A fill that began at the old vector size of 0x8004 could leave 22 in them.
    EXPECT_EQ(std::count(d.mainBuf.begin() + 0x8000, d.mainBuf.begin() + 0x10000, 0xFF), 0x8000)
        << "the upper half is blank again";

    // Without full nothing is resized or filled.
    select("27C256", false);
    // The chip is now the 0x8000 byte 27C256, but buffer and mainFilled still have the measure of
    // the 27C512. After such a selection the buffer length says nothing about the device size.
    EXPECT_EQ(d.mainBuf.size(), 0x10004u);
    EXPECT_EQ(d.mainFilled, 0x10000);
}

TEST_F(SettipTest, SelectionWithoutReallocationGrowsASmallBuffer)
{
    DeviceContext& d = devCtx();
    select("27C256");
    std::fill(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11);
    select("27C1024", false);
    // Even without full, the buffer must never be shorter than the device. Only the lower bound is
    // checked, as this path may leave a larger buffer in place.
    ASSERT_GE(d.mainBuf.size(), 0x20004u);
    EXPECT_EQ(d.mainSize(), 0x20000u);
    EXPECT_EQ(d.mainFilled, 0x20000);
    EXPECT_EQ(std::count(d.mainBuf.begin(), d.mainBuf.begin() + 0x8000, 0x11), 0x8000);
    // The new part is 0x20000 - 0x8000 = 0x18000 bytes, all blank, while the 0x11 bytes below it
    // survive.
    EXPECT_EQ(std::count(d.mainBuf.begin() + 0x8000, d.mainBuf.begin() + 0x20000, 0xFF), 0x18000);
}

TEST_F(SettipTest, GrowthFillsWithTheNewBlankByte)
{
    DeviceContext& d = devCtx();
    select("155RE3");  // 32 bytes, blank 00
    select("27C256");
    // Growth uses the blank byte of the chip being selected, FF, not the 00 of the chip before.
    // The count starts right after the 32 old bytes, so the old spare bytes must be FF too.
    EXPECT_EQ(std::count(d.mainBuf.begin() + 32, d.mainBuf.begin() + 0x8000, 0xFF), 0x8000 - 32);
}

// One change of chip and what it does to secondMem. Cleared means filled with FF, not with zero;
// otherwise the 5A written before the change must still be there.
struct SecondMemCase {
    const char* from;  // null: the first selection of the run
    const char* to;
    bool cleared;
};

TEST_F(SettipTest, SecondMemoryKeptOrClearedOnAChipChange)
{
    const SecondMemCase cases[] = {
        {nullptr, "87C51", true},          // encrypt units after none at all
        {"27C256", "27C512", false},
        {"27C256", "87C51", true},         // encrypt units after a device without
        {"87C51", "87C52", false},         // both have an encrypt array
        {"87C52", "87C51", false},
        {"87C51", "27C256", false},
        {"27C256", "AT89S8252", true},     // EEPROM
        {"27C256", "N87C196KC", true},     // class 2: the security key
        {"AT89S8252", "AT89S8252", false}, // the same chip again
        {"87C51", "87C51", false},
    };
    for (const SecondMemCase& c : cases) {
        // Each row starts from a fresh state, so the device of the row before cannot count as the
        // previous chip. The main frame is set again and the library loaded anew after the reset.
        resetDevdbState();
        devdbHooks().mainFrame = &frame;
        loadPlain();
        if (c.from)
            select(c.from);
        // Marked after the first selection, so only the second one can be what clears it.
        devCtx().secondMem.fill(0x5A);
        select(c.to);
        EXPECT_EQ(devCtx().secondMem[0], c.cleared ? 0xFF : 0x5A) << (c.from ? c.from : "-") << " -> " << c.to;
    }
}

TEST_F(SettipTest, MainFileRangeIsResetOnlyByAFullChipChange)
{
    FileRange& range = devdbCtx().mainRange;
    select("27C256");
    // The end of the range is inclusive: a device of 0x8000 bytes gives 0x7FFF.
    EXPECT_EQ(range.to, 0x7FFFu);
    range.from = 5;
    range.to = 6;
    devCtx().mainBuf[0x7FFF] = 0x42;
    select("27C256");
    EXPECT_EQ(range.from, 5u) << "same chip";
    EXPECT_EQ(devCtx().mainBuf[0x7FFF], 0x42) << "same chip: the buffer keeps its content";
    // This is a real change of chip, but without full the range stays at 5 to 6. The full
    // selection of 27C256 that follows is a change again and does reset it.
    select("27C512", false);
    EXPECT_EQ(range.from, 5u) << "without full";
    select("27C256");
    EXPECT_EQ(range.from, 0u);
    EXPECT_EQ(range.to, 0x7FFFu);
}

TEST_F(SettipTest, CallsUpwardsInOrder)
{
    // The hook writes into the same event list as the frame, which makes the order between the two
    // visible.
    devdbHooks().perDeviceReset = [this] { frame.events.push_back({"reset", {}, 0}); };
    select("27C256");
    // There is no "get" here: the frame is asked for its areas only when a previous chip exists to
    // store them for.
    EXPECT_EQ(frame.kinds(), (std::vector<std::string>{"show", "reset", "post"})) << "no previous chip";
    frame.events.clear();
    select("27C512");
    EXPECT_EQ(frame.kinds(), (std::vector<std::string>{"get", "show", "reset", "post"}));
    EXPECT_EQ(frame.events.back().id, 1085u);
    EXPECT_NE(findExtRecord(indexOf("27C256")), nullptr) << "the previous chip's areas were stored";
}

TEST_F(SettipTest, DefaultMainFramePostsCommand1085)
{
    // Without a frame object the selection falls back to the common postMainFrame hook. The
    // command id is the same 1085 that the frame receives in the test above.
    devdbHooks().mainFrame = nullptr;
    std::vector<std::pair<unsigned, uintptr_t>> posted;
    hooks().postMainFrame = [&](unsigned code, uintptr_t w, intptr_t) -> intptr_t {
        posted.emplace_back(code, w);
        return 0;
    };
    select("27C256");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 0x0111u);
    EXPECT_EQ(posted[0].second, 1085u);
}

TEST_F(SettipTest, PldAndPlmSetUp)
{
    DeviceContext& d = devCtx();
    int pldSetups = 0, plmInits = 0;
    bufferHooks().pldUserAreaSetup = [&] { ++pldSetups; };
    devdbHooks().plmInit = [&] { ++plmInits; };

    // A device with bit 2 of viewMode set goes first; otherwise the check after GAL16V8 could not
    // tell a cleared bit from one that was never set.
    select("27C1024");
    ASSERT_NE(d.viewMode & 4, 0u);
    select("GAL16V8");
    EXPECT_EQ(d.viewMode & ~3u, 0u) << "a PLD keeps only bits 0-1";
    // The vector holds twice the number that fuseMapSize reports, so the two must not be used for
    // each other.
    EXPECT_EQ(d.fuseMap.size(), 1024u);
    EXPECT_EQ(d.fuseMapSize, 512u);
    EXPECT_EQ(pldSetups, 1);
    select("556RT2");
    EXPECT_EQ(plmInits, 1);
    // Leaving the PLD empties the fuse map, and the count of 1 further down shows that an ordinary
    // EPROM does not run the PLM set-up.
    EXPECT_TRUE(d.fuseMap.empty());
    EXPECT_EQ(d.plmTable.size(), 4096u);
    select("27C256");
    EXPECT_TRUE(d.fuseMap.empty());
    EXPECT_EQ(plmInits, 1);
}

TEST_F(SettipTest, ConfigurationBufferFailure)
{
    // Any result other than zero would stand for failure here; 1 is used. The selection then shows
    // its message and leaves resou empty while resod is still allocated.
    bufferHooks().allocConfigBuffer = [] { return 1; };
    select("PIC16F84A");
    EXPECT_EQ(messages, std::vector<std::string>{"No memory for configuration buffer"});
    EXPECT_TRUE(deviceBlocks().resou.empty());
    EXPECT_FALSE(deviceBlocks().resod.empty());
}

TEST_F(SettipTest, IndexOutsideTheLibrarySelectsDeviceZero)
{
    // The library has 18 devices, 0 to 17, so 18 is the first index past the end; -7 covers the
    // negative side.
    for (int i : {18, 999, -7}) {
        TraceCapture trace;
        devCtx().devIndex = i;
        settip(true);
        // The corrected index is written back to the context, so later code does not meet the bad
        // one again.
        EXPECT_EQ(devCtx().devIndex, 0) << i;
        EXPECT_STREQ(devCtx().devName, "155RE3");
        EXPECT_NE(trace.text().find("settip() device " + std::to_string(i) + " is not in the library"),
                  std::string::npos);
    }
}

TEST_F(SettipTest, SelectionLoadsTheParameterBaseAndClearsTheChangedFlag)
{
    // Set beforehand, so that a false afterwards must come from the selection itself.
    setParamsChanged(true);
    select("27C256");
    EXPECT_FALSE(paramsChanged());
    std::string text;
    // Two sets of values exist after a selection: paramsToText gives those in force, here from the
    // parameter base with upr 12.75 and tim 200, while paramText still has the library's 12.50 and
    // 100.
    paramsToText(text, false);
    EXPECT_EQ(text, "upr=12.75,vcp=06.00,vc1=04.75,vc2=05.25,vcr=05.00,vcb=05.00,tim=200,nwr=25,ndw=3,ivcc=300,ivpp=150")
        << "the later of the two 27C256 lines";
    EXPECT_EQ(devCtx().paramText,
              "upr=12.50,vcp=06.25,vc1=04.75,vc2=05.25,vcr=05.00,vcb=05.00,tim=100,nwr=25,ndw=3,ivcc=300,ivpp=150")
        << "paramText keeps the library values";
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ itself, Clang answers through __has_feature. That test sits in
// a nested #if because a preprocessor without __has_feature could not parse it.
#define DEVDB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEVDB_ASAN 1
#endif
#endif

TEST_F(SettipTest, NoMemoryForTheMainBufferEndsWithExitCode1)
{
    TempDir dir;
    MlbImage m(fixtureDir() + "/qm401.mlb");
    // The size stays 16 below 4 GB, so adding the four spare bytes gives 0xFFFFFFF4 and does not
    // wrap round to a small number in 32 bits.
    m.put32(m.indexAt(1) + 2, 0xFFFFFFF0u);  // 27C256: 4 GB
    m.reseal();
    const std::string path = m.write(dir);
    // The threadsafe style runs the test program again for the child process instead of going on
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs only in the child of EXPECT_EXIT, so neither the hooks nor the memory limit it sets
    // reach the other tests.
    auto selectHuge = [&path] {
        // The message goes to stderr because EXPECT_EXIT matches its pattern against the child's
        // stderr.
        hooks().showBox = [](const std::string& text, unsigned) { std::fprintf(stderr, "%s\n", text.c_str()); };
        openDevLibrary(path);
        loadDevBase();
        buildNameTables();
#ifdef DEVDB_ASAN
        // AddressSanitizer needs the address space an RLIMIT_AS would take
        // away, so the allocation fails through the seam instead.
        devdbHooks().resizeMainBuf = [](std::vector<uint8_t>&, std::size_t) { throw std::bad_alloc(); };
#else
        rlimit limit{};
        // One GB of address space is far below the 4 GB asked for. The limit is set after the
        // library has been loaded, so it is the buffer that fails.
        limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
        setrlimit(RLIMIT_AS, &limit);
#endif
        devCtx().devIndex = 1;
        settip(true);
    };
    EXPECT_EXIT(selectHuge(), ::testing::ExitedWithCode(1), "Internall error: no mem");
}

// Loads no library in its set-up, as each test has to open, close and replace libraries itself.
class ReloadTest : public DevdbTest {};

TEST_F(ReloadTest, ChipFoundAgainKeepsSecondMemoryAndStoresIntoItsOwnRecord)
{
    loadPlain();
    frame.boxes.isEeprom = false;
    select("27C256");
    const int oldIndex = devCtx().devIndex;
    devCtx().secondMem.fill(0x5A);

    // The order matters: reloadBegin runs while the old library is still open, then comes the
    // change of library, then reloadSelect with the index the chip has in the new one.
    reloadBegin();
    closeDevLibrary();
    devdbHooks().programmerModel = [] { return 0; };
    loadLibrary(fixtureDir(), "qm505.mlb");
    const int j = findDevice("27C256");
    // If both libraries had the chip at the same index, the checks below could not tell a record
    // stored under the old index from one stored under the new.
    ASSERT_NE(j, oldIndex) << "the fixture places the chip elsewhere in the other library";
    reloadSelect(j);

    EXPECT_EQ(devCtx().devIndex, j);
    // prevIndex has to follow as well, since the next change of chip stores the areas of the chip
    // it points to.
    EXPECT_EQ(devdbCtx().prevIndex, j);
    EXPECT_EQ(devCtx().secondMem[0], 0x5A);
    const ExtRecord* own = findExtRecord(j);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(areasText(own->getAreas()), "101");
    // The old index names another chip here; its record must stay untouched.
    EXPECT_EQ(findExtRecord(oldIndex), nullptr) << chipDisplayName(oldIndex);
    EXPECT_EQ(devdbCtx().extBase.size(), 1u);
}

TEST_F(ReloadTest, ChipMissingInTheOtherLibrary)
{
    loadPlain();
    select("27C1024");
    const int oldIndex = devCtx().devIndex;
    reloadBegin();
    closeDevLibrary();
    loadLibrary(fixtureDir(), "qm505.mlb");
    ASSERT_EQ(findDevice("27C1024"), -1);
    // -1 stands for a chip that the new library does not have; the selection then falls to device
    // 0.
    reloadSelect(-1);
    EXPECT_EQ(devCtx().devIndex, 0);
    EXPECT_EQ(findExtRecord(oldIndex), nullptr) << chipDisplayName(oldIndex);
    EXPECT_EQ(findExtRecord(0), nullptr);
    // The records are keyed by text and not by index, so this one outlives the old numbering
    // without being taken for another chip's.
    EXPECT_EQ(devdbCtx().extBase.count("Atmel,EPROM,27C1024"), 1u) << "stored before the old library went";
}

} // namespace
