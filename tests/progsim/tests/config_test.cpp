// Pacing, profiles (built-in, JSON, manifest), the command line, dump and load.

#include <fstream>
#include <iterator>

#include "tests/progsim/cli_options.h"
#include "tests/progsim/tests/sim_test_util.h"
#include "tests/support/temp_dir.h"

namespace progsim::test {
namespace {

// Checks what surrounds the protocol: line timing, traffic counters, the sources of device
// profiles, option parsing and file dumps. The timing tests hand the core absolute microseconds,
// so nothing really waits: feed queues received bytes, advance or poll moves on to a given time,
// and poll also takes out the bytes due by then. The last test joins the parts: parsed options
// configure a core, loads fill its areas, and its dump goes into a second core.
TEST(Pacing, BothDirectionsAtTenBitsPerByte)
{
    Config c = comConfig(1234);
    c.baud = 115200;
    Core core(c);
    core.feed(hex("7F 50 04 2D"), 0);
    // Each byte arrives one byte time (86.8 us) after the one before; the
    // frame is handled when its fourth byte has arrived.
    EXPECT_EQ(core.nextDueTime(), 86);
    // Four bytes take 40 bits / 115200 = 347.2 us, cut to 347, so at 346 the frame is still
    // incomplete.
    EXPECT_TRUE(core.poll(346).empty());
    EXPECT_TRUE(core.log().empty());
    core.advance(347);
    ASSERT_EQ(core.log().size(), 2u);
    EXPECT_EQ(core.log()[0], "RX 50 VER");
    // The answer's bytes leave one byte time apart, starting from the handling.
    EXPECT_TRUE(core.poll(347 + 85).empty());
    EXPECT_EQ(core.poll(347 + 86).size(), 1u);
    EXPECT_EQ(core.nextDueTime(), 347 + 173);
    // One byte left at an earlier poll, so these 64 make 65; byte 66 is due after 660 bits /
    // 115200 = 5729.2 us.
    EXPECT_EQ(core.poll(347 + 5728).size(), 64u);
    EXPECT_EQ(core.poll(347 + 5729).size(), 1u) << "66 bytes take 5729 us";
    EXPECT_EQ(core.nextDueTime(), kNever);
}

TEST(Pacing, ReceivedBytesQueueBehindTheLine)
{
    Config c = comConfig();
    c.baud = 115200;
    Core core(c);
    core.feed(hex("7F 50"), 0);          // arrive at 86 and 173
    core.feed(hex("04"), 100);           // behind the line: 260
    core.feed(hex("2D"), 1000);          // line idle: 1000 + 86
    // By the feed at 1000 the first three bytes are in, so only the last is still due. 04 could
    // not start before 7F 50 cleared the line at 173, hence 260 rather than 186.
    EXPECT_EQ(core.nextDueTime(), 1086);
    core.advance(999);
    EXPECT_TRUE(core.log().empty());
    core.advance(1086);
    ASSERT_FALSE(core.log().empty());
    EXPECT_EQ(core.log()[0], "RX 50 VER");
    EXPECT_EQ(core.nextDueTime(), 1086 + 86);
}

TEST(Pacing, NothingIsPacedWithoutABaudRate)
{
    Core core(comConfig());
    core.feed(hex("7F 50 04 2D"), 10);
    // With no baud set, the whole frame arrives and the whole answer leaves at the instant of the
    // feed.
    EXPECT_EQ(core.poll(10).size(), 66u);
}

TEST(Stats, CountWireBytesWithStuffing)
{
    Config c = comConfig();
    c.profiles.push_back(*findBuiltinProfile("rom32k"));
    VirtualHost h(c);
    const Bytes sel = h.select("27C256");
    h.send(0x31, sel);
    const Bytes wire = h.drain();
    h.send(0x80, h.write(0, 0, hex("7F 7F")));
    const Bytes ack = h.drain();
    const Stats s = h.core.stats();
    EXPECT_EQ(s.rxFrames, 2u);
    // The write frame has 10 bytes before stuffing: 3 of header, 4 of sub and address, 2 of data
    // and the checksum.
    EXPECT_EQ(s.rxBytes, 15u + 12u) << "the two 7F of the write go twice";
    EXPECT_EQ(s.txFrames, 2u);
    EXPECT_EQ(s.txBytes, wire.size() + ack.size());
    EXPECT_EQ(h.core.statsText(), "rx_frames=2\nrx_bytes=27\ntx_frames=2\ntx_bytes=" +
                                      std::to_string(wire.size() + ack.size()) + "\n");
}

TEST(Profiles, BuiltinTableHasEveryNamedProfile)
{
    for (const char* id : {"rom32k", "rom512k", "word64k", "mcs96", "pic6", "avr19", "flash-sect", "flash-range", "cls4",
                           "pld-seg", "pld-m3", "pal", "plm"}) {
        const Profile* p = findBuiltinProfile(id);
        ASSERT_NE(p, nullptr) << id;
        // Module names have a fixed width of 10, filled up with spaces; a table entry typed too
        // short would fail here.
        EXPECT_EQ(p->module.size(), 10u) << id;
    }
    EXPECT_EQ(findBuiltinProfile("mcs96")->mainStart, 0x2000u);
    EXPECT_EQ(findBuiltinProfile("word64k")->width, 16);
    EXPECT_EQ(findBuiltinProfile("pld-m3")->fuseCount, 29424);
    EXPECT_EQ(findBuiltinProfile("flash-range")->eraseKind, 0x40);
}

TEST(Profiles, JsonOverridesABaseProfile)
{
    std::string err;
    // Numbers may be JSON numbers or hex strings, even mixed in one list. The second profile
    // builds on the first, so a base may be an earlier entry of the same text as well as a
    // built-in.
    const auto ps = parseProfilesJson(R"({"profiles":[
        {"id":"mine","base":"rom32k","module":"AT28C64","size":"0x2000","blank":0,
         "weakCells":[5,"0x10"],"busyMs":3,"texts":{"absent":["Empty","Пусто"]}},
        {"id":"second","base":"mine","size":16}]})",
                                      &err);
    ASSERT_TRUE(err.empty()) << err;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].module, "AT28C64   ");
    EXPECT_EQ(ps[0].size, 0x2000u);
    EXPECT_EQ(ps[0].blank, 0);
    EXPECT_EQ(ps[0].weakCells, (std::vector<std::uint32_t>{5, 16}));
    EXPECT_EQ(ps[0].busyUs, 3000u);
    EXPECT_EQ(ps[0].devIdents, findBuiltinProfile("rom32k")->devIdents);
    // The second string of the pair, UTF-8 in the JSON, comes back in code page 866, one byte a
    // letter.
    EXPECT_EQ(ps[0].text(kTextNoDevice, true), "\x8F\xE3\xE1\xE2\xAE");
    EXPECT_EQ(ps[1].module, "AT28C64   ");
    EXPECT_EQ(ps[1].size, 16u);

    for (const char* bad : {"{", R"({"profiles":[1]})", R"({"base":"nosuch"})"}) {
        // Cleared for each case, so that a message left by the case before cannot satisfy the
        // check below.
        err.clear();
        EXPECT_TRUE(parseProfilesJson(bad, &err).empty()) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

TEST(Profiles, ManifestGivesOneProfilePerDevice)
{
    TempDir dir;
    dir.write("mod.bin", std::string("\x01\x02\x03", 3));
    // The class may be spelled class or devClass. The first device leaves out installed, which
    // then counts as true.
    const std::string json = R"({"devices":[
        {"name":"27C256","module":"27C256","class":1,"devSize":32768,"blank":255},
        {"name":"87C196","module":"87C196KB","devClass":2,"devSize":16384,"eeprSz":0,"installed":false}],
      "monitor":{"version":"7.02a","size":20032},
      "modules":[{"name":"27C256","imageFile":"mod.bin"}]})";
    const std::string path = dir.write("manifest.json", json);
    ManifestInfo info;
    std::string err;
    const auto ps = loadManifest(path, &info, &err);
    ASSERT_TRUE(err.empty()) << err;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].module, "27C256    ");
    EXPECT_TRUE(ps[0].installed);
    EXPECT_EQ(ps[1].mainStart, 0x2000u) << "class 2 starts at 0x2000";
    EXPECT_FALSE(ps[1].installed);
    EXPECT_EQ(info.monitorVersion, "7.02a");
    ASSERT_TRUE(info.monitorImageLen.has_value());
    // The image length is the stated size less 32: 20032 - 32 = 20000.
    EXPECT_EQ(*info.monitorImageLen, 20000u);
    // The image is found beside the manifest, and the map is keyed by the padded name.
    EXPECT_EQ(info.moduleImages[moduleName("27C256")], hex("01 02 03"));
}

struct CliCase {
    std::vector<std::string> args;
    bool ok;
    const char* why;
};

TEST(Cli, ParsesTheOptions)
{
    // The last row passes without a model or serial, so the failing rows that leave them out fail
    // for the reason they name.
    const CliCase cases[] = {
        {{"--com", "/tmp/x/COM7", "--model", "401", "--serial", "1234"}, true, "minimal COM"},
        {{"--usb", "/tmp/x/a.usb", "--model", "505", "--serial", "77", "--baud", "115200", "--tm-mul", "5"}, true, "USB"},
        {{"--model", "401"}, false, "no link"},
        {{"--com", "a", "--usb", "b"}, false, "two links"},
        {{"--com", "a", "--model", "402"}, false, "bad model"},
        {{"--com", "a", "--serial", "70000"}, false, "serial too large"},
        {{"--com", "a", "--fw", "7.1"}, false, "firmware needs 5 characters"},
        {{"--com", "a", "--profile", "nosuch"}, false, "unknown profile"},
        {{"--com", "a", "--rule", "nosuch"}, false, "bad rule"},
        {{"--com", "a", "--baud", "0"}, false, "baud 0"},
        {{"--com", "a", "--serial"}, false, "missing value"},
        {{"--com", "a", "--frobnicate", "1"}, false, "unknown option"},
        {{"--com", "a", "--variant", "010203", "--id", "AABBCC", "--profile", "pic6", "--no-pace"}, true, "identity"},
    };
    for (const CliCase& c : cases) {
        CliOptions o;
        std::string err;
        EXPECT_EQ(parseCli(c.args, &o, &err), c.ok) << c.why << ": " << err;
    }
    CliOptions o;
    ASSERT_TRUE(parseCli({"--usb", "/s/a.usb", "--model", "505", "--serial", "77", "--fw", "7.02b", "--date", "01-02-03",
                          "--rule", "badcs on=read", "--seed", "9", "--profile", "rom32k"},
                         &o, nullptr));
    EXPECT_EQ(o.config.link, LinkKind::Usb);
    EXPECT_EQ(o.config.identity.banner(), "QM-505 v7.02b 01-02-03");
    EXPECT_EQ(o.config.identity.serial, 77);
    EXPECT_EQ(o.config.seed, 9u);
    ASSERT_EQ(o.config.rules.size(), 1u);
    ASSERT_EQ(o.config.profiles.size(), 1u);
}

TEST(DumpLoad, RoundTripThroughFiles)
{
    TempDir dir;
    std::string data;
    // Since 13 is odd, the pattern repeats only after 256 bytes, so data shifted by fewer than
    // that would not compare equal.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(i * 13));
    const std::string file = dir.write("a.bin", data);
    const std::string cfgFile = dir.write("c.bin", std::string("\x12\x34", 2));
    CliOptions o;
    std::string err;
    // The first load names a profile id and no area, which means main; the second names the module
    // and the area config.
    ASSERT_TRUE(parseCli({"--com", dir.file("COM7"), "--profile", "pic6", "--load", "pic6=" + file, "--load",
                          "PIC16F84:config=" + cfgFile},
                         &o, &err))
        << err;
    ASSERT_EQ(o.loads.size(), 2u);
    EXPECT_EQ(o.loads[0].module, "PIC16F84  ");
    Core core(o.config);
    // The loads sit in o.loads, apart from the config, and reach the core through setArea.
    for (const LoadSpec& l : o.loads)
        ASSERT_TRUE(core.setArea(l.module, l.area, l.bytes, &err)) << err;
    ASSERT_TRUE(core.dumpAll(dir.file("dump"), &err)) << err;

    const std::string main = readFileBytes(dir.file("dump/PIC16F84.main.bin"));
    ASSERT_EQ(main.size(), 0x1008u);
    EXPECT_EQ(main.substr(0, 1000), data);
    // A load shorter than the area is accepted and the rest stays blank. The char literal matters:
    // where char is signed, this element is -1 and would not equal 0xFF.
    EXPECT_EQ(main[1000], '\xFF');
    EXPECT_EQ(readFileBytes(dir.file("dump/PIC16F84.config.bin")), std::string("\x12\x34", 2));
    EXPECT_EQ(readFileBytes(dir.file("dump/PIC16F84.eeprom.bin")).size(), 128u);

    // The dump loads back into a fresh simulator unchanged.
    Core again(o.config);
    const std::string back = readFileBytes(dir.file("dump/PIC16F84.main.bin"));
    ASSERT_TRUE(again.setArea("PIC16F84", "main", Bytes(back.begin(), back.end()), &err));
    EXPECT_EQ(again.area("PIC16F84", "main"), core.area("PIC16F84", "main"));

    // One byte more than the area's 0x1008, the smallest size that must be refused.
    EXPECT_FALSE(core.setArea("PIC16F84", "main", Bytes(0x1009, 0), &err)) << "larger than the device";
    EXPECT_FALSE(core.setArea("PIC16F84", "nosuch", Bytes(1, 0), &err));
}

}  // namespace
}  // namespace progsim::test
