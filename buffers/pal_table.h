#pragma once
// The PAL table: 64 rows of two 16-bit planes kept in the fuse map.
// Rows 0-63 address plane 0, rows 256-319 plane 1.

#include <cstdint>
#include <string>

void clearPal();
void setPalRow(int row, uint16_t bits);
uint16_t getPalRow(int row);
// Mode 1 compare (0 equal, else -1), mode 2 data fit (-1 when the device
// has a bit the plane lacks); other modes 0.
int comparePalRow(int row, uint16_t deviceWord, int mode);
// "%s %02d" with the label and row, then " " and one of ".LH-" per bit.
void palRowText(std::string& out, const char* label, int row, uint16_t plane0, uint16_t plane1);
// Compares the table with the device: the number of differing rows (also
// stored in count), or -1 on a link error or an abort.
int comparePal(int& count, int mode);
