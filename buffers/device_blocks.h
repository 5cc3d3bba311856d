#pragma once
// The current device's blocks from the device library, as the device
// database loaded them (`resod`: device data, `resou`: its description
// list), and the 40-byte ident block that the last operation's preparation
// read from the chip.  The PLD set-up, the configuration description, the
// sector lists of the erase editors and the parameter code read them here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t kIdentBlockSize = 40;

struct DeviceBlocks {
    std::vector<uint8_t> resod;  // empty: the device has none
    std::vector<uint8_t> resou;  // empty: none; its size is the block's rsz

    // The ident block and whether it holds what the chip answered.  It
    // survives chip changes; the next preparation refreshes it.
    std::array<uint8_t, kIdentBlockSize> ident{};
    bool identValid = false;
};

DeviceBlocks& deviceBlocks();
// Forgets resod and resou (a new chip selection); the ident block stays.
void clearDeviceBlocks();
// Everything back to the start values (tests).
void resetDeviceBlocks();

// Little-endian fields of resod; bytes past its end read as 0.
uint8_t resodU8(std::size_t offset);
uint16_t resodU16(std::size_t offset);
uint32_t resodU32(std::size_t offset);

// Little-endian reads of any block, 0 past its end.
uint16_t blockU16(const std::vector<uint8_t>& block, std::size_t offset);
uint32_t blockU32(const std::vector<uint8_t>& block, std::size_t offset);
