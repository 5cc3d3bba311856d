// The whole host stack against the programmer simulator on a virtual
// clock (tm_mul 80): identification, exchanges, and one row per simulator
// fault with the host's result and text.  After every exchange the pool
// holds its free packet again and the queue is empty.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/messages.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"
#include "tests/link/sim_port.h"

using namespace linktest;

namespace {

const char kRetryDone[] = " Communication error \nRetry counter done\nLast error code (";

progsim::Config simConfig(progsim::LinkKind kind, int model = 401)
{
    progsim::Config cfg;
    cfg.link = kind;
    cfg.identity.model = model;
    cfg.identity.serial = 1234;
    cfg.tmMulMs = 80;
    return cfg;
}

class LinkSim : public LinkTest {
protected:
    // port is built in the constructor, so the link kind is fixed before SetUp runs. SetUp then
    // takes the host's mode from the simulator, so that both sides agree on whether 7F is doubled.
    explicit LinkSim(progsim::LinkKind kind = progsim::LinkKind::Com) : port(simConfig(kind)) {}

    void SetUp() override
    {
        LinkTest::SetUp();
        useCom(port.core.link() == progsim::LinkKind::Com);
        linkPort = "COM7";
        attach(port);
        linkDeviceFields().moduleName = "27C256";
        linkDeviceFields().size = 32768;
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
        ASSERT_EQ(initPacketPool(), 2);
        reserveSpare(0);
    }

    // One exchange as the engine steps it: select first, one request, Abort.
    int exchange(uint8_t cm, uint32_t pa, Bytes* data, uint16_t sz)
    {
        setPktFlags(1);
        ReqPacket* p = getPacket();
        // -100 tells an empty pool apart from the results of the link itself.
        if (!p)
            return -100;
        p->flags = getPktFlags();
        p->cm = cm;
        p->sub = 0;
        p->pa = pa;
        p->sz = sz;
        if (cm == CM_WR)
            std::copy(data->begin(), data->end(), p->data);
        int r = sendrq(p);
        ReqPacket* out = nullptr;
        if (r == 0)
            r = readrq(&out);
        // A packet that readrq hands over goes back to the pool whatever r says. Read data is
        // copied out first; for a write the caller's bytes stay as they were.
        if (out) {
            if (cm == CM_REA)
                data->assign(out->data, out->data + sz);
            putPacket(out);
        }
        // Abort sends a closing selection and leaves the queue empty, after an error as well,
        // which the two counts verify.
        Abort();
        EXPECT_EQ(queuedPacketCount(), 0);
        EXPECT_EQ(freePacketCount(), 1);
        return r;
    }
    int readBlock(uint32_t pa, uint16_t sz, Bytes* data) { return exchange(CM_REA, pa, data, sz); }
    int writeBlock(uint32_t pa, Bytes data)
    {
        return exchange(CM_WR, pa, &data, static_cast<uint16_t>(data.size()));
    }

    SimPort port;
};

TEST_F(LinkSim, IdentifyReadWriteAndReadBack)
{
    EXPECT_EQ(Ver(), 1);
    EXPECT_EQ(getSerialNo(), 1234);
    EXPECT_EQ(port.logCount("RX 50"), 1);
    EXPECT_EQ(port.logCount("TX 20 code=04"), 1);

    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    EXPECT_EQ(data, Bytes(256, 0xFF)) << "a blank block comes run-length coded";
    EXPECT_EQ(versionBanner(), "QM-401 v7.01a");
    // Ver alone does not make the programmer known: the first selection asks for the version
    // again, and from then on the count stays at 2.
    EXPECT_EQ(port.logCount("RX 50"), 2) << "the first selection identified the programmer";

    Bytes pattern(16);
    // Starting at 7F puts the byte that COM has to double into both the write and the read-back.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(0x7F + i);
    ASSERT_EQ(writeBlock(0x100, pattern), 0);
    ASSERT_EQ(readBlock(0x100, 16, &data), 0);
    EXPECT_EQ(data, pattern);
    EXPECT_EQ(port.logCount("RX 50"), 2);
    EXPECT_TRUE(shown.empty());
}

struct FaultRow {
    const char* rule;
    const char* text;  // nullptr: the read succeeds
    bool reidentified;
};

class LinkSimFaults : public LinkSim, public ::testing::WithParamInterface<FaultRow> {};

// The first read gets the identification over with. The fault hits the second. The third shows
// that the link has recovered and whether the fault cost the identification, in which case the
// count of 50 frames rises by 1.
TEST_P(LinkSimFaults, HostResultAndText)
{
    const FaultRow& r = GetParam();
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    ASSERT_TRUE(port.addRule(r.rule)) << r.rule;
    const int versions = port.logCount("RX 50");
    port.advanceMs(100);
    const int result = readBlock(0x200, 64, &data);
    if (r.text) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(shown, std::vector<std::string>{r.text});
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(shown.empty());
    }
    // This gives leftovers of the fault time to arrive, such as an answer delayed beyond the
    // host's wait.
    port.advanceMs(2000);
    shown.clear();
    EXPECT_EQ(readBlock(0x300, 64, &data), 0) << "the next exchange works";
    EXPECT_EQ(port.logCount("RX 50") - versions, r.reidentified ? 1 : 0);
}

// A read that selects first waits 3 * 1280 = 3840 ms for a header, so a delay of 3800 succeeds and
// one of 4000 times out. Where a byte belongs to the error, it sits in the low eight bits: 0133
// for 33, FFFFF240 for 40. Time-outs and noise without a start cost the identification; the other
// errors leave it alone.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkSimFaults,
    ::testing::Values(
        FaultRow{"badcs on=read count=1", " Communication error \nRetry counter done\nLast error code (0200)\nCheck summ error",
                 false},
        FaultRow{"silence on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (FFFFFE00)\nTime-out during waiting data", true},
        FaultRow{"datalen on=read count=1", " Communication error \nRetry counter done\nLast error code (0300)\nBad packet size",
                 false},
        FaultRow{"statuslen on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (0300)\nBad packet size", false},
        FaultRow{"lenlow on=read count=1", " Communication error \nRetry counter done\nLast error code (0300)\nBad packet size",
                 false},
        FaultRow{"rfwsize on=read count=1", " Communication error \nRetry counter done\nLast error code (0300)\nBad packet size",
                 false},
        FaultRow{"badaddr on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (0400)\nBad address of data in packet", false},
        FaultRow{"type40 on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (FFFFF240)\nUnknown command from programmer (40)",
                 false},
        FaultRow{"noise on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (FFFFF100)\nToo large data sequience without command",
                 true},
        FaultRow{"lone7f on=read count=1",
                 " Communication error \nRetry counter done\nLast error code (0133)\nCommand sequence (33) inside packet", false},
        FaultRow{"delay on=read ms=3800 count=1", nullptr, false},
        FaultRow{"delay on=read ms=4000 count=1",
                 " Communication error \nRetry counter done\nLast error code (FFFFFE00)\nTime-out during waiting data", true}));

// A simulator that logs an "ERR" line fails the test unless the test said so.
void sendBadChecksum(bool declared)
{
    // The frame below carries the checksum 00 where 2D is due. The port is local, so its whole
    // life falls inside the statement that EXPECT_NONFATAL_FAILURE watches.
    SimPort p(simConfig(progsim::LinkKind::Com));
    if (declared)
        p.expectError("ERR checksum");
    p.writePacket({0x7F, 0x50, 0x04, 0x00});
}

TEST(SimulatorComplaints, FailTheTestUnlessExpected)
{
    EXPECT_NONFATAL_FAILURE(sendBadChecksum(false), "simulator: ERR checksum frame=1");
    sendBadChecksum(true);
}

TEST_F(LinkSim, ParameterRequestsForEverEndNotConnected)
{
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    ASSERT_TRUE(port.addRule("parforever"));
    linkRetry = 2;
    // The first read may have sent parameters of its own, so the test compares against this count.
    const int params = port.logCount("RX 40 PAR");
    EXPECT_EQ(readBlock(0, 16, &data), -1);
    EXPECT_EQ(shown, std::vector<std::string>{"Programmer is not connected to COM7"});
    EXPECT_EQ(port.logCount("RX 40 PAR") - params, 2) << "one parameter send per try";
    EXPECT_FALSE(isProgrammerIdentified());
}

TEST_F(LinkSim, TwoSilentAnswersAreRetried)
{
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    const int sels = port.logCount("RX 30 SEL");
    const int reads = port.logCount("RX 00 READ");
    linkRetry = 3;
    // Two silences leave the third and last try for the answer. A selection precedes each of the
    // three sends, and Abort adds the fourth.
    ASSERT_TRUE(port.addRule("silence on=read count=2"));
    EXPECT_EQ(readBlock(0x40, 32, &data), 0);
    EXPECT_EQ(port.logCount("RX 00 READ") - reads, 3);
    EXPECT_EQ(port.logCount("RX 30 SEL") - sels, 3 + 1) << "a selection before each send, and Abort's";
    EXPECT_TRUE(shown.empty());
}

TEST_F(LinkSim, LateAbortAnswerDoesNotDisturbTheNextExchange)
{
    // Option 04 marks Abort's selection. Its answer arrives after Abort has finished, and the next
    // exchange must not take it for the answer to its own selection.
    ASSERT_TRUE(port.addRule("late opt=04"));
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    port.advanceMs(1000);  // the late answer is waiting when the next exchange starts
    EXPECT_EQ(readBlock(0x100, 16, &data), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(LinkSim, ProgressThenCancelAbortsSilently)
{
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    ASSERT_TRUE(port.addRule("progressforever on=write"));
    // The user cancels while the third progress frame goes out.
    int progress = 0;
    // The sink runs as the simulator logs the frame, so the cancel falls on the same frame in each
    // run. Had the host kept waiting, the progress count would have gone beyond 3.
    port.core.setLogSink([&](const std::string& line) {
        if (line.rfind("TX 20 code=08", 0) == 0 && ++progress == 3)
            RequestAbort();
    });
    EXPECT_EQ(writeBlock(0, Bytes(16, 0)), -1);
    EXPECT_EQ(progress, 3);
    EXPECT_TRUE(shown.empty());
    // The rule has no count, so it stays in force until it is removed.
    port.core.clearRules();
    port.advanceMs(2000);
    EXPECT_EQ(readBlock(0, 16, &data), 0);
}

TEST_F(LinkSim, StrayDataDuringAWriteNeverReachesTheDevice)
{
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    linkRetry = 2;
    // The stray frame has the length of the write itself, 16, so a length check cannot tell it
    // apart. Reading the block back shows that the pattern, not the stray data, reached the
    // device.
    ASSERT_TRUE(port.addRule("stray on=write len=16 count=1"));
    const Bytes pattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(writeBlock(0x80, pattern), 0);
    EXPECT_EQ(readBlock(0x80, 16, &data), 0);
    EXPECT_EQ(data, pattern);
}

TEST_F(LinkSim, ModelChangeReloadsOnce)
{
    int reloads = 0;
    linkServiceDoubles().reloadLibrary = [&](int model) {
        ++reloads;
        g_link.g_programmerModel = model;
        return 0;
    };
    // The model is set before the first exchange, so the first identification meets it. The second
    // read finds a known programmer and reloads nothing.
    port.core.identity().model = 505;
    Bytes data;
    ASSERT_EQ(readBlock(0, 16, &data), 0);
    ASSERT_EQ(readBlock(0, 16, &data), 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(g_link.g_programmerModel, 0);
}

TEST_F(LinkSim, NewProgrammerIsIdentifiedAgain)
{
    Bytes data;
    ASSERT_EQ(readBlock(0, 16, &data), 0);
    const int versions = port.logCount("RX 50");
    // The id in the selection answer no longer matches the stored one, and that mismatch brings on
    // a new version query without any error.
    ASSERT_TRUE(port.addRule("setid id=112233 on=sel count=1"));
    ASSERT_EQ(readBlock(0, 16, &data), 0);
    EXPECT_EQ(port.logCount("RX 50") - versions, 1);
}

// The link kind is the one difference; SetUp and the exchange helpers are inherited and follow it.
class LinkSimUsb : public LinkSim {
protected:
    LinkSimUsb() : LinkSim(progsim::LinkKind::Usb) {}
};

TEST_F(LinkSimUsb, UnstuffedExchange)
{
    EXPECT_EQ(Ver(), 1);
    // On COM these 32 data bytes would travel as 64; here they go out as they are.
    Bytes pattern(32, 0x7F);
    ASSERT_EQ(writeBlock(0, pattern), 0);
    Bytes data;
    ASSERT_EQ(readBlock(0, 32, &data), 0);
    EXPECT_EQ(data, pattern);
}

} // namespace
