#pragma once
// Block transfers of fuse-map PLDs: read, program, verify, blank and
// data-fit check, and the PLD security write.  Addresses are device bytes
// of the fuse map's image half; writes go as {value, mask} pairs at 2 x
// the address.

#include <cstdint>

struct DiffList;

// 256 for reads, 128 for writes (240 and 120 in mapping mode 3, whose
// encoding toward the device it applies first).
uint32_t pldBlockSize(bool forWrite);
// A block without fuses is not read; its progress is still counted.  The
// data land in the scratch (the PLM table buffer).  Non-zero on failure
// or cancel.
int readPldBlock(uint32_t address, uint32_t length, uint8_t sub);
int readPld();
int programPldBlock(uint32_t address, uint32_t length);
int programPld();
// -1 when a read or a difference page stopped it, else the difference
// count; the last rows stay pending for the caller's final table.
int verifyPld(DiffList& dl);
// 1 at the first non-blank (blank check) or misfitting byte, after the
// "Device not blank" message; a read failure's result; else 0.
int checkPld(bool blankMode);
int pldSecurityWrite();
