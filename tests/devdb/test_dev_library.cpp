// The library index: the checks of loadDevBase, positioned reads, device
// data, look-ups and the two name sets.
#include <cstring>

#include "common/lang.h"
#include "common/settings_vars.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"
#include "tests/devdb/devdb_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

class LibraryTest : public DevdbTest {};

// All these files end in the same -2, so only the traced reason tells which check stopped the
// load.
struct MutantCase {
    const char* file;
    const char* reason;  // the check that rejects it, as traced
};

TEST_F(LibraryTest, EveryMutantIsRejectedByItsOwnCheck)
{
    const MutantCase cases[] = {
        {"flip_base.mlb", "checksum mismatch"},
        {"flip_trailer.mlb", "checksum mismatch"},
        {"no_magic.mlb", "no trailer magic"},
        {"backstep.mlb", "trailer walk left the file"},
        {"short.mlb", "trailer walk left the file"},
        {"name_offset.mlb", "name offset outside the names block"},
        {"names_no_nul.mlb", "names block without its final NUL"},
        {"header_short.mlb", "header block short of names"},
        {"base_size_big.mlb", "base size above the trailer position"},
        {"parts_dont_fit.mlb", "parts do not fit the base size"},
        {"ndev_0.mlb", "device count out of range"},
        {"ndev_65536.mlb", "device count out of range"},
        {"manuf_range.mlb", "manufacturer index out of range"},
        {"type_range.mlb", "type index out of range"},
    };
    for (const MutantCase& c : cases) {
        // A capture per case keeps the reason of one file from being found in the trace of
        // another.
        TraceCapture trace;
        // Opening does not judge the contents, so a damaged file still opens and is turned down by
        // loadDevBase.
        ASSERT_TRUE(openDevLibrary(fixtureDir() + "/broken/" + c.file)) << c.file;
        EXPECT_EQ(loadDevBase(), -2) << c.file;
        EXPECT_NE(trace.text().find(c.reason), std::string::npos) << c.file << ": " << trace.text();
        EXPECT_EQ(devCount(), 0) << c.file;
    }
}

// No open file gives -1, both before any open and after a failed one. This keeps it apart from -2,
// a file whose contents are rejected.
TEST_F(LibraryTest, NoFileGivesMinusOne)
{
    EXPECT_EQ(loadDevBase(), -1);
    EXPECT_FALSE(openDevLibrary(fixtureDir() + "/missing.mlb"));
    EXPECT_EQ(loadDevBase(), -1);
}

// Samples the base at every 97th byte, adds its last byte, then takes each of the first 30 bytes
// from the trailer's start. Each round changes a fresh copy, so exactly one byte differs from the
// good image.
TEST_F(LibraryTest, AnyChangedByteOfBaseOrTrailerIsRejected)
{
    TempDir dir;
    const MlbImage good(fixtureDir() + "/qm401.mlb");
    std::vector<std::size_t> positions;
    for (std::size_t at = good.base; at < good.trailer; at += 97)
        positions.push_back(at);
    positions.push_back(good.trailer - 1);
    for (std::size_t at = good.trailer; at < good.trailer + 30; ++at)
        positions.push_back(at);  // including the checksum field itself
    for (std::size_t at : positions) {
        MlbImage m = good;
        m.put8(at, static_cast<uint8_t>(m.bytes[at] ^ 0x01));
        ASSERT_TRUE(openDevLibrary(m.write(dir)));
        EXPECT_EQ(loadDevBase(), -2) << "byte " << at;
    }
    // The control case: an unchanged image with a recomputed checksum must load, or the rejections
    // above could come from the test's own image code.
    MlbImage resealed = good;
    resealed.reseal();
    ASSERT_TRUE(openDevLibrary(resealed.write(dir)));
    EXPECT_EQ(loadDevBase(), 0) << "the test's own checksum agrees with the generator's";
}

// These files are unusual but valid. The state is reset before each further library, so that no
// value checked can be left over from the one before.
TEST_F(LibraryTest, ValidOdditiesLoad)
{
    const std::string odd = fixtureDir() + "/odd";
    // Two module libraries after the base: both trailers are stepped over.
    loadLibrary(odd, "two_modlibs.mlb");
    EXPECT_EQ(devCount(), 18);

    // Ident counts above the ten stored bytes read as ten.
    for (const char* file : {"ident11.mlb", "ident255.mlb"}) {
        resetDevdbState();
        loadLibrary(odd, file);
        loadDevData(indexOf("27C256"));
        EXPECT_EQ(devdbCtx().lib.descr.identCount(), 10) << file;
    }

    // A set number past the built-in sets selects the empty set.
    resetDevdbState();
    loadLibrary(odd, "set20.mlb");
    select("27C256");
    EXPECT_EQ(paramCount(), 0);
    EXPECT_EQ(devCtx().paramText, "");

    // A resod of 16 bytes reads zero-padded: no EEPROM base, odd bytes zeroed.
    resetDevdbState();
    loadLibrary(odd, "short_resod.mlb");
    select("AT89S8252");
    // The 16 stored bytes are extended to the full 24, so fields in the last eight read as zero.
    EXPECT_EQ(deviceBlocks().resod.size(), 24u);
    EXPECT_EQ(devCtx().eeprSz, 256u);
    EXPECT_EQ(devCtx().eeBase, 0u);
    EXPECT_EQ(devCtx().oddBytesZero, 1u);

    // Class 2 below 0x2000: an empty view.
    resetDevdbState();
    loadLibrary(odd, "class2_small.mlb");
    select("N87C196KC");
    EXPECT_EQ(devCtx().devSize, 0x1000u);
    EXPECT_EQ(devCtx().exch196.size(), 0u);
}

TEST_F(LibraryTest, DeviceDataBlocks)
{
    loadPlain();
    loadDevData(indexOf("27C256"));  // resod size 0
    EXPECT_TRUE(deviceBlocks().resod.empty());
    EXPECT_TRUE(deviceBlocks().resou.empty());
    // The record is ten characters padded with blanks and has no NUL, so the length is given
    // explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(devCtx().devRecord.data()), 10), "EPROM27   ");

    loadDevData(indexOf("PIC16F84A"));
    // A reference, not a copy: the checks after freeDevData look at the live blocks.
    const DeviceBlocks& L = deviceBlocks();
    ASSERT_EQ(L.resod.size(), 24u);
    ASSERT_EQ(L.resou.size(), 83u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(L.resou.data())), "Oscillator");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(devCtx().devRecord.data()), 10), "PIC16     ");
    EXPECT_TRUE(messages.empty());

    freeDevData();
    EXPECT_TRUE(L.resod.empty());
    EXPECT_TRUE(L.resou.empty());
    EXPECT_TRUE(devCtx().cfgBuf.empty());
}

TEST_F(LibraryTest, UnreadableDeviceDataIsReported)
{
    TempDir dir;
    MlbImage m(fixtureDir() + "/qm401.mlb");
    // The positions in the fixture are written out because the image is edited before any library
    // is open to look them up in.
    const int pic = 5, avr = 7;
    // PIC16F84A: its resou lies past the end of the file.
    const std::size_t picResod = m.dataAt(m.u32(m.descrAt(pic) + 2));
    m.put32(picResod + 0, 0x7FFFFF00);
    // ATmega16: its resod lies past the end of the file.
    m.put32(m.descrAt(avr) + 2, 0x7FFFFF00);
    // The edits change checksummed bytes. Without a new checksum loadDevBase would return -2 and
    // the device data would never be read.
    m.reseal();
    const std::string path = m.write(dir);
    ASSERT_TRUE(openDevLibrary(path));
    ASSERT_EQ(loadDevBase(), 0);
    buildNameTables();
    const std::string readError = "Error reading device specific data from " + path + "\n Program will not work properly!";

    // The resod itself is intact and only the position it gives for the resou is bad, so the first
    // block arrives whole and the second stays empty.
    loadDevData(pic);
    EXPECT_EQ(deviceBlocks().resod.size(), 24u);
    EXPECT_TRUE(deviceBlocks().resou.empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"No memory for configuration data", readError}));

    messages.clear();
    // This follows a device whose resod was read, so bytes left in the block would show here.
    loadDevData(avr);
    EXPECT_EQ(messages, std::vector<std::string>{readError});
    // Zeros, not stale bytes of the device before.
    EXPECT_EQ(deviceBlocks().resod, std::vector<uint8_t>(24, 0));
}

// Passing -1 means the current device, so the bad number comes in through devIndex. The fixture
// has 18 devices, which makes 18 the first number past the end. Each case falls back to device 0,
// and those other than -1 must also leave a trace.
TEST_F(LibraryTest, IndexOutsideTheLibraryLoadsDeviceZero)
{
    loadPlain();
    for (int i : {-1, 18, 1000, -7}) {
        TraceCapture trace;
        devCtx().devIndex = i;
        loadDevData(-1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(devCtx().devRecord.data()), 10), "PROM155   ") << i;
        if (i != -1) {
            EXPECT_NE(trace.text().find("not in the library"), std::string::npos) << i;
        }
    }
}

// The two lists place ALL differently. Manufacturers have it at -1, so their names run from 0 to
// nManuf - 2; types have it at 0 and run to nTypes - 1. An index outside its range, or a third
// list, gives null.
TEST_F(LibraryTest, GroupNames)
{
    loadPlain();
    const LibTrailer& t = devdbCtx().lib.trailer;
    struct Case {
        int list, i;
        const char* name;
    } cases[] = {
        {0, -1, "ALL"},  {0, 0, "Atmel"}, {0, t.nManuf - 2, "TAVIK"}, {0, t.nManuf - 1, nullptr},
        {0, -2, nullptr}, {1, 0, "ALL"},  {1, t.nTypes - 1, "PAL"},   {1, t.nTypes, nullptr},
        {1, -1, nullptr}, {2, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = getGroupName(c.list, c.i);
        if (c.name)
            EXPECT_STREQ(got, c.name) << c.list << "," << c.i;
        else
            EXPECT_EQ(got, nullptr) << c.list << "," << c.i;
    }
    EXPECT_EQ(chipDisplayName(indexOf("PIC16F84A")), "Microchip Technology,MCU,PIC16F84A");
    devCtx().devIndex = indexOf("27C256");
    // Here -1 again stands for the current device.
    EXPECT_EQ(chipDisplayName(-1), "Atmel,EPROM,27C256");
}

TEST_F(LibraryTest, TypeNamesGetTheirFirstLowerCaseLetterCapitalised)
{
    TempDir dir;
    MlbImage m(fixtureDir() + "/qm401.mlb");
    // "EEPROM" -> "Eeprom", "Atmel" stays: only type names change.
    const std::size_t at = m.bytes.find(std::string("\0EEPROM\0", 8)) + 1;
    m.bytes.replace(at, 6, "Eeprom");
    m.reseal();
    ASSERT_TRUE(openDevLibrary(m.write(dir)));
    ASSERT_EQ(loadDevBase(), 0);
    buildNameTables();
    EXPECT_STREQ(getGroupName(1, 2), "EEprom");
    EXPECT_STREQ(getGroupName(0, 0), "Atmel");
    EXPECT_NE(std::string(devdbCtx().lib.header.data(), devdbCtx().lib.header.size()).find("EEprom"),
              std::string::npos)
        << "the header block itself changes";
}

// The text is cut at the first tab, then trimmed and compared without regard to case. The whole
// name must match: one character less or more finds nothing.
TEST_F(LibraryTest, FindDeviceCutsTrimsAndIgnoresCase)
{
    loadPlain();
    const int i = indexOf("27C256");
    for (const char* text : {"27C256", "27c256", "  27C256  ", "27C256\tmore", " 27C256  \t 32K x 8"})
        EXPECT_EQ(findDevice(text), i) << text;
    EXPECT_EQ(findDevice("27C25"), -1);
    EXPECT_EQ(findDevice("27C256X"), -1);
    EXPECT_EQ(findDevice(""), -1);

    // The start value -2 is never a result, so the index is seen to be written on success, and the
    // failed look-up must set it to -1.
    int index = -2;
    EXPECT_EQ(findDevRecord("atmega16", &index), devRecordAt(indexOf("ATmega16")));
    EXPECT_EQ(index, indexOf("ATmega16"));
    EXPECT_EQ(findDevRecord(" ATmega16", &index), nullptr) << "exact: no trimming";
    EXPECT_EQ(index, -1);
}

TEST_F(LibraryTest, RussianNameSetShowsTransliteratedNames)
{
    loadPlain();
    const int i = indexOf("155RE3");
    const std::string translit = "\x31\x35\x35\xD0\xC5" "\x33";
    EXPECT_STREQ(devNameOf(*devRecordAt(i)), "155RE3");

    installDevdbHooks();
    optLang = 1;
    // Setting optLang is not enough; the names change when the table is selected again.
    selectDevNameTable();  // the language change
    EXPECT_EQ(devNameOf(*devRecordAt(i)), translit);
    EXPECT_EQ(chipDisplayName(i), "Russia,PROM," + translit);
    // A look-up accepts the names of both sets whichever is shown, so a name typed in the other
    // alphabet still finds its device.
    EXPECT_EQ(findDevice("155RE3"), i) << "the Latin name through the other set";
    EXPECT_EQ(findDevice("155\xF0\xE5" "3"), i) << "Cyrillic lower case";
    // Unflagged names stay as they are.
    EXPECT_STREQ(devNameOf(*devRecordAt(indexOf("27C256"))), "27C256");

    optLang = 0;
    selectDevNameTable();
    EXPECT_STREQ(devNameOf(*devRecordAt(i)), "155RE3");
    EXPECT_EQ(findDevice(translit.c_str()), i);
}

// Once the base is freed, look-ups answer as for an empty library. The selection's devName must
// become null too, since it is a bare pointer and not a copy of the name.
TEST_F(LibraryTest, FreeDevBaseDropsTheIndex)
{
    loadPlain();
    select("27C256");
    freeDevBase();
    EXPECT_EQ(devCount(), 0);
    EXPECT_EQ(devRecordAt(0), nullptr);
    EXPECT_EQ(getGroupName(0, 0), nullptr);
    EXPECT_EQ(devCtx().devName, nullptr);
    EXPECT_EQ(findDevice("27C256"), -1);
}

// In Windows-1251 the letters E0 to FF lie 0x20 above their capitals, but yo is B8 against A8,
// only 0x10 apart, so it needs its own rule. E5 B8 therefore becomes C5 A8.
TEST(NameCase, Windows1251Folding)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"abc", "ABC", true},
        {"\xE0\xFF", "\xC0\xDF", true},  // a-ya and A-YA
        {"\xB8", "\xA8", true},          // yo
        {"\xE0", "\xC1", false},
        {"27C256", "27C257", false},
        {"ab", "abc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalsNoCase1251(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(upcase1251("ab\xE5\xB8z"), "AB\xC5\xA8Z");
    EXPECT_EQ(downcase1251("AB\xC5\xA8Z"), "ab\xE5\xB8z");
}

} // namespace
