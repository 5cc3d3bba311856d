// Lists, bit and mask helpers, text helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/hooks.h"
#include "common/strings.h"

namespace {

using Pieces = std::vector<std::string>;

// Without skipEmpty, every delimiter ends a piece and whatever follows the last one is a piece
// too, so "a,b," gives three and "," gives two empty ones. Empty text is the exception: it gives
// no pieces at all, not one empty piece. Each character of the delimiters argument splits on its
// own, and an empty or null delimiter set yields an empty list even for "abc".
TEST(Strings, SplitTable)
{
    struct Case {
        const char* text;
        const char* delimiters;
        bool skipEmpty;
        Pieces pieces;
    };
    const Case cases[] = {
        {"a,b", ",", false, {"a", "b"}},
        {"a,b,", ",", false, {"a", "b", ""}},
        {",", ",", false, {"", ""}},
        {"", ",", false, {}},
        {"", ",", true, {}},
        {"a,,b", ",", true, {"a", "b"}},
        {"a,,b", ",", false, {"a", "", "b"}},
        {",,a,b,,", ",", true, {"a", "b"}},
        {",", ",", true, {}},
        {"4;6,7", ",;", false, {"4", "6", "7"}},
        {"abc", ",", false, {"abc"}},
        {"abc", "", false, {}},
        {"abc", nullptr, false, {}},
    };
    for (const Case& c : cases) {
        // A null delimiter pointer must be replaced here, because appending a null const char* to
        // a std::string is undefined.
        SCOPED_TRACE(std::string(c.text) + " / " + (c.delimiters ? c.delimiters : "null") +
                     (c.skipEmpty ? " skip" : ""));
        // The cast compares the list as a plain vector of strings. Both the const char* and the
        // std::string form must give the same pieces.
        EXPECT_EQ(static_cast<const Pieces&>(strlist(c.text, c.delimiters, c.skipEmpty)), c.pieces);
        EXPECT_EQ(static_cast<const Pieces&>(strlist(std::string(c.text), c.delimiters, c.skipEmpty)), c.pieces);
    }
    // Null text can only be tested through the pointer form, since a std::string cannot be built
    // from null.
    EXPECT_TRUE(strlist(static_cast<const char*>(nullptr), ",", false).empty());
}

TEST(Strings, AppendNullEndedArray)
{
    strlist list("x", ",", false);
    const char* items[] = {"one", "", "three", nullptr};
    // Only the null pointer ends the array. The empty string in the middle is a normal element and
    // is appended.
    list.append(items);
    EXPECT_EQ(static_cast<const Pieces&>(list), (Pieces{"x", "one", "", "three"}));
    // A null array appends nothing, so the size stays at the four elements checked above.
    list.append(nullptr);
    EXPECT_EQ(list.size(), 4u);
}

// Counts its own destructions in an int owned by the caller. It holds a reference, so the int has
// to outlive every Counted that points to it.
struct Counted {
    explicit Counted(int& count) : destroyed(count) {}
    ~Counted() { ++destroyed; }
    int& destroyed;
};

// A copied list would hold the same raw pointers as its source, and both would delete them.
// Ownership can therefore only move, and the move must not throw.
static_assert(!std::is_copy_constructible_v<ptrlist<Counted>>);
static_assert(!std::is_copy_assignable_v<ptrlist<Counted>>);
static_assert(std::is_nothrow_move_constructible_v<ptrlist<Counted>>);

TEST(Strings, PtrlistOwnership)
{
    int destroyed = 0;
    {
        ptrlist<Counted> owning;
        // With noOwn left at its default, the list takes over the object and deletes it later.
        owning.push_back(new Counted(destroyed));
        owning.push_back(new Counted(destroyed));
        ptrlist<Counted> moved(std::move(owning));  // deletes once, in its new owner
        EXPECT_EQ(moved.size(), 2u);
    }
    EXPECT_EQ(destroyed, 2);

    destroyed = 0;
    // This object lives on the stack, so a delete by the list would be wrong. Its own destructor
    // runs at the end of the test, after the last check of the counter.
    Counted kept(destroyed);
    {
        ptrlist<Counted> borrowing;
        // Set before anything is stored. Both clear() and the list's destructor must then leave
        // the element alone, which is why it is pushed a second time after clear().
        borrowing.noOwn = 1;
        borrowing.push_back(&kept);
        borrowing.clear();
        borrowing.push_back(&kept);
    }
    EXPECT_EQ(destroyed, 0);

    ptrlist<Counted> target;
    target.push_back(new Counted(destroyed));
    ptrlist<Counted> source;
    source.push_back(new Counted(destroyed));
    target = std::move(source);  // the old element goes, the moved one stays
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(target.size(), 1u);
}

// Bit n lives in byte n / 8 at position n % 8, counted from the lowest bit. Bit 9 is thus 0x02 of
// byte 1, and bit 7 is 0x80 of byte 0.
TEST(Strings, BitHelpers)
{
    unsigned char bytes[2] = {0x00, 0x02};
    EXPECT_EQ(testBit(bytes, 9), 1);  // byte 1, bit 1
    EXPECT_EQ(testBit(bytes, 1), 0);
    EXPECT_EQ(testBit(bytes, 8), 0);
    setBit(bytes, 7, 1);
    EXPECT_EQ(bytes[0], 0x80);
    setBit(bytes, 9, 0);
    EXPECT_EQ(bytes[1], 0x00);
    // Bit 15 is 0x80 of byte 1 and goes from 0 to 1, while bit 7 was set above and goes back to 0.
    toggleBit(bytes, 15);
    toggleBit(bytes, 7);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x80);
}

// Each helper combines src into dst byte by byte, and the "Not" forms invert src first. For the
// first byte, orNot gives 0x0F | 0xC3 = 0xCF and andNot gives 0x0F & 0xC3 = 0x03.
TEST(Strings, MaskHelpers)
{
    using Fn = void (*)(unsigned char*, const unsigned char*, std::size_t);
    struct Case {
        const char* name;
        Fn fn;
        unsigned char expected[3];
    };
    const unsigned char src[3] = {0x3C, 0xFF, 0x00};
    const Case cases[] = {
        {"or", orBytes, {0x3F, 0xFF, 0x0F}},
        {"orNot", orNotBytes, {0xCF, 0x0F, 0xFF}},
        {"and", andBytes, {0x0C, 0x0F, 0x00}},
        {"andNot", andNotBytes, {0x03, 0x00, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each helper because the call overwrites it. The fourth byte lies past the
        // count of 3 and acts as a guard.
        unsigned char dst[4] = {0x0F, 0x0F, 0x0F, 0xAA};
        c.fn(dst, src, 3);
        EXPECT_EQ(dst[0], c.expected[0]);
        EXPECT_EQ(dst[1], c.expected[1]);
        EXPECT_EQ(dst[2], c.expected[2]);
        EXPECT_EQ(dst[3], 0xAA);  // count respected
    }
}

// Decoding stops at maxDigits or at the first character that is not a hex digit. An odd last digit
// becomes the high half of its byte, so "0A1" gives 0A 10. The result is the number of bytes
// written, or -1 when digits remain but the output is full; an exact fit such as "FF00" into two
// bytes succeeds.
TEST(Strings, HexDecode)
{
    struct Case {
        const char* text;
        int maxDigits;
        int outSize;
        int result;
        std::vector<unsigned char> bytes;  // out after the call (filled with 0xEE before)
    };
    const Case cases[] = {
        {"0A1", 10, 4, 2, {0x0A, 0x10, 0xEE, 0xEE}},
        {"1234", 10, 1, -1, {0x12}},  // the byte decoded so far stays
        {"abCD", 3, 4, 2, {0xAB, 0xC0, 0xEE, 0xEE}},
        {"1g2", 10, 4, 1, {0x10, 0xEE, 0xEE, 0xEE}},
        {"", 10, 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"FF00", 4, 2, 2, {0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0xEE filler shows which bytes the call left untouched.
        std::vector<unsigned char> out(static_cast<std::size_t>(c.outSize), 0xEE);
        EXPECT_EQ(hexDecode(c.text, c.maxDigits, out.data(), c.outSize), c.result);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(Strings, HexEncode)
{
    const unsigned char bytes[] = {0x00, 0xFF, 0x5a};
    EXPECT_EQ(hexEncode(bytes, 2), "00FF");
    EXPECT_EQ(hexEncode(bytes, 3), "00FF5A");
    EXPECT_EQ(hexEncode(bytes, 0), "");
}

// A zero flag turns conversions into octal and a non-zero one into hex. Plain widths follow the
// word argument: 6 or 3 digits in octal, 4 or 2 in hex, whatever width the format had. Conversions
// with an l get 8 octal or 6 hex digits instead, as "%08lo:%02X" shows beside a plain one.
TEST(Strings, AdaptFormatTable)
{
    struct Case {
        int radixFlags;
        bool word;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {0, true, "%04X", "%06o"},
        {0, false, "%04X", "%03o"},
        {0, false, "A %02X D %02X", "A %03o D %03o"},
        {0, true, "%02X", "%06o"},
        {0, false, "%06lX", "%08lo"},
        {1, true, "%03o", "%04X"},
        {1, false, "%06o", "%02X"},
        {1, true, "%08lo:%02X", "%06lX:%04X"},
        {1, false, "%02X", "%02X"},
        {1, false, "no conversions", "no conversions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.word ? " word" : " byte") + (c.radixFlags ? " hex" : " oct"));
        // adaptFormat takes the radix from this hook, so it has to be set before the call.
        hooks().displayRadixFlags = [&] { return c.radixFlags; };
        std::string format = c.format;
        // The string is changed in place and returned by reference, hence the comparison of
        // addresses.
        EXPECT_EQ(&adaptFormat(format, c.word), &format);
        EXPECT_EQ(format, c.expected);
    }
}

// The two helpers differ on line ends: trimInPlace removes spaces, tabs, \r and \n at both ends,
// while skipBlanks passes only leading spaces and tabs. For "\t\r\n x" the first gives "x" and the
// second stops at "\r\n x".
TEST(Strings, TrimAndSkip)
{
    struct Case {
        const char* text;
        const char* trimmed;
        const char* skipped;
    };
    const Case cases[] = {
        {"  ab c \t\r\n", "ab c", "ab c \t\r\n"},
        {"\t\r\n x", "x", "\r\n x"},
        {"   ", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\r\n", "", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // trimInPlace needs writable text, so the literal is copied together with its terminating
        // zero.
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        char* trimmed = trimInPlace(buffer.data());
        EXPECT_STREQ(trimmed, c.trimmed);
        EXPECT_GE(trimmed, buffer.data());
        EXPECT_STREQ(skipBlanks(c.text), c.skipped);
    }
}

// The search ignores case and returns a pointer into the searched text, not into a copy. An empty
// pattern matches at the start.
TEST(Strings, StrstriSearchesWholeTexts)
{
    const char* text = "universal programmer";
    EXPECT_EQ(strstri(text, "PROG"), text + 10);
    EXPECT_EQ(strstri(text, "Universal"), text);
    // The text ends after "mmer", so a match that runs out of text does not count.
    EXPECT_EQ(strstri(text, "mmers"), nullptr);
    EXPECT_EQ(strstri(text, ""), text);
    EXPECT_EQ(strstri(nullptr, "a"), nullptr);

    // These lengths show that neither the text nor the pattern is cut to some fixed size: the
    // match starts after 130 characters, and the second pattern is 201 characters long and differs
    // from plain repetition only in its last one.
    const std::string longText = std::string(130, 'x') + "target";
    EXPECT_EQ(strstri(longText.c_str(), "TARGET"), longText.c_str() + 130);
    const std::string longPattern = std::string(200, 'Q') + "z";
    const std::string haystack = "a" + std::string(200, 'q') + "Z";
    EXPECT_EQ(strstri(haystack.c_str(), longPattern.c_str()), haystack.c_str() + 1);
}

// Leading blanks and one sign are accepted, then decimal digits up to the first other character. A
// sign must touch its digits, so "- 5" is 0, and leading zeros do not mean octal. Values out of
// range stop at the nearest limit instead of wrapping: 2147483648 gives INT_MAX.
TEST(Strings, ParseIntSaturates)
{
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"42", 42},
        {"  -17x", -17},
        {"\t\n+5", 5},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
        {"abc", 0},
        {"- 5", 0},
        {"", 0},
        {"007", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt(c.text), c.value);
    }
    EXPECT_EQ(parseInt(nullptr), 0);
}

} // namespace
