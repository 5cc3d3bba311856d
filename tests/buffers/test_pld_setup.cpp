// The PLD set-up and its converters, the layout switch and mapping mode 3.

#include "buffers/pld_setup.h"

#include "buffers/device_blocks.h"
#include "buffers/fuse_map.h"
#include "tests/buffers/buffers_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes segment(uint16_t first, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    Bytes s;
    put16(s, first);
    s.insert(s.end(), {a, b, c, d});
    return s;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes resou(const Bytes& l1, const Bytes& s1, const Bytes& l2 = {}, const Bytes& s2 = {}, uint16_t f0 = 0)
{
    Bytes r;
    for (const Bytes* p : {&l1, &s1, &l2, &s2}) {
        put16(r, static_cast<uint16_t>(p->size()));
        r.insert(r.end(), p->begin(), p->end());
    }
    put16(r, f0);
    return r;
}

Bytes resod(uint16_t fuses, uint8_t pins, uint8_t p, uint8_t shift, uint8_t flags)
{
    Bytes r(24, 0);
    r[10] = static_cast<uint8_t>(fuses);
    r[11] = static_cast<uint8_t>(fuses >> 8);
    r[14] = pins;
    r[15] = p;
    r[16] = shift;
    r[17] = flags;
    return r;
}

class PldSetup : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        resetDeviceBlocks();
        resetPldState();
        installPldHooks();
    }
    void TearDown() override
    {
        resetDeviceBlocks();
        resetPldState();
        BuffersTest::TearDown();
    }
    // A PLD of the given class and size with its blocks; the fuse map is
    // allocated, which runs the set-up.
    void device(uint32_t cls, uint32_t size, const Bytes& rd, const Bytes& ru)
    {
        deviceBlocks().resod = rd;
        deviceBlocks().resou = ru;
        setupDevice({size, cls, 0x00, 8, 0});
    }
    std::vector<uint8_t>& map() { return devCtx().fuseMap; }
    uint8_t maskAt(uint32_t i) { return map()[devCtx().devSize + i]; }
};

TEST_F(PldSetup, SetupReadsTheDeviceValuesAndMarksEveryFuse)
{
    device(10, 512, resod(64, 24, 12, 3, 0), resou(concat({segment(0, 0, 0, 7, 0), segment(0xFFFF, 0, 0, 0, 0)}), {}));
    EXPECT_EQ(devCtx().fuseCount, 64);
    EXPECT_EQ(devCtx().pinCount, 24u);
    EXPECT_EQ(devCtx().fuseRow, 12u);
    EXPECT_EQ(pldState().converter, PldConverter::Segment);
    int marked = 0;
    for (uint32_t i = 0; i < 512; ++i)
        marked += maskAt(i) != 0;
    EXPECT_EQ(marked, 64);  // one fuse per byte (bit 0), bytes 0..63
    EXPECT_EQ(maskAt(63), 1);
    EXPECT_EQ(maskAt(64), 0);
}

TEST_F(PldSetup, SegmentConverterKinds)
{
    // The worked example: {first 0, a 0, b 0, c 3, d 0x10}, shift 3: fuse 5 -> byte 10, bit 0.
    device(10, 4096, resod(16, 20, 20, 3, 0), resou(concat({segment(0, 0, 0, 3, 0x10), segment(999, 0, 0, 0, 0)}), {}));
    FuseAddr a = pldFuseAddress(5);
    EXPECT_EQ(a.byteIndex, 10u);
    EXPECT_EQ(a.mask, 1);

    // Segment {first 0, a 2, b 1, c 4}, shift 2: off = fuse, cols 4, q = off / 4 + 2, r = off % 4 + 1.
    auto convert = [&](uint8_t d, uint32_t fuse) {
        resetPldState();
        deviceBlocks().resou = resou(concat({segment(0, 2, 1, 4, d), segment(999, 0, 0, 0, 0)}), {});
        deviceBlocks().resod = resod(100, 20, 20, 2, 0);
        setupPld();
        return pldFuseAddress(fuse);
    };
    a = convert(0x03, 5);  // q 3, r 2: byte (3 << 2) | 2 = 14, bit 3
    EXPECT_EQ(a.byteIndex, 14u);
    EXPECT_EQ(a.mask, 8);
    a = convert(0x19, 5);  // r = 2 x 2 + 1 = 5: byte 12 | 5 = 13, bit 9 mod 8 = 1
    EXPECT_EQ(a.byteIndex, 13u);
    EXPECT_EQ(a.mask, 2);
    a = convert(0x30, 1);  // q 2, r 2 -> T14[2] = 43 -> 86: byte (2 << 2) | 86 = 94
    EXPECT_EQ(a.byteIndex, 94u);
    EXPECT_EQ(a.mask, 1);
    a = convert(0x82, 5);  // q = 2 + 5 x 2 = 12, r 2: byte 12/8 + 16 = 17, bit 4
    EXPECT_EQ(a.byteIndex, 17u);
    EXPECT_EQ(a.mask, 16);
    a = convert(0xA0, 9);  // q 4, r 2: byte 16 + 4 = 20, bit 4/8 = 0
    EXPECT_EQ(a.byteIndex, 20u);
    EXPECT_EQ(a.mask, 1);
    a = convert(0x93, 300);  // d bit 1: t = a - off = -298, byte 32 - 37 < 0 -> 0, bit -298 mod 8 = 6
    EXPECT_EQ(a.byteIndex, 0u);
    EXPECT_EQ(a.mask, 0x40);
    a = convert(0x50, 3);  // a kind the layouts do not use: nothing
    EXPECT_EQ(a.mask, 0);
}

TEST_F(PldSetup, SegmentSearchUsesTheCacheAndRestartsBelowIt)
{
    device(10, 4096, resod(64, 20, 20, 0, 0),
           resou(concat({segment(0, 0, 0, 0, 0), segment(10, 100, 0, 0, 0), segment(20, 200, 0, 0, 0),
                         segment(0xFFFF, 0, 0, 0, 0)}),
                 {}));
    EXPECT_EQ(pldFuseAddress(25).byteIndex, 205u);
    EXPECT_EQ(pldFuseAddress(12).byteIndex, 102u);  // below the cached fuse: from segment 0
    EXPECT_EQ(pldFuseAddress(3).byteIndex, 3u);
}

// A layout without its closing record stops at the end of its part.
TEST_F(PldSetup, WalksStopAtTheEndOfTheirPart)
{
    device(10, 4096, resod(64, 20, 20, 0, 0), resou(concat({segment(0, 0, 0, 0, 0), segment(10, 100, 0, 0, 0)}),
                                                     concat({Bytes{0x10, 0x00, 0x7F, 1, 2, 3, 4}})));
    EXPECT_EQ(pldFuseAddress(500).byteIndex, 590u);
    const auto records = pldSecurityRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].wordAddress, 0x10);
    EXPECT_EQ(records[0].data, (Bytes{1, 2, 3, 4}));  // length 127 clamped to 4
}

TEST_F(PldSetup, SecurityLengthsAreClampedAndTheTableEndsAtWordAddressZero)
{
    Bytes sec = {0x20, 0, 2, 0xAA, 0xBB, 0, 0, 0x21, 0, 0xFE, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0x22, 0, 1, 1, 0, 0, 0};
    device(10, 512, resod(8, 20, 20, 0, 0), resou(concat({segment(0, 0, 0, 0, 0)}), sec));
    const auto records = pldSecurityRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].data, (Bytes{0xAA, 0xBB}));
    EXPECT_TRUE(records[1].data.empty());  // length -2 becomes 0
    EXPECT_TRUE(hasPldSecurityTable());
}

// An index outside the image gives no fuse; mode 2 could go negative.
TEST_F(PldSetup, UniformConverterStaysInsideTheImage)
{
    device(10, 64, resod(64, 20, 20, 0, 1), resou(concat({segment(0, 8, 0, 0, 1)}), {}));
    EXPECT_EQ(pldState().converter, PldConverter::Uniform);
    FuseAddr a = pldFuseAddress(10);  // q 1, r 2: byte 1, mask 1 << 2
    EXPECT_EQ(a.byteIndex, 1u);
    EXPECT_EQ(a.mask, 4);
    a = pldFuseAddress(8 * 64);  // byte 64: outside
    EXPECT_EQ(a.mask, 0);

    resetPldState();
    deviceBlocks().resod = resod(64, 20, 20, 0, 2);
    deviceBlocks().resou = resou(concat({segment(0, 8, 0, 0, 3)}), {});
    setupPld();
    a = pldFuseAddress(0);  // t = T44[0] = 17: byte 31 - (2 + 3 x 4) = 17, mask 1 << 6
    EXPECT_EQ(a.byteIndex, 17u);
    EXPECT_EQ(a.mask, 0x40);
    a = pldFuseAddress(7);  // r 7: 31 - (2 + 40) < 0
    EXPECT_EQ(a.mask, 0);
    setFuse(1, 7);  // writes nothing
    EXPECT_EQ(std::count(map().begin(), map().begin() + 64, 0), 64);
}

TEST_F(PldSetup, RowTableConverters)
{
    // C40: P 20 (w 40), R[0] 0 and R[1] above 0.
    device(9, 2048, resod(64, 24, 20, 0, 0), resou(Bytes{0, 10}, {}));
    EXPECT_EQ(pldState().converter, PldConverter::C40);
    FuseAddr a = pldFuseAddress(0);
    EXPECT_EQ(a.byteIndex, 512u);
    EXPECT_EQ(a.mask, 1);
    a = pldFuseAddress(1);
    EXPECT_EQ(a.byteIndex, 0u);
    EXPECT_EQ(a.mask, 1);
    // A row table shorter than 11 bytes: the missing entries count as 0,
    // so rows past R[1] are not found and keep their number.
    a = pldFuseAddress(40 * 12 + 2);  // n' = 482: byte 512, h 241 -> 240 + 10 + 0 = 250, b 0, byte += 50
    EXPECT_EQ(a.byteIndex, 562u);

    resetPldState();
    deviceBlocks().resod = resod(64, 20, 16, 0, 0);
    deviceBlocks().resou = resou(Bytes{0, 64}, {});
    setupPld();
    EXPECT_EQ(pldState().converter, PldConverter::C20);
    a = pldFuseAddress(3);  // n' 3: byte 0, h 1 -> 8 + 0: byte 1, bit 0
    EXPECT_EQ(a.byteIndex, 1u);
    EXPECT_EQ(a.mask, 1);
    a = pldFuseAddress(4);  // even: 128, h 2 -> 1: byte 128, bit 1
    EXPECT_EQ(a.byteIndex, 128u);
    EXPECT_EQ(a.mask, 2);
}

TEST_F(PldSetup, Mode3MapsEveryFuseInsideTheImage)
{
    device(11, 10240, resod(29424, 84, 44, 0, 3), resou(Bytes{}, {}));
    EXPECT_EQ(pldState().converter, PldConverter::Mode3);
    FuseAddr a = pldFuseAddress(28160);  // g 0: row T64[0] = 98, col 0, group 0
    EXPECT_EQ(a.byteIndex, 98u * 40);
    EXPECT_EQ(a.mask, 1);
    a = pldFuseAddress(89);  // c 1 -> col 16, row 1: byte 2 + 40
    EXPECT_EQ(a.byteIndex, 42u);
    EXPECT_EQ(a.mask, 1);
    EXPECT_EQ(pldFuseAddress(29424).mask, 0);  // beyond the fuse count
    EXPECT_EQ(pldFuseAddress(29424).byteIndex, 0u);
    for (uint32_t n = 0; n < 29424; n += 7)
        EXPECT_LT(pldFuseAddress(n).byteIndex, 10240u) << n;
    // A too small image drops what falls outside.
    resetPldState();
    devCtx().devSize = 3000;
    setupPld();
    EXPECT_EQ(pldFuseAddress(28160).mask, 0);
}

TEST_F(PldSetup, Mode3FixupRoundTrip)
{
    device(11, 10240, resod(29424, 84, 44, 0, 3), resou(Bytes{}, {}));
    // Groups of three fuses from 28928: the first holds 5 (101).
    setFuse(1, 28928);
    setFuse(0, 28929);
    setFuse(1, 28930);
    setFuse(1, 28171);
    std::vector<uint8_t> edited;
    for (uint32_t n = 28000; n < 29424; ++n)
        edited.push_back(getFuse(n) ? 1 : 0);
    pldMode3Fixup(true);
    const FuseAddr a = pldFuseAddress(28928);
    for (uint32_t k = 0; k < 8; ++k) {
        const bool clear = (map()[k * 40 + a.byteIndex] & a.mask) == 0;
        EXPECT_EQ(clear, k == 5) << k;
        EXPECT_TRUE(maskAt(k * 40 + a.byteIndex) & a.mask);
    }
    EXPECT_EQ(getFuse(28171), 0);  // inverted toward the device
    pldMode3Fixup(false);
    EXPECT_NE(getFuse(28928), 0);
    EXPECT_EQ(getFuse(28929), 0);
    EXPECT_NE(getFuse(28930), 0);
    EXPECT_NE(getFuse(28171), 0);
    std::vector<uint8_t> decoded;
    for (uint32_t n = 28000; n < 29424; ++n)
        decoded.push_back(getFuse(n) ? 1 : 0);
    EXPECT_EQ(decoded, edited);
    // A group whose eight rows are all set decodes to 7.
    const FuseAddr g = pldFuseAddress(28931);
    for (uint32_t k = 0; k < 8; ++k)
        map()[k * 40 + g.byteIndex] |= g.mask;
    pldMode3Fixup(false);
    EXPECT_NE(getFuse(28931), 0);
    EXPECT_NE(getFuse(28932), 0);
    EXPECT_NE(getFuse(28933), 0);
}

TEST_F(PldSetup, FillClearsTheLastFuseWhenFlagBit7IsSet)
{
    device(10, 512, resod(16, 20, 20, 0, 0x80), resou(concat({segment(0, 0, 0, 0, 0)}), {}));
    fillPldUser(0, 0xFF);
    EXPECT_EQ(map()[14], 0xFF);
    EXPECT_EQ(getFuse(15), 0);
    fillPldUser(1, 0x00);
    EXPECT_EQ(maskAt(0), 0);
    fillFuses(1);  // through the buffer hook
    EXPECT_EQ(getFuse(15), 0);
    EXPECT_EQ(map()[0], 0xFF);
}

TEST_F(PldSetup, SwitchMovesFusesFromF0IntoTheOtherLayout)
{
    const Bytes first = concat({segment(0, 0, 0, 0, 0), segment(0xFFFF, 0, 0, 0, 0)});
    const Bytes second = concat({segment(0, 0, 0, 0, 0), segment(4, 100, 0, 0, 0), segment(0xFFFF, 0, 0, 0, 0)});
    device(10, 512, resod(8, 20, 20, 0, 0), resou(first, {}, second, {}, 4));
    for (uint32_t n = 0; n < 8; ++n)
        setFuse(n % 2, n);
    switchPldMap(1);
    EXPECT_EQ(pldState().layout, 1);
    // Fuses 4..7 now live at 100..103 (fuse n -> ((n - 4 + 100) << 0) | 0, bit 0).
    for (uint32_t n = 4; n < 8; ++n) {
        EXPECT_EQ(map()[100 + n - 4] & 1, n % 2) << n;
        EXPECT_EQ(maskAt(100 + n - 4), 1) << n;
        EXPECT_EQ(maskAt(n), 0) << n;
        EXPECT_EQ(getFuse(n) != 0, n % 2 == 1) << n;
    }
    EXPECT_EQ(maskAt(3), 1);  // below F0 nothing moves
    const std::vector<uint8_t> after = map();
    switchPldMap(1);  // already current
    EXPECT_EQ(map(), after);
}

TEST_F(PldSetup, ReallocAndClear)
{
    device(10, 512, resod(16, 20, 20, 0, 0), resou(concat({segment(0, 0, 0, 0, 0)}), {}));
    devCtx().devSize = 1024;
    EXPECT_EQ(reallocFuseMap(), 0);
    EXPECT_EQ(map().size(), 2048u);
    EXPECT_EQ(devCtx().fuseMapSize, 1024u);
    std::fill(map().begin(), map().begin() + 1024, 0x33);
    clearPldBuffer();
    EXPECT_EQ(std::count(map().begin(), map().begin() + 1024, 0), 1024);
}

// Encoding toward the device and decoding back gives every fuse its value,
// whatever the map holds.
TEST_F(PldSetup, Mode3EncodeDecodeRoundTripsRandomMaps)
{
    device(11, 10240, resod(29424, 84, 44, 0, 3), resou(Bytes{}, {}));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> before(29424);
        for (uint32_t n = 0; n < 29424; ++n) {
            before[n] = (next() & 1) ? 1 : 0;
            setFuse(before[n], n);
        }
        // setFuse of fuses sharing a code row can not all hold: read back what the map keeps.
        for (uint32_t n = 0; n < 29424; ++n)
            before[n] = getFuse(n) ? 1 : 0;
        pldMode3Fixup(true);
        pldMode3Fixup(false);
        for (uint32_t n = 0; n < 29424; ++n)
            ASSERT_EQ(getFuse(n) ? 1 : 0, before[n]) << "round " << round << " fuse " << n;
    }
}

TEST_F(PldSetup, SwitchThereAndBackKeepsTheFuses)
{
    const Bytes first = concat({segment(0, 0, 0, 0, 0), segment(0xFFFF, 0, 0, 0, 0)});
    const Bytes second = concat({segment(0, 0, 0, 0, 0), segment(16, 40, 0, 0, 3), segment(0xFFFF, 0, 0, 0, 0)});
    device(10, 512, resod(32, 20, 20, 0, 0), resou(first, {}, second, {}, 16));
    for (uint32_t n = 0; n < 32; ++n)
        setFuse((n * 5) % 3 == 0, n);
    std::vector<int> before;
    for (uint32_t n = 0; n < 32; ++n)
        before.push_back(getFuse(n) != 0);
    switchPldMap(1);
    switchPldMap(0);
    std::vector<int> after;
    for (uint32_t n = 0; n < 32; ++n)
        after.push_back(getFuse(n) != 0);
    EXPECT_EQ(after, before);
}

} // namespace
