/*
 * Checks the fill routine and the 16-bit sum, CRC-32 and CRC-16 over a device's main buffer. Each
 * buffer test first sets up a device, because its width and class decide the data mask, the word
 * access and the default range. Sums and CRCs then read through the exchanger that getExch returns
 * for memory type 0. The CRC-16 keeps a running state, so start, the data and the result must come
 * in that order.
 */
#include <gtest/gtest.h>

#include "buffers/checksums.h"
#include "buffers/crc16.h"
#include "buffers/data_exch.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

class Checksums : public BuffersTest {};

TEST_F(Checksums, Fill)
{
    // The stored bytes follow the data mask: at 12 bits 0x1234 becomes 0x0234, low byte first, and
    // at 4 bits 0xAB becomes 0x0B. With an odd word start the range 1 to 3 begins at 0, but its
    // end still cuts after byte 2, so the second word gets just its low byte.
    struct Case {
        const char* name;
        DevSpec dev;
        int64_t from, to;
        uint32_t pattern;
        unsigned flags;
        uint32_t checkFrom, checkTo;
        std::string expected;  // bytes [checkFrom, checkTo) afterwards
    } cases[] = {
        {"word pattern", {64, 0, 0x00, 16}, 0, 4, 0x1234, BFILL_WORD, 0, 5, std::string("\x34\x12\x34\x12\x00", 5)},
        {"word pattern, 12 bits", {64, 0, 0x00, 12}, 0, 4, 0x1234, BFILL_WORD, 0, 4, "\x34\x02\x34\x02"},
        {"odd word start rounds down", {64, 0, 0x00, 16}, 1, 3, 0x1234, BFILL_WORD, 0, 4, std::string("\x34\x12\x34\x00", 4)},
        {"byte at 1 and 2", {64, 0, 0x00, 8}, 1, 3, 0x12, 0, 0, 4, std::string("\x00\x12\x12\x00", 4)},
        {"to is exclusive", {64, 0, 0x00, 8}, 0, 3, 0xAA, 0, 0, 4, std::string("\xAA\xAA\xAA\x00", 4)},
        {"4-bit mask", {64, 0, 0x00, 4}, 0, 2, 0xAB, 0, 0, 2, "\x0B\x0B"},
    };
    for (const Case& c : cases) {
        setupDevice(c.dev);
        bfill(c.from, c.to, c.pattern, c.flags);
        EXPECT_EQ(mainBytes(c.checkFrom, c.checkTo), c.expected) << c.name;
    }
}

TEST_F(Checksums, FillDefaultsToTheMainImage)
{
    setupDevice({0x4000, 2, 0x00});
    DeviceContext& d = devCtx();
    TraceCapture trace;
    // Passing -1 for both ends selects mainStart up to devSize, which is 0x2000 to 0x4000 for this
    // class 2 device.
    bfill(-1, -1, 0xFF, 0);
    EXPECT_EQ(d.mainBuf[0x1FFF], 0x00) << "below mainStart keeps its content";
    EXPECT_EQ(d.mainBuf[0x2000], 0xFF);
    EXPECT_EQ(d.mainBuf[0x3FFF], 0xFF);
    EXPECT_EQ(d.mainBuf[0x4000], 0x00) << "the spare bytes are not filled";
    EXPECT_NE(trace.text().find("bfill from=2000 to=4000 pat=ff opfl=0\n"), std::string::npos) << trace.text();
}

TEST_F(Checksums, Sum16)
{
    setupDevice({4096, 0, 0xFF});
    IDataExch* e = getExch(0);
    // 4096 bytes of 0xFF add up to 0xFF000, and the sum keeps the low 16 bits.
    EXPECT_EQ(bufSum16(0, 4096, e), 0xF000);
    EXPECT_EQ(bufSum16(10, 10, e), 0);
    setupDevice({16, 0, 0x00, 16});
    devCtx().mainBuf[0] = 0x34;
    devCtx().mainBuf[1] = 0x12;
    devCtx().mainBuf[2] = 0x01;
    EXPECT_EQ(bufSum16(0, 4, getExch(0)), 0x1235) << "word mode adds words";
}

TEST_F(Checksums, Crc32)
{
    setupDevice({16, 0, 0x00});
    std::copy_n("123456789", 9, devCtx().mainBuf.begin());
    EXPECT_EQ(bufCrc32(0, 9, getExch(0)), 0xCBF43926u);
    EXPECT_EQ(bufCrc32(3, 3, getExch(0)), 0u);
    EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
    // The finished CRC of one part is the starting value for the next, and 0 starts a new one, so
    // data can be fed in pieces.
    EXPECT_EQ(crc32Update(crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST_F(Checksums, Crc16BytewiseAndSpanAgree)
{
    // The bit-serial definition, independent of the table.
    auto reference = [](const std::string& s) {
        uint16_t v = 0xFFFF;
        for (unsigned char b : s)
            for (int i = 0; i < 8; ++i) {
                // The low bit of v must be compared with the data bit before the shift drops it.
                bool f = ((b >> i) ^ v) & 1;
                v >>= 1;
                if (f)
                    v ^= 0x8408;
            }
        return static_cast<uint16_t>(~v);
    };
    crc16Start();
    for (char c : std::string("123456789"))
        crc16Byte(static_cast<uint8_t>(c));
    EXPECT_EQ(crc16Result(), 0x906E);
    crc16Start();
    crc16Span("123456789", 9);
    EXPECT_EQ(crc16Result(), 0x906E);

    // The step 31 is odd, so the 1000 bytes run through all 256 byte values.
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 31 + 7);
    Crc16 crc;
    crc.start();
    crc.update(data.data(), data.size());
    EXPECT_EQ(crc.result(), reference(data));
}

} // namespace
