// The simulator's own frame codec: checksum, stuffing, the host-frame decoder.

#include "tests/progsim/frame_codec.h"
#include "tests/progsim/tests/sim_test_util.h"

namespace progsim::test {
namespace {

// Pins the frame codec byte for byte, from building a frame to decoding it one byte at a time. The
// first tests cover the checksum and the doubling of 7F in both directions. The later ones feed a
// HostDecoder through push and act on the event it returns: frame() is read after Frame, error()
// after Error. The decoder's constructor flag is true for the stuffed COM form and false for USB,
// where a 7F is plain data.
TEST(Codec, HostFramesMatchTheKnownVectors)
{
    EXPECT_EQ(codec::hostFrame(0x50, {}), hex("7F 50 04 2D"));
    EXPECT_EQ(codec::hostFrame(0x60, {}), hex("7F 60 04 1D"));
    // The low nibble of the function never reaches the wire.
    EXPECT_EQ(codec::hostFrame(0x51, {}), hex("7F 50 04 2D"));
}

TEST(Codec, ChecksumCarriesAroundTheEnd)
{
    // 7F + F0 = 0x16F -> 0x70; + 08 = 0x78; + FF = 0x177 -> 0x78; checksum 0x100 - 0x78.
    const Bytes f = codec::progFrame(0xF0, 0xFF, {0, 0, 0}, {});
    unsigned sum = 0x7F;
    // The sum is seeded with byte 0 and leaves out the last byte, which is the checksum itself.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        sum += f[i];
        if (sum > 255)
            sum -= 255;
    }
    EXPECT_EQ((sum + f.back()) & 0xFF, 0u);
    EXPECT_EQ(f, hex("7F F0 08 FF 00 00 00 88"));
}

TEST(Codec, StuffingDoublesEvery7FAfterTheStart)
{
    const Bytes frame = hex("7F 80 09 00 7F 00 00 7F 12");
    EXPECT_EQ(codec::stuff(frame), hex("7F 80 09 00 7F 7F 00 00 7F 7F 12"));
    Bytes back;
    ASSERT_TRUE(codec::unstuff(codec::stuff(frame), &back));
    EXPECT_EQ(back, frame);
    // The second 7F here has no twin, so this is not a stuffed frame and unstuff must fail.
    EXPECT_FALSE(codec::unstuff(hex("7F 80 09 00 7F 00"), &back));
}

// A host frame whose checksum is 0x7F: found by trying data bytes.
Bytes frameWith7FChecksum()
{
    // The search ends at b = 0x68: 7F + 80 = FF, + 09 carries to 09, + 10 = 19, + 68 = 81, and
    // 0x100 - 0x81 = 7F.
    for (int b = 0; b < 256; ++b) {
        Bytes f = codec::hostFrame(0x80, {0x00, 0x10, 0x00, 0x00, static_cast<std::uint8_t>(b)});
        if (f.back() == 0x7F)
            return f;
    }
    return {};
}

TEST(Codec, DecoderUnstuffsDataAndA7FChecksum)
{
    const Bytes f = frameWith7FChecksum();
    ASSERT_FALSE(f.empty());
    Bytes wire = codec::stuff(f);
    ASSERT_EQ(wire.back(), 0x7F);
    ASSERT_EQ(wire[wire.size() - 2], 0x7F);

    HostDecoder dec(true);
    HostDecoder::Event last = HostDecoder::Event::None;
    int frames = 0;
    for (std::uint8_t b : wire) {
        last = dec.push(b);
        frames += last == HostDecoder::Event::Frame;
    }
    ASSERT_EQ(frames, 1);
    EXPECT_TRUE(dec.frame().checksumOk);
    EXPECT_EQ(dec.frame().fn, 0x80);
    EXPECT_EQ(dec.frame().payload, Bytes(f.begin() + 3, f.end() - 1));
    // The frame has 9 bytes but 10 on the wire, because the checksum's twin counts too.
    EXPECT_EQ(dec.frame().wireBytes, wire.size());
}

TEST(Codec, UsbDecoderTakesA7FAsIs)
{
    const Bytes f = codec::hostFrame(0x80, {0x00, 0x7F, 0x00, 0x00, 0x7F});
    HostDecoder dec(false);
    int frames = 0;
    for (std::uint8_t b : f)
        frames += dec.push(b) == HostDecoder::Event::Frame;
    ASSERT_EQ(frames, 1);
    EXPECT_TRUE(dec.frame().checksumOk);
    EXPECT_EQ(dec.frame().payload, hex("00 7F 00 00 7F"));
}

struct HuntCase {
    const char* wire;
    int frames;
    const char* why;
};

TEST(Codec, DecoderFindsFrameStartsByOddRunsOf7F)
{
    const HuntCase cases[] = {
        {"7F 50 04 2D", 1, "plain"},
        {"7F 7F 7F 50 04 2D", 1, "odd run: the last 7F starts the frame"},
        {"7F 7F 50 04 2D", 0, "even run: literal 7F, 50 is noise"},
        {"11 22 7F 60 04 1D 7F 50 04 2D", 2, "noise, then two frames"},
        {"7F 50 04 2E", 1, "bad checksum still delimits a frame"},
    };
    for (const HuntCase& c : cases) {
        HostDecoder dec(true);
        int frames = 0;
        for (std::uint8_t b : hex(c.wire))
            frames += dec.push(b) == HostDecoder::Event::Frame;
        EXPECT_EQ(frames, c.frames) << c.why;
    }
}

TEST(Codec, DecoderReportsALone7FAndRestartsThere)
{
    HostDecoder dec(true);
    HostDecoder::Event e = HostDecoder::Event::None;
    // A selection cut short by a lone 7F; the bytes after it are a version query.
    for (std::uint8_t b : hex("7F 30 0F 02 41 7F"))
        e = dec.push(b);
    // The last 7F may still be half of a doubled pair, so nothing is reported until the next byte
    // decides.
    EXPECT_EQ(e, HostDecoder::Event::None);
    EXPECT_EQ(dec.push(0x50), HostDecoder::Event::Error);
    EXPECT_EQ(dec.error(), "ERR 7F50 inside frame");
    // The 7F 50 that broke the selection already counts as a new start, so 04 2D completes a
    // query.
    EXPECT_EQ(dec.push(0x04), HostDecoder::Event::None);
    ASSERT_EQ(dec.push(0x2D), HostDecoder::Event::Frame);
    EXPECT_EQ(dec.frame().fn, 0x50);
}

TEST(Codec, DecoderRejectsALengthBelowFour)
{
    HostDecoder dec(false);
    dec.push(0x7F);
    dec.push(0x50);
    // The length counts the whole frame, and start, function, length and checksum alone make 4.
    EXPECT_EQ(dec.push(0x03), HostDecoder::Event::Error);
    EXPECT_EQ(dec.error(), "ERR length=3");
    EXPECT_FALSE(dec.inFrame());
}

}  // namespace
}  // namespace progsim::test
