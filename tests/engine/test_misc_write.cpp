// The miscellaneous writes: the operation table, the questions, the data of
// each operation and the refusals.

#include "engine/misc_write.h"

#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "engine/selections.h"
#include "tests/engine/engine_fixture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Drives miscwr() through its nine operations and checks the questions asked, the requests that
// reach the simulated device, the boxes and the result line. Where confirmation applies, the
// question comes before the operation's own request, and a refusal or unsupported operation still
// ends with a ":-1" line. Some operations send the caller's data, others send the device context's
// buffers, so the tests fill whichever one is used. Recorded output accumulates, and tests that
// run several operations clear it in between.
class MiscWrite : public EngineTest {};

// The range runs from first up to but not including after, and mask holds the bytes expected for
// it.
struct MaskCase {
    uint8_t first, after;
    Bytes mask;
};

TEST(MiscWriteMask, RangeEraseMaskClipsBlockNumbers)
{
    // Block n is bit n % 8 of byte n / 8, so 0x02 to 0x04 sets bits 2 and 3, or 0x0C. Numbers
    // above 127 are cut off: 0x7F to 0xFF leaves just bit 7 of byte 15. Equal, reversed and wholly
    // out-of-range limits give length 0.
    for (const MaskCase& c : {MaskCase{0x00, 0x10, {0xFF, 0xFF}}, MaskCase{0x02, 0x04, {0x0C}},
                              MaskCase{0x00, 0xFF, Bytes(16, 0xFF)}, MaskCase{0x7F, 0xFF, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
                              MaskCase{0x05, 0x05, {}}, MaskCase{0x90, 0xFF, {}}, MaskCase{0x08, 0x02, {}}}) {
        uint8_t mask[16];
        const int n = rangeEraseMask(c.first, c.after, mask);
        // Only the returned number of bytes is compared; it ends with the byte of the last
        // selected block.
        EXPECT_EQ(Bytes(mask, mask + n), c.mask) << int(c.first) << "-" << int(c.after);
    }
}

TEST_F(MiscWrite, RangeEraseSendsTheBlockMask)
{
    use("flash-range");
    // The memory starts programmed, so a byte that reads 0xFF afterwards must have been erased by
    // this request.
    device().main.assign(device().main.size(), 0x00);
    const uint8_t data[4] = {0x02, 0x04, 0, 0};
    ASSERT_EQ(miscwr(MISC_ERASE, data, false), 0);
    const auto erases = requests(true, 0x20);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].line(), "W sub=20 pa=000000 len=1 0C");
    // 0x20000 must lie inside the erased blocks 2 and 3, and 0x40000 beyond them, which confirms
    // that the end block is exclusive.
    EXPECT_EQ(device().main[0x20000], 0xFF);
    EXPECT_EQ(device().main[0x40000], 0x00);
    EXPECT_EQ(resultLines(), (Lines{"Erasing Device:0"}));
    EXPECT_EQ(shown("box"), (Lines{"  Ok  "}));
}

TEST_F(MiscWrite, EmptyRangeIsRefusedBeforeAnythingIsSent)
{
    use("flash-range");
    // Block 0x90 is 144, above the last block 127, so the mask is empty. Even the preparation must
    // not have started, which is why the port is expected to have seen no bytes.
    const uint8_t data[4] = {0x90, 0xFF, 0, 0};
    EXPECT_EQ(miscwr(MISC_ERASE, data, false), -1);
    EXPECT_EQ(shown("box"), (Lines{"Erase range is empty"}));
    EXPECT_EQ(resultLines(), (Lines{"Erasing Device:-1"}));
    EXPECT_TRUE(port->written.empty());
}

TEST_F(MiscWrite, InteractiveEraseShowsItsProgressWindowAtTheEnd)
{
    use("flash-sect");
    std::vector<int> percents;
    hooks().ReportProgress = [&](int p) {
        percents.push_back(p);
        return 0;
    };
    std::vector<std::string> opened;
    engineHooks().BeginProgress = [&](const char* caption, bool, const char*) { opened.push_back(caption); };
    Selection sel;
    sel.fill(0xFF);
    // The last argument asks for the progress window. The second run below passes false with the
    // same data and must open none.
    ASSERT_EQ(miscwr(MISC_ERASE, sel.data(), true), 0);
    EXPECT_EQ(opened, (Lines{"Erasing Device"}));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(requests(true, 0x20).at(0).len, 128u);
    percents.clear();
    opened.clear();
    ASSERT_EQ(miscwr(MISC_ERASE, sel.data(), false), 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MiscWrite, QuestionsFollowTheConfirmationSetting)
{
    use("rom32k");
    const uint8_t one = 1;
    messageAnswers = {IDNO};
    EXPECT_EQ(miscwr(MISC_POWER_OFF, &one, false), 0);  // Power OFF asks nothing
    EXPECT_TRUE(shown("message").empty());
    // The answer is set again because the power-off above asked nothing. The refusal that follows
    // therefore belongs to the secret-bit question alone.
    messageAnswers = {IDNO};
    EXPECT_EQ(miscwr(MISC_SECRET, &one, false), -1);
    EXPECT_EQ(shown("message"), (Lines{"Confirmation|Do you want to programm secret bit?"}));
    EXPECT_EQ(resultLines().back(), "Write  secret bit(s):-1");
    ui.clear();
    optPrgConf = 0;
    EXPECT_EQ(miscwr(MISC_SECRET, &one, false), 0);
    EXPECT_TRUE(shown("message").empty());
    EXPECT_EQ(resultLines().back(), "Write  secret bit(s):0");
}

TEST_F(MiscWrite, GangServerIsNeverAsked)
{
    use("rom32k");
    g_gangIndex = 2;
    g_consoleMode = true;
    const uint8_t one = 0xFF;
    // The confirmation setting is left as the fixture has it, and with that value the same write
    // asks in the test above. The absence of a message is therefore due to the gang index and
    // console mode.
    EXPECT_EQ(miscwr(MISC_SECRET, &one, false), 0);
    EXPECT_TRUE(shown("message").empty());
    EXPECT_EQ(requests(true, 0x10).size(), 1u);
}

TEST_F(MiscWrite, LockBitsWriteChangesByte2OfTheMainBuffer)
{
    use("mcs96");
    optPrgConf = 0;
    devCtx().mainBuf[0] = 0xA1;
    devCtx().mainBuf[1] = 0xB2;
    const uint8_t data = 0x05;
    // The lock byte is stored at index 2 of the main buffer and the first three bytes are sent
    // together. The change stays in the buffer after the write, and bytes 0 and 1 must already
    // hold what the device should get.
    ASSERT_EQ(miscwr(MISC_LOCK_BITS, &data, false), 0);
    EXPECT_EQ(devCtx().mainBuf[2], 0x05);
    EXPECT_EQ(requests(true, 0x10).at(0).line(), "W sub=10 pa=000000 len=3 A1B205");
    EXPECT_EQ(resultLines().back(), "Write  MCS196 lock bits:0");
}

// Protection, configuration and encrypt-array writes on devices without them.
TEST_F(MiscWrite, OperationsTheDeviceLacksAreRefused)
{
    use("pld-seg");
    const uint8_t all = 0xFF;
    for (int op : {MISC_PROTECT, MISC_UNPROTECT, MISC_CONFIG, MISC_ENCRYPT}) {
        // Boxes and result lines are cleared on each round so they can be compared as whole lists.
        // The port log is kept, so the final check covers all four operations.
        ui.clear();
        EXPECT_EQ(miscwr(op, &all, false), -1) << op;
        EXPECT_EQ(shown("box"), (Lines{"Operation not supported by this device"})) << op;
        EXPECT_EQ(resultLines(), (Lines{std::string(miscOp(op).resultTitle) + ":-1"})) << op;
    }
    EXPECT_TRUE(port->written.empty());
}

TEST_F(MiscWrite, OnlyTheSecretWriteOfAPldBecomesTheSecurityWrite)
{
    use("pld-seg");
    optPrgConf = 0;
    const uint8_t all = 0xFF;
    ASSERT_EQ(miscwr(MISC_SECRET, &all, false), 0);
    const auto secured = requests(true, 0x10);
    // The security write is two requests in a fixed order at 0x800 and 0x802, just past the
    // 2048-byte fuse image.
    ASSERT_EQ(secured.size(), 2u);
    EXPECT_EQ(secured[0].line(), "W sub=10 pa=000800 len=2 AA55");
    EXPECT_EQ(secured[1].line(), "W sub=10 pa=000802 len=1 0F");
    EXPECT_TRUE(device().pldSecured);

    port->written.clear();
    const uint8_t one = 1;
    // Power-off uses the same sub-code 0x10 but must still send its single data byte at address 0,
    // so the PLD branch has to depend on the operation and not on the sub-code.
    ASSERT_EQ(miscwr(MISC_POWER_OFF, &one, false), 0);
    EXPECT_EQ(requests(true, 0x10).at(0).line(), "W sub=10 pa=000000 len=1 01");
    port->written.clear();
    uint8_t test[10] = {};
    ASSERT_EQ(miscwr(MISC_SELF_TEST, test, false), 0);
    EXPECT_EQ(requests(true, 0x00).at(0).len, 10u);
    EXPECT_EQ(shown("box"), (Lines{"  Ok  ", "  Ok  "}));  // the self-test shows none
}

TEST_F(MiscWrite, ConfigurationWriteSendsThePresetPreWriteAndKeepsTheBuffer)
{
    use("pic6");
    optPrgConf = 0;
    devCtx().cfgBuf[0] = 0x10;
    devCtx().cfgBuf[1] = 0x02;
    const std::vector<uint8_t> before = devCtx().cfgBuf;
    ASSERT_EQ(miscwr(MISC_CONFIG, engineCtx().configSel.data(), false), 0);
    const auto writes = requests(true, 0x30);
    ASSERT_EQ(writes.size(), 2u);
    // The buffer's first byte 0x10 goes out as 0x14, then as 0x10 in the second request. The
    // preset bit must not be left in cfgBuf, which the last check compares with the copy taken
    // beforehand.
    EXPECT_EQ(writes[0].line(), "W sub=30 pa=000000 len=2 1402");  // Watchdog bit 2 pre-set
    EXPECT_EQ(writes[1].line(), "W sub=30 pa=000000 len=2 1002");
    EXPECT_EQ(devCtx().cfgBuf, before);
}

TEST_F(MiscWrite, EncryptArrayGoesInConsecutiveRequests)
{
    use("rom32k");
    optPrgConf = 0;
    // 32 units of 16 bytes make 512 bytes, which are sent as two requests of 256.
    devCtx().encUnits = 32;
    ASSERT_EQ(miscwr(MISC_ENCRYPT, devCtx().secondMem.data(), false), 0);
    const auto writes = requests(true, 0x60);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].pa, 0u);
    EXPECT_EQ(writes[1].pa, 256u);
    EXPECT_EQ(writes[1].len, 256u);
    EXPECT_EQ(resultLines().back(), "Write Encrypt Array:0");
}

TEST_F(MiscWrite, FailedPreparationEndsWithTheResultLine)
{
    use("rom32k");
    // The port itself fails, so the operation never gets past its preparation. Exactly one result
    // line is still expected, and no buffer may be lost from the pool.
    port->failWrites = 10;
    const uint8_t one = 1;
    EXPECT_EQ(miscwr(MISC_POWER_OFF, &one, false), -1);
    EXPECT_EQ(resultLines(), (Lines{"Power OFF:-1"}));
    EXPECT_TRUE(poolFull());
}

// The nine operations on a device that has everything they need: sub-code,
// data, length and whether the question comes.
struct OpCase {
    int op;
    const char* expected;  // the operation's own request
    bool asks;
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << "op" << c.op; }

class MiscOps : public MiscWrite, public ::testing::WithParamInterface<OpCase> {};

TEST_P(MiscOps, RequestAndQuestion)
{
    const OpCase& c = GetParam();
    use("pic6");
    DeviceContext& d = devCtx();
    d.devClass = 1;               // protection needs class 1
    d.optionWord |= 1 << 9;       // protection kind 1
    d.encUnits = 1;
    d.cfgBuf[0] = 0xF3;           // Watchdog clear: only the write itself below
    d.cfgBuf[1] = 0x3F;
    for (int i = 0; i < 16; ++i)
        d.secondMem[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    d.mainBuf[0] = 0x11;
    d.mainBuf[1] = 0x22;
    Selection data;
    // One nonzero byte shows where the caller's data ends up. Operations 6, 7 and 8 ignore it: the
    // configuration comes from cfgBuf, the other two from secondMem. Operation 3 puts it behind
    // the first two main-buffer bytes.
    data.fill(0x00);
    data[0] = 0x5C;
    ASSERT_EQ(miscwr(c.op, data.data(), false), 0);
    EXPECT_EQ(shown("message").size(), c.asks ? 1u : 0u);
    const auto all = requests();
    ASSERT_FALSE(all.empty());
    // Preparation requests come first, so only the last one is checked. The comparison is by
    // prefix because the 128-byte payloads are spelled out only as far as their first two bytes.
    EXPECT_EQ(all.back().line().substr(0, std::string(c.expected).size()), c.expected);
    EXPECT_EQ(resultLines(), (Lines{std::string(miscOp(c.op).resultTitle) + ":0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Nine, MiscOps,
    ::testing::Values(OpCase{0, "W sub=10 pa=000000 len=1 5C", true},
                      OpCase{1, "W sub=20 pa=000000 len=128 5C00", true},
                      OpCase{2, "W sub=10 pa=000000 len=1 5C", false},
                      OpCase{3, "W sub=10 pa=000000 len=3 11225C", true},
                      OpCase{4, "W sub=40 pa=000000 len=128 5C00", true},
                      OpCase{5, "W sub=50 pa=000000 len=1 5C", true},
                      OpCase{6, "W sub=30 pa=000000 len=2 F33F", true},
                      OpCase{7, "W sub=60 pa=000000 len=16 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF", true},
                      OpCase{8, "W sub=00 pa=000000 len=10 A0A1A2A3A4A5A6A7A8A9", true}));

// On class 2 with the key setting the question comes from both preparations,
// even with confirmations off.
TEST_F(MiscWrite, LocQuestionTwicePerOperationOnClass2)
{
    use("mcs96");
    optPrgConf = 0;
    const uint8_t one = 1;
    ASSERT_EQ(miscwr(MISC_POWER_OFF, &one, false), 0);
    // The main start 0x2000 and the sub-code 0x10 both have bit 7 clear.
    EXPECT_EQ(shown("message").size(), 2u);
    ui.clear();
    // The erase sub-code 0x20 has bit 7 clear as well, so both preparations ask again.
    ASSERT_EQ(miscwr(MISC_ERASE, engineCtx().sectorSel.data(), false), 0);
    EXPECT_EQ(shown("message").size(), 2u);
}

} // namespace
