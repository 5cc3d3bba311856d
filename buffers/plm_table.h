#pragma once
// The PLM table of class-8 devices: 48 product-term lines of 16 input terms
// (a plane-A and a plane-B fuse each) and 8 outputs, plus one 8-bit
// polarity word, in a 4096-byte buffer.
//
// Byte layout: 16 x L + k input term k of line L (bit 1 plane A, bit 0
// plane B); 768 + j polarity bit j (bit 0); 784 + 8 x L + j output j of
// line L (bit 0).  Rows as the device transfers see them: L plane A,
// 256 + L plane B, 512 + L outputs, 1024 and above the polarity.

#include <cstdint>

#include "buffers/buffer_hooks.h"

constexpr int kPlmLines = 48;
constexpr uint32_t kPlmFuseCount = 1928;
constexpr int kPlmRowPlaneB = 256;
constexpr int kPlmRowOutputs = 512;
constexpr int kPlmRowPolarity = 1024;

// A row as a word; rows outside the table read as 0.
uint16_t plmGetRow(int row);
// Writes the row's bits, leaving the other bits of its bytes; rows outside
// the table change nothing.
void plmSetRow(int row, uint16_t value);

// Fuse number -> table byte and mask (1928 fuses; beyond them nothing).
FuseAddr plmFuseAddress(uint32_t fuse);

// Selecting a PLM device: fuse count, pin count 28, fuse row 20, the fuse
// conversion above, the table zeroed.
void plmInit();
// Every line's three rows and the polarity to 0.
void plmClear();
// The fuse-map exchanger's clear for class 8.
void plmReset();
// The fuse-map exchanger's line command: code 0 insert, 1 restore,
// 2 store, 3 swap down, 4 swap up, 5 clear table, 6 delete; line =
// address / 40.  Always 0.
int plmLineCommand(int code, uint32_t address, uint32_t arg);

// Byte moves of whole lines (inputs and outputs, never the polarity).
void plmInsertLine(int line);
void plmDeleteLine(int line);
void plmSwapLines(int a, int b);

// The one line store of the program.
struct PlmLineStore {
    uint16_t planeA = 0;
    uint16_t planeB = 0;
    uint16_t outputs = 0;
};
PlmLineStore& plmLineStore();
void resetPlmState();

// Installs plmReset and plmLineCommand into the buffer hooks.
void installPlmHooks();
