/*
 * Converts cell values, addresses and search patterns between numbers and text in decimal, octal
 * or hex. One table pairs a printf format with its digit count for a radix and cell width, so the
 * text written for a cell and the digits accepted back from a token stay in step. The functions
 * keep no state; callers choose a format first and then hand it to formatValue. Parsing tests
 * characters with isDigitOf before digitValue converts them, because digitValue itself rejects
 * nothing.
 */
#include "editors/hex_format.h"

#include <algorithm>
#include <cstdio>

namespace {
struct CellEntry {
    const char* format;
    int digits;
};

// [radix][width index]
constexpr CellEntry kCells[3][3] = {
    {{"%03u ", 3}, {"%05u ", 5}, {"%010u ", 10}},
    {{"%03o ", 3}, {"%06o ", 6}, {"%011o ", 11}},
    {{"%02X ", 2}, {"%04X ", 4}, {"%08X ", 8}},
};

// An unknown radix falls back to the hex row and a width other than 2 or 4 to one byte, so the
// index stays inside the table.
const CellEntry& entry(int radix, int bytesPerCell)
{
    int r = radix < 0 || radix > 2 ? 2 : radix;
    int w = bytesPerCell == 4 ? 2 : bytesPerCell == 2 ? 1 : 0;
    return kCells[r][w];
}

bool isDigitOf(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    if (base == 16)
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}
} // namespace

std::string formatValue(const std::string& format, uint32_t value)
{
    char buf[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf returns the length the full text would have had, so the result is capped at the 63
    // characters that fit in buf.
    int n = std::snprintf(buf, sizeof buf, format.c_str(), value);
#pragma GCC diagnostic pop
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// For formats that carry an 'l', as longAddressFormat makes them; the argument's type must match
// the conversion.
std::string formatValue(const std::string& format, unsigned long value)
{
    char buf[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, sizeof buf, format.c_str(), value);
#pragma GCC diagnostic pop
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

std::string cellFormatFor(int radix, int bytesPerCell) { return entry(radix, bytesPerCell).format; }

int digitsFor(int radix, int bytesPerCell) { return entry(radix, bytesPerCell).digits; }

std::string headerFormatFor(int radix, int digitsPerCell)
{
    // Indents the two-digit heading by half of the cell's extra digits: 8 digits give 3 spaces, 2
    // or 3 digits give none.
    std::string s(static_cast<size_t>(std::max(0, (digitsPerCell - 2) / 2)), ' ');
    return s + (radix == RADIX_DEC ? "%02d" : radix == RADIX_OCT ? "%02o" : "%02X");
}

int radixBase(int radix) { return radix == RADIX_DEC ? 10 : radix == RADIX_OCT ? 8 : 16; }

int digitValue(char c)
{
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - '0';
}

std::string formatNumber(int64_t value, int radix)
{
    char buf[32];
    unsigned long long u = static_cast<unsigned long long>(value);
    if (radix == RADIX_DEC)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else if (radix == RADIX_OCT)
        std::snprintf(buf, sizeof buf, "%llo", u);
    else
        std::snprintf(buf, sizeof buf, "%llx", u);
    return buf;
}

int64_t parseNumber(const std::string& text, int radix)
{
    int base = radixBase(radix);
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return -1;
    // The prefix is skipped just when a hex digit follows it; a bare "0x" reads as 0, ending at
    // the x.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && isDigitOf(text[i + 2], 16))
        i += 2;
    if (i >= text.size() || !isDigitOf(text[i], base))
        return -1;
    int64_t v = 0;
    for (; i < text.size() && isDigitOf(text[i], base); ++i) {
        v = v * base + digitValue(text[i]);
        // Cutting at each step keeps v from overflowing however long the text is: hex 1FFFFFFFF
        // gives FFFFFFFF. The result is never negative, so -1 stays free to mean no number.
        if (v > 0xFFFFFFFFLL)
            v &= 0xFFFFFFFFLL;  // as the 32-bit reader wraps
    }
    return v;
}

std::string patternToText(const std::vector<uint8_t>& pattern, int radix, int bytesPerCell)
{
    std::string format = cellFormatFor(radix, bytesPerCell);
    std::string out;
    // bytesPerCell is the loop's step and must be at least 1. Bytes 12 34 56 in two-byte hex cells
    // come out as "3412 0056 ".
    for (size_t i = 0; i < pattern.size(); i += static_cast<size_t>(bytesPerCell)) {
        uint32_t v = 0;
        for (int b = 0; b < bytesPerCell; ++b) {
            size_t at = i + static_cast<size_t>(b);
            v |= static_cast<uint32_t>(at < pattern.size() ? pattern[at] : 0) << (8 * b);
        }
        out += formatValue(format, v);
    }
    return out;
}

std::vector<uint8_t> textToPattern(const std::string& text, int radix, int bytesPerCell)
{
    int base = radixBase(radix);
    int maxDigits = digitsFor(radix, bytesPerCell);
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size())
            break;
        size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        uint64_t v = 0;
        int n = 0;
        for (size_t i = pos; i < end && n < maxDigits && isDigitOf(text[i], base); ++i, ++n)
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digitValue(text[i]));
        if (n == 0)
            break;
        // A value too large for the cell loses its high bits: decimal 999 is 3E7, so a one-byte
        // cell gets E7.
        for (int b = 0; b < bytesPerCell; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
        // Continues at the token's end, dropping digits beyond the cell's maximum: "123" in
        // one-byte hex gives 12 and the 3 is ignored.
        pos = end;
    }
    return out;
}

std::string longAddressFormat(const std::string& format)
{
    std::string out = format;
    size_t i = out.find('%');
    if (i == std::string::npos)
        return out;
    size_t j = out.find_first_of("diouxX", i + 1);
    // "%05X" becomes "%05lX"; a format that already has the 'l' is returned unchanged.
    if (j != std::string::npos && out[j - 1] != 'l')
        out.insert(j, "l");
    return out;
}
