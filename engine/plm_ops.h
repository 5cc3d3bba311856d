#pragma once
// Programming, reading, comparing and data-fit checking the PLM table
// against the device: plane A at device address 0 (48 words), plane B at
// 256 (48 words), the outputs at 512 (48 bytes), the polarity at 1024.

#include <cstdint>

class CUDrawList;

int plmProgram();
// Mode 0 stores the device's table, 1 compares, 2 checks the fit.  -1 on a
// link error or an abort, else the differing lines plus one for a
// differing polarity (always 0 in mode 0), also stored in count.
int plmReadCompare(int& count, int mode);
// 0 when the row passes.
int plmCheckRow(int row, uint16_t deviceValue, int mode, uint16_t mask);
// The table of one differing line.
void buildPlmDiffTable(CUDrawList& table, int count, int line, uint16_t devA, uint16_t devB, uint16_t devO);
