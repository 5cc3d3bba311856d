// Transfers through the real link to the simulator: chunking, the fill
// request, the tail remap, the preparation, the single request and the
// pool kept whole on every failure.

#include "engine/transfers.h"

#include <gtest/gtest-spi.h>

#include <cstring>

#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "engine/device_ops.h"
#include "link/link_control.h"
#include "tests/engine/engine_fixture.h"
#include "tests/progsim/rules.h"

using namespace enginetest;

namespace {

// Fixture for tests that call the transfer functions directly and then read the requests that
// reached the simulator's port. Direction, sub code, address and length of those requests are
// compared, together with the buffer, the simulated device and the packet pool.
class Transfers : public EngineTest {
protected:
    // ASSERT_TRUE returns from this function, not from the calling test: after a bad rule the test
    // is marked failed but runs on without it.
    void addRule(const std::string& text)
    {
        progsim::Rule r;
        std::string error;
        ASSERT_TRUE(progsim::parseRule(text, &r, &error)) << error;
        port->core.addRule(r);
    }
};

struct FillCase {
    const char* name;
    Bytes buffer;
    const char* expected;  // the write request sent
};

// GoogleTest finds this by argument type and prints the short name instead of the structure's
// contents.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// Joins the request helpers of the fixture with the parameter, so GetParam() works beside addRule
// and port.
class FillRule : public Transfers, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillRule, WriteChunkBecomesFillOnlyWhenAllWordsEqualAndLongEnough)
{
    use("rom32k");
    const FillCase& c = GetParam();
    std::copy(c.buffer.begin(), c.buffer.end(), devCtx().mainBuf.begin());
    std::string title;
    ASSERT_EQ(writeMain(0, static_cast<uint32_t>(c.buffer.size()), title), 0);
    EXPECT_EQ(title, "Write ROM");
    // Both write forms are counted together, so the chunk must have gone out exactly once, as data
    // or as fill.
    const auto writes = requests(true, 0).size() + requests(true, 1).size();
    ASSERT_EQ(writes, 1u);
    for (const Request& r : requests()) {
        // The preparation may send requests of its own; they are passed over here.
        if (r.write && (r.sub == 0 || r.sub == 1)) {
            EXPECT_EQ(r.line(), c.expected);
        }
    }
    EXPECT_TRUE(poolFull());
}

// A fill request is the length, low byte first, then the repeated word: 00 01 FF FF is 256 bytes
// of FFFF, and 05 00 12 34 is five bytes of 1234. With an odd length the last byte needs to match
// just the word's first half, so 12 fits and 13 does not. Four equal bytes are sent as data, since
// the fill request is itself four bytes long.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillRule,
    ::testing::Values(FillCase{"ff256", Bytes(256, 0xFF), "W sub=01 pa=000000 len=4 0001FFFF"},
                      FillCase{"odd5", {0x12, 0x34, 0x12, 0x34, 0x12}, "W sub=01 pa=000000 len=4 05001234"},
                      FillCase{"differs", {0x12, 0x34, 0x12, 0x34, 0x13}, "W sub=00 pa=000000 len=5 1234123413"},
                      FillCase{"four", {0x12, 0x34, 0x12, 0x34}, "W sub=00 pa=000000 len=4 12341234"}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank 512-byte range goes out as two fills of four bytes each. Progress must count the 256
// bytes that each one stands for; counting the bytes sent would stop at 8 of 512.
TEST_F(Transfers, FillRequestCountsTheChunkLengthAsProgress)
{
    use("rom32k");
    std::vector<int> percents;
    hooks().ReportProgress = [&](int p) {
        percents.push_back(p);
        // Zero lets the transfer go on; the EEPROM test below returns -1 to ask for a stop.
        return 0;
    };
    progressRange(0, 512);
    std::string title;
    ASSERT_EQ(writeMain(0, 512, title), 0);
    EXPECT_EQ(requests(true, 1).size(), 2u);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

// The data sits at the same offset in buffer and device, and the byte just before the range must
// stay blank, so a shifted start address would show.
TEST_F(Transfers, WriteProgramsTheDeviceThroughTheSimulator)
{
    use("rom32k");
    const Bytes data = ramp(0x300, 7);
    std::copy(data.begin(), data.end(), devCtx().mainBuf.begin() + 0x100);
    std::string title;
    ASSERT_EQ(writeMain(0x100, 0x400, title), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), device().main.begin() + 0x100));
    EXPECT_EQ(device().main[0xFF], 0xFF);
}

// 0x250 is 592 bytes, which makes 256 + 256 + 80. The final request asks for the remainder, not
// for a full chunk, so the buffer past the end at 0x260 keeps its 0xFF.
TEST_F(Transfers, ReadOfARangeNotAMultipleOfTheChunkEndsWithOneShortRequest)
{
    use("rom32k");
    const Bytes data = ramp(0x8000, 3);
    device().main = data;
    std::string title;
    // rrom is called after a separate preparation, while writeMain runs the preparation itself.
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(rrom(0x10, 0x10 + 0x250, title), 0);
    EXPECT_EQ(title, "Read ROM");
    const auto reads = requests(false, 0);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].line(), "R sub=00 pa=000010 len=256");
    EXPECT_EQ(reads[1].line(), "R sub=00 pa=000110 len=256");
    EXPECT_EQ(reads[2].line(), "R sub=00 pa=000210 len=80");
    EXPECT_TRUE(std::equal(data.begin() + 0x10, data.begin() + 0x260, devCtx().mainBuf.begin() + 0x10));
    EXPECT_EQ(devCtx().mainBuf[0x260], 0xFF);
    EXPECT_TRUE(poolFull());
}

// 0x1008 bytes are 16 full chunks and 8 more bytes. The remaining 8 belong at buffer offset 0x1000
// but travel with the address 0x2000, so the address on the wire and the offset in the buffer
// differ for the tail.
TEST_F(Transfers, TailOfAClass6ImageGoesToTheBootArea)
{
    use("pic6");  // size 0x1008, boot area 0x2000
    const Bytes data = ramp(0x1008, 1);
    device().main = data;
    std::string title;
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(rrom(0, 0x1008, title), 0);
    const auto reads = requests(false, 0);
    ASSERT_EQ(reads.size(), 17u);
    EXPECT_EQ(reads[15].line(), "R sub=00 pa=000F00 len=256");
    EXPECT_EQ(reads[16].line(), "R sub=00 pa=002000 len=8");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), devCtx().mainBuf.begin()));

    // Writing goes the same way, and the simulator's tail receives the last 8 bytes.
    device().main.assign(0x1008, 0xFF);
    // Drops the requests of the read, so that the search below sees the writes alone.
    port->written.clear();
    ASSERT_EQ(writeMain(0, 0x1008, title), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), device().main.begin()));
    bool tail = false;
    for (const Request& r : requests())
        tail = tail || (r.write && r.pa == 0x2000 && r.len == 8);
    EXPECT_TRUE(tail);
}

// One pair has an odd start and the other an odd end; both are refused, with the device's name in
// the message. The check comes before the preparation, so not even a key or a selection is sent.
TEST_F(Transfers, OddAddressesOfAWordDeviceAreRefusedBeforeAnythingIsSent)
{
    use("word64k");
    std::string title;
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{1, 0x100}, {0, 0x101}}) {
        ui.clear();
        EXPECT_EQ(rrom(from, to, title), -1);
        EXPECT_EQ(shown("box"), (std::vector<std::string>{"Operations with odd addresses for 27C516 are disabled"}));
    }
    EXPECT_EQ(writeMain(0, 0x101, title), -1);
    EXPECT_TRUE(requests().empty());
}

// 0xA0 and 0x80 have bit 7 set, and so has -1, which stands for no address; none of them raises
// the question. 0x2000 has it clear and is asked about, and the answer No makes the preparation
// fail.
TEST_F(Transfers, LocQuestionOnlyForAddressesWithoutBit7)
{
    use("mcs96");
    optPrgConf = 0;  // the question is asked all the same
    for (long address : {-1L, 0xA0L, 0x80L}) {
        ui.clear();
        ASSERT_EQ(TIP_ADDR(address), 0) << address;
        EXPECT_TRUE(shown("message").empty()) << address;
    }
    ui.clear();
    messageAnswers = {IDNO};
    EXPECT_EQ(TIP_ADDR(0x2000), -1);
    ASSERT_EQ(shown("message").size(), 1u);
    EXPECT_NE(shown("message")[0].find("If LOC bits in CCB are not programmed"), std::string::npos);
    // Each preparation wrote the 16-byte key.
    const auto keys = requests(true, 0x70);
    // Three quiet preparations and the refused one make four: the key is written before the
    // question is asked.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].len, 16u);
    EXPECT_TRUE(poolFull());
}

// A unit is 16 bytes, so 64 units make 1024 bytes in four requests. Their addresses continue at 0,
// 256, 512 and 768, and all 1024 bytes must arrive at the device.
TEST_F(Transfers, EncryptArrayGoesInRequestsOfAtMost256Bytes)
{
    use("rom32k");
    devCtx().encUnits = 64;  // 1024 bytes
    for (int i = 0; i < 1024; ++i)
        devCtx().secondMem[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(TIP_ADDR(-1), 0);
    const auto writes = requests(true, 0x70);
    ASSERT_EQ(writes.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(writes[k].pa, 256u * k);
        EXPECT_EQ(writes[k].len, 256u);
        EXPECT_EQ(writes[k].data[1], static_cast<uint8_t>((256 * k + 1) * 7));
    }
    EXPECT_EQ(device().regs.size(), 1024u);
    EXPECT_TRUE(poolFull());
}

// The preparation by device, setting and address: what is written, whether
// the LOC-bits question comes, and the result.
struct TipCase {
    // Class 2 runs on mcs96; another value runs on rom32k with an encryption array.
    int devClass;
    int security;
    long address;
    int prgConf;
    int answer;  // to the question, when asked
    // Lengths of the sub 70 writes joined by commas; an empty string means that none was sent.
    const char* sent;
    bool asked;
    int result;
};

void PrintTo(const TipCase& c, std::ostream* os)
{
    *os << "class" << c.devClass << "_key" << c.security << "_at" << c.address << "_conf" << c.prgConf << "_answer" << c.answer;
}

class TipMatrix : public Transfers, public ::testing::WithParamInterface<TipCase> {};

// Runs one preparation per row and checks its result, the writes it made and whether it asked. The
// pool must be full again even when the answer was No.
TEST_P(TipMatrix, KeyArrayAndQuestion)
{
    const TipCase& c = GetParam();
    use(c.devClass == 2 ? "mcs96" : "rom32k");
    // One unit is 16 bytes, the same length as the mcs96 key, so both kinds of device show "16"
    // when something is written.
    if (c.devClass != 2)
        devCtx().encUnits = 1;
    pref196Security = c.security;
    optPrgConf = c.prgConf;
    // An answer is always laid ready; the message check further down tells whether it was used.
    messageAnswers = {c.answer};
    EXPECT_EQ(TIP_ADDR(c.address), c.result);
    std::string sent;
    for (const Request& r : requests(true, 0x70))
        sent += (sent.empty() ? "" : ",") + std::to_string(r.len);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(!shown("message").empty(), c.asked);
    EXPECT_TRUE(poolFull());
}

// For class 2 the security setting governs both the key and the question: with 0 there is neither,
// even at 0x2000. For class 1 the array is sent whatever the setting, and no question comes.
// prgConf does not change the outcome, and -1 comes from the answer No alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TipMatrix,
    ::testing::Values(TipCase{2, 1, -1, 1, IDYES, "16", false, 0}, TipCase{2, 1, 0xA0, 1, IDYES, "16", false, 0},
                      TipCase{2, 1, 0x80, 0, IDYES, "16", false, 0}, TipCase{2, 1, 0x2000, 1, IDYES, "16", true, 0},
                      TipCase{2, 1, 0x2000, 0, IDYES, "16", true, 0}, TipCase{2, 1, 0x2000, 0, IDNO, "16", true, -1},
                      TipCase{2, 0, 0x2000, 1, IDYES, "", false, 0}, TipCase{1, 1, 0x2000, 1, IDYES, "16", false, 0},
                      TipCase{1, 0, 0, 1, IDYES, "16", false, 0}));

// A gang server has nobody to ask, so differing keys end the write with a status line and -1,
// where window mode would put a question.
TEST_F(Transfers, GangServerRefusesDifferingKeys)
{
    use("mcs96");
    g_gangIndex = 0;
    g_consoleMode = true;
    std::vector<std::string> status;
    hooks().statusLine = [&](const std::string& t, bool) { status.push_back(t); };
    std::memset(devCtx().secondMem.data(), 0x11, 16);
    XferState st;
    // checkKeys works on the transfer state, so the state has to be set up for the write range
    // first.
    ASSERT_EQ(initXfer(st, CM_WR, 0, 0x2000, 0x2100), 0);
    EXPECT_EQ(checkKeys(st), -1);
    EXPECT_EQ(status, (std::vector<std::string>{"  \"Security keys\" not identical to one in main buffer!"}));
    EXPECT_TRUE(shown("message").empty());
}

// 300 bytes exceed the 256 that a request carries. The length is checked before the port is used,
// and the pool is whole afterwards.
TEST_F(Transfers, RequestLongerThanAPacketIsRefusedAndNothingSent)
{
    use("rom32k");
    uint8_t data[300] = {};
    EXPECT_EQ(sendRequest(0, CM_WR, 0, data, 300), -1);
    EXPECT_EQ(shown("box"), (std::vector<std::string>{" Internal error \nRequest too long"}));
    EXPECT_TRUE(port->written.empty());
    EXPECT_TRUE(poolFull());
}

TEST_F(Transfers, NoFreePacketIsReported)
{
    use("rom32k");
    // Holding this one packet is enough to leave the pool without a free one. It has to be given
    // back at the end of the test.
    ReqPacket* held = getPacket();
    uint8_t b = 0;
    EXPECT_EQ(request(0, CM_REA, 0, &b, 1), -1);
    EXPECT_EQ(shown("box"), (std::vector<std::string>{" Internal error \nNo free buffer"}));
    EXPECT_TRUE(port->written.empty());
    putPacket(held);
}

// The preparation reads the 40-byte ident block in one request and stores it with its valid mark.
// Byte 2 is 0x1E, the code that the console ident report prints as "1EH".
TEST_F(Transfers, IdentBlockIsKeptWithItsValidMarkAndTheTypeIsSelectedAgain)
{
    use("avr19");
    ASSERT_EQ(TIP_ADDR(-1), 0);
    EXPECT_TRUE(deviceBlocks().identValid);
    EXPECT_EQ(deviceBlocks().ident[0], 19);
    EXPECT_EQ(deviceBlocks().ident[2], 0x1E);
    EXPECT_EQ(g_link.no_par, 1);
    EXPECT_EQ(g_link.pktFlags & 1, 1);
    const auto reads = requests(false, 0x80);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].len, 40u);
}

// Every failure leaves the pool whole, so the next operation finds its packet.
TEST_F(Transfers, FailedSendOrReadLeavesThePoolFull)
{
    use("rom32k");
    std::string title;
    port->failWrites = 1;  // the selection of the first request
    EXPECT_EQ(writeMain(0, 0x200, title), -1);
    EXPECT_TRUE(poolFull());

    // The rule swallows a single read, so the read fails for want of an answer. Because of count=1
    // it does not disturb the read at the end of the test.
    addRule("silence on=read count=1");
    ASSERT_EQ(TIP_ADDR(-1), 0);
    EXPECT_EQ(rrom(0, 0x200, title), -1);
    EXPECT_TRUE(poolFull());

    // A write frame that the port refuses after the selection went out.
    uint8_t data[4] = {1, 2, 3, 4};
    setPktFlags(0);
    port->failWrites = 1;
    EXPECT_EQ(request(0, CM_WR, 0, data, 4), -1);
    EXPECT_TRUE(poolFull());

    ui.clear();
    // The closing read uses the same link and pool after all three failures, and must pass without
    // an error box.
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(rrom(0, 0x200, title), 0);
    EXPECT_TRUE(shown("box").empty());
}

// The first read request goes through and the second is refused by the port. The transfer must
// stop at that point, show one box naming the port, and drop the identified state of the
// programmer.
TEST_F(Transfers, RequestWriteFailingInTheMiddleOfAReadIsShownOnce)
{
    use("rom32k");
    linkPort = "COM7";
    int reads = 0;
    // The counter moves just for frames whose second byte has a zero high nibble, because && stops
    // before ++reads otherwise. Selections and other frames pass uncounted.
    port->refuseWrite = [&reads](const Bytes& wire) { return (wire[1] & 0xF0) == 0x00 && ++reads > 1; };
    EXPECT_EQ(readDevice(-1, -1), -1);
    EXPECT_EQ(reads, 2) << "the second request was the last frame tried";
    EXPECT_EQ(shown("box"), std::vector<std::string>{"Programmer is not connected to COM7"});
    EXPECT_TRUE(poolFull());
    EXPECT_FALSE(isProgrammerIdentified());
}

// A simulator that logs an "ERR" line fails the test unless the test said so.
TEST_F(Transfers, SimulatorComplaintsFailTheTestUnlessExpected)
{
    use("rom32k");
    // A raw frame with a checksum that does not match, written straight to the port to make the
    // simulator complain.
    port->writePacket({0x7F, 0x50, 0x04, 0x00});
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Failures raised in this block are collected instead of reported, so the complaint can be
        // examined without failing this test.
        checkSimulator();
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("simulator: ERR checksum frame=1"),
              std::string::npos);
    // Expected errors are given as prefixes, so the frame number that follows in the log line need
    // not be known.
    port->expectError("ERR checksum");
    port->writePacket({0x7F, 0x50, 0x04, 0x00});
    EXPECT_TRUE(port->takeUnexpectedErrors().empty());
}

// The key bytes lie below 0x2030: a write from there asks the LOC question alone, while one from
// 0x2000 also asks about the keys. The second memory is set to 0x11 so that it differs from the
// main buffer.
TEST_F(Transfers, SecurityKeyQuestionOnlyWhenTheWriteTouchesDifferingKeyBytes)
{
    use("mcs96");
    optPrgConf = 0;
    std::memset(devCtx().secondMem.data(), 0x11, 16);
    std::string title;
    messageAnswers = {IDYES};  // LOC question of the preparation
    ASSERT_EQ(writeMain(0x2030, 0x2100, title), 0);
    EXPECT_EQ(shown("message").size(), 1u);

    ui.clear();
    // Answers are used in the order of the questions, so Yes passes the preparation and No stops
    // the write at the keys.
    messageAnswers = {IDYES, IDNO};  // LOC, then the key question
    EXPECT_EQ(writeMain(0x2000, 0x2100, title), -1);
    ASSERT_EQ(shown("message").size(), 2u);
    EXPECT_NE(shown("message")[1].find("\"Security keys\" not identical"), std::string::npos);
    EXPECT_TRUE(requests(true, 0).empty());
    EXPECT_TRUE(poolFull());
}

// The progress hook asks for a stop at once, yet the read must finish with 0. With the ramp
// starting at 1, even offsets keep their value, such as 127 at offset 126, and odd ones become 0,
// so offset 127 does not hold 128.
TEST_F(Transfers, EepromReadZeroesOddBytesAndIgnoresCancel)
{
    use("pic6");
    devCtx().oddBytesZero = 1;
    device().eeprom = ramp(128, 1);
    hooks().ReportProgress = [](int) { return -1; };  // the user cancels at once
    progressRange(0, 128);
    std::string title;
    ASSERT_EQ(readEepromAll(devCtx().secondMem.data(), title), 0);
    EXPECT_EQ(title, "Read EEPROM");
    EXPECT_EQ(devCtx().secondMem[0], 1);
    EXPECT_EQ(devCtx().secondMem[1], 0);
    EXPECT_EQ(devCtx().secondMem[126], 127);
    EXPECT_EQ(devCtx().secondMem[127], 0);
    // The EEPROM of this device is addressed from 0x4200 on the wire, not from zero.
    EXPECT_EQ(requests(false, 0).front().pa, 0x4200u);
}

// Programming can turn a 1 into a 0 but not back, so a device byte fits when it still has every 1
// bit the buffer wants. 7F against 7F fits; FE against FF does not, because bit 0 is already
// programmed. The result is 1 for a misfit and 0 for a fit.
TEST_F(Transfers, DataFitShowsTheFirstProgrammedBitTheBufferWantsBlank)
{
    use("rom32k");
    device().main[0x123] = 0x7F;  // bit 7 programmed
    devCtx().mainBuf[0x123] = 0x7F;
    device().main[0x124] = 0xFE;  // bit 0 programmed, buffer wants it blank
    std::string title;
    EXPECT_EQ(dataFitCheckRom(0x100, 0x200, title), 1);
    EXPECT_EQ(shown("box"), (std::vector<std::string>{" Device not blank \nAddress:000124 Need:FF Device:FE"}));
    EXPECT_TRUE(poolFull());
    ui.clear();
    // Wanting 00 makes FE acceptable, since the remaining bits can still be programmed.
    devCtx().mainBuf[0x124] = 0x00;
    EXPECT_EQ(dataFitCheckRom(0x100, 0x200, title), 0);
    EXPECT_TRUE(shown("box").empty());
}

// The range 0 to 0x1008 covers the whole device, which brings the configuration bytes into the
// check. The configuration buffer must be unchanged after both outcomes, fit and misfit, so the
// masking leaves no trace in it.
TEST_F(Transfers, WholeRangeFitAlsoChecksConfigurationThroughItsMask)
{
    use("pic6");
    // The buffer wants bit 3 of byte 0 blank: the description does not cover
    // it, so a programmed device bit there fits; bit 2 (Watchdog) does not.
    device().config = {0xF7, 0xFF};
    const std::vector<uint8_t> before = devCtx().cfgBuf;
    std::string title;
    EXPECT_EQ(dataFitCheckRom(0, 0x1008, title), 0);
    EXPECT_EQ(devCtx().cfgBuf, before);
    // 0xFB has bit 2 clear, a bit that the description covers, so the result changes to 1 and the
    // box names the configuration address.
    device().config = {0xFB, 0xFF};
    EXPECT_EQ(dataFitCheckRom(0, 0x1008, title), 1);
    EXPECT_EQ(devCtx().cfgBuf, before);
    EXPECT_NE(shown("box").back().find("Address:00400E"), std::string::npos);
}

} // namespace
