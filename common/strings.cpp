/*
 * Splits text into lists, works on bits and byte arrays, searches and trims C strings, rewrites
 * printf conversions, and converts hex and decimal text. The functions keep no state of their own;
 * adaptFormat asks hooks() for the display radix. Both strlist constructors go through split. The
 * two number readers end quietly at the first character that is not a digit, so a caller cannot
 * tell "12" from "12x" by the result.
 */
#include "common/strings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "common/hooks.h"

namespace {

// Appends the pieces of text to list. With delimiter ";" the text "a;;b;" gives "a", "", "b", ""
// when empty pieces are kept, and "a", "b" when they are skipped. An empty text gives no piece at
// all, even when empty ones are kept.
void split(strlist& list, std::string_view text, const char* delimiters, bool skipEmpty)
{
    if (text.empty() || delimiters == nullptr || *delimiters == '\0')
        return;
    const std::string_view delims(delimiters);
    std::size_t p = 0;
    // n delimiters give n + 1 pieces: the loop also runs at p == size.
    while (p <= text.size()) {
        std::size_t q = text.find_first_of(delims, p);
        if (q == std::string_view::npos)
            q = text.size();
        if (!skipEmpty || q > p)
            list.emplace_back(text.substr(p, q - p));
        p = q + 1;
        if (skipEmpty)
            while (p < text.size() && delims.find(text[p]) != std::string_view::npos)
                ++p;
    }
}

// std::tolower is undefined for negative values other than EOF, so a char above 0x7F must become
// unsigned first.
unsigned char lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

// Overwrites every `from` with as many characters of `to` as `from` has and
// searches on after it.
void overwriteAll(std::string& text, std::string_view from, std::string_view to)
{
    // The pairs adaptFormat passes are equally long, so the text keeps its length and no
    // conversion is cut.
    const std::size_t n = std::min(from.size(), to.size());
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, n, to.substr(0, n));
        pos += from.size();
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

strlist::strlist(const std::string& text, const char* delimiters, bool skipEmpty)
{
    split(*this, text, delimiters, skipEmpty);
}

strlist::strlist(const char* text, const char* delimiters, bool skipEmpty)
{
    if (text)
        split(*this, text, delimiters, skipEmpty);
}

void strlist::append(const char* const* items)
{
    if (items)
        for (; *items; ++items)
            emplace_back(*items);
}

// Bit 10, for example, is bit 2 of byte 1. No length is passed, so the caller must keep n inside
// the array.
int testBit(const unsigned char* bytes, unsigned n) { return (bytes[n / 8] >> (n % 8)) & 1; }

void toggleBit(unsigned char* bytes, unsigned n) { bytes[n / 8] ^= static_cast<unsigned char>(1u << (n % 8)); }

void setBit(unsigned char* bytes, unsigned n, int on)
{
    const auto bit = static_cast<unsigned char>(1u << (n % 8));
    if (on)
        bytes[n / 8] |= bit;
    else
        bytes[n / 8] &= static_cast<unsigned char>(~bit);
}

void orNotBytes(unsigned char* dst, const unsigned char* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] |= static_cast<unsigned char>(~src[i]);
}

void orBytes(unsigned char* dst, const unsigned char* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] |= src[i];
}

void andBytes(unsigned char* dst, const unsigned char* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] &= src[i];
}

void andNotBytes(unsigned char* dst, const unsigned char* src, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        dst[i] &= static_cast<unsigned char>(~src[i]);
}

const char* strstri(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(pattern);
    // Tries each start position, including the terminating zero, so an empty pattern matches at
    // once even in an empty text. The inner loop stops at the end of text and never reads past it.
    for (const char* start = text;; ++start) {
        std::size_t i = 0;
        while (i < n && start[i] != '\0' && lower(start[i]) == lower(pattern[i]))
            ++i;
        if (i == n)
            return start;
        if (*start == '\0')
            return nullptr;
    }
}

char* trimInPlace(char* text)
{
    if (text == nullptr)
        return nullptr;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t len = std::strlen(text);
    // The tail goes first: a text of blanks alone is then already empty when the leading scan
    // starts. The result may point into the middle of the buffer, so it must not be freed in place
    // of text.
    while (len > 0 && space(text[len - 1]))
        text[--len] = '\0';
    while (space(*text))
        ++text;
    return text;
}

const char* skipBlanks(const char* text)
{
    if (text == nullptr)
        return nullptr;
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// Works in two passes, radix first and cell width second. With hex and word set, "%03o" becomes
// "%02X" and then "%04X"; with octal and word clear, "%04X" becomes "%06o" and then "%03o". The
// long conversions change radix only. Without a displayRadixFlags hook the radix is hex.
std::string& adaptFormat(std::string& format, bool word)
{
    const int flags = hooks().displayRadixFlags ? hooks().displayRadixFlags() : 1;
    if (flags & 1) {
        overwriteAll(format, "%03o", "%02X");
        overwriteAll(format, "%06o", "%04X");
        overwriteAll(format, "%08lo", "%06lX");
    } else {
        overwriteAll(format, "%02X", "%03o");
        overwriteAll(format, "%04X", "%06o");
        overwriteAll(format, "%06lX", "%08lo");
    }
    if (word) {
        overwriteAll(format, "%03o", "%06o");
        overwriteAll(format, "%02X", "%04X");
    } else {
        overwriteAll(format, "%06o", "%03o");
        overwriteAll(format, "%04X", "%02X");
    }
    return format;
}

std::string hexEncode(const unsigned char* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// The first digit of a pair overwrites the whole byte and the second fills its low half. "A5F"
// therefore stores A5 and F0 and returns 2, since a lone last digit counts as a byte. The
// terminating zero is no hex digit, so it ends the loop before maxDigits is reached.
int hexDecode(const char* text, int maxDigits, unsigned char* out, int outSize)
{
    if (text == nullptr)
        return 0;
    int digits = 0;
    for (; digits < maxDigits; ++digits) {
        const int v = hexValue(text[digits]);
        if (v < 0)
            break;
        const int index = digits / 2;
        if (index >= outSize)
            return -1;  // the bytes decoded so far stay in out
        if (digits % 2 == 0)
            out[index] = static_cast<unsigned char>(v << 4);
        else
            out[index] = static_cast<unsigned char>(out[index] | v);
    }
    return (digits + 1) / 2;
}

FILE* openForRead(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

// Without any digit the result is 0; "12ab" gives 12.
int parseInt(const char* text)
{
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 - (*text - '0');
        if (value < INT_MIN) {
            value = INT_MIN - 1LL;  // saturated; keeps the loop bounded
        }
    }
    if (negative)
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    // One value differs by sign: "-2147483648" is returned as it is, but "2147483648" has no
    // positive int and becomes 2147483647.
    if (value < -static_cast<long long>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(-value);
}
