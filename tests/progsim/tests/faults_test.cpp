// Fault rules: each produces exactly its planned bytes; seeds replay.

#include <memory>

#include "tests/progsim/tests/sim_test_util.h"

namespace progsim::test {
namespace {

// Runs fault rules against a simulated host and compares the answers with planned bytes. Rule
// texts are parsed into the config before the host is built; the host then sends a command, the
// core applies the rules that match it, and the test collects the result through exchange, drain
// or a poll at the virtual time h.now. Frames are counted from the host's first one, so after
// readyHost the selection has already been frame 1 and rules for selections have met it once. COM
// tests look at stuffed bytes, USB tests at transfers.
Rule rule(const std::string& text)
{
    Rule r;
    std::string err;
    EXPECT_TRUE(parseRule(text, &r, &err)) << err;
    return r;
}

// A host that has selected rom32k and planted 12 34 at 0x10.
std::unique_ptr<VirtualHost> readyHost(LinkKind link, const std::vector<std::string>& rules)
{
    Config c = comConfig();
    c.link = link;
    c.profiles.push_back(*findBuiltinProfile("rom32k"));
    for (const std::string& r : rules)
        c.rules.push_back(rule(r));
    auto h = std::make_unique<VirtualHost>(c);
    h->exchange(0x31, h->select("27C256"));
    std::string err;
    EXPECT_TRUE(h->core.setArea("27C256", "main", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, &err));
    return h;
}

struct PlannedCase {
    const char* rule;
    const char* wire;  // COM wire bytes answering READ sub=00 pa=000010 sz=2
};

TEST(Faults, EachRuleProducesExactlyThePlannedBytes)
{
    // The first row is the undamaged answer: 7F + 0A + 10 + 12 + 34 = DF, so the checksum is 21.
    // lenlow, type40, badaddr, datalen, rfwlen and rfwsize change the frame and recompute the
    // checksum (in badaddr, 11 for 10 gives 20), so a checksum test alone cannot find them. drop,
    // dup and lone7f keep the 21. at counts from 0 at the start byte: at=3 is the 00 after the
    // length. The last three rows do not match this read and leave it whole.
    const PlannedCase cases[] = {
        {"", "7F 00 0A 00 10 00 00 12 34 21"},
        {"badcs on=read", "7F 00 0A 00 10 00 00 12 34 22"},
        {"drop on=read at=3", "7F 00 0A 10 00 00 12 34 21"},
        {"dup on=read at=3", "7F 00 0A 00 00 10 00 00 12 34 21"},
        {"trunc on=read at=5", "7F 00 0A 00 10"},
        {"lenlow on=read", "7F 00 04 00 10 00 00 12 34 27"},
        {"type40 on=read", "7F 40 0A 00 10 00 00 12 34 E0"},
        {"badaddr on=read", "7F 00 0A 00 11 00 00 12 34 20"},
        {"datalen on=read", "7F 00 0B 00 10 00 00 12 34 00 20"},
        {"rfwlen on=read", "7F 00 0E 01 10 00 00 02 00 12 34 00 00 1A"},
        {"rfwsize on=read size=1", "7F 00 0C 01 10 00 00 01 00 12 34 1D"},
        {"stray on=read len=2", "7F 00 0A 00 10 00 00 EE EE 89 7F 00 0A 00 10 00 00 12 34 21"},
        {"noise on=read n=8", "55 55 55 55 55 55 55 55"},
        {"lone7f on=read at=5 byte=33", "7F 00 0A 00 10 7F 33 00 00 12 34 21"},
        {"even7f on=read", "7F 7F 20 7F 00 0A 00 10 00 00 12 34 21"},
        {"silence on=read", ""},
        {"badcs on=sel", "7F 00 0A 00 10 00 00 12 34 21"},
        {"badcs on=read sub=30", "7F 00 0A 00 10 00 00 12 34 21"},
        {"badcs on=read pa=000011", "7F 00 0A 00 10 00 00 12 34 21"},
    };
    for (const PlannedCase& c : cases) {
        std::vector<std::string> rules;
        // parseRule refuses an empty text, so the undamaged case runs with an empty list instead.
        if (*c.rule)
            rules.push_back(c.rule);
        auto hp = readyHost(LinkKind::Com, rules);
        VirtualHost& h = *hp;
        h.send(0x00, h.read(0, 0x10, 2));
        EXPECT_EQ(hexOf(h.drain()), hexOf(hex(c.wire))) << c.rule;
    }
}

TEST(Faults, EveryInjectedFaultIsLoggedWithItsFrame)
{
    auto hp = readyHost(LinkKind::Com, {"badcs on=read nth=2"});
        VirtualHost& h = *hp;
    h.exchange(0x00, h.read(0, 0x10, 2));
    h.exchange(0x00, h.read(0, 0x10, 2));
    h.exchange(0x00, h.read(0, 0x10, 2));
    int faults = 0;
    for (const std::string& l : h.core.log())
        faults += l.rfind("FAULT ", 0) == 0;
    EXPECT_EQ(faults, 1);
    // The selection is frame 1, so the second read is frame 3.
    EXPECT_TRUE(h.logHas("FAULT badcs frame=3"));
}

TEST(Faults, StatusLengthAbove256)
{
    auto hp = readyHost(LinkKind::Com, {"statuslen on=read"});
        VirtualHost& h = *hp;
    const auto frames = h.exchange(0x00, h.read(0, 0x10, 2));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 308u);
    // 308 is 0x134: the length's high part travels in the low nibble of the function byte, 21, and
    // the rest in the length byte, 34.
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 4), hex("7F 21 34 00"));
}

TEST(Faults, DelayInMillisecondsAndInUnits)
{
    auto hp = readyHost(LinkKind::Com, {"delay on=read ms=5", "delay on=ver units=2"});
        VirtualHost& h = *hp;
    h.send(0x00, h.read(0, 0x10, 2));
    // Without a baud rate the rule makes the only wait: 5 ms here, and 2 units of 80 ms for the
    // version query.
    EXPECT_TRUE(h.core.poll(h.now).empty());
    EXPECT_EQ(h.core.nextDueTime(), h.now + 5000);
    h.now += 5000;
    EXPECT_EQ(splitFrames(h.core.poll(h.now), true).size(), 1u);

    h.send(0x50, {});
    EXPECT_EQ(h.core.nextDueTime(), h.now + 2 * 80 * 1000);
}

TEST(Faults, RuleSelectionByNthFrameFromCountAndName)
{
    struct Case {
        const char* rule;
        std::vector<bool> damaged;  // per read, 4 reads after the selection (frame 1)
    };
    // Read i, from 0, is frame i + 2, so frame=4 is the third read and from=3 starts at the
    // second. With on=read, nth and count go by reads, not by all frames. count=0 sets no limit,
    // and name is compared with the selected module.
    const Case cases[] = {
        {"badcs on=read nth=2", {false, true, false, false}},
        {"badcs frame=4", {false, false, true, false}},
        {"badcs from=3", {false, true, true, true}},
        {"badcs on=read count=2", {true, true, false, false}},
        {"badcs on=read count=0", {true, true, true, true}},
        {"badcs name=27C256", {true, true, true, true}},
        {"badcs name=27C512", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        auto hp = readyHost(LinkKind::Com, {c.rule});
        VirtualHost& h = *hp;
        for (std::size_t i = 0; i < c.damaged.size(); ++i) {
            const auto frames = h.exchange(0x00, h.read(0, 0x10, 2));
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(!frameChecksumOk(frames[0]), c.damaged[i]) << c.rule << " read " << i;
        }
    }
}

std::vector<std::string> randomRun(std::uint64_t seed)
{
    Config c = comConfig();
    c.seed = seed;
    c.profiles.push_back(*findBuiltinProfile("rom32k"));
    c.rules.push_back(rule("badcs on=read p=0.3"));
    c.rules.push_back(rule("silence on=read p=0.2"));
    c.rules.push_back(rule("delay on=read p=0.2 ms=3"));
    VirtualHost h(c);
    h.exchange(0x31, h.select("27C256"));
    for (int i = 0; i < 40; ++i)
        h.exchange(0x00, h.read(0, static_cast<std::uint32_t>(i * 256), 256));
    return h.core.log();
}

TEST(Faults, TheSameSeedReplaysTheSameLog)
{
    const auto a = randomRun(42);
    EXPECT_EQ(a, randomRun(42));
    EXPECT_NE(a, randomRun(43));
    int faults = 0;
    for (const std::string& l : a)
        faults += l.rfind("FAULT ", 0) == 0;
    // Guards against two equal logs without faults: badcs alone, at p=0.3 over 40 reads, would be
    // expected about 12 times.
    EXPECT_GT(faults, 5);
}

TEST(Faults, UsbTransferShapes)
{
    {
        auto hp = readyHost(LinkKind::Usb, {"split on=read parts=3"});
        VirtualHost& h = *hp;
        h.send(0x00, h.read(0, 0x10, 2));
        const auto t = h.core.pollTransfers(h.now);
        ASSERT_EQ(t.size(), 3u);
        // Joined in order the pieces give the whole frame; where the cuts fall is left open.
        EXPECT_EQ(hexOf(t[0].bytes) + " " + hexOf(t[1].bytes) + " " + hexOf(t[2].bytes),
                  "7F 00 0A 00 10 00 00 12 34 21");
    }
    {
        auto hp = readyHost(LinkKind::Usb, {"zlp on=read"});
        VirtualHost& h = *hp;
        h.send(0x00, h.read(0, 0x10, 2));
        const auto t = h.core.pollTransfers(h.now);
        ASSERT_EQ(t.size(), 2u);
        // The empty transfer comes before the answer, so a reader that takes it for the end misses
        // the frame.
        EXPECT_EQ(t[0].kind, Transfer::Kind::ZeroLength);
        EXPECT_EQ(hexOf(t[1].bytes), "7F 00 0A 00 10 00 00 12 34 21");
    }
    for (const char* r : {"stall on=read", "oversize on=read"}) {
        auto hp = readyHost(LinkKind::Usb, {r});
        VirtualHost& h = *hp;
        h.send(0x00, h.read(0, 0x10, 2));
        auto t = h.core.pollTransfers(h.now);
        // The stall or the 600 bytes take the answer's place. The answer itself is kept and comes
        // out undamaged after resetPipes, however much time passes first.
        ASSERT_EQ(t.size(), 1u) << r;
        if (std::string(r).rfind("stall", 0) == 0)
            EXPECT_EQ(t[0].kind, Transfer::Kind::Stall);
        else
            EXPECT_EQ(t[0].bytes.size(), 600u);
        h.now += 1000000;
        EXPECT_TRUE(h.core.pollTransfers(h.now).empty()) << "held until the pipes are reset";
        h.core.resetPipes(h.now);
        t = h.core.pollTransfers(h.now);
        ASSERT_EQ(t.size(), 1u) << r;
        EXPECT_EQ(hexOf(t[0].bytes), "7F 00 0A 00 10 00 00 12 34 21") << r;
        EXPECT_TRUE(h.logHas("USB R"));
    }
    {
        auto hp = readyHost(LinkKind::Usb, {"disconnect on=read"});
        VirtualHost& h = *hp;
        h.send(0x00, h.read(0, 0x10, 2));
        const auto t = h.core.pollTransfers(h.now);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].kind, Transfer::Kind::Disconnect);
    }
}

TEST(Faults, UsbMergeSendsAWritesFramesInOneTransfer)
{
    Profile p = *findBuiltinProfile("rom32k");
    // One progress frame before the ack gives merge two frames to join.
    p.progressFrames = 1;
    Config c = comConfig();
    c.link = LinkKind::Usb;
    c.profiles.push_back(p);
    c.rules.push_back(rule("merge on=write"));
    VirtualHost h(c);
    h.exchange(0x31, h.select("27C256"));
    h.send(0x80, h.write(0, 0, hex("00")));
    const auto t = h.core.pollTransfers(h.now);
    ASSERT_EQ(t.size(), 1u);
    const auto frames = splitFrames(t[0].bytes, false);
    ASSERT_EQ(frames.size(), 2u);
    // Byte 3 is the status: 8 marks progress, while the final ack has 0.
    EXPECT_EQ(frames[0][3], 8);
    EXPECT_EQ(frames[1], codec::progFrame(0x80, 0, {0, 0, 0}, {0}));
}

TEST(Faults, BusyHoldsTheAckUntilEnoughRepolls)
{
    auto hp = readyHost(LinkKind::Com, {"busy on=write n=2"});
        VirtualHost& h = *hp;
    // The write itself gets no answer. With n=2 the first 0x60 still brings status 8, and the
    // second brings the write's ack.
    auto a = h.exchange(0x80, h.write(0, 0, hex("00")));
    EXPECT_TRUE(a.empty());
    a = h.exchange(0x60, {});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 8);
    a = h.exchange(0x60, {});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], codec::progFrame(0x80, 0, {0, 0, 0}, {0}));
}

TEST(Faults, EndlessProgressUntilTheNextCommand)
{
    auto hp = readyHost(LinkKind::Com, {"progressforever on=write"});
        VirtualHost& h = *hp;
    h.send(0x80, h.write(0, 0, hex("00")));
    // 8 units of 80 ms are 640000 us, so frames fall at 0, 640000, 1280000 and 1920000; the extra
    // microsecond keeps the last one clear of the limit.
    const auto frames = splitFrames(h.drain(3 * 640000 + 1), true);
    EXPECT_EQ(frames.size(), 4u) << "one at once, then every 8 units";
    for (const Bytes& f : frames)
        EXPECT_EQ(f[3], 8);
    // The new command ends the progress: its own answer is the one frame left, with status 1.
    h.send(0x31, h.select("27C256", 0x04));
    const auto after = splitFrames(h.drain(), true);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][3], 1);
}

TEST(Faults, ParForeverKeepsAskingForParameters)
{
    auto hp = readyHost(LinkKind::Com, {"parforever on=sel count=1"});
        VirtualHost& h = *hp;
    h.exchange(0x40, {0});
    // count=1 was used up by the selection in readyHost, yet the effect stays: byte 10 is 1 in
    // each later answer, although 0x40 follows every time.
    for (int i = 0; i < 3; ++i) {
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0][10], 1);
        h.exchange(0x40, {0});
    }
}

TEST(Faults, SelectionBehaviourRules)
{
    {
        // The selection in readyHost was the first, so nth=2 hits the next one: status 2, then 1
        // again.
        auto hp = readyHost(LinkKind::Com, {"missing on=sel nth=2"});
        EXPECT_EQ(hp->exchange(0x31, hp->select("27C256"))[0][3], 2);
        EXPECT_EQ(hp->exchange(0x31, hp->select("27C256"))[0][3], 1);
    }
    {
        // The Abort selection answered late, or not at all.
        auto hp = readyHost(LinkKind::Com, {"late opt=04", "silence opt=04 nth=2"});
        // late with no time given waits 4 units, 320 ms. nth=2 counts only selections with option
        // 04, so the one in readyHost does not shift it.
        hp->send(0x31, hp->select("27C256", 0x04));
        EXPECT_EQ(hp->core.nextDueTime(), hp->now + 4 * 80 * 1000);
        EXPECT_EQ(splitFrames(hp->drain(), true).size(), 1u);
        EXPECT_TRUE(hp->exchange(0x31, hp->select("27C256", 0x04)).empty());
        EXPECT_EQ(hp->exchange(0x31, hp->select("27C256", 0x02)).size(), 1u);
    }
}

struct StatusCase {
    const char* rule;
    const char* frameHex;  // the whole status frame
};

TEST(Faults, StatusAnswersOnDemand)
{
    // The message follows the status code. In the third row it is kind 03 00, width 01, the
    // address low byte first as 45 23 01 00, then need FF 00 and dev 34 12. addr, need and dev are
    // read as hex, n and share as decimal: share=40 goes out as 28, and n=-2 as the byte FE.
    const StatusCase cases[] = {
        {"status on=sel code=00", "7F 20 08 00 00 00 00 59"},
        {"status on=sel code=07 kind=0 text=Hi", "7F 20 0A 07 00 00 48 69 00 9E"},
        {"status on=sel code=05 kind=3 width=1 addr=012345 need=00FF dev=1234",
         "7F 20 10 05 03 00 01 45 23 01 00 FF 00 34 12 98"},
        {"status on=sel code=06 kind=4 n=-2", "7F 20 08 06 04 00 FE 50"},
        {"status on=sel code=09", "7F 20 08 09 00 00 00 50"},
        {"status on=sel code=08 addr=123456 share=40", "7F 20 0B 08 00 56 34 12 00 28 89"},
    };
    for (const StatusCase& c : cases) {
        auto hp = readyHost(LinkKind::Com, {c.rule});
        VirtualHost& h = *hp;
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u) << c.rule;
        EXPECT_EQ(hexOf(a[0]), c.frameHex) << c.rule;
    }
}

TEST(Faults, StatusMessageEdges)
{
    {
        auto hp = readyHost(LinkKind::Com, {"status on=sel code=05 kind=0 text=x len=256 nonul=1"});
        VirtualHost& h = *hp;
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u);
        // Six bytes precede the text (start, function, length, status, kind 00 00) and a checksum
        // follows: 6 + 256 + 1 = 263. The x is repeated to fill len, and nonul=1 leaves out the
        // closing zero.
        ASSERT_EQ(a[0].size(), 8u + 255);
        EXPECT_EQ(std::count(a[0].begin() + 6, a[0].end() - 1, 'x'), 256);
        EXPECT_EQ(std::count(a[0].begin() + 6, a[0].end() - 1, 0), 0);
    }
    {
        auto hp = readyHost(LinkKind::Com, {"status on=sel code=05 kind=0 text=%s%n"});
        VirtualHost& h = *hp;
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u);
        // The % signs arrive as written. The range stops before the closing zero and the checksum.
        EXPECT_EQ(std::string(a[0].begin() + 6, a[0].end() - 2), "%s%n");
    }
    {
        auto hp = readyHost(LinkKind::Com, {"status on=sel code=06 kind=4 n=25"});
        VirtualHost& h = *hp;
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u);
        // message byte 3 + 25 = 28 holds the first real value (0x80).
        EXPECT_EQ(a[0][4 + 2], 25);
        EXPECT_EQ(a[0][4 + 3], 0x10);
        EXPECT_EQ(a[0][4 + 28], 0x80);
    }
    {
        auto hp = readyHost(LinkKind::Com, {"status on=sel code=05 kind=8 no=300 m=84"});
        VirtualHost& h = *hp;
        const auto a = h.exchange(0x31, h.select("27C256"));
        ASSERT_EQ(a.size(), 1u);
        // 8 is the size with a three-byte message, hence the - 3. Here the message has 5 leading
        // bytes and 84 values of two bytes: 4 + 5 + 168 + 1 = 178.
        EXPECT_EQ(a[0].size(), 8u + 5 + 168 - 3);
        EXPECT_EQ(Bytes(a[0].begin() + 4, a[0].begin() + 9), hex("08 00 2C 01 54"));
    }
}

TEST(Faults, AckMessageStartsAtDataByteOne)
{
    auto hp = readyHost(LinkKind::Com, {"ackmsg on=write kind=5 addr=000102 need=AA dev=55"});
        VirtualHost& h = *hp;
    const auto a = h.exchange(0x80, h.write(0, 0x102, hex("AA")));
    ASSERT_EQ(a.size(), 1u);
    // Status 00 and address 02 01 00 come first, then data byte 0 (01), then the message: kind 05
    // 00, width 00, address 02 01 00 00. Width 0 makes need and dev single bytes, AA and 55.
    EXPECT_EQ(hexOf(Bytes(a[0].begin() + 3, a[0].end() - 1)), "00 02 01 00 01 05 00 00 02 01 00 00 AA 55");
}

TEST(Faults, IdentityEventsAtAFrameCount)
{
    Config c = comConfig(5);
    // No selection runs first here, so the first version query is frame 1. Each set rule acts
    // before its own frame is answered: query 2 already shows QM-505.
    c.rules.push_back(rule("setmodel frame=2 model=505"));
    c.rules.push_back(rule("setserial frame=3 serial=6"));
    c.rules.push_back(rule("setid frame=4 id=112233"));
    c.rules.push_back(rule("silence from=5"));
    VirtualHost h(c);
    auto a = h.exchange(0x50, {});
    EXPECT_EQ(std::string(a[0].begin() + 21, a[0].begin() + 27), "QM-401");
    a = h.exchange(0x50, {});
    EXPECT_EQ(std::string(a[0].begin() + 21, a[0].begin() + 27), "QM-505");
    a = h.exchange(0x50, {});
    EXPECT_EQ(a[0][5], 6);
    a = h.exchange(0x31, h.select("ANY"));
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].begin() + 10), hex("11 22 33"));
    EXPECT_TRUE(h.exchange(0x50, {}).empty());
    EXPECT_TRUE(h.exchange(0x50, {}).empty());
}

struct ParseCase {
    const char* text;
    bool ok;
};

TEST(Faults, RuleParsing)
{
    const ParseCase cases[] = {
        {"badcs", true},
        {"fault=badcs on=read sub=00 nth=3", true},
        {"delay ms=20 p=0.5", true},
        {"status code=05 kind=0 text=\"two words\"", true},
        {"", false},
        {"nosuchfault", false},
        {"badcs silence", false},
        {"badcs on=nowhere", false},
        {"badcs p=2", false},
        {"badcs nth=x", false},
        {"status text=\"open", false},
    };
    for (const ParseCase& c : cases) {
        Rule r;
        std::string err;
        EXPECT_EQ(parseRule(c.text, &r, &err), c.ok) << c.text << " " << err;
    }
    Rule r;
    // The quotes keep the space inside the value and are not part of it.
    ASSERT_TRUE(parseRule("status code=05 kind=0 text=\"two words\"", &r, nullptr));
    EXPECT_EQ(r.argStr("text", ""), "two words");
}

}  // namespace
}  // namespace progsim::test
