// The extension base: records and their text, the file, and what chip
// selection and the file dialogs store in it.
#include "common/atomic_file.h"
#include "devdb/ext_base.h"
#include "devdb/par_base.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

// One record text with the fields it must parse to. A null pointer is not expected in either
// string.
struct RecordTextCase {
    const char* text;
    const char* ext;
    int format;
    // One digit per area in the order main, EEPROM, config, as areasText() gives it.
    const char* mainEepromConfig;
};

TEST(ExtRecordText, FromTextAndBack)
{
    const RecordTextCase cases[] = {
        {"hex:1:1:0:1", "hex", 1, "101"},
        {"bin:0", "bin", 0, "111"},  // missing fields keep the defaults
        {"srec:2:0:0:0", "srec", 2, "000"},
        {"jed:4:1:1:0", "jed", 4, "110"},
        {"pof:3:2:yes:0", "pof", 3, "000"},  // a flag is set only by "1"
        {"hex", "hex", 1, "111"},
    };
    for (const RecordTextCase& c : cases) {
        ExtRecord r(c.text);
        EXPECT_EQ(r.ext, c.ext) << c.text;
        EXPECT_EQ(r.format, c.format) << c.text;
        EXPECT_EQ(areasText(r.getAreas()), c.mainEepromConfig) << c.text;
    }
    // MemAreas starts with all areas set, so clearing a single one shows which text field belongs
    // to it: config is the last flag, EEPROM the middle one.
    MemAreas areas;
    areas.isConfig = false;
    EXPECT_EQ(ExtRecord("hex", 1, areas).toText(), "hex:1:1:1:0") << "text order: main, EEPROM, config";
    areas = MemAreas{};
    areas.isEeprom = false;
    EXPECT_EQ(ExtRecord("a90", 1, areas).toText(), "a90:1:1:0:1");
    ExtRecord def;
    EXPECT_EQ(def.toText(), ":1:1:1:1");
}

// The whole extension is compared without regard to case. Anything unknown gets format 0,
// including "hexx", which merely begins like a known one.
TEST(ExtRecordText, DefaultFormatByExtension)
{
    const std::pair<const char*, int> cases[] = {
        {"hex", 1}, {"HEX", 1}, {"a90", 1}, {"S90", 1}, {"jed", 4}, {"JED", 4},
        {"pof", 3}, {"Pof", 3}, {"bin", 0}, {"", 0},    {"hexx", 0},
    };
    for (const auto& [ext, format] : cases)
        EXPECT_EQ(defaultFormatForExt(ext), format) << ext;
}

// Gives each test its own copy of the fixture files, because saving rewrites qm401.ext and
// qm401.par in place. SetUp loads the library but not the extension records; a test that needs
// those from the file calls loadExtBase() itself, and the others start with an empty map.
class ExtBaseTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        copyFixture(dir.path());
        loadLibrary(dir.path());
    }
    std::string extPath() const { return dir.file("qm401.ext"); }
    TempDir dir;
};

TEST_F(ExtBaseTest, LoadKeepsEveryLineAndSaveWritesThemBack)
{
    loadExtBase();
    const ExtBaseMap& map = devdbCtx().extBase;
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at("Atmel,EPROM,27C256").toText(), "hex:2:1:0:1");
    // A record is kept even if no device matches its key, so loading and saving with one library
    // does not drop the entries of another.
    EXPECT_EQ(map.at("Nobody,EPROM,27C999").toText(), "hex:1:1:1:1") << "a chip this library lacks";
    ASSERT_TRUE(saveExtBase());
    // The records follow the header in the order of their keys, which consist of manufacturer,
    // type and name.
    EXPECT_EQ(readFileBytes(extPath()),
              "Extention Base v2.0\n"
              "Atmel,EPROM,27C256;hex:2:1:0:1\n"
              "Atmel,EPROM,27C512;bin:0:1:1:1\n"
              "Lattice,PLD,GAL16V8;jed:4:1:1:0\n"
              "Nobody,EPROM,27C999;hex:1:1:1:1\n");
}

TEST_F(ExtBaseTest, CrLfLinesAndAnEmptyOrMissingFile)
{
    // The CR must not become part of the last field, and a line without a semicolon yields no
    // record.
    dir.write("qm401.ext", "Extention Base v2.0\r\nAtmel,EPROM,27C256;srec:2:0:1:1\r\nno separator\r\n");
    loadExtBase();
    ASSERT_EQ(devdbCtx().extBase.size(), 1u);
    EXPECT_EQ(devdbCtx().extBase.at("Atmel,EPROM,27C256").toText(), "srec:2:0:1:1");

    // The map is emptied by hand, so finding it empty afterwards means that the load added
    // nothing.
    devdbCtx().extBase.clear();
    dir.write("qm401.ext", "");
    loadExtBase();
    EXPECT_TRUE(devdbCtx().extBase.empty());
    std::remove(extPath().c_str());
    loadExtBase();
    EXPECT_TRUE(devdbCtx().extBase.empty());
}

TEST_F(ExtBaseTest, BadHeaderEndsTheProcessWithExitCode1)
{
    // The header is compared as the base writes it, "Extention" with a t, so this spelling counts
    // as a bad header.
    dir.write("qm401.ext", "Extension Base v2.0\nAtmel,EPROM,27C256;hex:2:1:0:1\n");
    // The threadsafe style runs the test again in a new process up to the EXPECT_EXIT statement,
    // so SetUp and the lines above it are executed there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches its pattern against the child's stderr, so the message box text has to
    // be printed there.
    hooks().showBox = [](const std::string& text, unsigned) { std::fprintf(stderr, "%s\n", text.c_str()); };
    EXPECT_EXIT(loadExtBase(), ::testing::ExitedWithCode(1), "Extension Data Base Error");
}

TEST_F(ExtBaseTest, FailedSaveLeavesTheFileByteIdentical)
{
    loadExtBase();
    select("27C256");
    // Makes the map differ from the file (hex:2 becomes bin:0). Without a pending change an
    // unchanged file would prove nothing.
    updateExtRecord("bin", 0);
    const std::string before = readFileBytes(extPath());
    for (auto step : {AtomicFileWriter::Step::Create, AtomicFileWriter::Step::Write, AtomicFileWriter::Step::Flush,
                      AtomicFileWriter::Step::Rename}) {
        AtomicFileWriter::failStep(step);
        EXPECT_FALSE(saveExtBase());
        // The forced failure is switched off after each attempt so that it does not outlast the
        // save it is meant for.
        AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
        EXPECT_EQ(readFileBytes(extPath()), before);
    }
    EXPECT_TRUE(messages.empty()) << "an unwritable base is not reported";
}

TEST_F(ExtBaseTest, UpdateExtRecord)
{
    loadExtBase();
    // From here on findExtRecord(-1) means the selected chip, while an index of 0 or more names a
    // particular device.
    select("27C256");
    setResendRequest(false);

    // The file's record has the areas 1:0:1. They become 1:1:1 because the update takes the check
    // boxes along with extension and format.
    updateExtRecord("SREC", 2);
    EXPECT_EQ(findExtRecord(-1)->toText(), "srec:2:1:1:1") << "stored lower-case";
    EXPECT_TRUE(resendRequested());

    updateExtRecord("bin", -1);
    EXPECT_EQ(findExtRecord(-1)->toText(), "srec:2:1:1:1") << "format -1 does nothing";

    // Extension and format equal to the chip's default remove the record instead of storing it,
    // and getExtRecord() then builds the default again.
    updateExtRecord("HEX", 1);  // the chip's own default, ignoring case
    EXPECT_EQ(findExtRecord(-1), nullptr);
    EXPECT_EQ(getExtRecord()->toText(), "hex:1:1:1:1");

    select("28C16");  // no record yet: adds one
    frame.boxes.isConfig = false;
    updateExtRecord("bin", 0);
    EXPECT_EQ(findExtRecord(-1)->toText(), "bin:0:1:1:0") << "areas from the check boxes";
}

TEST_F(ExtBaseTest, GetExtRecordDefaults)
{
    frame.window = false;
    EXPECT_EQ(getExtRecord()->toText(), "hex:1:1:1:1") << "no chip";
    loadExtBase();
    select("PAL16L8");
    // The default keeps the upper case of the descriptor, unlike updateExtRecord(), which stores
    // lower case.
    EXPECT_EQ(getExtRecord()->toText(), "JED:4:1:1:1") << "the descriptor's extension";
    EXPECT_EQ(findExtRecord(-1), nullptr) << "the default is not put into the map";
    select("GAL16V8");
    EXPECT_EQ(getExtRecord()->toText(), "jed:4:1:1:0") << "its record";
    // With a window the default of a chip without a record takes its areas from the check boxes,
    // so the cleared main box gives 0:1:1. Without one, as above, all areas are set.
    frame.window = true;
    frame.boxes.isMain = false;
    select("556RT2");
    EXPECT_EQ(getExtRecord()->toText(), "pof:3:0:1:1");
}

TEST_F(ExtBaseTest, StoredAreasOfAChipWithoutRecordKeepItsOwnDefaults)
{
    select("PAL16L8");
    frame.boxes.isEeprom = false;
    // Selecting a chip first stores the boxes of the one being left. The new record must combine
    // the cleared EEPROM box with JED and 4 from PAL16L8, not with the defaults of 155RE3.
    select("155RE3");  // stores PAL16L8's boxes while 155RE3's descriptor is loaded
    const ExtRecord* pal = findExtRecord(indexOf("PAL16L8"));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->toText(), "JED:4:1:0:1");
}

TEST_F(ExtBaseTest, AnotherChipAndBackRestoresTheCheckBoxes)
{
    select("27C256");
    frame.boxes.isMain = true;
    frame.boxes.isEeprom = false;
    frame.boxes.isConfig = false;
    // Cleared so that events[1] is the second event of the next selection alone.
    frame.events.clear();
    select("27C512");
    ASSERT_EQ(frame.events[1].what, "show");
    EXPECT_EQ(areasText(frame.events[1].areas), "111") << "27C512 has no record";
    // All boxes are set again, so the "100" seen on the return to 27C256 can only come from its
    // stored record.
    frame.boxes = MemAreas{};
    frame.events.clear();
    select("27C256");
    ASSERT_EQ(frame.events[1].what, "show");
    EXPECT_EQ(areasText(frame.events[1].areas), "100");
}

TEST_F(ExtBaseTest, BoxesUnchangedWithoutTheToolBar)
{
    loadExtBase();
    select("27C256");  // record hex:2:1:0:1
    // Without the tool bar the boxes do not count. If they did, the record would turn into
    // hex:2:1:1:1.
    frame.toolBar = false;
    frame.boxes = MemAreas{};
    storeChipAreas(devCtx().devIndex);
    EXPECT_EQ(findExtRecord(-1)->toText(), "hex:2:1:0:1");
    storeChipAreas(-1);
    storeChipAreas(1000);
    EXPECT_EQ(devdbCtx().extBase.size(), 4u) << "no record for a chip the library lacks";
}

TEST_F(ExtBaseTest, StoreChipExtOnlyWithChangedParameters)
{
    loadExtBase();
    select("27C256");
    // Changes the record in memory (the file has hex:2:1:0:1), so that an unwanted write would
    // show up in the bytes.
    updateExtRecord("srec", 2);
    const std::string before = readFileBytes(extPath());
    storeChipExt(true);
    EXPECT_EQ(readFileBytes(extPath()), before) << "parameters unchanged";
    // Writing takes both the changed mark and a true argument. The call before lacked the mark,
    // the next one lacks the argument.
    setParamsChanged(true);
    storeChipExt(false);
    EXPECT_EQ(readFileBytes(extPath()), before);
    saveChipExt();
    EXPECT_NE(readFileBytes(extPath()).find("Atmel,EPROM,27C256;srec:2:1:1:1\n"), std::string::npos);
    // rfind() with position 0 tests for a prefix: the chip's line must stand directly behind the
    // header.
    EXPECT_EQ(readFileBytes(dir.file("qm401.par")).rfind("Parameter Base v2.1\nAtmel,EPROM,27C256,", 0), 0u);
}

TEST_F(ExtBaseTest, SaveOnExit)
{
    loadExtBase();
    select("27C512");
    // This box is not stored by any call here, so the 0 at the end of the saved line shows that
    // saveOnExit() collects the boxes before it writes.
    frame.boxes.isConfig = false;
    const std::string clip = dir.write("tmpClipBoard", "x");
    saveOnExit();  // no transfer file set: it stays
    EXPECT_TRUE(QFile::exists(QString::fromStdString(clip)));
    setClipboardTransferFile(clip);
    saveOnExit();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(clip)));
    EXPECT_NE(readFileBytes(extPath()).find("Atmel,EPROM,27C512;bin:0:1:1:0\n"), std::string::npos);
    // The two bases differ on exit: the extension base is written here although the parameters are
    // unchanged, the parameter base is not.
    EXPECT_EQ(readFileBytes(dir.file("qm401.par")), readFileBytes(fixtureDir() + "/qm401.par"))
        << "parameters unchanged: the base is not written";
}

} // namespace
