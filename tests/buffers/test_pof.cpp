/*
 * Tests reading and writing of POF files, in which a 12-byte header is followed by packets of tag,
 * length and payload and a CRC packet closes the file. Most inputs are built in memory by pofFile,
 * which has its own CRC routine, so the reader and writer are not checked against themselves.
 * readBytes passes such a string to readPof, and the result is judged by the return code, the
 * fuses or main buffer, and the message boxes shown. Fixture files and a Python checker give a
 * second, independent opinion. Return codes seen here are 0 for success, -2 for an unsupported
 * tag, -3 for a malformed file and -5 for a wrong CRC.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "buffers/fuse_map.h"
#include "buffers/jedec.h"
#include "buffers/pof.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kFixtures = std::string(ZEL_SOURCE_DIR) + "/tests/fixtures/pof/";

// Bitwise CRC-16 with the reflected polynomial 0x8408: bits enter lowest first, the register
// starts at 0xFFFF and the result is inverted. The feedback bit has to be taken before the shift,
// which would discard it.
uint16_t x25(const std::string& bytes)
{
    uint16_t v = 0xFFFF;
    for (unsigned char b : bytes)
        for (int i = 0; i < 8; ++i) {
            bool f = ((b >> i) ^ v) & 1;
            v >>= 1;
            if (f)
                v ^= 0x8408;
        }
    return static_cast<uint16_t>(~v);
}

// The braces build a string of exactly two characters, so zero bytes are kept; a conversion from a
// char pointer would stop at them.
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A little-endian POF file of the given packets, the CRC packet appended.
std::string pofFile(const std::vector<std::pair<unsigned, std::string>>& packets, uint16_t crcOverride = 1)
{
    // The explicit length 4 keeps the zero byte after "POF". The packet count includes the CRC
    // packet, hence the + 1.
    std::string out = std::string("POF\0", 4) + le16(0) + le16(1) + le32(static_cast<uint32_t>(packets.size() + 1));
    for (const auto& [tag, payload] : packets)
        out += le16(tag) + le32(static_cast<uint32_t>(payload.size())) + payload;
    // The tag and length of the CRC packet are covered by the checksum; only its two CRC bytes are
    // not. An override of 1 means "compute it", so the value 1 itself can not be forced.
    out += le16(8) + le32(2);
    return out + le16(crcOverride == 1 ? x25(out) : crcOverride);
}

class Pof : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        setupDevice({64, 9, 0xFF, 8, 100});
    }
    int readBytes(const std::string& bytes)
    {
        FILE* fp = streamOf(bytes);
        int r = readPof(fp);
        std::fclose(fp);
        return r;
    }
    // Fuse n becomes bit n % 8 of byte n / 8, lowest bit first, and the last byte is padded with
    // zeros: 10 fuses take (10 + 7) / 8 = 2 bytes.
    std::string packedFuses(uint32_t count)
    {
        std::string out((count + 7) / 8, '\0');
        for (uint32_t n = 0; n < count; ++n)
            if (getFuse(n))
                out[n / 8] = static_cast<char>(out[n / 8] | (1 << (n % 8)));
        return out;
    }
};

TEST_F(Pof, FixturesFromTheIndependentWriter)
{
    std::ifstream manifest(kFixtures + "expected.txt");
    ASSERT_TRUE(manifest) << "run tests/fixtures/mkpof.py make tests/fixtures/pof";
    std::string word;
    // The manifest holds the word "fuses" and a count, then pairs of fixture name and expected
    // return code.
    uint32_t fuses = 0;
    manifest >> word >> fuses;
    ASSERT_EQ(word, "fuses");
    devCtx().fuseCount = static_cast<uint16_t>(fuses);
    int checked = 0;
    for (std::string name; manifest >> name;) {
        int expected = 0;
        manifest >> expected;
        SCOPED_TRACE(name);
        // All fuses are set before each file, so a 0 fuse that the reader fails to write is
        // noticed and nothing carries over from the fixture before.
        fillFuses(1);
        EXPECT_EQ(readBytes(readFileBytes(kFixtures + name + ".pof")), expected);
        if (expected == 0) {
            EXPECT_EQ(packedFuses(fuses), readFileBytes(kFixtures + name + ".fuses"));
        }
        ++checked;
    }
    // Guards against a manifest that is cut short, where the loop would end early and still pass.
    EXPECT_EQ(checked, 9);
    EXPECT_TRUE(shown().empty());
}

TEST_F(Pof, ReaderEdges)
{
    // A 12-byte packet header and two data bytes: the count 10 is at offset 6 and FF 03 sets ten
    // fuses. The length 14 is given because the text contains zero bytes.
    const std::string fuses10("\x10\x00\x00\x00" "\x00\x00" "\x0A\x00\x00\x00" "\x01\x00" "\xFF\x03", 14);
    // The cut at 30 bytes falls after the file header (12), the tag and length (6) and the 12
    // header bytes of the payload, so both data bytes are missing. The 70000-byte packet needs a
    // length of more than 16 bits to be skipped correctly.
    struct Case {
        const char* name;
        std::string file;
        int result;
    } cases[] = {
        {"tag 17", pofFile({{17, fuses10}}), 0},
        {"stored CRC 0 is not checked", pofFile({{17, fuses10}}, 0), 0},
        {"bad CRC", pofFile({{17, fuses10}}, 0x1234), -5},
        {"unknown tags are skipped", pofFile({{99, std::string(70000, 'x')}, {17, fuses10}}), 0},
        {"non-zero fourth byte is not POF", "POFX" + pofFile({}).substr(4), -3},
        {"ends inside a packet", pofFile({{17, fuses10}}).substr(0, 30), -3},
        {"a length past the end is not allocated", std::string("POF\0", 4) + le16(0) + le16(1) + le32(2) + le16(99) +
                                                       le32(0xFFFFFFF0) + "abc",
         -3},
        {"a huge fuse count ends at the end of the file",
         pofFile({{17, std::string("\0\0\0\0\0\0\xFF\xFF\xFF\xFF\x01\x00", 12)}}), -3},
        {"no CRC packet", std::string("POF\0", 4) + le16(0) + le16(1) + le32(1) + le16(5) + le32(2) + le16(0), -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(c.file), c.result);
    }
    EXPECT_TRUE(shown().empty());
}

TEST_F(Pof, FusesFromStartWithinCount)
{
    devCtx().fuseCount = 12;
    // Tag 6, start 8, 8 fuses, one byte per fuse: fuses 12-15 are dropped.
    std::string payload = le16(8) + le16(0) + le16(8) + le16(0) + std::string("\x01\xFE\x03\x00\xFF\xFF\xFF\xFF", 8);
    // Only bit 0 of each byte counts: 01, FE, 03 and 00 give 1, 0, 1, 0 for fuses 8 to 11, which
    // packs to 0x05.
    EXPECT_EQ(readBytes(pofFile({{6, payload}})), 0);
    EXPECT_EQ(packedFuses(16), std::string("\x00\x05", 2));
    EXPECT_EQ(devCtx().fuseMap[1], 0x05) << "nothing written past fuse 11";
}

TEST_F(Pof, UnsupportedTags)
{
    // Static storage keeps the name valid for as long as the device context may point to it.
    static const char name[] = "DEV1";
    devCtx().devName = name;
    EXPECT_EQ(readBytes(pofFile({{7, std::string(20, '\0')}})), -2);
    // The refusal depends on the device class: the class 9 device rejects tag 7, and this class 0
    // memory device rejects tag 17.
    setupDevice({64, 0});
    EXPECT_EQ(readBytes(pofFile({{17, std::string(12, '\0')}})), -2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Electrical_address_and_data tag is not supported for DEV1",
                                                  "Logical_address_and_data tag is not supported for DEV1"}));
}

TEST_F(Pof, FuseMapWriterLayout)
{
    DeviceContext& d = devCtx();
    static const char name[] = "P10";
    d.devName = name;
    d.fuseCount = 10;
    d.fuseRow = 16;
    d.blankByte = 0xFF;
    fillFuses(0);
    setFuse(1, 0);
    // Fuse 9 is bit 1 of the second data byte, so the packet data are 01 02.
    setFuse(1, 9);
    FILE* fp = std::tmpfile();
    ASSERT_EQ(writePof(fp, 1), 0);
    std::string got = contentOf(fp);
    std::fclose(fp);
    std::string want = pofFile({{1, std::string("qm505/qm401 \0", 13)},
                                {2, std::string("P10\0", 4)},
                                {5, le16(0)},
                                {17, le32(0) + le16(32) + le32(10) + le16(3) + std::string("\x01\x02", 2)}});
    EXPECT_EQ(got, want);
    // The offset skips the file header (12) and the packets with tags 1 (6 + 13), 2 (6 + 4) and 5
    // (6 + 2).
    EXPECT_EQ(got.substr(12 + 19 + 10 + 8, 6), le16(17) + le32(14)) << "tag-17 length: 2 data bytes + 12";

    // The independent checker accepts it.
    TempDir dir;
    std::string path = dir.write("out.pof", got);
    std::string cmd = "python3 " + std::string(ZEL_SOURCE_DIR) + "/tests/fixtures/mkpof.py check " + path;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buf[256];
    // The report is read to its end before pclose; closing the pipe early could kill the checker
    // while it still writes and spoil its exit status.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        report.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << report;
    EXPECT_NE(report.find("tag 17 length 14\n"), std::string::npos) << report;
    EXPECT_NE(report.find("crc ok"), std::string::npos) << report;

    fillFuses(1);
    EXPECT_EQ(readBytes(got), 0);
    EXPECT_EQ(packedFuses(10), std::string("\x01\x02", 2));
}

TEST_F(Pof, MemoryDeviceRoundTrip)
{
    setupDevice({2048, 0, 0xFF});
    DeviceContext& d = devCtx();
    for (uint32_t i = 0; i < 2048; ++i)
        d.mainBuf[i] = static_cast<uint8_t>(i * 5 + 1);
    std::vector<uint8_t> image(d.mainBuf.begin(), d.mainBuf.begin() + 2048);
    FILE* fp = std::tmpfile();
    ASSERT_EQ(writePof(fp, 0), 0);
    std::string file = contentOf(fp);
    std::fclose(fp);
    // The block description has to match the data: 4 x 512 = 2048 bytes.
    std::string head = le16(7) + le32(2048 + 12) + le32(0) + le16(4) + le16(512) + le16(255) + le16(2);
    EXPECT_NE(file.find(head), std::string::npos);
    // In order: file header, tag 1, tag 2 with a single payload byte, tag 5, the data packet and
    // the CRC packet.
    EXPECT_EQ(file.size(), 12u + 19 + 7 + 8 + (6 + 12 + 2048) + 8);

    std::fill(d.mainBuf.begin(), d.mainBuf.begin() + 2048, 0);
    fp = streamOf(file);
    EXPECT_EQ(readFuseFile(fp, FUSE_READ_MEMORY), 0);
    std::fclose(fp);
    EXPECT_EQ(std::vector<uint8_t>(d.mainBuf.begin(), d.mainBuf.begin() + 2048), image);
}

TEST_F(Pof, MemoryDataAtItsStartAddress)
{
    setupDevice({32, 0, 0xFF});
    // Start 24 with 16 bytes: only 8 fit; the packet after it still reads.
    std::string payload = le32(24) + std::string(8, '\0') + std::string(16, '\x77');
    // Success shows that the 8 surplus bytes were consumed too; otherwise the tag 5 packet and the
    // CRC would be read from the wrong place.
    EXPECT_EQ(readBytes(pofFile({{7, payload}, {5, le16(0)}})), 0);
    EXPECT_EQ(mainBytes(20, 32), std::string("\xFF\xFF\xFF\xFF") + std::string(8, '\x77'));
}

} // namespace
