// Programming parameters: encodings, the text forms, AutoId and the
// parameter base file.
#include <sys/stat.h>

#include <cstring>

#include "buffers/device_blocks.h"
#include "common/atomic_file.h"
#include "devdb/par_base.h"
#include "devdb/param_tables.h"
#include "tests/devdb/devdb_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

// Checks the built-in parameter sets against their expected sizes, and a few records that other
// tests rely on by key and type.
TEST(ParamTables, SetsAndCaptions)
{
    const int fixedCounts[18] = {5, 9, 11, 7, 8, 11, 8, 3, 10, 8, 6, 11, 10, 8, 10, 10, 7, 10};
    for (int s = 0; s < 18; ++s) {
        int n = 0;
        // The list of fixed-limit records ends with a 0, which is how its length is found.
        while (parSetDef(s).fixed[n])
            ++n;
        EXPECT_EQ(n, fixedCounts[s]) << "set " << s;
        // Only sets 0 and 16 also have records whose limits come from the library.
        EXPECT_EQ(parSetDef(s).lib[0] != 0, s == 0 || s == 16) << "set " << s;
    }
    // Numbers outside 0 to 17 give an empty set instead of reading past the table.
    for (int s : {18, 19, -1, 127})
        EXPECT_EQ(parSetDef(s).fixed[0], 0) << s;
    // Captions are compared letter for letter, so their spelling has to stay as it is in the
    // table.
    EXPECT_STREQ(parRecord(41).caption, "Vcc_CALLENGE");
    EXPECT_STREQ(parRecord(25).caption, "Voltage on addres inputs & CS pins for 'AND'");
    EXPECT_STREQ(parRecord(51).key, "tim1");
    EXPECT_EQ(parRecord(51).type, 3);
}

TEST(ParamTables, VoltageTextAndParse)
{
    // A voltage is kept in units of 0.05 V and written with two digits on either side of the
    // point: 301 * 0.05 is 15.05, and 5 gives 00.25.
    const std::pair<int, const char*> texts[] = {{301, "15.05"}, {5, "00.25"}, {100, "05.00"}, {0, "00.00"},
                                                 {250, "12.50"}, {99, "04.95"}};
    for (const auto& [v, text] : texts)
        EXPECT_EQ(voltageText(v), text) << v;
    // Parsing rounds to the nearest unit, and an exact half goes down: 4.97 is 99.4 units and
    // gives 99, 4.98 is 99.6 and gives 100, 4.975 is 99.5 and gives 99, while 4.97501 gives 100.
    const std::pair<const char*, int> parses[] = {{"5", 100},      {"4.97", 99}, {"4.98", 100}, {"12.50", 250},
                                                  {".5", 10},      {"1.00", 20}, {"0", 0},      {"4.975", 99},
                                                  {"4.97501", 100}, {"15.05", 301}};
    for (const auto& [text, v] : parses)
        EXPECT_EQ(voltageParse(text), v) << text;
    EXPECT_GT(voltageParse("99999999999999999999999999"), 0) << "saturates instead of overflowing";
}

// Works on a temporary copy of the fixture, since writing the parameter base changes qm401.par.
// The helpers go through the current device's set, so select() has to be called before them.
class ParamTest : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        copyFixture(dir.path());
        loadLibrary(dir.path());
    }

    // Index of the parameter with key in the current set.
    int paramIndex(const char* key)
    {
        for (int i = 0; i < paramCount(); ++i)
            if (std::strcmp(paramRecord(i)->key, key) == 0)
                return i;
        ADD_FAILURE() << "no parameter " << key;
        return -1;
    }
    // Sets a parameter from text and reads it back through getParam(), so the result is the stored
    // value after conversion and limiting.
    int valueAfter(const char* key, const char* text)
    {
        const int i = paramIndex(key);
        setParamFromText(text, i);
        ParamInfo info;
        getParam(i, info);
        return info.value;
    }
    // Each use also checks that the returned length matches the text. With resolve set, AutoId
    // values are replaced by concrete ones.
    std::string text(bool resolve = false)
    {
        std::string out;
        const int length = paramsToText(out, resolve);
        EXPECT_EQ(length, static_cast<int>(out.size()));
        return out;
    }

    TempDir dir;
};

// A text typed for one parameter and the encoded value expected in the record, which is a table
// code or a number of units, not the typed number.
struct FromTextCase {
    const char* key;
    const char* text;
    int value;
};

TEST_F(ParamTest, SetParamFromText)
{
    select("27C256");  // set 2: upr, vcp (type 5), tim (3), nwr (4), ivcc (0), ivpp (1)
    // Currents take the next code that is large enough: 300 ma is code 1, 301 goes to 2, and 1000
    // ends at the last code 3. Times without a unit are mks, so "100" is 100 / 25 = 4, while "2
    // ms" is 2 * 40 = 80. A voltage below the minimum is raised, "1.00" being 20 units and the
    // limit 36.
    const FromTextCase cases[] = {
        {"ivcc", "300", 1},       {"ivcc", "301", 2},   {"ivcc", "1000", 3},  {"ivcc", "0", 0},
        {"ivcc", "85", 0},        {"ivpp", "150", 3},   {"ivpp", "1000", 7},  {"tim", "2 ms", 80},
        {"tim", "100", 4},        {"tim", "10 \xEC\xF1", 400}, {"tim", "10 \xCC\xD1", 400}, {"tim", "10 MS", 400},
        {"tim", "150 ms", 4000},  {"tim", "0", 1},      {"vcp", "5", 100},    {"vcp", "4.97", 99},
        {"vcp", "4.98", 100},     {"vcp", "abc", 130},  {"vcp", "  5.00 V", 100}, {"vcp", "1.00", 36},
        {"upr", "21", 420},       {"nwr", "255", 255},  {"nwr", "300", 255},  {"nwr", "-3", 255},
        {"ivcc", "99999999999999999999999", 3},          {"tim", "99999999999999999999 ms", 4000},
    };
    for (const FromTextCase& c : cases)
        EXPECT_EQ(valueAfter(c.key, c.text), c.value) << c.key << "=" << c.text;
}

TEST_F(ParamTest, Qm505RaisesTheVoltageMinimum)
{
    select("27C256");
    EXPECT_EQ(valueAfter("vcp", "1.00"), 36) << "QM-401: the record's minimum";
    devdbHooks().programmerModel = [] { return 0; };
    // 1.00 V is 20 units. The record alone would raise it to 36 or 1.80 V, the QM-505 raises it to
    // 60 or 3.00 V.
    EXPECT_EQ(valueAfter("vcp", "1.00"), 60);
    EXPECT_EQ(valueAfter("tim", "1"), 1) << "other types keep their minimum";
}

TEST_F(ParamTest, TimeTablesTakeAnIndexOrATime)
{
    select("PAL16L8");  // tim1 type 7, tim type 8
    // A bare number is a table index, a number with ms is a time and selects the first entry that
    // is long enough: 35 ms and 40 ms give index 3, 41 ms gives 4. A time beyond the table ends at
    // 8 for tim1 and 32 for tim, the AutoId codes.
    const FromTextCase cases[] = {
        {"tim1", "3", 3},      {"tim1", "35 ms", 3},   {"tim1", "40 ms", 3},  {"tim1", "41 ms", 4},
        {"tim1", "10 ms", 0},  {"tim1", "9999 ms", 8}, {"tim1", "20", 8},     {"tim", "35 ms", 16},
        {"tim", "2 \xEC\xF1", 0}, {"tim", "17", 17},   {"tim", "201 ms", 32},
    };
    for (const FromTextCase& c : cases)
        EXPECT_EQ(valueAfter(c.key, c.text), c.value) << c.key << "=" << c.text;
    setParamFromText("5", paramIndex("tim1"));
    setParamFromText("35 ms", paramIndex("tim"));
    const std::string t = text();
    EXPECT_NE(t.find("tim1=5,tim=16"), std::string::npos) << t;
    // The text form writes table parameters as bare indices. Reading them as times would change
    // the value on each save and load.
    paramsFromText("tim1=2,tim=3");
    EXPECT_NE(text().find("tim1=2,tim=3"), std::string::npos) << "the written index reads back";
}

TEST_F(ParamTest, TextOrderAndParsing)
{
    select("27C1024");  // library-limited vcp, up1, up2 first
    // Records with limits from the library come before those with fixed limits, and this order
    // also numbers the parameters.
    EXPECT_EQ(text(), "vcp=06.25,up1=12.50,up2=06.25,tim2=100,nwr=25,ndw=3,ivcc=300,ivpp=150");
    ParamInfo info;
    ASSERT_TRUE(getParam(0, info));
    EXPECT_EQ(info.type, 5);
    // 90 and 130 units are 4.50 and 6.50 V, so the vcp=9.99 below ends as 06.50.
    EXPECT_EQ(info.min, 90);
    EXPECT_EQ(info.max, 130);
    // Commas and line ends both separate the entries, and an entry without "=" is skipped like an
    // unknown key. The parameters not named keep their values.
    paramsFromText("up1=12.00\nnope=5,vcp=9.99,tim2=50,junk,ivpp=100\n");
    EXPECT_EQ(text(), "vcp=06.50,up1=12.00,up2=06.25,tim2=50,nwr=25,ndw=3,ivcc=300,ivpp=100")
        << "limits from the library triple; unknown keys ignored";
    EXPECT_EQ(paramCount(), 8);
    // Valid indices run from 0 to paramCount() - 1, here 7. Outside of that getParam() reports
    // failure.
    EXPECT_FALSE(getParam(8, info));
    EXPECT_FALSE(getParam(-1, info));
}

TEST_F(ParamTest, AutoIdWithoutAndWithIdentBlock)
{
    DeviceBlocks& c = deviceBlocks();
    select("PAL16L8");  // upr type 6, tim1 type 7, tim type 8, all at AutoId
    // Without a valid ident block, resolving falls back to fixed values: upr=12.00, tim1=6,
    // tim=10. Unresolved, the text shows the AutoId codes themselves, 301 units as 15.05, then 8
    // and 32.
    EXPECT_EQ(text(true), "vcp=05.00,uhh=12.00,upr=12.00,vc1=04.50,vc2=04.50,vcr=05.00,vcb=05.00,tim1=6,tim=10,"
                          "ivcc=300,ivpp=100");
    EXPECT_EQ(text(false), "vcp=05.00,uhh=12.00,upr=15.05,vc1=04.50,vc2=04.50,vcr=05.00,vcb=05.00,tim1=8,tim=32,"
                           "ivcc=300,ivpp=100")
        << "only the text for the programmer resolves";
    c.ident[13] = 5;
    c.ident[11] = 0x0A;
    c.ident[12] = 0x3F;
    c.identValid = true;
    const std::string resolved = text(true);
    EXPECT_NE(resolved.find("upr=12.50"), std::string::npos) << resolved;
    // The indices stay below the AutoId codes 8 and 32: the low three bits of 0x0A are 2, and the
    // low five bits of 0x3F are 31.
    EXPECT_NE(resolved.find("tim1=2,tim=31"), std::string::npos) << resolved;
    // A block counts for one resolved text only, so each further case has to set identValid again.
    EXPECT_FALSE(c.identValid) << "the mark is cleared";

    select("PIC16F84A");  // upr type 11
    EXPECT_EQ(text(true).substr(0, 9), "upr=12.00");
    c.ident[4] = 5;
    c.identValid = true;
    EXPECT_EQ(text(true).substr(0, 9), "upr=05.00");
}

TEST_F(ParamTest, AutoIdFromTheDeviceIdTables)
{
    DeviceBlocks& c = deviceBlocks();
    std::vector<int> rows;
    // Collects what is reported through the hook, so that the last report can be compared after a
    // text has been resolved.
    devdbHooks().pldIdentRow = [&](uint8_t first) { rows.push_back(first); };
    select("GAL16V8");  // vcp, vc1, vc2 type 9 and uhh, upr type 10 at AutoId, 20 pins
    // 54 characters cover the five AutoId voltages of ten characters each, plus "ivcc" to show
    // that nothing stands between them and the currents.
    EXPECT_EQ(text(true).substr(0, 54), "vcp=05.00,vc1=05.00,vc2=05.00,uhh=10.00,upr=12.50,ivcc") << "the last row";
    const uint8_t id[4] = {0x39, 0x35, 0xF3, 0xCF};
    // The four bytes looked up in the table lie at offsets 8 to 11 of the ident block.
    std::memcpy(&c.ident[8], id, 4);
    c.identValid = true;
    EXPECT_EQ(text(true).substr(0, 54), "vcp=06.30,vc1=04.70,vc2=05.20,uhh=10.00,upr=10.00,ivcc");
    EXPECT_EQ(rows.back(), 1);
    // Without a valid block its byte 8 is cleared first: no row matches.
    EXPECT_EQ(text(true).substr(0, 9), "vcp=05.00");
    // The 40-pin table.
    c.resod[14] = 40;
    // Byte 8 is still cleared from the call before, so setting the mark again does not bring the
    // earlier match back. The new identifier below changes upr from 10.00 to 12.80.
    c.identValid = true;
    EXPECT_EQ(text(true).substr(0, 54), "vcp=06.00,vc1=04.50,vc2=04.50,uhh=10.00,upr=10.00,ivcc");
    const uint8_t id2[4] = {0x38, 0x37, 0xF7, 0xEF};
    std::memcpy(&c.ident[8], id2, 4);
    c.identValid = true;
    EXPECT_EQ(text(true).substr(0, 54), "vcp=06.00,vc1=04.50,vc2=04.50,uhh=10.00,upr=12.80,ivcc");
    EXPECT_EQ(rows.back(), 0);
}

TEST_F(ParamTest, ReadParFile)
{
    select("27C256");
    // Feeds a text to readParFile() through a temporary stream, which the reader leaves open. It
    // returns 0 for success, 1 for an empty file and 2 for a wrong version.
    auto read = [](const std::string& content, bool verbose) {
        FILE* f = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), f);
        std::rewind(f);
        int rc = readParFile(f, verbose);
        std::fclose(f);
        return rc;
    };
    EXPECT_EQ(read("", true), 1);
    EXPECT_EQ(read("Parameter Base v2.0\nAtmel,EPROM,27C256,tim=300\n", false), 2);
    EXPECT_TRUE(messages.empty()) << "silent when not verbose";
    EXPECT_EQ(read("Parameter Base v2.0\n", true), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"Bad version of parameter file"});
    // The version is looked for within the start of the first line. The 299 leading characters use
    // up that part, so the header behind them is not seen.
    EXPECT_EQ(read(std::string(299, 'x') + "Parameter Base v2.1\n", false), 2) << "only 299 characters count";
}

TEST_F(ParamTest, ReadParFileAppliesMatchingLinesInOrder)
{
    select("27C256");
    // Both marks are set to the opposite of what a successful read must leave behind.
    setParamsChanged(true);
    setResendRequest(false);
    FILE* f = std::tmpfile();
    // The header may stand anywhere in the line. The device name matches in any case but the
    // manufacturer does not, so 27c256 applies and the tim=400 of "atmel" is ignored. Lines for
    // other chips or without parameters have no effect, and the last line replaces nwr=9 by 7
    // while tim=300 remains.
    const std::string content = "# Parameter Base v2.1 #\r\n"
                                "Atmel,EPROM,27c256,tim=300,nwr=9\r\n"
                                "atmel,EPROM,27C256,tim=400\n"
                                "Atmel,EPROM,27C512,tim=500\n"
                                "Atmel,EPROM,27C256\n"
                                "Atmel,EPROM,27C256,nwr=7\n";
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    EXPECT_EQ(readParFile(f, true), 0);
    std::fclose(f);
    const std::string t = text();
    EXPECT_NE(t.find("tim=300,nwr=7,"), std::string::npos) << t;
    EXPECT_FALSE(paramsChanged());
    EXPECT_TRUE(resendRequested());
}

TEST_F(ParamTest, WriteParFileMatchesTheGoldenFile)
{
    select("27C256");
    // Changes tim from its loaded value, so the golden comparison covers a new value for the chip
    // as well as the rest of the base.
    paramsFromText("tim=2 ms");
    ASSERT_EQ(writeParFile(dir.file("qm401.par")), 0);
    EXPECT_EQ(readFileBytes(dir.file("qm401.par")), readFileBytes(goldenFile("qm401.par")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ParamTest, WriteParFileCreatesAMissingFile)
{
    select("155RE3");
    // A missing base is no error: it is created with the header and the line of the current chip.
    ASSERT_EQ(writeParFile(dir.file("new.par")), 0);
    EXPECT_EQ(readFileBytes(dir.file("new.par")),
              "Parameter Base v2.1\nRussia,PROM,155RE3,vcp=05.00,up1=10.00,up2=12.00,tim2=50,nwr=1,ndw=0,ivcc=600,"
              "ivpp=200\n");
}

TEST_F(ParamTest, FailedWritesLeaveTheBaseByteIdentical)
{
    select("27C256");
    const std::string path = dir.file("qm401.par");
    const std::string before = readFileBytes(path);
    struct Case {
        AtomicFileWriter::Step step;
        std::string message;
    } cases[] = {
        {AtomicFileWriter::Step::Create, "Can't open " + path},
        {AtomicFileWriter::Step::Write, "Write file error"},
        {AtomicFileWriter::Step::Flush, "Write file error"},
        {AtomicFileWriter::Step::Rename, "Write file error"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the comparison shows exactly one message per failed
        // write.
        messages.clear();
        AtomicFileWriter::failStep(c.step);
        EXPECT_EQ(writeParFile(path), -1);
        AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
        EXPECT_EQ(readFileBytes(path), before);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // A wrong version is not rewritten.
    messages.clear();
    const std::string old = dir.write("v20.par", "Parameter Base v2.0\nAtmel,EPROM,27C256,tim=300\n");
    // The old base is read before anything is written, and a wrong version stops there. Rewriting
    // it would lose the lines of all other chips.
    EXPECT_EQ(writeParFile(old), -1);
    EXPECT_EQ(readFileBytes(old), "Parameter Base v2.0\nAtmel,EPROM,27C256,tim=300\n");
    EXPECT_EQ(messages, std::vector<std::string>{"Bad version of parameter file"});
    // A base that cannot be read (a directory here) is not replaced.
    messages.clear();
    const std::string unreadable = dir.path() + "/broken.par";
    // A directory can be opened for reading on Linux, but reading from it fails. This must not be
    // taken for a missing file, which would be created anew.
    ASSERT_EQ(mkdir(unreadable.c_str(), 0700), 0);
    EXPECT_EQ(writeParFile(unreadable), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Read file error"});
}

TEST_F(ParamTest, ParFileName)
{
    // Model 1 gives the name for the QM-401 and 0 the one for the QM-505, both next to the
    // library. A name that was set explicitly takes precedence.
    EXPECT_EQ(getParFileName(1), dir.path() + "/qm401.par");
    EXPECT_EQ(getParFileName(0), dir.path() + "/qm505.par");
    setParFileName("/elsewhere/my.par");
    EXPECT_EQ(getParFileName(1), "/elsewhere/my.par");
}

TEST_F(ParamTest, RecordsPastTheValueBlockAreLeftOut)
{
    TempDir small;
    MlbImage m(fixtureDir() + "/qm401.mlb");
    m.put8(m.trailer + 14, 5);  // nCommon 5: set 9 of device 0 has 8 fixed-limit records
    m.reseal();
    ASSERT_TRUE(openDevLibrary(m.write(small)));
    ASSERT_EQ(loadDevBase(), 0);
    buildNameTables();
    // Must exist before settip(), whose trace line it has to catch.
    TraceCapture trace;
    devCtx().devIndex = 0;
    settip(true);
    // Set 9 lists eight records but the block now holds values for five, so the last three, ndw,
    // ivcc and ivpp, are dropped instead of being read from beyond it.
    EXPECT_EQ(paramCount(), 5);
    EXPECT_EQ(devCtx().paramText, "vcp=05.00,up1=10.00,up2=12.00,tim2=50,nwr=1");
    // Loads the same device once more to meet the same condition again.
    loadDevData(0);
    const std::string log = trace.text();
    const std::string line = "selectParamSet() set 9 has more parameters than the library's value block";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The first and the last occurrence are at the same place, so the line stands in the log
    // exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "traced once";
}

} // namespace
