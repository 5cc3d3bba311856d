#pragma once
// The ident report: the chip's 40-byte ident block read through the
// programmer and shown as a two-column table in one of 35 layouts chosen
// by its first two bytes.

#include <cstdint>

class CUDrawList;

// The read and the table; 0 or -1.
int readIdentBytes();
// The rows of one block's layout into the process-wide table (cleared first).
void buildIdentTable(const uint8_t block[40]);
// The ident table of the last report.
const CUDrawList& identTable();

// A value row (a format with '%') or a title row; formats are translated
// unless raw is set.
void identLine(int index, bool raw, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A pair row: two formats with one value each.
void identPair(int index, bool raw, const char* format1, const char* format2, const char* text1, unsigned value2);
// One dump row: "  HEX:" with the bytes as hex, or "ASCII:" with them as characters.
void identDump(int index, bool ascii, int count, const uint8_t* bytes);
