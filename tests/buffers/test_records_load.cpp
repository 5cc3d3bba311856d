/*
 * Tests BlFileR, which loads Intel HEX, S-record and binary files into the device buffers. A table
 * of small files covers the record types, format detection, address mapping and error cases; the
 * tests after it cover range checks, the second memory and configuration areas of class 6 devices,
 * the hooks and the trace of format errors. Each load follows the same path: set up a device,
 * which gives known buffer contents, turn a string into a stream, call BlFileR, then compare
 * return code, buffer bytes and message boxes. A failed load returns -1 but keeps the bytes that
 * were stored before the error.
 */
#include <gtest/gtest.h>

#include "buffers/block_file.h"
#include "buffers/hex_records.h"
#include "common/settings_vars.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/buffers/record_text.h"
#include "tests/support/trace_capture.h"

namespace {

using Bytes = std::vector<std::pair<uint32_t, std::string>>;  // address -> expected bytes

// One file and what its load must leave behind. The members after expected have defaults, so a row
// names them only when it needs a message, a partial range, a file offset or a load without init.
struct LoadCase {
    const char* name;
    std::string file;
    uint32_t devSize;
    uint32_t format;
    int result;
    Bytes expected;
    const char* message = nullptr;  // the one box shown, if any
    uint32_t from = 0, to = 0, offset = 0;  // to 0: the device size
    int init = 1;
};

const std::string kData4 = "\x01\x02\x03\x04";
// What a byte holds after a load with init when no record reached it; the rows use it to show that
// an address was left alone.
const std::string kFF4(4, '\xFF');

// Builds the rows for the Table test. ihex takes address, type and data; srec takes type, address,
// address length and data. Literals with zero bytes are given a length, since they would otherwise
// end at the first zero.
std::vector<LoadCase> loadCases()
{
    // A two-byte type 02 value counts in units of 16 (0x1000 gives 0x10000), a type 04 value in
    // units of 64 KB (0x0001 gives 0x10000). The file address offset lands on the buffer address
    // from: with from 0x10 and offset 0x100, a record at 0x100 is stored at 0x10. In the last row,
    // file address 0 goes to 2 and the range ends at 6, so four of the eight bytes are dropped.
    return {
        {"segment address record", ":020000021000EC\r\n:0400000001020304F2\r\n", 0x20000, FMT_AUTO, 0,
         {{0x10000, kData4}, {0, kFF4}}},
        {"linear address record", ":020000040001F9\r\n" + ihex(0, 0, kData4), 0x20000, FMT_HEX, 0,
         {{0x10000, kData4}, {0, kFF4}}},
        {"type 02 of three bytes is linear", ihex(0, 2, std::string("\x00\x01\xFF", 3)) + ihex(0x10, 0, kData4),
         0x20000, FMT_HEX, 0, {{0x10010, kData4}}},
        {"data do not wrap at 64 KB", ihex(0xFFFE, 0, kData4), 0x20000, FMT_HEX, 0, {{0xFFFE, kData4}, {0, kFF4}}},
        {"bad first checksum makes the file binary", ":0400000001020304F3\r\n", 64, FMT_AUTO, 0,
         {{0, ":0400000001020304F3\r\n"}}},
        {"lower-case digits", ":04001000aabbccddde\r\n:00000001ff\r\n", 64, FMT_AUTO, 0,
         {{0x10, "\xAA\xBB\xCC\xDD"}}},
        {"no end record, trailing white space", ihex(0, 0, kData4) + "\r\n \t\r\n", 64, FMT_HEX, 0, {{0, kData4}}},
        {"types 03 and 05 are skipped", ihex(0, 3, kData4) + ihex(0, 5, kData4) + ihex(8, 0, kData4), 64, FMT_HEX,
         0, {{0, kFF4}, {8, kData4}}},
        {"S0 header and S5 count skipped", srec(0, 0, 2, "hdr") + srec(1, 4, 2, kData4) + srec(5, 1, 2, "") +
                                               srec(9, 0, 2, ""),
         64, FMT_AUTO, 0, {{0, kFF4}, {4, kData4}}},
        {"S2 and S3 records", srec(2, 0x10, 3, kData4) + srec(3, 0x20, 4, kData4) + srec(8, 0, 3, ""), 64, FMT_SREC, 0,
         {{0x10, kData4}, {0x20, kData4}}},
        {"S4 is rejected", srec(1, 0, 2, kData4) + srec(4, 0, 2, kData4), 64, FMT_SREC, -1, {{0, kData4}},
         "HEX file format error"},
        {"S followed by a letter", srec(1, 0, 2, kData4) + "SX\r\n", 64, FMT_SREC, -1, {{0, kData4}},
         "HEX file format error"},
        {"bad checksum in the middle keeps earlier bytes",
         ihex(0, 0, kData4) + ":0400040001020304F0\r\n" + ihex(8, 0, kData4), 64, FMT_AUTO, -1,
         {{0, kData4}, {8, kFF4}}, "HEX file format error"},
        {"garbage line after data", ihex(0, 0, kData4) + "hello\r\n", 64, FMT_HEX, -1, {{0, kData4}},
         "HEX file format error"},
        {"S-record count below its address", "S1020000FD\r\n", 64, FMT_SREC, -1, {{0, kFF4}},
         "HEX file format error"},
        {"end record stops the load", ihex(0, 1, "") + ihex(0, 0, kData4), 64, FMT_HEX, 0, {{0, kFF4}}},
        {"binary shorter than the range", std::string(100, '\x5A'), 256, FMT_BINARY, 0,
         {{96, std::string(4, '\x5A')}, {100, kFF4}}},
        {"binary without init keeps the rest", std::string(2, '\x11'), 64, FMT_BINARY, 0,
         {{0, std::string("\x11\x11\x00\x00", 4)}}, nullptr, 0, 0, 0, 0},
        {"binary from a file offset", "abcdefgh", 64, FMT_BINARY, 0, {{8, "cdef"}}, nullptr, 8, 12, 2},
        {"binary offset past the end", "abc", 64, FMT_BINARY, -1, {{0, kFF4}}, "Read file error", 0, 0, 3},
        {"record offset maps file addresses", ihex(0x100, 0, kData4), 64, FMT_HEX, 0, {{0x10, kData4}}, nullptr,
         0x10, 0x20, 0x100},
        {"record bytes outside the range are dropped", ihex(0, 0, std::string(8, '\x33')), 64, FMT_HEX, 0,
         {{0, "\xFF\xFF\x33\x33"}, {4, "\x33\x33\xFF\xFF"}}, nullptr, 2, 6, 0},
    };
}

class RecordLoad : public BuffersTest {};

TEST_F(RecordLoad, Table)
{
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        setupDevice({c.devSize, 0, 0xFF});
        // Zeros instead of the blank value 0xFF tell a byte that was kept from one that was
        // blanked although init is off.
        if (!c.init)
            std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0);
        // Boxes of the previous row would otherwise be counted for this one.
        ui.clear();
        FILE* fp = streamOf(c.file);
        uint32_t to = c.to ? c.to : c.devSize;
        EXPECT_EQ(BlFileR(FILE_MEM_ALL, c.init, c.from, to, c.offset, fp, c.format), c.result);
        std::fclose(fp);
        // Only the listed addresses are compared, each over exactly as many bytes as the row
        // gives.
        for (const auto& [address, bytes] : c.expected)
            EXPECT_EQ(mainBytes(address, address + static_cast<uint32_t>(bytes.size())), bytes) << "at " << address;
        if (c.message)
            EXPECT_EQ(shown(), std::vector<std::string>{c.message});
        else
            EXPECT_EQ(shown(), std::vector<std::string>{});
    }
}

TEST_F(RecordLoad, RangeCheckReadsNothing)
{
    // The ranges are an empty one at the end of the main memory, one that ends a byte too far, the
    // same overrun in the second memory, and one wholly below the second memory's start at 0x4200.
    struct Case {
        uint32_t memType, from, to;
    } cases[] = {{FILE_MEM_ALL, 64, 64}, {FILE_MEM_ALL, 0, 65}, {FILE_MEM_SECOND, 0x4200, 0x4200 + 65},
                 {FILE_MEM_SECOND, 0x4100, 0x4110}};
    for (const Case& c : cases) {
        setupClass6({64, 64, 0x4200});
        std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0x11);
        tones.clear();
        FILE* fp = streamOf(ihex(0, 0, kData4));
        EXPECT_EQ(BlFileR(c.memType, 1, c.from, c.to, 0, fp, FMT_AUTO), -1);
        std::fclose(fp);
        EXPECT_EQ(mainBytes(0, 4), "\x11\x11\x11\x11") << "neither filled nor loaded";
        // A refused range is reported by one error tone and the return code, without a message
        // box.
        EXPECT_EQ(errorTonesCount(), 1);
        EXPECT_TRUE(shown().empty());
    }
}

TEST_F(RecordLoad, SecondMemoryLoadErasesOnlyItsRange)
{
    setupClass6({});
    DeviceContext& d = devCtx();
    d.oddBytesZero = 0;
    // The old value 0x22 differs from both the file data and the erased value 0xFF, so each byte
    // shows whether it was loaded, erased or untouched. The range 0x4210 to 0x4220 covers indexes
    // 0x10 to 0x1F, and the bytes on either side of it must stay 0x22.
    std::fill(d.secondMem.begin(), d.secondMem.begin() + 64, 0x22);
    // memType 0: file address offset <-> second-memory address from.
    FILE* fp = streamOf(ihex(0, 0, "\x01\x02"));
    EXPECT_EQ(BlFileR(FILE_MEM_SECOND, 1, 0x4210, 0x4220, 0, fp, FMT_HEX), 0);
    std::fclose(fp);
    EXPECT_EQ(d.secondMem[0x0F], 0x22);
    EXPECT_EQ(d.secondMem[0x10], 0x01);
    EXPECT_EQ(d.secondMem[0x11], 0x02);
    EXPECT_EQ(d.secondMem[0x12], 0xFF);
    EXPECT_EQ(d.secondMem[0x1F], 0xFF);
    EXPECT_EQ(d.secondMem[0x20], 0x22);
}

TEST_F(RecordLoad, FoundAreasReachTheMainFrame)
{
    std::vector<MemAreas> sent;
    // The hooks hold references to these locals: the test can switch the answer between loads, but
    // the hooks must not be called once it has returned.
    bool mainWindow = true;
    bufferHooks().hasMainWindow = [&] { return mainWindow; };
    bufferHooks().setFoundAreas = [&](const MemAreas& a) { sent.push_back(a); };
    setupClass6({});
    // Records at 0 and 0x4200 reach the main and the second memory. Nothing lies in the
    // configuration area, so isConfig must stay false.
    const std::string file = ihex(0, 0, kData4) + ihex(0x4200, 0, kData4) + ihex(0, 1, "");

    auto load = [&] {
        FILE* fp = streamOf(file);
        int r = BlFileR(FILE_MEM_ALL, 1, 0, 0x4000, 0, fp, FMT_AUTO);
        std::fclose(fp);
        return r;
    };
    // The areas are sent only when SettingsFromFile is set and a main window exists. The first two
    // loads each lack one of these, and the load itself succeeds regardless.
    SettingsFromFile = 0;
    EXPECT_EQ(load(), 0);
    EXPECT_TRUE(sent.empty()) << "only with SettingsFromFile";
    SettingsFromFile = 1;
    mainWindow = false;
    EXPECT_EQ(load(), 0);
    EXPECT_TRUE(sent.empty()) << "only with a main window";
    mainWindow = true;
    EXPECT_EQ(load(), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].isMain);
    EXPECT_TRUE(sent[0].isEeprom);
    EXPECT_FALSE(sent[0].isConfig);
}

TEST_F(RecordLoad, DocumentOptionsDecideTheAreas)
{
    setupClass6({});
    // The hook returns the address of this local, so it has to live until the load is done.
    FileRange options;
    options.isEeprom = 0;
    options.isConfig = 1;
    bufferHooks().docOptions = [&]() -> const FileRange* { return &options; };
    DeviceContext& d = devCtx();
    d.oddBytesZero = 0;
    // 0x4200 is the start of the second memory and 0x4400 that of the configuration buffer. Data
    // for an area that is switched off are dropped without an error, so the load still returns 0.
    FILE* fp = streamOf(ihex(0x4200, 0, kData4) + ihex(0x4400, 0, "\x0A\x0B"));
    EXPECT_EQ(BlFileR(FILE_MEM_ALL, 1, 0, 0x4000, 0, fp, FMT_HEX), 0);
    std::fclose(fp);
    EXPECT_EQ(d.secondMem[0], 0xFF) << "EEPROM option off";
    EXPECT_EQ(d.cfgBuf[0], 0x0A);
    EXPECT_EQ(d.cfgBuf[1], 0x0B);
}

TEST_F(RecordLoad, Class6BinaryWithOnlyTheMainImage)
{
    for (int init : {0, 1}) {
        SCOPED_TRACE(init);
        setupClass6({});
        DeviceContext& d = devCtx();
        d.oddBytesZero = 0;
        std::fill(d.secondMem.begin(), d.secondMem.begin() + 64, 0x22);
        std::fill(d.cfgBuf.begin(), d.cfgBuf.end(), 0x33);
        // The file ends exactly with the main image, leaving nothing for the other two areas. That
        // is no error: with init they are blanked to 0xFF, without it they keep their old
        // contents.
        FILE* fp = streamOf(std::string(0x4000, '\x5A'));
        EXPECT_EQ(BlFileR(FILE_MEM_ALL, init, 0, 0x4000, 0, fp, FMT_BINARY), 0);
        std::fclose(fp);
        EXPECT_EQ(d.mainBuf[0x3FFF], 0x5A);
        EXPECT_EQ(d.secondMem[5], init ? 0xFF : 0x22);
        EXPECT_EQ(d.cfgBuf[3], init ? 0xFF : 0x33);
        EXPECT_TRUE(shown().empty());
    }
}

TEST_F(RecordLoad, ImageTailOnlyForClass6)
{
    // A device whose size is not a multiple of 16 but which has no tail area:
    // the file's first bytes must not land at the end of the image.
    setupDevice({0x1008, 0, 0xFF});
    FILE* fp = streamOf(ihex(0, 0, kData4) + ihex(0x1000, 0, "\x55\x66"));
    EXPECT_EQ(BlFileR(FILE_MEM_ALL, 1, 0, 0x1008, 0, fp, FMT_HEX), 0);
    std::fclose(fp);
    // Only the two bytes of the second record may appear here; 01 02 03 04 would mean that the
    // start of the file had been copied to the tail.
    EXPECT_EQ(mainBytes(0x1000, 0x1004), "\x55\x66\xFF\xFF");
}

TEST_F(RecordLoad, FormatErrorTracesItsLineAndText)
{
    // More than one read-ahead block of records and of blank lines before
    // the bad record.
    std::string many;
    // The highest address is 12999 x 4 = 51996, so the 16-bit mask never wraps and no record
    // overwrites an earlier one.
    for (unsigned i = 0; i < 13000; ++i)
        many += ihex((i * 4) & 0xFFFF, 0, kData4);
    for (int i = 0; i < 100000; ++i)
        many += " \r\n";
    // The count 0x20 matches the 64 digits, so only the checksum is wrong: 0x20 + 32 x 0xAA ends
    // in 0x60, which calls for A0 and not 00.
    const std::string longBad = ":20000000" + std::string(64, 'A') + "00\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::string traced;
    } cases[] = {
        {"checksum on the third line",
         ihex(0, 0, kData4) + ihex(4, 0, kData4) + ":0400080001020304F0\r\n" + ihex(8, 0, kData4),
         "line 3: \":0400080001020304F0\""},
        {"S-record after blank lines with LF ends", srec(1, 0, 2, kData4) + "\n\n \t\nSX junk\n",
         "line 5: \"SX junk\""},
        {"a long record is cut", ihex(0, 0, kData4) + longBad, "line 2: \"" + longBad.substr(0, 24) + "\""},
        {"control characters", ihex(0, 0, kData4) + "h\x01llo\r\n", "line 2: \"h.llo\""},
        {"past the read-ahead block", many + ":0400000001020304F0\r\n", "line 113001: \":0400000001020304F0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupDevice({0x10000, 0, 0xFF});
        ui.clear();
        // Has to exist before the load, and a new one for each case keeps the traces apart.
        TraceCapture trace;
        FILE* fp = streamOf(c.file);
        EXPECT_EQ(BlFileR(FILE_MEM_ALL, 1, 0, 0x10000, 0, fp, FMT_AUTO), -1);
        std::fclose(fp);
        EXPECT_EQ(shown(), std::vector<std::string>{"HEX file format error"});
        EXPECT_NE(trace.text().find(c.traced), std::string::npos) << trace.text();
    }
    // Looks at the buffer left by the last case, so the long file has to stay at the end of the
    // table. Multiplication binds tighter than the mask, so the address is 51996.
    EXPECT_EQ(mainBytes(12999 * 4 & 0xFFFF, (12999 * 4 & 0xFFFF) + 4), kData4) << "records before the error loaded";
}

} // namespace
