// Module and monitor uploads as the simulator receives and checks them.

#include <memory>

#include "tests/progsim/tests/sim_test_util.h"

namespace progsim::test {
namespace {

// moduleImage() puts these bytes into the header, and the tests expect the same three in the
// answer to the "system" selection.
const std::array<std::uint8_t, 3> kVariant{0x0A, 0x0B, 0x0C};

// Needs a size of at least 32, as the header fields reach up to byte 31, and at most 65535 for the
// two size bytes to hold it. The pattern is written first and the header fields over it.
Bytes moduleImage(const std::string& name, std::size_t size)
{
    Bytes img(size);
    for (std::size_t i = 0; i < size; ++i)
        img[i] = static_cast<std::uint8_t>(i * 7);
    std::copy(kVariant.begin(), kVariant.end(), img.begin() + 6);
    std::string n = name;
    n.resize(10, ' ');
    std::copy(n.begin(), n.end(), img.begin() + 10);
    // Low byte first: 600 is 0x0258, stored as 58 02.
    img[30] = static_cast<std::uint8_t>(size & 0xFF);
    img[31] = static_cast<std::uint8_t>(size >> 8);
    return img;
}

// The offset takes two bytes, low first, so 256 is sent as 00 00 01 00 with the zero bytes around
// it. The caller must keep off + len inside the image.
Bytes block(std::uint32_t off, const Bytes& image, std::size_t len)
{
    Bytes d{0, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(off >> 8), 0};
    d.insert(d.end(), image.begin() + off, image.begin() + off + len);
    return d;
}

// The profile is marked as not installed, so the module has to be uploaded before it can be
// selected. The expected image is what the upload is checked against; it may differ from the one
// sent.
std::unique_ptr<VirtualHost> moduleHost(const std::vector<std::string>& rules, const Bytes& expected)
{
    Profile p = *findBuiltinProfile("rom32k");
    p.installed = false;
    Config c = comConfig();
    c.profiles.push_back(p);
    c.manifest.moduleImages[moduleName("27C256")] = expected;
    for (const std::string& t : rules) {
        Rule r;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(parseRule(t, &r, nullptr)) << t;
        c.rules.push_back(r);
    }
    return std::make_unique<VirtualHost>(c);
}

// Sends the image in 256-byte blocks; returns the acks.
std::vector<Bytes> upload(VirtualHost& h, const Bytes& image)
{
    // Each block is a full exchange. An ack that does not come is not retried and just leaves the
    // result shorter, which the fault tests count on.
    std::vector<Bytes> acks;
    for (std::uint32_t off = 0; off < image.size(); off += 256) {
        const auto a = h.exchange(0x80, block(off, image, std::min<std::size_t>(256, image.size() - off)));
        acks.insert(acks.end(), a.begin(), a.end());
    }
    return acks;
}

TEST(Upload, ModuleIsInstalledFromItsHeaderAndChecked)
{
    const Bytes img = moduleImage("27C256", 600);
    auto hp = moduleHost({}, img);
    VirtualHost& h = *hp;
    // Byte 3 of an answer is the first one after the start byte and the two type and length bytes.
    // For a selection it is 2 while the module is missing and 1 once it is there.
    auto a = h.exchange(0x31, h.select("27C256"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 2) << "module missing";

    a = h.exchange(0x31, h.select("system", 0));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 1);
    EXPECT_EQ(Bytes(a[0].begin() + 4, a[0].begin() + 7), Bytes(kVariant.begin(), kVariant.end()));

    const auto acks = upload(h, img);
    // 600 bytes go out as 256 + 256 + 88, hence three acks.
    ASSERT_EQ(acks.size(), 3u);
    // The ack repeats the block's offset, low byte first: 256 is 00 01 00.
    EXPECT_EQ(acks[1], codec::progFrame(0x80, 0, {0x00, 0x01, 0x00}, {0}));
    EXPECT_TRUE(h.logHas("RX 80 UPLOAD off=0100 len=256"));
    EXPECT_TRUE(h.logHas("RX 80 UPLOAD off=0200 len=88"));
    EXPECT_TRUE(h.logHas("UPLOAD module name=\"27C256    \" id=0A0B0C len=600 dups=0 check=ok"));

    a = h.exchange(0x31, h.select("27C256"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 1);
    EXPECT_EQ(a[0][10], 1) << "parameters asked again after an upload";
}

// Each scope builds its own host, so rules, clock and installed modules do not leak from one fault
// to the next. The 300-byte image takes two blocks, 256 and 44 bytes.
TEST(Upload, ModuleFaults)
{
    const Bytes img = moduleImage("27C256", 300);
    {
        auto hp = moduleHost({"wrongvariant on=sel name=system"}, img);
        const auto a = hp->exchange(0x31, hp->select("system", 0));
        // The variant with every bit inverted: 0A becomes F5, 0B becomes F4 and 0C becomes F3.
        EXPECT_EQ(Bytes(a[0].begin() + 4, a[0].begin() + 7), hex("F5 F4 F3"));
    }
    {
        auto hp = moduleHost({"ackaddr on=upload nth=2"}, img);
        hp->exchange(0x31, hp->select("system", 0));
        const auto acks = upload(*hp, img);
        ASSERT_EQ(acks.size(), 2u);
        // The second block lies at 256, so a true ack would carry 00 01 00; the rule makes its
        // address one too high.
        EXPECT_EQ(Bytes(acks[1].begin() + 4, acks[1].begin() + 7), hex("01 01 00"));
    }
    {
        auto hp = moduleHost({"noack on=upload nth=1"}, img);
        hp->exchange(0x31, hp->select("system", 0));
        // Both blocks are sent, but only the second is acked.
        EXPECT_EQ(upload(*hp, img).size(), 1u);
    }
    {
        auto hp = moduleHost({"stillmissing on=upload"}, img);
        hp->exchange(0x31, hp->select("system", 0));
        upload(*hp, img);
        EXPECT_TRUE(hp->logHas("UPLOAD module name=\"27C256    \" id=0A0B0C len=300 dups=0 check=ok still-missing"));
        // The upload itself passes its check, yet the selection goes on answering 2.
        EXPECT_EQ(hp->exchange(0x31, hp->select("27C256"))[0][3], 2);
    }
    {
        Bytes other = img;
        // One bit differs, outside the header fields, and only in the expected copy. Name, id and
        // length still match, so just the check turns bad.
        other[100] ^= 1;
        auto hp = moduleHost({}, other);
        hp->exchange(0x31, hp->select("system", 0));
        upload(*hp, img);
        EXPECT_TRUE(hp->logHas("UPLOAD module name=\"27C256    \" id=0A0B0C len=300 dups=0 check=bad"));
    }
}

// The sent monitor image (header stripped), personalised, then 0xFF to 32768.
Bytes monitorStream(const Identity& id, std::size_t imageLen, const char* fw)
{
    // Filled with 0xFF first, so everything from imageLen on is already the tail. The pattern runs
    // from 17 to 216 and cannot be mistaken for that fill.
    Bytes s(32768, 0xFF);
    for (std::size_t i = 0; i < imageLen; ++i)
        s[i] = static_cast<std::uint8_t>(0x11 + i % 200);
    // The personal fields go over the pattern, so they must be written after it: the serial at 624
    // low byte first (1234 is D2 04), nine identity bytes at 626..634 and five version characters
    // at 648..652.
    s[624] = static_cast<std::uint8_t>(id.serial & 0xFF);
    s[625] = static_cast<std::uint8_t>(id.serial >> 8);
    std::copy(id.data.begin(), id.data.begin() + 9, s.begin() + 626);
    std::copy(fw, fw + 5, s.begin() + 648);
    return s;
}

// Blocks as the host sends them: the image in 256s, then 0xFF blocks from its end.
void sendMonitor(VirtualHost& h, const Bytes& s, std::size_t imageLen, std::uint32_t dupAt = 0xFFFFFFFF)
{
    // A block is repeated only when dupAt equals its offset exactly. The default is beyond the
    // 32768-byte stream, so nothing is sent twice.
    auto send = [&](std::uint32_t off, std::size_t len) {
        h.exchange(0x80, block(off, s, len));
        if (off == dupAt)
            h.exchange(0x80, block(off, s, len));
    };
    for (std::uint32_t off = 0; off < imageLen; off += 256)
        send(off, std::min<std::size_t>(256, imageLen - off));
    // Starts at the image's end, not at a multiple of 256. For 20000 the image ends with a 32-byte
    // block at 19968, and the fill runs from 20000 to a last block of 224 bytes at 32544.
    for (std::uint32_t off = static_cast<std::uint32_t>(imageLen); off < 32768; off += 256)
        send(off, std::min<std::size_t>(256, 32768 - off));
}

TEST(Upload, MonitorIsCheckedAndItsVersionAdopted)
{
    struct Case {
        const char* what;
        const char* rule;
        bool personalised;
        std::uint32_t dupAt;
        const char* line;
        const char* banner;
    };
    // Only the keepversion rule holds the banner at 7.01a. The two streams logged as bad still
    // change it to 7.02a.
    const Case cases[] = {
        {"good", "", true, 0xFFFFFFFF, "MONITOR complete 0..32767 pers=ok fw=7.02a tail=ok", "QM-401 v7.02a"},
        {"version kept by rule", "keepversion on=upload", true, 0xFFFFFFFF,
         "MONITOR complete 0..32767 pers=ok fw=7.02a tail=ok", "QM-401 v7.01a"},
        {"not personalised", "", false, 0xFFFFFFFF, "MONITOR bad 0..32767 dups=0 pers=bad fw=7.02a tail=ok", "QM-401 v7.02a"},
        {"a block twice", "", true, 512, "MONITOR bad 0..32767 dups=256 pers=ok fw=7.02a tail=ok", "QM-401 v7.02a"},
    };
    for (const Case& c : cases) {
        Config cfg = comConfig(1234);
        for (int i = 0; i < 14; ++i)
            cfg.identity.data[i] = static_cast<std::uint8_t>(0x40 + i);
        // Must equal the length given to monitorStream() and sendMonitor() below.
        cfg.manifest.monitorImageLen = 20000;
        if (*c.rule) {
            Rule r;
            ASSERT_TRUE(parseRule(c.rule, &r, nullptr));
            cfg.rules.push_back(r);
        }
        VirtualHost h(cfg);
        const auto a = h.exchange(0x31, h.select("QM401MON", 0));
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(a[0][3], 1) << c.what;
        Bytes s = monitorStream(cfg.identity, 20000, "7.02a");
        // Byte 630 is the fifth of the nine identity bytes, so the stream no longer fits the
        // configured identity while version and tail stay right.
        if (!c.personalised)
            s[630] ^= 0xFF;
        // Repeating the block at 512 delivers 256 bytes a second time, which is the dups=256 of
        // the last case.
        sendMonitor(h, s, 20000, c.dupAt);
        EXPECT_TRUE(h.logHas(c.line)) << c.what;
        const auto v = h.exchange(0x50, {});
        ASSERT_EQ(v.size(), 1u);
        // The banner is 13 characters long, bytes 21 to 33 of the answer.
        EXPECT_EQ(std::string(v[0].begin() + 21, v[0].begin() + 34), c.banner) << c.what;
    }
}

TEST(Upload, MonitorRefusedByRule)
{
    Config cfg = comConfig();
    Rule r;
    ASSERT_TRUE(parseRule("refusemon", &r, nullptr));
    cfg.rules.push_back(r);
    VirtualHost h(cfg);
    const auto a = h.exchange(0x31, h.select("QM401MON", 0));
    ASSERT_EQ(a.size(), 1u);
    // Without the rule the same selection answers 1, as the test above requires.
    EXPECT_EQ(a[0][3], 5);
}

TEST(Upload, AnIncompleteMonitorIsLoggedAtTheNextSelection)
{
    VirtualHost h(comConfig());
    h.exchange(0x31, h.select("QM401MON", 0));
    const Bytes s(32768, 0xFF);
    // One block of 256 out of 32768 leaves the upload open. The selection of another module then
    // brings out the log line.
    h.exchange(0x80, block(0, s, 256));
    h.exchange(0x31, h.select("27C256", 0x04));
    EXPECT_TRUE(h.logHas("MONITOR incomplete received=256"));
}

}  // namespace
}  // namespace progsim::test
