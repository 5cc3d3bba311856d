#pragma once
// The difference list of a compare and the pieces that fill and show it.

#include <cstdint>
#include <string>

constexpr int kDiffPage = 16;
constexpr uint32_t kConfigAddressFlag = 0x40000000u;  // an address of the configuration

struct DiffEntry {
    uint32_t address = 0;
    uint16_t device = 0;
    uint16_t buffer = 0;
};

struct DiffList {
    unsigned long total = 0;  // every difference found
    int pending = 0;          // differences on the page not shown yet
    DiffEntry page[kDiffPage];
    // Differences that the PLM and PAL compares counted and showed themselves.
    unsigned long otherDiffs = 0;

    bool any() const { return total != 0 || otherDiffs != 0; }
};

// Modes of showDiffs.
enum : int { DIFF_FINAL = 0, DIFF_ADD = 1, DIFF_FINAL_END = 2, DIFF_PAGE = 3 };

// 0 go on, -1 stop (a final display always stops).
int showDiffs(DiffList& dl, int mode, uint32_t address, uint16_t device, uint16_t buffer, bool eeprom);
// "No difference found" (0), or the final table (-1).
int finishDiffs(DiffList& dl, bool eeprom);
int compareBytes(DiffList& dl, uint32_t address, const uint8_t* buffer, const uint8_t* device, uint32_t length,
                 bool eeprom);
int compareMain(DiffList& dl, uint32_t from, uint32_t to, std::string& title);
int compareEeprom(DiffList& dl, uint32_t from, uint32_t to, std::string& title);
