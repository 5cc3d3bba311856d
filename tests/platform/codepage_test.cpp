/*
 * Tests the CP1251 and CP866 converters in both directions. Bytes from 0x80 up are compared with
 * iconv; named characters, full round trips and malformed input are compared with expectations
 * written out by hand. CodePage ties an iconv name to its pair of functions so that one loop can
 * cover both code pages.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace std::string_literals;

namespace {

// glibc as the oracle; "" when it has no mapping.
std::string viaIconv(const char* from, const char* to, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
    // iconv takes a pointer to non-const input and advances it, hence the copy.
    std::string src = in;
    char out[16];
    char* inPtr = src.data();
    std::size_t inLeft = src.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // An unmappable or malformed input makes iconv return -1; whatever it had written by then is
    // dropped.
    if (r == static_cast<std::size_t>(-1))
        return {};
    return std::string(out, static_cast<std::size_t>(outPtr - out));
}

struct CodePage {
    const char* iconvName;
    std::string (*toUtf8)(std::string_view);
    std::string (*fromUtf8)(std::string_view);
};

const CodePage kCp1251{"CP1251", cp1251ToUtf8, utf8ToCp1251};
const CodePage kCp866{"CP866", cp866ToUtf8, utf8ToCp866};

TEST(CodePage, HighBytesMatchIconv)
{
    for (const CodePage& cp : {kCp1251, kCp866}) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            // The loop's list holds copies, so the CP1251 entry is recognised by its function
            // pointer, not by its address.
            if (cp.toUtf8 == kCp1251.toUtf8 && b == 0x98)
                continue;  // undefined in CP1251: see below
            const std::string byte(1, static_cast<char>(b));
            const std::string expected = viaIconv(cp.iconvName, "UTF-8", byte);
            ASSERT_FALSE(expected.empty()) << cp.iconvName << " " << std::hex << b;
            EXPECT_EQ(cp.toUtf8(byte), expected) << cp.iconvName << " byte 0x" << std::hex << b;
            // The way back starts from iconv's UTF-8, not from our own output, so an error made
            // alike in both directions would still show.
            EXPECT_EQ(cp.fromUtf8(expected), byte) << cp.iconvName << " byte 0x" << std::hex << b;
        }
    }
}

TEST(CodePage, NamedPoints)
{
    // Byte 0x98, skipped in the iconv comparison, is pinned here: it becomes U+0098, which is C2
    // 98 in UTF-8, and comes back as 0x98.
    struct Case {
        const CodePage* cp;
        const char* byte;
        const char* utf8;
    } cases[] = {
        {&kCp1251, "\xC0", "А"}, {&kCp1251, "\xFF", "я"},  {&kCp1251, "\xA8", "Ё"},
        {&kCp1251, "\xB9", "№"}, {&kCp1251, "\x88", "€"},  {&kCp1251, "\x98", "\xC2\x98"},
        {&kCp866, "\x80", "А"},  {&kCp866, "\xF0", "Ё"},   {&kCp866, "\xB0", "░"},
        {&kCp866, "\xFF", "\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cp->toUtf8(c.byte), c.utf8) << c.cp->iconvName << " " << c.utf8;
        EXPECT_EQ(c.cp->fromUtf8(c.utf8), c.byte) << c.cp->iconvName << " " << c.utf8;
    }
}

TEST(CodePage, EveryByteRoundTrips)
{
    // Includes NUL, so the string has 256 bytes. Two bytes that shared one UTF-8 form could not
    // both come back.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
    EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all)), all);
    EXPECT_EQ(cp1251ToUtf8("27C256 \x01\x7F"s), "27C256 \x01\x7F"s);  // ASCII as is
}

TEST(CodePage, UnmappableAndInvalidBecomeQuestionMarks)
{
    struct Case {
        const char* why;
        std::string utf8;
        std::string cp1251;
        std::string cp866;
    } cases[] = {
        {"no code in either", "a\xE6\x97\xA5" "b", "a?b", "a?b"},  // U+65E5
        {"euro only in CP1251", "€", "\x88", "?"},
        {"box drawing only in CP866", "░", "?", "\xB0"},
        {"C1 control other than U+0098", "\xC2\x80", "?", "?"},
        {"stray continuation byte", "\x80", "?", "?"},
        {"truncated sequence before ASCII", "\xE2\x82" "A", "??A", "??A"},
        {"truncated at the end", "x\xD0", "x?", "x?"},
        {"overlong slash", "\xC0\xAF", "??", "??"},
        {"surrogate", "\xED\xA0\x80", "???", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????", "????"},
        {"invalid lead", "\xFF\xFE", "??", "??"},
        {"4-byte character", "\xF0\x9F\x98\x80", "?", "?"},
        {"empty", "", "", ""},
        {"NUL passes", "a\0b"s, "a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToCp1251(c.utf8), c.cp1251) << c.why;
        EXPECT_EQ(utf8ToCp866(c.utf8), c.cp866) << c.why;
    }
}

} // namespace
