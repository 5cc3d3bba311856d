// The firmware model's normal answers, driven on a virtual clock.

#include "tests/progsim/tests/sim_test_util.h"

namespace progsim::test {
namespace {

// The lookup result is dereferenced here, so id has to be the name of a built-in profile. The
// default link is the serial one.
Config withProfile(const char* id, LinkKind link = LinkKind::Com)
{
    Config c = comConfig();
    c.link = link;
    c.profiles.push_back(*findBuiltinProfile(id));
    return c;
}

TEST(Firmware, VersionAnswerCarriesSerialDataAndBanner)
{
    // Serial 1234 is 0x04D2 and travels low byte first, which puts 00 D2 04 into the three address
    // bytes of the answer.
    Config c = comConfig(1234);
    for (int i = 0; i < 14; ++i)
        c.identity.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    VirtualHost h(c);
    const auto frames = h.exchange(0x50, {});
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& f = frames[0];
    // The length byte 0x42 is this same 66: 7 bytes up to the end of the address, 14 identity
    // bytes at 7 to 20, a 44-character banner field at 21 to 64 and the checksum at 65.
    ASSERT_EQ(f.size(), 66u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), hex("7F 20 42 04 00 D2 04"));
    EXPECT_TRUE(frameChecksumOk(f));
    EXPECT_EQ(f[7], 0xA0);
    EXPECT_EQ(f[20], 0xAD);
    EXPECT_EQ(std::string(f.begin() + 21, f.begin() + 43), "QM-401 v7.01a 29-10-05");
    EXPECT_EQ(f[43], 0);  // NUL padding up to 44 characters
    EXPECT_TRUE(h.logHas("RX 50 VER"));
    EXPECT_TRUE(h.logHas("TX 20 code=04 ad=00D204"));
}

TEST(Firmware, SecondModelBanner)
{
    Config c = comConfig(77);
    // Changing the model number alone must change the banner. The comparison stops after 8
    // characters, so it does not depend on the firmware version or date.
    c.identity.model = 505;
    VirtualHost h(c);
    const auto frames = h.exchange(0x50, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::string(frames[0].begin() + 21, frames[0].begin() + 29), "QM-505 v");
}

TEST(Firmware, SelectionAsksForParametersUntilTheyCome)
{
    VirtualHost h(withProfile("rom32k"));
    // The default option byte is 02, as the log line below shows. It asks for no presence, ident
    // or verify check, so tests that need one pass their own option byte.
    auto a = h.exchange(0x31, h.select("27C256"));
    ASSERT_EQ(a.size(), 1u);
    // Code 1 reports the module as present. The fourth data byte is the request flag, and it stays
    // 1 as long as no parameters have arrived.
    EXPECT_EQ(a[0], codec::progFrame(0x20, 1, {0x0A, 0x0B, 0x0C}, {0x01, 0x02, 0x03, 1}));
    EXPECT_TRUE(h.logHas("RX 30 SEL opt=02 name=\"27C256    \""));
    EXPECT_TRUE(h.logHas("TX 20 code=01 ad=0A0B0C data=01020301"));

    const std::string par = "upr=12.50,tim=100";
    // On the wire the text ends with a NUL, which the log line leaves out.
    Bytes text(par.begin(), par.end());
    text.push_back(0);
    a = h.exchange(0x40, text);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 1);
    EXPECT_EQ(a[0][10], 0);  // data[3]
    EXPECT_TRUE(h.logHas("RX 40 PAR text=\"upr=12.50,tim=100\""));

    // The parameters must outlast a repeated selection of the same module, or the host would be
    // asked for them again each time it selects.
    a = h.exchange(0x31, h.select("27C256"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][10], 0) << "par after the parameters";
}

TEST(Firmware, SelectionLogsSizeAndIdents)
{
    VirtualHost h(withProfile("rom32k"));
    Bytes d = h.select("27C256", 0x1A);
    // After the leading 03 comes the size, low byte first: 00 80 00 is 0x008000 = 32768. Then
    // follow the ident count 02 and the two ident bytes.
    for (std::uint8_t b : hex("03 00 80 00 02 1E 8C"))
        d.push_back(b);
    h.exchange(0x31, d);
    EXPECT_TRUE(h.logHas("RX 30 SEL opt=1A name=\"27C256    \" size=32768 idents=1E8C"));
}

TEST(Firmware, MissingModuleAnswersCodeTwo)
{
    Profile p = *findBuiltinProfile("rom32k");
    // A profile can describe a module that is not installed. The selection is still answered, with
    // code 2 and the usual three id bytes, so the host learns which variant lacks it.
    p.installed = false;
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);
    const auto a = h.exchange(0x31, h.select("27C256"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 2);
    EXPECT_EQ(Bytes(a[0].begin() + 4, a[0].begin() + 7), hex("0A 0B 0C"));
}

// One selection against one socket state. An empty adAndData means that the message body is not
// compared, not that it must be empty.
struct SocketCase {
    const char* what;
    bool present;
    std::vector<std::uint8_t> socketIdents;
    std::uint8_t opt;
    std::uint8_t code;
    Bytes adAndData;  // message bytes from offset 4
};

TEST(Firmware, SocketChecksByOptionBits)
{
    // Bit 0x20 asks for the presence check and bit 0x08 for the ident check, so 0x22 and 0x0A each
    // add one of them to the plain 0x02. The last row, 0x2C, sets both bits and still gets code 1.
    // In the mismatch body the count 02 is followed by the wanted pair 1E 8C and then the socket's
    // pair 1E 8D.
    const SocketCase cases[] = {
        {"empty socket, presence asked", false, {0x1E, 0x8C}, 0x22, 5, {}},
        {"empty socket, presence not asked", false, {0x1E, 0x8C}, 0x02, 1, {}},
        {"ident mismatch asked", true, {0x1E, 0x8D}, 0x0A, 6, hex("04 00 02 1E 8C 1E 8D")},
        {"ident mismatch not asked", true, {0x1E, 0x8D}, 0x02, 1, {}},
        {"idents equal", true, {0x1E, 0x8C}, 0x0A, 1, {}},
        {"reset selection skips checks", false, {0x00}, 0x2C, 1, {}},
    };
    for (const SocketCase& sc : cases) {
        Profile p = *findBuiltinProfile("rom32k");
        p.present = sc.present;
        p.socketIdents = sc.socketIdents;
        Config c = comConfig();
        c.profiles.push_back(p);
        // A fresh host for each row keeps the selection and socket state of one case from leaking
        // into the next.
        VirtualHost h(c);
        const auto a = h.exchange(0x31, h.select("27C256", sc.opt));
        ASSERT_EQ(a.size(), 1u) << sc.what;
        EXPECT_EQ(a[0][3], sc.code) << sc.what;
        if (!sc.adAndData.empty()) {
            // The last byte of the frame is the checksum, which is left out of the comparison.
            EXPECT_EQ(Bytes(a[0].begin() + 4, a[0].end() - 1), sc.adAndData) << sc.what;
        }
        if (sc.code == 5) {
            // kind 0, then the text with its NUL
            EXPECT_EQ(a[0][4], 0);
            EXPECT_EQ(a[0][5], 0);
            // Two bytes are dropped at the end, the NUL and the checksum.
            EXPECT_EQ(std::string(a[0].begin() + 6, a[0].end() - 2), "No device in socket");
        }
    }
}

TEST(Firmware, SecondLanguageTextIsCp866)
{
    Profile p = *findBuiltinProfile("rom32k");
    p.present = false;
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);
    // Option 0x21 keeps the presence bit 0x20 but has 0x01 where the earlier cases have 0x02, and
    // that switches the message text to the second language. The text again starts at offset 6.
    const auto a = h.exchange(0x31, h.select("27C256", 0x21));
    ASSERT_EQ(a.size(), 1u);
    // "Нет" in CP866: 8D A5 E2
    EXPECT_EQ(Bytes(a[0].begin() + 6, a[0].begin() + 9), hex("8D A5 E2"));
}

TEST(Firmware, ReadAnswersExactlyTheSizeOrARunLength)
{
    VirtualHost h(withProfile("rom32k"));
    h.exchange(0x31, h.select("27C256"));
    // The ramp has no two equal neighbours, so a read inside it cannot be shortened to a run. It
    // covers addresses 0 to 0xFF and leaves the rest of the chip erased.
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<std::uint8_t>(i);
    std::string err;
    ASSERT_TRUE(h.core.setArea("27C256", "main", ramp, &err)) << err;

    auto a = h.exchange(0x00, h.read(0, 0x10, 5));
    ASSERT_EQ(a.size(), 1u);
    // Code 0 marks plain data: the 5 bytes asked for, with the start address 0x10 echoed low byte
    // first.
    EXPECT_EQ(a[0], codec::progFrame(0x00, 0, {0x10, 0, 0}, hex("10 11 12 13 14")));
    EXPECT_TRUE(h.logHas("RX 00 READ sub=00 pa=000010 sz=5"));

    // Erased memory comes back as {size, word}.
    a = h.exchange(0x00, h.read(0, 0x100, 256));
    ASSERT_EQ(a.size(), 1u);
    // Code 1 marks a run. 00 01 is the length 0x0100 = 256, low byte first, and FF FF is the
    // repeated word, so 4 data bytes stand for 256.
    EXPECT_EQ(a[0], codec::progFrame(0x00, 1, {0x00, 0x01, 0}, hex("00 01 FF FF")));

    // Ident block with sub-code 0x80; configuration with 0x30.
    a = h.exchange(0x00, h.read(0x80, 0, 40));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 1) << "an all-zero ident block is uniform";
}

TEST(Firmware, RunLengthAnswersCanBeSwitchedOff)
{
    Profile p = *findBuiltinProfile("rom32k");
    p.rle = false;
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);
    h.exchange(0x31, h.select("27C256"));
    // The chip is erased, so this read would come back as a run if the profile allowed it. The
    // full answer is 256 data bytes plus 7 bytes in front and the checksum.
    const auto a = h.exchange(0x00, h.read(0, 0, 256));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].size(), 256u + 8);
}

TEST(Firmware, ProgrammingAndsForBlankFFAndOrsForBlank00)
{
    VirtualHost h(withProfile("rom32k"));
    h.exchange(0x31, h.select("27C256"));
    std::string err;
    ASSERT_TRUE(h.core.setArea("27C256", "main", hex("F0 FF"), &err));
    // Programming a chip that is blank at FF can only clear bits: F0 and 3C give 30, FF and 0F
    // give 0F. The first byte ends up different from the one sent, yet the acknowledgement is 0,
    // because the selection did not ask for a verify.
    auto a = h.exchange(0x80, h.write(0, 0, hex("3C 0F")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], codec::progFrame(0x80, 0, {0, 0, 0}, {0}));
    EXPECT_EQ(h.core.memory("27C256").main[0], 0x30);
    EXPECT_EQ(h.core.memory("27C256").main[1], 0x0F);
    EXPECT_TRUE(h.logHas("RX 80 WRITE sub=00 pa=000000 sz=2"));

    Profile p = *findBuiltinProfile("rom32k");
    // With blank 00 programming can only set bits: F0 or 0F gives FF, and 00 or 01 gives 01.
    p.blank = 0x00;
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h0(c);
    h0.exchange(0x31, h0.select("27C256"));
    ASSERT_TRUE(h0.core.setArea("27C256", "main", hex("F0 00"), &err));
    h0.exchange(0x80, h0.write(0, 0, hex("0F 01")));
    EXPECT_EQ(h0.core.memory("27C256").main[0], 0xFF);
    EXPECT_EQ(h0.core.memory("27C256").main[1], 0x01);
}

TEST(Firmware, FillWritesTheWordAndEndsOddLengthsWithTheLowByte)
{
    VirtualHost h(withProfile("rom32k"));
    h.exchange(0x31, h.select("27C256"));
    // Sub-code 1 takes a length and a word, both low byte first: 05 00 is 5 bytes and 12 34 is the
    // word 0x3412. Five bytes are two whole words plus the low byte 12, and the sixth byte must
    // stay FF.
    h.exchange(0x80, h.write(1, 0x20, hex("05 00 12 34")));
    EXPECT_TRUE(h.logHas("RX 80 FILL pa=000020 len=5 word=3412"));
    const auto& m = h.core.memory("27C256").main;
    EXPECT_EQ(Bytes(m.begin() + 0x20, m.begin() + 0x26), hex("12 34 12 34 12 FF"));
}

TEST(Firmware, VerifyReportsAWeakCellAsKindTwo)
{
    Profile p = *findBuiltinProfile("rom32k");
    // The second byte of the write at 0x100 hits this cell, which keeps its FF although 00 is
    // programmed.
    p.weakCells = {0x101};
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);

    h.exchange(0x31, h.select("27C256", 0x02));
    auto a = h.exchange(0x80, h.write(0, 0x100, hex("00 00")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][7], 0) << "no verify asked: acked";

    // Option bit 0x10 turns on the verify after a write. The same write is sent again, so the
    // verify bit is what makes the difference between the two answers.
    h.exchange(0x31, h.select("27C256", 0x12));
    a = h.exchange(0x80, h.write(0, 0x100, hex("00 00")));
    ASSERT_EQ(a.size(), 1u);
    // ack data: non-zero, then kind 2 {width 0, address, buffer, device}
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].end() - 1), hex("01 02 00 00 01 01 00 00 00 FF"));
}

TEST(Firmware, BlankCheckTestVectorAndClassFourCompare)
{
    Profile p = *findBuiltinProfile("cls4");
    // Vector 3 is made to fail, so vector 2 serves as the passing counterpart.
    p.failVectors = {3};
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);
    h.exchange(0x31, h.select("CLS4DEV"));
    std::string err;
    ASSERT_TRUE(h.core.setArea("CLS4DEV", "main", hex("FF FF 5A"), &err));

    // Sub-code 3 is the blank check and needs no data. Its report has kind 3, then the first
    // address that is not blank, 2, the expected FF and the 5A found there.
    auto a = h.exchange(0x80, h.write(3, 0, {}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].end() - 1), hex("01 03 00 00 02 00 00 00 FF 5A")) << "not blank at 2";

    a = h.exchange(0x80, h.write(4, 0, hex("02 00 48 4C")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][7], 0) << "vector 2 passes";
    a = h.exchange(0x80, h.write(4, 0, hex("03 00 48 4C")));
    ASSERT_EQ(a.size(), 1u);
    // Kind 8 names the vector as 03 00, low byte first, and the length 2. Then come the bytes
    // sent, 48 4C, and those the device gave, 4C 4C, which differ in the first position.
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].end() - 1), hex("01 08 00 03 00 02 48 4C 4C 4C"));

    // For this profile sub-code 0x40 compares, while for the sectored flash further down it sets
    // protection, so the meaning of a sub-code depends on the selected device. Address 1 matches
    // with FF, and address 2 is reported with 5B sent against 5A in the chip.
    a = h.exchange(0x80, h.write(0x40, 1, hex("FF 5B")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].end() - 1), hex("01 02 00 00 02 00 00 00 5B 5A"));
}

TEST(Firmware, AreasByWireAddressAndSubCode)
{
    // pic6: tail of 8 bytes at the boot address, EEPROM at 0x4200, configuration.
    VirtualHost h(withProfile("pic6"));
    h.exchange(0x31, h.select("PIC16F84"));
    // The tail lies behind the 0x1000 bytes of main memory, so wire address 0x2003 becomes index
    // 0x1003 and the whole area is 0x1008 bytes long.
    h.exchange(0x80, h.write(0, 0x2003, hex("00")));
    h.exchange(0x80, h.write(0, 0x4201, hex("12")));
    h.exchange(0x80, h.write(0x30, 0, hex("AA 3F")));
    const DeviceMemory& m = h.core.memory("PIC16F84");
    EXPECT_EQ(m.main.size(), 0x1008u);
    EXPECT_EQ(m.main[0x1003], 0x00);
    EXPECT_EQ(m.eeprom[1], 0x12);
    EXPECT_EQ(m.config, hex("AA 3F"));

    // mcs96: main memory starts at 0x2000.
    VirtualHost k(withProfile("mcs96"));
    k.exchange(0x31, k.select("87C196KB"));
    k.exchange(0x80, k.write(0, 0x2000, hex("11")));
    // A write carries at most 256 bytes, so 0x110 register bytes need two requests. The second one
    // continues at 0x100 and must extend the area instead of replacing it.
    k.exchange(0x80, k.write(0x70, 0x00, Bytes(256, 0x01)));
    k.exchange(0x80, k.write(0x70, 0x100, Bytes(16, 0x02)));
    const DeviceMemory& n = k.core.memory("87C196KB");
    EXPECT_EQ(n.main[0], 0x11);
    ASSERT_EQ(n.regs.size(), 0x110u) << "consecutive requests add up";
    EXPECT_EQ(n.regs[0xFF], 0x01);
    EXPECT_EQ(n.regs[0x100], 0x02);
}

TEST(Firmware, PldPairsAndPlmRows)
{
    VirtualHost h(withProfile("pld-seg"));
    h.exchange(0x31, h.select("PLDSEG"));
    std::string err;
    ASSERT_TRUE(h.core.setArea("PLDSEG", "pld", hex("00 00 F0 0F"), &err));
    // Pairs {value, mask} for device bytes 2 and 3, sent at pa = 2 x 2.
    h.exchange(0x80, h.write(0, 4, hex("0F 0F AA F0")));
    // Only the bits under the mask change. Byte 2 is F0 with value 0F under mask 0F, which gives
    // FF. Byte 3 is 0F with AA under F0, which gives AF.
    EXPECT_EQ(Bytes(h.core.memory("PLDSEG").pld.begin(), h.core.memory("PLDSEG").pld.begin() + 4), hex("00 00 FF AF"));
    // Reading back uses the plain byte address 2, not the doubled address that the pair write
    // needs.
    const auto a = h.exchange(0x00, h.read(0xA0, 2, 2));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(Bytes(a[0].begin() + 7, a[0].end() - 1), hex("FF AF"));

    VirtualHost p(withProfile("plm"));
    p.exchange(0x31, p.select("PLM"));
    // The wire addresses have gaps that the stored area does not: 256 lands at index 96, and 1024
    // lands at index 240, the last byte of the 241. Index 192 was not written and stays 0.
    p.exchange(0x80, p.write(0, 256, Bytes(96, 0x11)));
    p.exchange(0x80, p.write(0, 1024, hex("5A")));
    const Bytes rows = p.core.area("PLM", "plm");
    ASSERT_EQ(rows.size(), 241u);
    EXPECT_EQ(rows[96], 0x11);
    EXPECT_EQ(rows[191], 0x11);
    EXPECT_EQ(rows[192], 0x00);
    EXPECT_EQ(rows[240], 0x5A);
}

TEST(Firmware, EraseBySectorsAndBlockMaskSparesProtected)
{
    VirtualHost h(withProfile("flash-sect"));
    h.exchange(0x31, h.select("29F040"));
    // The reference gives direct access to the simulated chip. Filling it with 00 first makes each
    // erased sector stand out as FF.
    DeviceMemory& m = h.core.memory("29F040");
    std::fill(m.main.begin(), m.main.end(), 0x00);
    // In both bitmaps bit n of the first byte stands for sector n, and a sector is 0x10000 bytes
    // here.
    Bytes prot(128, 0);
    prot[0] = 0x02;  // sector 1 protected
    h.exchange(0x80, h.write(0x40, 0, prot));
    Bytes sel(128, 0);
    sel[0] = 0x07;  // sectors 0, 1, 2
    h.exchange(0x80, h.write(0x20, 0, sel));
    EXPECT_EQ(m.main[0x0FFFF], 0xFF);
    EXPECT_EQ(m.main[0x10000], 0x00) << "protected sector kept";
    EXPECT_EQ(m.main[0x20000], 0xFF);
    EXPECT_EQ(m.main[0x30000], 0x00);
    // The byte is already 00, so a plain compare would succeed. The failure therefore comes from
    // the protection and not from the memory content.
    const auto a = h.exchange(0x80, h.write(0, 0x10000, hex("00")));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][7], 1) << "write into a protected sector fails";
    h.exchange(0x80, h.write(0x50, 0, hex("FF")));
    EXPECT_EQ(h.exchange(0x80, h.write(0, 0x10000, hex("00")))[0][7], 0) << "after unprotect";

    VirtualHost r(withProfile("flash-range"));
    r.exchange(0x31, r.select("29F800"));
    DeviceMemory& n = r.core.memory("29F800");
    std::fill(n.main.begin(), n.main.end(), 0x00);
    // This device takes a single mask byte: 0C sets bits 2 and 3, so 0x20000 to 0x3FFFF is erased
    // and the bytes on either side stay 00.
    r.exchange(0x80, r.write(0x20, 0, hex("0C")));  // blocks 2 and 3
    EXPECT_EQ(n.main[0x1FFFF], 0x00);
    EXPECT_EQ(n.main[0x20000], 0xFF);
    EXPECT_EQ(n.main[0x3FFFF], 0xFF);
    EXPECT_EQ(n.main[0x40000], 0x00);
}

// The firmware takes at most 256 data bytes in a write or an upload block.
TEST(Firmware, WritesAndUploadBlocksOverTheDataSizeAreRefusedWithoutAnswer)
{
    struct Row {
        const char* module;  // "system" puts the firmware in module upload mode
        std::size_t n;
        bool taken;
    };
    // Both modes are tried at the limit and one byte above it, since the same write function
    // carries memory data in one and module blocks in the other.
    const Row rows[] = {{"27C256", 256, true}, {"27C256", 257, false}, {"system", 256, true},
                        {"system", 257, false}};
    for (const Row& r : rows) {
        VirtualHost h(withProfile("rom32k"));
        h.exchange(0x31, h.select(r.module));
        const auto a = h.exchange(0x80, h.write(0, 0, Bytes(r.n, 0x00)));
        const std::string what = std::string(r.module) + " " + std::to_string(r.n);
        ASSERT_EQ(a.size(), r.taken ? 1u : 0u) << what;
        if (r.taken) {
            EXPECT_EQ(a[0][1] & 0xF0, 0x80) << what << ": acknowledged";
        }
        EXPECT_EQ(h.logHas("ERR write size=" + std::to_string(r.n)), !r.taken) << what;
        if (std::string(r.module) == "27C256") {
            // A refused write must leave the chip erased, so its first bytes may not be programmed
            // before the size is checked.
            EXPECT_EQ(h.core.memory("27C256").main[0], r.taken ? 0x00 : 0xFF) << what;
        }
    }
    // Other host frames keep the frame's own limit.
    VirtualHost h(withProfile("rom32k"));
    // A host frame adds 4 bytes to its payload, so 261 bytes of text make the 265 in the log line.
    h.exchange(0x40, Bytes(261, 'a'));
    EXPECT_TRUE(h.logHas("ERR length=265 frame=1"));
}

TEST(Firmware, WriteBusyTimeProgressFramesAndRepoll)
{
    Profile p = *findBuiltinProfile("rom32k");
    // Two progress frames split the 300000 microseconds into three steps of 100000: progress at
    // 100000 and 200000, the final answer at 300000.
    p.busyUs = 300000;
    p.progressFrames = 2;
    Config c = comConfig();
    c.profiles.push_back(p);
    VirtualHost h(c);
    h.exchange(0x31, h.select("27C256"));
    // Using send instead of exchange leaves the polling to the test, which can then look at chosen
    // moments of the virtual clock.
    h.send(0x80, h.write(0, 0x40, hex("00 00 00 00")));
    EXPECT_TRUE(h.core.poll(h.now).empty());
    EXPECT_EQ(h.core.nextDueTime(), h.now + 100000);

    h.now += 150000;
    auto frames = splitFrames(h.core.poll(h.now), true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], 8) << "a progress frame";
    // The reported address 0x41 lies inside the 4 bytes being written from 0x40.
    EXPECT_EQ(Bytes(frames[0].begin() + 4, frames[0].end() - 1), hex("00 41 00 00 00 64"));

    // A re-poll while busy gets a progress frame at once.
    h.send(0x60, {});
    frames = splitFrames(h.core.poll(h.now), true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], 8);

    // The clock now stands at 350000 after the write, past both remaining events, so one poll
    // returns them together and in order.
    h.now += 200000;
    frames = splitFrames(h.core.poll(h.now), true);
    ASSERT_EQ(frames.size(), 2u) << "second progress frame, then the ack";
    EXPECT_EQ(frames[1], codec::progFrame(0x80, 0, {0x40, 0, 0}, {0}));

    // Once ready, a re-poll repeats the answer.
    h.send(0x60, {});
    frames = splitFrames(h.core.poll(h.now), true);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], codec::progFrame(0x80, 0, {0x40, 0, 0}, {0}));
}

TEST(Firmware, RepollWithoutPendingWriteGetsNothing)
{
    // The request is logged but gets no answer, because there is neither a running write nor an
    // earlier answer to repeat.
    VirtualHost h(comConfig());
    EXPECT_TRUE(h.exchange(0x60, {}).empty());
    EXPECT_TRUE(h.logHas("RX 60 REPOLL"));
}

}  // namespace
}  // namespace progsim::test
