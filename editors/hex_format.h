#pragma once
// The editors' number formats: cells, headers, addresses, dialog numbers and
// the find dialog's patterns.

#include <cstdint>
#include <string>
#include <vector>

enum : int { RADIX_DEC = 0, RADIX_OCT = 1, RADIX_HEX = 2 };

// printf of one unsigned value with a format held at run time.
std::string formatValue(const std::string& format, uint32_t value);
std::string formatValue(const std::string& format, unsigned long value);

// "%02X " and friends for a radix and a cell width of 1, 2 or 4 bytes.
std::string cellFormatFor(int radix, int bytesPerCell);
int digitsFor(int radix, int bytesPerCell);
std::string headerFormatFor(int radix, int digitsPerCell);
int radixBase(int radix);
// The value of one digit character: a-f and A-F are 10-15, others c - '0'.
int digitValue(char c);

// "%d", "%o" or "%x" for the dialogs.
std::string formatNumber(int64_t value, int radix);
// -1 for an empty text or one that holds no number.
int64_t parseNumber(const std::string& text, int radix);

// The byte pattern as the find dialog shows it: padded with zeros to whole
// cells, each cell little-endian in the cell format.
std::string patternToText(const std::vector<uint8_t>& pattern, int radix, int bytesPerCell);
// Tokens at single spaces, each read with at most the cell's digits; the
// low bytesPerCell bytes of each, least significant first.  A token that is
// not a number ends the reading.
std::vector<uint8_t> textToPattern(const std::string& text, int radix, int bytesPerCell);

// The engine's form of an address format: 'l' before the conversion.
std::string longAddressFormat(const std::string& format);
