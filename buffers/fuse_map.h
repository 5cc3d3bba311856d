#pragma once
// Fuse access by fuse number through the installed fuse-address converter.
// The fuse buffer is the PLM table for PLM devices, else the fuse map.

#include <cstdint>

// Sets (value not 0) or clears the fuse; a byte index outside the fuse buffer is ignored.
void setFuse(int value, uint32_t fuse);
// The fuse's mask bit, or 0 when its byte lies outside the fuse buffer.
uint8_t getFuse(uint32_t fuse);
// PLDs: the PLD fill with 0xFF or 0x00; others: setFuse over fuseCount.
void fillFuses(int value);
