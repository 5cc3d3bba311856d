// The frame layer: building, stuffing, frame start, the header-wait budget
// with its re-polls, and the length checks of received frames.

#include <gtest/gtest.h>

#include "link/device_fields.h"
#include "link/framing.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"

using namespace linktest;

namespace {

// The first three bytes add up to 7F + 60 + 04 = E3, and the closing 1D brings the sum to 100.
const Bytes kRepoll{0x7F, 0x60, 0x04, 0x1D};

// The tests call the frame layer directly on a scripted port. Input is fed before the call; the
// frames written, the units asked for and the virtual clock are read back afterwards.
class Framing : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        useCom(true);
        attach(port);
    }

    // Queues one request as the head of the queue without sending it.
    ReqPacket* queue(uint8_t cm, uint16_t flags, uint16_t sz = 16, uint32_t pa = 0)
    {
        initPacketPool();
        ReqPacket* p = getPacket();
        p->cm = cm;
        p->flags = flags;
        p->sz = sz;
        p->pa = pa;
        // Head and tail name the same packet, a queue of one. gtpkt reads the head to choose its
        // wait budget, to check an answer's length and to find where answer data goes.
        g_link.hRqQ = g_link.rqTail = p;
        return p;
    }

    ScriptedPort port;
};

TEST_F(Framing, VersionAndRepollFramesAreTheKnownBytes)
{
    ASSERT_EQ(sendPacket(0x50, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(sendPacket(0x60, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(port.written.size(), 2u);
    EXPECT_EQ(hex(port.written[0]), "7F 50 04 2D");
    EXPECT_EQ(hex(port.written[1]), "7F 60 04 1D");
    EXPECT_TRUE(traced("sendPacket: size=4\n"));
}

// The length byte stays 06 in both modes because it counts the frame before doubling. On COM the
// data 7F and the checksum 7F gain a copy each, so 8 bytes go out and the trace reports 8.
TEST_F(Framing, SevenFInDataAndChecksumIsDoubledOnComOnly)
{
    // Data 7F 3C gives the checksum 7F.
    const uint8_t data[] = {0x7F, 0x3C};
    ASSERT_EQ(sendPacket(0x40, data, 2, nullptr, 0), 0);
    useCom(false);
    ASSERT_EQ(sendPacket(0x40, data, 1, data + 1, 1), 0);
    ASSERT_EQ(port.written.size(), 2u);
    EXPECT_EQ(hex(port.written[0]), "7F 40 06 7F 7F 3C 7F 7F");
    EXPECT_TRUE(traced("sendPacket: size=8\n"));
    EXPECT_EQ(hex(port.written[1]), "7F 40 06 7F 3C 7F");
}

// Bit 0 is meant for the port, not for the programmer: 31 purges and still goes out as 30.
TEST_F(Framing, PurgeOnlyWhenFunctionBitZeroIsSet)
{
    sendPacket(0x30, nullptr, 0, nullptr, 0);
    EXPECT_EQ(port.purges, 0);
    sendPacket(0x31, nullptr, 0, nullptr, 0);
    EXPECT_EQ(port.purges, 1);
    EXPECT_EQ(port.written[1][1], 0x30) << "the low nibble never reaches the wire";
}

TEST_F(Framing, FailedWriteGivesMinusOne)
{
    port.failWrites = true;
    EXPECT_EQ(sendPacket(0x50, nullptr, 0, nullptr, 0), -1);
    EXPECT_TRUE(traced("ser->writePacket()-error\n"));
}

TEST_F(Framing, WaitStartTable)
{
    // A pair of 7F stands for one literal byte, so a start is a 7F left over after pairing,
    // followed by another value. In 7F 7F 7F 20 the third 7F is the start and 20 is returned; in
    // 7F 7F 20 nothing is left over and the wait times out.
    struct Row {
        const char* what;
        Bytes input;
        int expect;
    } rows[] = {
        {"odd run of 7F", {0x7F, 0x7F, 0x7F, 0x20}, 0x20},
        {"even run is a literal", {0x7F, 0x7F, 0x20}, S_TMO},
        {"noise before start", {0x55, 0x7F, 0x30}, 0x30},
        {"silence", {}, S_TMO},
        {"1024 bytes without start", Bytes(1024, 0x55), S_NOSTART},
    };
    for (const Row& r : rows) {
        port.rx.clear();
        port.feed(r.input);
        EXPECT_EQ(waitStart(16), r.expect) << r.what;
    }
    EXPECT_TRUE(traced("------- TIMEOUT -------\n"));
}

struct BudgetRow {
    const char* what;
    int queued;  // -1 none, else the head's cm
    uint16_t flags;
    int16_t repoll;
    int deviceClass;
    int attempts;
    int repolls;
};

class FramingBudget : public Framing, public ::testing::WithParamInterface<BudgetRow> {};

// No input is fed, so the result is S_TMO in each row and the rows differ in how long gtpkt tries.
// Three attempts take 3 * 16 * 80 = 3840 ms.
TEST_P(FramingBudget, HeaderAttemptsAndRepolls)
{
    const BudgetRow& r = GetParam();
    linkDeviceFields().deviceClass = r.deviceClass;
    if (r.queued >= 0)
        queue(static_cast<uint8_t>(r.queued), r.flags);
    EXPECT_EQ(gtpkt(r.repoll), S_TMO);
    EXPECT_EQ(port.countUnits(16), r.attempts);
    EXPECT_EQ(port.countWritten(kRepoll), r.repolls);
    EXPECT_EQ(port.clockMs, 1280 * r.attempts) << "16 units of 80 ms per attempt";
}

// With repoll 1, a write gets three attempts and a repoll for each, whatever its flag; a read gets
// three with flag 1 and two with flag 0, without repolls. With repoll 0 a single attempt is left,
// except that the PLM class keeps the three or two of a read.
INSTANTIATE_TEST_SUITE_P(
    Table, FramingBudget,
    ::testing::Values(BudgetRow{"empty queue", -1, 0, 1, 0, 1, 0},
                      BudgetRow{"read, select first", CM_REA, 1, 1, 0, 3, 0},
                      BudgetRow{"read, no select", CM_REA, 0, 1, 0, 2, 0},
                      BudgetRow{"pending write", CM_WR, 1, 1, 0, 3, 3},
                      BudgetRow{"pending write, flag 0", CM_WR, 0, 1, 0, 3, 3},
                      BudgetRow{"selection in an exchange", CM_REA, 1, 0, 0, 1, 0},
                      BudgetRow{"selection, PLM device", CM_REA, 1, 0, kPlmClass, 3, 0},
                      BudgetRow{"selection, PLM, flag 0", CM_REA, 0, 0, kPlmClass, 2, 0},
                      BudgetRow{"write without repoll", CM_WR, 1, 0, 0, 1, 0}));

TEST_F(Framing, RepollWriteFailureIsNotConnected)
{
    queue(CM_WR, 1);
    port.failWrites = true;
    EXPECT_EQ(gtpkt(1), S_NOCONN);
}

TEST_F(Framing, UnitsAreSixteenPerHeaderReadAndEighteenPerBodyByte)
{
    // A status frame with one 0x7F in its data: the doubled byte costs a read.
    port.feed(progFrame(0x20, 1, 0x0C0B0A, {0x7F, 2, 3, 0}));
    ASSERT_EQ(gtpkt(0), SS_OK);
    std::vector<int> expect{16, 16};            // start byte, header
    expect.insert(expect.end(), 5 + 5 + 1, 18);  // length..ad, 4 data + the copy, checksum
    EXPECT_EQ(port.unitsAsked, expect);
    EXPECT_EQ(g_link.pkh.type, 0x20);
    EXPECT_EQ(g_link.pkh.fn, 1);
    // The wire length is 12, less 8 bytes of framing; the stuffed copy counts in neither.
    EXPECT_EQ(g_link.pkh.len, 4);
    EXPECT_EQ(g_link.pkh.data[0], 0x7F);
    EXPECT_EQ(g_link.pkh.ad[2], 0x0C);
}

TEST_F(Framing, UsbTakesSevenFLiterally)
{
    useCom(false);
    port.feed(progFrame(0x20, 1, 0, {0x7F, 0x55}, false));
    ASSERT_EQ(gtpkt(0), SS_OK);
    EXPECT_EQ(g_link.pkh.data[0], 0x7F);
    EXPECT_EQ(g_link.pkh.data[1], 0x55);
}

TEST_F(Framing, ChecksumOfSevenFIsReceivedStuffed)
{
    // 20 09 00 00 00 00 gives 0x7F with a data byte chosen to hit it.
    Bytes f{0x7F, 0x20, 0x09, 0x00, 0x00, 0x00, 0x00};
    // The checksum follows from the other bytes, so the loop tries data bytes until one yields 7F.
    // The size check below fails the test if none did.
    for (int d = 0; d < 256; ++d) {
        Bytes g = f;
        g.push_back(static_cast<uint8_t>(d));
        if (checksumOf(g) == 0x7F) {
            f = g;
            break;
        }
    }
    ASSERT_EQ(f.size(), 8u);
    f.push_back(0x7F);
    port.feed(stuffed(f));
    EXPECT_EQ(gtpkt(0), SS_OK);
    // An unread copy of the checksum could be taken for the start of the next frame.
    EXPECT_TRUE(port.rx.empty());
}

TEST_F(Framing, BadFramesTable)
{
    struct Row {
        const char* what;
        Bytes wire;
        int expect;
        const char* traceLine;
    } rows[] = {
        {"checksum", [] { Bytes f = progFrame(0x20, 1, 0, {1, 2}); f.back() ^= 1; return f; }(), S_CS,
         " - cs error\n"},
        {"lone 7F inside the body", {0x7F, 0x20, 0x0A, 0x01, 0, 0, 0, 0x7F, 0x33}, S_NPK | 0x33,
         "err - !cmb: ia|S_NPK\n"},
        {"type 0x40", progFrame(0x40, 0, 0, {}), S_UNKNOWN | 0x40, "ret gtpkt() default:\n"},
        {"data without request", progFrame(0x00, 0, 0, {1}), S_NOREQ, "ret gtpkt() hRqQ == NULL\n"},
        {"body silence", {0x7F, 0x20, 0x0A, 0x01}, S_TMO, "err - S_TMO 1\n"},
    };
    for (const Row& r : rows) {
        port.rx.clear();
        port.feed(r.wire);
        EXPECT_EQ(gtpkt(0), r.expect) << r.what;
        EXPECT_TRUE(traced(r.traceLine)) << r.what;
    }
}

TEST_F(Framing, OversizeStatusIsRefusedBeforeItsBody)
{
    // 300 data bytes: length 308 = 0x134.
    Bytes f{0x7F, 0x21, 0x34, 0x01, 0, 0, 0};
    // The low nibble of 21 holds the upper bits of the length, so 21 34 reads as type 20 and
    // length 134. The body is the data and one checksum byte.
    const size_t body = 300 + 1;
    f.insert(f.end(), body, 0x11);
    port.feed(f);
    EXPECT_EQ(gtpkt(0), S_SIZE);
    EXPECT_EQ(port.rx.size(), body) << "no body byte may be consumed";
    EXPECT_TRUE(traced("ret gtpkt() ln > RDSZ\n"));
}

// A frame without data already has 8 bytes: start, type, length, function, three address bytes and
// the checksum. A length of 5 would mean -3 data bytes.
TEST_F(Framing, LengthBelowEightIsASizeError)
{
    for (uint8_t len : {0, 5, 7}) {
        port.rx.clear();
        port.feed({0x7F, 0x20, len, 0x01, 0, 0, 0, 0xAA, 0xBB});
        EXPECT_EQ(gtpkt(0), S_SIZE) << int(len);
        EXPECT_EQ(port.rx.size(), 2u) << "nothing after the address is read";
        EXPECT_EQ(g_link.pkh.len, 0);
    }
}

TEST_F(Framing, DataAnswerLengthMustMatchTheRequest)
{
    ReqPacket* head = queue(CM_REA, 0, 4);
    port.feed(progFrame(0x00, 0, 0, {1, 2, 3}));
    EXPECT_EQ(gtpkt(0), S_SIZE);
    EXPECT_TRUE(traced("ret gtpkt() ln != hRqQ->sz\n"));

    port.rx.clear();
    port.feed(progFrame(0x00, 0, 0, {1, 2, 3, 4}));
    EXPECT_EQ(gtpkt(0), SS_OK);
    EXPECT_EQ(head->data[3], 4);

    // A run-length answer has 4 bytes whatever the size.
    head->sz = 256;
    port.rx.clear();
    port.feed(progFrame(0x00, FN_RFW, 0, {0, 1, 0xFF, 0xFF}));
    EXPECT_EQ(gtpkt(0), SS_OK);
    port.rx.clear();
    port.feed(progFrame(0x00, FN_RFW, 0, {0, 1, 0xFF}));
    EXPECT_EQ(gtpkt(0), S_SIZE);
    EXPECT_TRUE(traced("ret gtpkt() ln != 4\n"));
}

// For a write, the head's buffer holds the bytes meant for the device. gtpkt accepts the data
// frame but must not store it there, or a resend would carry 1 2 3 4 instead of 9 8 7 6.
TEST_F(Framing, DataFrameDuringAWriteLeavesTheWriteDataAlone)
{
    ReqPacket* head = queue(CM_WR, 0, 4);
    const Bytes original{9, 8, 7, 6};
    std::copy(original.begin(), original.end(), head->data);
    port.feed(progFrame(0x00, 0, 0, {1, 2, 3, 4}));
    EXPECT_EQ(gtpkt(1), SS_OK);
    EXPECT_EQ(Bytes(head->data, head->data + 4), original);
}

} // namespace
