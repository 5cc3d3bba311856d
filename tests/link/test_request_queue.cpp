// The request queue: pool, sending, answer matching with retries,
// run-length answers, progress, and Abort.  After every exchange the pool
// holds all its free packets and the queue is empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"

using namespace linktest;

namespace {

// Drives sendrq and readrq against a scripted programmer on a fake port, and checks both the
// frames sent and the way of the packets through the pool. A request takes a packet from the pool;
// sendrq selects the device when needed, writes the request and queues it; readrq matches the
// answer or tries again. Abort ends an exchange with a closing selection. The fixture leaves one
// packet free and one held as the spare, so a test has one to work with unless it gives the spare
// back.
Bytes ramp()
{
    Bytes b(256);
    for (int i = 0; i < 256; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return b;
}

const char kRetryDone[] = " Communication error \nRetry counter done\nLast error code (";

class RequestQueue : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        useCom(true);
        attach(port);
        linkDeviceFields().moduleName = "27C256";
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
        prefVerify = 0;
        linkPort = "COM7";
        ASSERT_EQ(initPacketPool(), 2);
        reserveSpare(0);
        // A known programmer: selections ask no version.
        std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
        // Stays in force for the whole test, whereas answer() scripts one reply; a command with no
        // reply scripted meets silence.
        prog.answerAlways(0x30, selAnswer(1));
    }

    ReqPacket* request(uint8_t cm, uint32_t pa, uint16_t sz, bool first = true)
    {
        // getPktFlags hands out the word and resets it, so the mark lands on this packet alone.
        setPktFlags(first ? 1 : 0);
        ReqPacket* p = getPacket();
        EXPECT_NE(p, nullptr);
        p->flags = getPktFlags();
        p->cm = cm;
        p->sub = 0;
        p->pa = pa;
        p->sz = sz;
        return p;
    }

    // The exchange ended cleanly: every packet back, nothing queued.
    void expectClean()
    {
        EXPECT_EQ(queuedPacketCount(), 0);
        // The tail is checked apart from the count, since a stale one would point at a packet
        // already back in the pool.
        EXPECT_EQ(g_link.rqTail, nullptr);
        EXPECT_EQ(freePacketCount(), 1) << "one free, one held as the spare";
    }

    // Runs one request to its answer; the packet goes back to the pool.
    int exchange(ReqPacket* p)
    {
        // readrq runs only after a good send. When either call fails, out stays null and the link
        // has returned the packet itself, so there is nothing to put back here.
        int r = sendrq(p);
        ReqPacket* out = nullptr;
        if (r == 0)
            r = readrq(&out);
        if (out)
            putPacket(out);
        // Sends one more 0x30 frame, which a test that counts selections must add.
        Abort();
        return r;
    }

    ScriptedPort port;
    // Built from port, so port has to be declared first.
    Programmer prog{port};
};

TEST_F(RequestQueue, PoolAndSpare)
{
    resetLinkContext();
    reserveSpare(0);  // before the pool exists (scan, auto-detection)
    EXPECT_EQ(getPacket(), nullptr);
    EXPECT_EQ(initPacketPool(), 2);
    reserveSpare(0);
    reserveSpare(0);
    EXPECT_EQ(freePacketCount(), 1) << "a second take changes nothing";
    ReqPacket* a = getPacket();
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(getPacket(), nullptr);
    putPacket(a);
    reserveSpare(1);
    EXPECT_EQ(freePacketCount(), 2);
    // With one free packet the spare is not taken.
    ReqPacket* b = getPacket();
    // Taking the last free packet as the spare would leave none for requests, so the count stays
    // 1.
    reserveSpare(0);
    EXPECT_EQ(freePacketCount(), 1);
    putPacket(b);
}

TEST_F(RequestQueue, FlagsWordMarksOnlyTheFirstPacket)
{
    setPktFlags(1);
    EXPECT_EQ(getPktFlags(), 1);
    EXPECT_EQ(getPktFlags(), 0);
}

TEST_F(RequestQueue, EmptyQueueReadTouchesNoPort)
{
    // A non-null start value shows that readrq itself sets the pointer to null.
    ReqPacket* out = reinterpret_cast<ReqPacket*>(1);
    EXPECT_EQ(readrq(&out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Asking for data witout request"});
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(port.unitsAsked.empty());
}

TEST_F(RequestQueue, ReadSelectsFirstThenReturnsTheData)
{
    const Bytes data = ramp();
    prog.answer(0x00, progFrame(0x00, 0, 0x000100, data));
    ReqPacket* p = request(CM_REA, 0x000100, 256);
    ASSERT_EQ(sendrq(p), 0);
    ReqPacket* out = nullptr;
    ASSERT_EQ(readrq(&out), 0);
    EXPECT_EQ(out, p);
    EXPECT_EQ(Bytes(out->data, out->data + 256), data);
    putPacket(out);
    Abort();
    expectClean();
    ASSERT_EQ(prog.frames.size(), 3u);
    EXPECT_EQ(prog.frames[0][1] & 0xF0, 0x30);
    EXPECT_EQ(prog.frames[0][3], OPT_FIRST);
    // After the zero byte come the address 0x000100 as 00 01 00 and the size 256 as 00 01, both
    // low byte first.
    EXPECT_EQ(prog.frames[1], hostFrame(0x00, {0x00, 0x00, 0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(prog.frames[2][3], OPT_END) << "Abort selects with option 4";
    EXPECT_TRUE(shown.empty());
}

TEST_F(RequestQueue, WriteFrameCarriesItsData)
{
    ReqPacket* p = request(CM_WR, 0x012345, 3, false);
    p->sub = 0x30;
    p->data[0] = 0x7F;
    p->data[1] = 2;
    p->data[2] = 3;
    prog.answer(0x80, progFrame(0x80, 0, 0x012345, {0}));
    EXPECT_EQ(exchange(p), 0);
    const auto writes = prog.framesOf(0x80);
    ASSERT_EQ(writes.size(), 1u);
    // A write has no size field: after 0x30 and the address 0x012345, sent as 45 23 01, the data
    // follows at once.
    EXPECT_EQ(writes[0], hostFrame(0x80, {0x30, 0x45, 0x23, 0x01, 0x7F, 2, 3}));
    expectClean();
}

TEST_F(RequestQueue, RunLengthAnswers)
{
    // The answer holds a length and a two-byte pattern, both low byte first. FF 00 34 12 means 255
    // bytes of 34 12 repeated: data[254] is 34, and the pattern's second byte lands in data[255],
    // one past the length. 80 00 means 128, which does not match the 256 asked for, so it is a bad
    // size.
    struct Row {
        uint16_t sz;
        Bytes answer;
        int result;
        Bytes expectHead;  // the first bytes of the data area
        uint8_t last;      // data[sz - 1]
    } rows[] = {
        {256, {0x00, 0x01, 0xFF, 0xFF}, 0, {0xFF, 0xFF, 0xFF}, 0xFF},
        {255, {0xFF, 0x00, 0x34, 0x12}, 0, {0x34, 0x12, 0x34}, 0x34},
        {256, {0x80, 0x00, 0xFF, 0xFF}, -1, {}, 0},
    };
    for (const Row& r : rows) {
        shown.clear();
        prog.answer(0x00, progFrame(0x00, FN_RFW, 0x000200, r.answer));
        ReqPacket* p = request(CM_REA, 0x000200, r.sz);
        ASSERT_EQ(sendrq(p), 0);
        ReqPacket* out = nullptr;
        EXPECT_EQ(readrq(&out), r.result) << r.sz;
        if (r.result == 0) {
            ASSERT_EQ(out, p);
            EXPECT_EQ(Bytes(p->data, p->data + 3), r.expectHead);
            EXPECT_EQ(p->data[r.sz - 1], r.last);
            EXPECT_EQ(p->data[255], r.sz == 255 ? 0x12 : 0xFF) << "an odd size writes one byte more";
            putPacket(out);
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{std::string(kRetryDone) + "0300)\nBad packet size"});
        }
        Abort();
        expectClean();
    }
}

TEST_F(RequestQueue, WrongAddressShowsTheRetryText)
{
    // linkRetry is left as it is, and the r=1 in the trace shows that this one wrong answer uses
    // up the tries.
    prog.answer(0x00, progFrame(0x00, 0, 0x000300, Bytes(16, 0)));
    EXPECT_EQ(exchange(request(CM_REA, 0x000200, 16)), -1);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(kRetryDone) + "0400)\nBad address of data in packet"});
    EXPECT_TRUE(traced("readrq() err pkh.ad=000300 hRqQ->pa=200 \n"));
    EXPECT_TRUE(traced("retry counter is exhaust r=1\n"));
    expectClean();
}

TEST_F(RequestQueue, SilentAnswersAreRetriedAfterANewSelection)
{
    linkRetry = 3;
    prog.answer(0x00, Bytes{});
    prog.answer(0x00, Bytes{});
    prog.answer(0x00, progFrame(0x00, 0, 0x000000, Bytes(8, 0x5A)));
    EXPECT_EQ(exchange(request(CM_REA, 0, 8)), 0);
    EXPECT_EQ(prog.count(0x00), 3);
    // Each try begins with a new selection, so three tries give three, and the Abort in exchange
    // makes four.
    EXPECT_EQ(prog.count(0x30), 3 + 1) << "three selections and Abort's";
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(isProgrammerIdentified()) << "time-outs inside the tries forget nothing";
    expectClean();
}

TEST_F(RequestQueue, SilenceAfterAllTriesIsATimeOut)
{
    EXPECT_EQ(exchange(request(CM_REA, 0, 8)), -1);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(kRetryDone) + "FFFFFE00)\nTime-out during waiting data"});
    // Unlike a time-out inside the tries, running out of tries in silence makes the link forget
    // the programmer.
    EXPECT_FALSE(isProgrammerIdentified());
    expectClean();
}

TEST_F(RequestQueue, StatusThatGoesOnCountsATry)
{
    // This status frame does not count as progress: it uses up the try and ends as S_MORE.
    prog.answer(0x00, progFrame(0x20, 0, 0, {}));
    EXPECT_EQ(exchange(request(CM_REA, 0, 8)), -1);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(kRetryDone) + "FFFFF000)\nMore retry needed"});
    expectClean();
}

TEST_F(RequestQueue, ProgressFramesRestartTheTries)
{
    // All frames go out as one reply to a single write. If the progress frames counted as tries,
    // the one default try would be gone before the acknowledgement.
    Bytes answers;
    for (int k = 0; k < 3; ++k) {
        Bytes f = progFrame(0x20, 8, 0x000000 | 0x01, {0, 0, 50});
        answers.insert(answers.end(), f.begin(), f.end());
    }
    Bytes ack = progFrame(0x80, 0, 0x000000, {0});
    answers.insert(answers.end(), ack.begin(), ack.end());
    prog.answer(0x80, answers);
    EXPECT_EQ(exchange(request(CM_WR, 0, 4)), 0);
    EXPECT_TRUE(shown.empty());
    expectClean();
}

TEST_F(RequestQueue, CancelDuringProgressAbortsSilently)
{
    prog.answer(0x80, progFrame(0x20, 8, 0x000001, {0, 0, 50}));
    ReqPacket* p = request(CM_WR, 0, 4);
    ASSERT_EQ(sendrq(p), 0);
    // The cancel is already pending when readrq starts. readrq then runs Abort and returns the
    // packet to the pool, so the test puts nothing back.
    RequestAbort();
    ReqPacket* out = nullptr;
    EXPECT_EQ(readrq(&out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(shown.empty()) << "a cancel shows nothing";
    EXPECT_EQ(prog.framesOf(0x30).back()[3], OPT_END) << "readrq ran Abort";
    EXPECT_TRUE(traced("-s- Abort() --  \n"));
    expectClean();
}

TEST_F(RequestQueue, StrayDataFrameNeverBecomesWriteData)
{
    linkRetry = 2;
    const Bytes original{9, 8, 7, 6};
    ReqPacket* p = request(CM_WR, 0x10, 4);
    std::copy(original.begin(), original.end(), p->data);
    // The stray frame has the right address and length, so copying it would replace the write's
    // data in the packet before the resend.
    prog.answer(0x80, progFrame(0x00, 0, 0x10, {0xEE, 0xEE, 0xEE, 0xEE}));
    prog.answer(0x80, progFrame(0x80, 0, 0x10, {0}));
    EXPECT_EQ(exchange(p), 0);
    const auto writes = prog.framesOf(0x80);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], writes[0]) << "the resent write carries the original data";
    // Seven bytes come before the data: start, command and length, then one byte from sub and
    // three of address. The last byte is the checksum.
    EXPECT_EQ(Bytes(writes[1].begin() + 7, writes[1].end() - 1), original);
    expectClean();
}

TEST_F(RequestQueue, WrongFrameKindsAreUnknownCommands)
{
    prog.answer(0x80, progFrame(0x00, 0, 0x10, {1, 2, 3, 4}));
    EXPECT_EQ(exchange(request(CM_WR, 0x10, 4)), -1);
    prog.answer(0x00, progFrame(0x80, 0, 0x10, {0}));
    EXPECT_EQ(exchange(request(CM_REA, 0x10, 4)), -1);
    // The low byte of the code is the command received: 00 for data answering a write, 80 for a
    // write acknowledgement answering a read.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         std::string(kRetryDone) + "FFFFF200)\nUnknown command from programmer (00)",
                         std::string(kRetryDone) + "FFFFF280)\nUnknown command from programmer (80)"}));
    expectClean();
}

TEST_F(RequestQueue, WriteAckWithAMessageShowsIt)
{
    // A nonzero first byte means that a message follows, here 01 00, which is kind 1. Its text is
    // shown without the retry heading.
    prog.answer(0x80, progFrame(0x80, 0, 0x10, {1, 1, 0}));
    EXPECT_EQ(exchange(request(CM_WR, 0x10, 4)), -1);
    EXPECT_EQ(shown, std::vector<std::string>{"Sorry, no this format yet"});
    expectClean();
}

TEST_F(RequestQueue, SelectionFailureEndsSendrq)
{
    prog.answerAlways(0x30, Bytes{});
    ReqPacket* p = request(CM_REA, 0, 8);
    EXPECT_EQ(sendrq(p), -1);
    EXPECT_EQ(prog.count(0x00), 0) << "nothing is requested without a selection";
    // sendrq has returned the packet to the pool itself, so p must not be put back here.
    EXPECT_EQ(queuedPacketCount(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Programmer is not connected to COM7"});
    Abort();
    expectClean();
}

TEST_F(RequestQueue, FailedRequestWriteIsShownAndEmptiesTheQueue)
{
    // Writes fail from the frame after `good` on: the request right after the
    // selection, or a second request while the first one is queued.
    for (int good : {1, 2}) {
        shown.clear();
        // The second round has two requests out at once, so the spare is needed as well.
        reserveSpare(1);
        ASSERT_EQ(freePacketCount(), 2);
        initVersionRecord(g_link.g_versionRecord);
        int writes = 0;
        // The old handler answers first and the flag is set after it. With good = 1 the selection
        // passes and the request fails; with good = 2 the first request passes too and the second
        // fails.
        auto answer = port.onWrite;
        port.onWrite = [&](const Bytes& f) {
            answer(f);
            port.failWrites = ++writes >= good;
        };
        EXPECT_EQ(sendrq(request(CM_REA, 0, 8)), good == 1 ? -1 : 0) << good;
        if (good == 2) {
            EXPECT_EQ(sendrq(request(CM_REA, 8, 8, false)), -1);
        }
        EXPECT_EQ(shown, std::vector<std::string>{"Programmer is not connected to COM7"}) << good;
        EXPECT_EQ(queuedPacketCount(), 0) << good;
        EXPECT_EQ(freePacketCount(), 2) << good;
        EXPECT_FALSE(isProgrammerIdentified()) << good;
        // The lambda refers to locals of this round, so it has to go before they do.
        port.onWrite = answer;
        port.failWrites = false;
        std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    }
}

TEST_F(RequestQueue, OversizeRequestIsRefused)
{
    ReqPacket* p = request(CM_WR, 0, 300);
    EXPECT_EQ(sendrq(p), -1);
    EXPECT_EQ(queuedPacketCount(), 0);
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(traced("sendrq() sz=300 > RDSZ\n"));
    // A request refused for its size stays with the caller, unlike one that fails later, so it is
    // put back here.
    putPacket(p);
    expectClean();
}

TEST_F(RequestQueue, AbortDropsInputAndForgetsBufferedBytes)
{
    port.feed({0x11, 0x22});
    Abort();
    // The purge drops what waits at the port, and the reset forgets bytes already buffered.
    EXPECT_EQ(port.purges, 1);
    EXPECT_EQ(port.unitsAsked.back(), 1) << "one unit of waiting for a frame start";
    EXPECT_EQ(port.resets, 1);
}

} // namespace

namespace {

TEST_F(RequestQueue, NoTriesStillMakesOneAndAKnownCode)
{
    linkRetry = 0;
    EXPECT_EQ(exchange(request(CM_REA, 0, 8)), -1);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(kRetryDone) + "FFFFFE00)\nTime-out during waiting data"});
    // With linkRetry at 0 the request still goes out once, so the error shown has a real code
    // behind it.
    EXPECT_EQ(prog.count(0x00), 1);
    expectClean();
}

TEST_F(RequestQueue, InstalledHooksReachTheLink)
{
    installLinkHooks();
    // The programmer id set by the fixture does not make the version known; the answer to Ver()
    // does.
    EXPECT_FALSE(hooks().versionKnown());
    prog.answer(0x50, versionAnswer(401, 3));
    EXPECT_EQ(Ver(), 1);
    EXPECT_TRUE(hooks().versionKnown());
    EXPECT_EQ(hooks().openPortName(), "COM7");
    sendrq(request(CM_REA, 0, 8, false));
    hooks().abortExchange();
    EXPECT_EQ(prog.framesOf(0x30).back()[3], OPT_END);
    expectClean();
}

} // namespace
