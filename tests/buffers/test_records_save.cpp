/*
 * Checks what the save path writes to a file for a known buffer content: Intel HEX, S-records or
 * raw bytes. Each test sets up a device, plants a few bytes, saves to a temporary file and
 * compares the text or, in the round trips, loads the file back and compares the buffers. Expected
 * lines are either spelled out with their checksums or built with the ihex and srec helpers, whose
 * results end in CR LF. The tests lean on blank 0xFF rows of the main image producing no record,
 * so a handful of planted bytes gives a short, predictable file.
 */
#include <gtest/gtest.h>

#include "buffers/block_file.h"
#include "buffers/hex_records.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/buffers/record_text.h"
#include "tests/support/temp_dir.h"

namespace {

class RecordSave : public BuffersTest {
protected:
    // Returns the bytes written. Without a result pointer a non-zero return code fails the test
    // here; a test that expects a refusal passes the pointer and checks the code itself.
    std::string save(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, uint32_t format, int* result = nullptr)
    {
        FILE* fp = std::tmpfile();
        int r = format == FMT_BINARY ? writeBinary(memType, from, to, offset, fp)
                                     : writeRecords(memType, from, to, offset, fp, format);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        std::string text = contentOf(fp);
        std::fclose(fp);
        return text;
    }
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                // Text left without a CR LF is marked, so a wrong line ending shows up as a
                // mismatch instead of being quietly accepted.
                out.push_back(text.substr(at) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
};

TEST_F(RecordSave, OneKilobyteImageWithOneByte)
{
    setupDevice({1024, 0, 0xFF});
    devCtx().mainBuf[0x105] = 0x12;
    // Only the row holding 0x105 is written. Its checksum: 0x10 + 0x01 + 0x12 plus fifteen times
    // 0xFF gives 0x14 in the low byte, and 0x100 - 0x14 is 0xEC.
    EXPECT_EQ(save(FILE_MEM_ALL, 0, 1024, 0, FMT_HEX),
              ":10010000FFFFFFFFFF12FFFFFFFFFFFFFFFFFFFFEC\r\n:00000001FF\r\n");
}

TEST_F(RecordSave, ExtendedAddressOnlyWhenTheHighBitsChange)
{
    setupDevice({0x20000, 0, 0xFF});
    DeviceContext& d = devCtx();
    d.mainBuf[0x10] = 1;
    d.mainBuf[0x10000] = 2;
    d.mainBuf[0x10020] = 3;
    std::vector<std::string> got = lines(save(FILE_MEM_ALL, 0, 0x20000, 0, FMT_HEX));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].substr(0, 9), ":10001000");
    // The upper 16 address bits become 0001 before the row at 0x10000. The row at 0x10020 shares
    // them, so no second type 04 record comes, and the first row needs none because the high bits
    // start at zero.
    EXPECT_EQ(got[1], ":020000040001F9");
    EXPECT_EQ(got[2].substr(0, 9), ":10000000");
    EXPECT_EQ(got[3].substr(0, 9), ":10002000");
    EXPECT_EQ(got[4], ":00000001FF");
}

TEST_F(RecordSave, SRecordWidthFollowsTheDeviceSize)
{
    setupDevice({0x10000, 0, 0xFF});
    devCtx().mainBuf[0] = 0;
    std::vector<std::string> big = lines(save(FILE_MEM_ALL, 0, 0x10000, 0, FMT_SREC));
    ASSERT_EQ(big.size(), 2u);
    // A 0x10000 byte device gets three address bytes although its last address, 0xFFFF, would fit
    // in two. The count 0x14 is 3 address bytes, 16 data bytes and 1 checksum.
    EXPECT_EQ(big[0].substr(0, 10), "S214000000");
    EXPECT_EQ(big[1], "S804000000FB");

    setupDevice({0x8000, 0, 0xFF});
    devCtx().mainBuf[0x7FF0] = 0;
    std::vector<std::string> small = lines(save(FILE_MEM_ALL, 0, 0x8000, 0, FMT_SREC));
    ASSERT_EQ(small.size(), 2u);
    // 42 characters are the whole S1 line without its CR LF: 2 for the type, 2 for the count, 4
    // for the address, 32 for the data and 2 for the checksum.
    EXPECT_EQ(small[0], srec(1, 0x7FF0, 2, std::string(1, '\0') + std::string(15, '\xFF')).substr(0, 42));
    EXPECT_EQ(small[1], "S9030000FC");
}

TEST_F(RecordSave, SRecordAddressesThatDoNotFitGoWider)
{
    // The width is chosen once for the whole file: in the second case the main image at 0 would
    // fit in S1, yet the EEPROM at 0x10000 makes its records S2 as well. The end record carries
    // the offset, as in S804020000F9 for 0x20000.
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t eeBase;
        const char* data;
        const char* end;
    } cases[] = {
        {"offset past 64 KB", 0x20000, 0x7000, "S2", "S804020000F9"},
        {"EEPROM past 64 KB", 0, 0x10000, "S2", "S804000000FB"},
        {"offset past 16 MB", 0x1000000, 0x7000, "S3", "S70501000000F9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupClass6({0x4000, 16, c.eeBase, 0});
        devCtx().mainBuf[0] = 0x42;
        for (const std::string& line : lines(save(FILE_MEM_ALL, 0, 0x4000, c.offset, FMT_SREC))) {
            // Types S7, S8 and S9 are end records, so a digit of 7 or more separates them from
            // data.
            if (line[1] >= '7')
                EXPECT_EQ(line, c.end);
            else
                EXPECT_EQ(line.substr(0, 2), c.data) << line;
        }
    }
}

TEST_F(RecordSave, LongConfigurationRecordIsSplit)
{
    setupDevice({0x8000, 0, 0xFF});
    DeviceContext& d = devCtx();
    d.hasConfig = 1;
    // 300 bytes make 18 full records and one of 12. They are addressed from 0x8000, directly
    // behind the image, which is blank and adds no lines.
    d.cfgSize = 300;
    d.allocCfgBuf();
    for (int i = 0; i < 300; ++i)
        d.cfgBuf[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    for (uint32_t format : {FMT_HEX, FMT_SREC}) {
        std::vector<std::string> got = lines(save(FILE_MEM_MAIN_CFG, 0, 0x8000, 0, format));
        ASSERT_EQ(got.size(), 19u + 1) << "19 records of at most 16 bytes and the end";
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            std::string data;
            for (int k = 0; k < (i == 18 ? 12 : 16); ++k)
                data += static_cast<char>(i * 16 + static_cast<std::size_t>(k));
            uint32_t at = 0x8000 + static_cast<uint32_t>(i) * 16;
            std::string want = format == FMT_HEX ? ihex(at, 0, data) : srec(1, at, 2, data);
            EXPECT_EQ(got[i] + "\r\n", want) << i;
        }
        // The records load back into the configuration buffer.
        std::string text = save(FILE_MEM_MAIN_CFG, 0, 0x8000, 0, format);
        // Cleared first, so the values must come from the file. The S-record pass then saves what
        // the HEX pass loaded, which makes its line comparison a check of all 300 bytes.
        std::fill(d.cfgBuf.begin(), d.cfgBuf.end(), 0);
        FILE* fp = streamOf(text);
        EXPECT_EQ(BlFileR(FILE_MEM_MAIN_CFG, 0, 0, 0x8000, 0, fp, FMT_AUTO), 0);
        std::fclose(fp);
        EXPECT_EQ(d.cfgBuf[299], 299 & 0xFF);
    }
}

TEST_F(RecordSave, RangeOutsideTheDeviceWritesNothing)
{
    // Each case breaks one bound. The second memory is addressed from 0x4200, so a length of 65
    // goes one byte past its view, and an empty range at the very end of the image is refused too.
    struct Case {
        const char* name;
        uint32_t memType, from, to;
    } cases[] = {
        {"to past the image", FILE_MEM_ALL, 0, 0x4001},
        {"from at the end", FILE_MEM_MAIN_CFG, 0x4000, 0x4000},
        {"second memory past its view", FILE_MEM_SECOND, 0x4200, 0x4200 + 65},
        {"second memory below its base", FILE_MEM_SECOND, 0x41FF, 0x4210},
        {"second memory from above to", FILE_MEM_SECOND, 0x4210, 0x4208},
    };
    for (uint32_t format : {FMT_BINARY, FMT_HEX, FMT_SREC}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            setupClass6({});
            // The cases share one fixture, so earlier tones must go for the count of 1 to belong
            // to this save.
            tones.clear();
            int result = 0;
            EXPECT_EQ(save(c.memType, c.from, c.to, 0, format, &result), "");
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errorTonesCount(), 1);
        }
    }
}

TEST_F(RecordSave, Class6AreasInTheirPlaces)
{
    setupClass6({0x4008, 32, 0x4200, 2, 0x4400, 0x4600, true});
    DeviceContext& d = devCtx();
    d.mainBuf[0x20] = 0x01;
    d.secondMem[1] = 0x99;  // an odd byte: saved as 0
    d.cfgBuf[0] = 0xC0;
    d.cfgBuf[1] = 0xC1;
    std::vector<std::string> got = lines(save(FILE_MEM_ALL, 0, 0x4008, 0, FMT_HEX));
    std::string ee(16, '\0');
    for (int i = 0; i < 16; i += 2)
        ee[static_cast<std::size_t>(i)] = '\xFF';
    // Records follow the order of the areas, not of addresses: main image, its last 8 bytes moved
    // to 0x4600, second memory, configuration, end. The bytes at 0x4600 and in the second memory
    // are written even when blank.
    std::vector<std::string> want = {
        ihex(0x20, 0, "\x01" + std::string(15, '\xFF')), ihex(0x4600, 0, std::string(8, '\xFF')),
        ihex(0x4200, 0, ee), ihex(0x4210, 0, ee), ihex(0x4400, 0, "\xC0\xC1"), ihex(0, 1, ""),
    };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i] + "\r\n", want[i]) << i;
    EXPECT_EQ(d.secondMem[1], 0) << "odd bytes zeroed in the buffer too";
}

TEST_F(RecordSave, Class6RoundTrip)
{
    const Class6Spec layout{0x4008, 64, 0x4200, 4, 0x4400, 0x4600, true};
    TempDir dir;
    for (uint32_t format : {FMT_HEX, FMT_SREC, FMT_BINARY}) {
        SCOPED_TRACE(format);
        resetBuffersState();
        installBuffersLayer();
        setupClass6(layout);
        DeviceContext& d = devCtx();
        for (uint32_t i = 0; i < layout.size; ++i)
            d.mainBuf[i] = (i / 16) % 3 == 0 ? 0xFF : static_cast<uint8_t>(i * 13);
        for (uint32_t i = 0; i < 64; ++i)
            d.secondMem[i] = static_cast<uint8_t>(0x80 + i);
        for (uint32_t i = 0; i < 4; ++i)
            d.cfgBuf[i] = static_cast<uint8_t>(0xC0 + i);
        std::vector<uint8_t> image(d.mainBuf.begin(), d.mainBuf.begin() + layout.size);
        const std::string path = dir.file("roundtrip." + std::to_string(format));
        ASSERT_EQ(blockFileIo(FILE_MEM_ALL, 0, 0, layout.size, 0, path, "wb", format), 0);

        // Starting over from a fresh state keeps the saved values from surviving in memory and
        // passing for loaded ones.
        resetBuffersState();
        installBuffersLayer();
        setupClass6(layout);
        std::fill(d.cfgBuf.begin(), d.cfgBuf.end(), 0);
        // Raw bytes carry no record marks to recognise, so binary is named explicitly while both
        // record formats go through detection.
        ASSERT_EQ(blockFileIo(FILE_MEM_ALL, 1, 0, layout.size, 0, path, "rb", format == FMT_BINARY ? FMT_BINARY : FMT_AUTO),
                  0);
        EXPECT_EQ(std::vector<uint8_t>(d.mainBuf.begin(), d.mainBuf.begin() + layout.size), image);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(d.secondMem[i], (i & 1) ? 0 : 0x80 + i) << i;
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(d.cfgBuf[i], 0xC0 + i);
        EXPECT_TRUE(shown().empty());
    }
}

TEST_F(RecordSave, EepromFileSaveAndLoad)
{
    setupClass6({0x4000, 32, 0x4200, 0});
    DeviceContext& d = devCtx();
    for (uint32_t i = 0; i < 32; i += 2)
        d.secondMem[i] = static_cast<uint8_t>(i);
    TempDir dir;
    const std::string path = dir.file("ee.hex");
    ASSERT_EQ(saveEepromFile(path), 0);
    std::string text = readFileBytes(path);
    EXPECT_EQ(text.substr(0, 9), ":10000000") << "memType 0 counts file addresses from the offset";
    // The filler 0x55 differs from every expected value, so a byte the load fails to set is
    // noticed, odd bytes included.
    std::fill(d.secondMem.begin(), d.secondMem.end(), 0x55);
    ASSERT_EQ(loadEepromFile(path), 0);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(d.secondMem[i], (i & 1) ? 0 : i) << i;
}

} // namespace
