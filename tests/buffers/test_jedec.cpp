/*
 * Feeds small fuse files built in memory to readFuseFile and checks the fuse map, the stored test
 * vectors, the messages and the return values; one test also writes a map and reads it back.
 * jedFile frames a body and adds its sum, and read() hands the text over as a stream. Vectors take
 * two steps: reading a file stores them, and parseVector then sends one through the request hook,
 * which the fixture records in requests. A parseVector check therefore needs a successful read
 * first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "buffers/fuse_map.h"
#include "buffers/jedec.h"
#include "common/run_mode.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// STX, the body, ETX and the transmission sum.
std::string jedFile(const std::string& body, bool zeroSum = false)
{
    std::string text = "\x02" + body + "\x03";
    unsigned sum = 0;
    // Unsigned, so that a byte such as 0xC8 adds 200 and not a negative number. STX and ETX count
    // too: the body "*" gives 2 + 42 + 3 = 47, written as 002F.
    for (unsigned char c : text)
        sum += c;
    char tail[8];
    // The mask keeps the sum to four digits, which with the newline and the end mark fit into
    // tail.
    std::snprintf(tail, sizeof tail, "%04X\n", zeroSum ? 0 : sum & 0xFFFF);
    return text + tail;
}

// One call of the request hook. The bytes are copied during the call, so they stay as sent even if
// the caller uses its buffer again.
struct Request {
    uint32_t pa;
    uint8_t cm, sub;
    std::string data;
    bool operator==(const Request&) const = default;
};

class Jedec : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        // Sixteen fuses in a 64-byte map: the bytes past the second one show whether a field
        // reaches beyond the fuse count.
        setupDevice({64, 9, 0xFF, 8, 16});
        bufferHooks().request = [this](uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t len) {
            requests.push_back({pa, cm, sub, std::string(reinterpret_cast<char*>(buf), len)});
            // A test sets requestResult to -1 to act out a failed transfer.
            return requestResult;
        };
        hooks().abortExchange = [this] { ++aborts; };
    }

    int read(const std::string& text, int mode = 0)
    {
        FILE* fp = streamOf(text);
        int r = readFuseFile(fp, mode);
        std::fclose(fp);
        return r;
    }
    // Fuse 0 comes first, so the text lines up with the digits of an L field.
    std::string fuses(uint32_t count)
    {
        std::string s;
        for (uint32_t n = 0; n < count; ++n)
            s += getFuse(n) ? '1' : '0';
        return s;
    }

    std::vector<Request> requests;
    int requestResult = 0;
    int aborts = 0;
};

TEST_F(Jedec, FuseFieldsAndFill)
{
    struct Case {
        const char* name;
        std::string body;
        uint8_t blank;
        std::string fuses;  // fuses 0-15 afterwards
        // F and the blank fill also cover this byte, though the device has only 16 fuses, while L
        // must leave it alone. With L14 and ten digits, just fuses 14 and 15 are set and the other
        // eight digits are dropped.
        uint8_t beyond;     // fuses 16-23 (byte 2 of the map)
    } cases[] = {
        {"L without F fills with the blank value first", "*\nQF16*\nL0 0101*\n", 0xFF, "0101111111111111", 0xFF},
        {"F0 then L", "*F0*L4 11*", 0xFF, "0000110000000000", 0},
        {"lower-case fields, blanks inside L", "*f1*l2 0 0\r\n0*", 0x00, "1100011111111111", 0xFF},
        {"C field ignored", "*F0*L0 1*C1234*", 0xFF, "1000000000000000", 0},
        {"L past fuseCount changes no other fuse", "*F0*L14 1111111111*", 0xFF, "0000000000000011", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Matters only for a body without an F field, where the blank value decides the fill.
        devCtx().blankByte = c.blank;
        EXPECT_EQ(read(jedFile(c.body)), 0);
        EXPECT_EQ(fuses(16), c.fuses);
        EXPECT_EQ(devCtx().fuseMap[2], c.beyond) << "fuses 16-23";
    }
}

TEST_F(Jedec, LFieldDoesNotWrapIntoByteZero)
{
    // A converter that, like the segment converter, maps what lies past the
    // device to byte 0.
    setupDevice({8192, 9, 0xFF, 8, 65535});
    bufferHooks().fuseAddress = [](uint32_t n) {
        return n / 8 < 8192 ? FuseAddr{n / 8, static_cast<uint8_t>(1u << (n % 8))} : FuseAddr{0, 1};
    };
    // Eight ones from fuse 65533 run to 65540, but the last valid fuse is 65534. From 65536 on the
    // converter answers byte 0, so without a check against the count bit 0 there would be set.
    EXPECT_EQ(read(jedFile("*F0*L65533 11111111*")), 0);
    EXPECT_EQ(devCtx().fuseMap[0], 0) << "fuses past the count must not wrap";
    EXPECT_NE(getFuse(65534), 0);
}

TEST_F(Jedec, TransmissionChecksum)
{
    EXPECT_EQ(read(jedFile("*F0*L0 1*", true)), 0) << "0000 is accepted";
    std::string bad = jedFile("*F0*L0 1*");
    // The last character is the newline, so this changes the last digit of the sum; the choice
    // makes sure that it really differs.
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    EXPECT_EQ(read(bad), -4);
    // A frame with no checksum after it: the next frame counts.
    EXPECT_EQ(read("\x02*L0 0*\x03\n" + jedFile("*F0*L0 1*")), 0);
    EXPECT_EQ(read("no frame here"), -3);
    // One message for the wrong sum and one for the text without a frame; the accepted files add
    // none.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Bad JeDec file checksum", "File format is not POF or JeDec"}));
}

TEST_F(Jedec, ForeignFileLikeJedutilWrites)
{
    setupDevice({64, 9, 0xFF, 8, 24});
    std::string body = "*\nQF24*\nQP20*\nF0*\nL00000 101000000000000000000001*\nL00008 11*\nC0105*\n";
    // The second L field overlaps the first and wins: it sets fuses 8 and 9 and leaves the other
    // digits of the first as they were.
    EXPECT_EQ(read(jedFile(body)), 0);
    EXPECT_EQ(fuses(24), "101000001100000000000001");
    EXPECT_TRUE(shown().empty());
}

TEST_F(Jedec, WarningAnsweredNoStops)
{
    messageAnswer = IDNO;
    EXPECT_EQ(read(jedFile("*QF99*F0*")), -2);
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0].channel, "message");
    EXPECT_EQ(ui[0].text,
              " Warning \n Fuse number mismatch \n Possibly this file is not for this deice \nContinue ?");
    EXPECT_TRUE(shown().empty()) << "no file-format message";

    messageAnswer = IDYES;
    ui.clear();
    // The pin count is what differs this time. The answer yes lets the read go on to the L field.
    EXPECT_EQ(read(jedFile("*QP24*F0*L0 1*")), 0);
    EXPECT_EQ(ui.size(), 1u);
    EXPECT_NE(getFuse(0), 0) << "the read went on";
}

// Console mode is on as well, yet the warning goes to the status channel: gang mode comes first.
// Nobody is asked, so the text lacks "Continue ?".
TEST_F(Jedec, GangModeSendsWarningsAndGoesOn)
{
    g_gangIndex = 0;
    g_consoleMode = true;
    EXPECT_EQ(read(jedFile("*QF99*F0*L0 1*")), 0);
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0].channel, "status");
    EXPECT_EQ(ui[0].text, " Warning \n Fuse number mismatch \n Possibly this file is not for this deice ");
    EXPECT_NE(getFuse(0), 0);
}

TEST_F(Jedec, VectorsInMemoryAndInATemporaryFile)
{
    TempDir dir;
    // Makes the empty folder current, so a file created under a fixed name would be found below.
    // Declared after dir, it is undone before the folder is removed.
    ScopedChdir here(dir.path());
    // At 20 pins these are 2000 and 80000 bytes; the small store stays in memory and the large one
    // goes to a file.
    for (int count : {100, 4000}) {
        SCOPED_TRACE(count);
        std::string body = "*QV" + std::to_string(count) + "*F0*";
        for (int v = 1; v <= count; ++v) {
            std::string pins(20, '0');
            // The 1 moves with the vector number and the last pin changes too, so a vector read
            // from a wrong position shows up.
            pins[static_cast<std::size_t>(v % 20)] = '1';
            pins[19] = "HLNP"[v % 4];
            body += "V" + std::to_string(v) + " " + pins + "*\n";
        }
        ASSERT_EQ(read(jedFile(body)), 0);
        EXPECT_EQ(devCtx().testVectorCount, count);
        EXPECT_EQ(devCtx().vectors.inFile, count == 4000);
        requests.clear();
        for (int v : {0, count / 2, count - 1})
            ASSERT_EQ(parseVector(v), 0);
        ASSERT_EQ(requests.size(), 3u);
        int v = count / 2;
        // parseVector counts from 0, but the number sent counts from 1, low byte first. For 4000
        // vectors the middle one is 2001, or 0x07D1, sent as D1 07.
        std::string want = std::string(1, static_cast<char>((v + 1) & 0xFF)) + static_cast<char>((v + 1) >> 8);
        std::string pins(20, '0');
        pins[static_cast<std::size_t>((v + 1) % 20)] = '1';
        pins[19] = "HLNP"[(v + 1) % 4];
        EXPECT_EQ(requests[1], (Request{0, 0x80, 4, want + pins}));
    }
    struct stat st {};
    EXPECT_NE(::stat("tavikvec.tmp", &st), 0) << "no shared file in the current directory";
}

TEST_F(Jedec, ClockVectorsAndBadVectors)
{
    devCtx().pinCount = 4;
    ASSERT_EQ(read(jedFile("*QP4*QV3*X1*F0*V1 C01X*V2 CC00*V3 0Q10*")), 0);
    EXPECT_EQ(parseVector(0), 0);
    const std::string number("\x01\x00", 2);
    // A C pin becomes three requests with 0, 1 and 0 while the others hold still. X takes the
    // value of the X1 field, so C01X is sent as 0011, 1011, 0011.
    EXPECT_EQ(requests, (std::vector<Request>{{0, 0x80, 4, number + "0011"},
                                              {0, 0x80, 4, number + "1011"},
                                              {0, 0x80, 4, number + "0011"}}));
    requests.clear();
    ui.clear();
    EXPECT_EQ(parseVector(1), 2) << "two clocks";
    EXPECT_EQ(parseVector(2), 2) << "unknown symbol";
    EXPECT_EQ(aborts, 2);
    // A bad vector is found before anything is sent, so the device never gets half of one.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(shown(), (std::vector<std::string>{" Bad test vector with number 2 \n CC00 ",
                                                  " Bad test vector with number 3 \n 0Q10 "}));
    requestResult = -1;
    EXPECT_EQ(parseVector(0), -1);
}

TEST_F(Jedec, VectorFieldEdges)
{
    devCtx().pinCount = 4;
    // V0, a vector past QV (reported once), pins mapped past the store, and
    // a pin list that sends two pins to the same place.
    std::string body = "*QP4*QV2*F0*P4 3 2 200*V0 1111*V1 1100*V3 1111*V4 1111*V2 HLNP*";
    ASSERT_EQ(read(jedFile(body)), 0);
    // By the pin list, the symbols of V1 go to pins 4, 3, 2 and 200. 1100 thus becomes 0011, with
    // its last symbol dropped and pin 1 left at 0; HLNP becomes 0NLH in the same way.
    EXPECT_EQ(std::string(devCtx().vectors.mem.begin(), devCtx().vectors.mem.end()), "00110NLH");
    EXPECT_EQ(shown(), std::vector<std::string>{"Skipping vectors which exceedes QV field"});
}

TEST_F(Jedec, VectorStoreWithManyPins)
{
    // More pins than the pin list has entries: the rest map to themselves.
    devCtx().pinCount = 90;
    std::string pins(90, '0');
    pins[85] = '1';
    pins[89] = 'H';
    ASSERT_EQ(read(jedFile("*QP90*QV1*F0*V1 " + pins + "*")), 0);
    EXPECT_EQ(std::string(devCtx().vectors.mem.begin(), devCtx().vectors.mem.end()), pins);
}

TEST_F(Jedec, VectorPositionsBeyond32Bits)
{
    // (n - 1) x 20 passes 2^32 for this n: in 32 bits it would land on vector 1.
    const uint32_t n = 214748366;
    std::string body = "*QV" + std::to_string(n) + "*F0*V1 11110000111100001111*V" + std::to_string(n) +
                       " 00000000000000000000*";
    ASSERT_EQ(read(jedFile(body)), 0);
    ASSERT_TRUE(devCtx().vectors.inFile);
    ASSERT_EQ(parseVector(0), 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data.substr(2), "11110000111100001111");
}

TEST_F(Jedec, MissingQvIsAWarning)
{
    ASSERT_EQ(read(jedFile("*F0*V1 00000000000000000000*V2 1*")), 0);
    EXPECT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0].text, " Warning \n QV field not specified \nContinue ?");
    // Without QV there is no room for vectors: both V fields are passed over after a single
    // warning.
    EXPECT_EQ(devCtx().testVectorCount, 0);
}

TEST_F(Jedec, WriteJedecExactly)
{
    DeviceContext& d = devCtx();
    // The literal is split because a hex escape takes all hex digits that follow, and "16" would
    // become part of it.
    static const char name[] = "GAL\xC8" "16";
    d.devName = name;
    d.fuseRow = 4;
    setFuse(1, 0);
    setFuse(1, 9);
    FILE* fp = std::tmpfile();
    ASSERT_EQ(writeJedec(fp), 0);
    std::string text = contentOf(fp);
    std::fclose(fp);
    // Fuses 0 and 9 are set, and fuseRow 4 gives lines of eight digits. C0003 is the sum of the
    // map bytes, 0x01 for fuse 0 and 0x02 for fuse 9.
    std::string body = "\x02qm505/qm401(tm) Version 3.20 JeDec file for: GAL\xC8" "16\r\n*\r\nQF16*\r\nF0*\r\nL0"
                       "\r\n10000000\r\n01000000*\r\nC0003*\x03";
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04X\r\n", sum & 0xFFFF);
    EXPECT_EQ(text, body + tail);

    // A fuse-row value of 0 falls back to 20 instead of dividing by zero.
    d.fuseRow = 0;
    fp = std::tmpfile();
    ASSERT_EQ(writeJedec(fp), 0);
    EXPECT_NE(contentOf(fp).find("L0\r\n1000000001000000*"), std::string::npos);
    std::fclose(fp);

    // What we write reads back.
    fillFuses(0);
    ASSERT_EQ(read(text), 0);
    EXPECT_EQ(fuses(16), "1000000001000000");
}

TEST_F(Jedec, MemoryModeTriesPofOnlyAndSilently)
{
    setupDevice({64, 0});
    // The frame itself is valid; it is the mode that makes the result -3, and without the message
    // an ordinary read shows.
    EXPECT_EQ(read(jedFile("*F0*"), FUSE_READ_MEMORY), -3);
    EXPECT_TRUE(ui.empty());
}

TEST_F(Jedec, NoFuseMapStops)
{
    freeFuseMap();
    EXPECT_EQ(read(jedFile("*F0*")), -2);
    EXPECT_EQ(shown(), std::vector<std::string>{"No enough Memory ! (128 byte)"});
    FILE* fp = std::tmpfile();
    EXPECT_EQ(writeFuseFile(fp, 0), -2);
    std::fclose(fp);
}

} // namespace
