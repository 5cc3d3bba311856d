#pragma once
// The device operations made of one write request with a short block of
// data: secret bits, erase, power off, MCS-96 lock bits, protection,
// unprotection, configuration, encrypt array and the internal programmer
// test.

#include <cstdint>

enum : int {
    MISC_SECRET = 0,
    MISC_ERASE = 1,
    MISC_POWER_OFF = 2,
    MISC_LOCK_BITS = 3,
    MISC_PROTECT = 4,
    MISC_UNPROTECT = 5,
    MISC_CONFIG = 6,
    MISC_ENCRYPT = 7,
    MISC_SELF_TEST = 8,
};

struct MiscOp {
    uint8_t sub;
    const char* progressTitle;
    const char* question;  // null: none
    const char* resultTitle;
};

const MiscOp& miscOp(int op);

// 0 or -1; interactive matters only for the erase (its progress window).
int miscwr(int op, const uint8_t* data, bool interactive);

// The 16-byte block mask of a range erase from its two block numbers
// (first, after the last), both clipped to 128; its length (0: empty).
int rangeEraseMask(uint8_t first, uint8_t after, uint8_t mask[16]);
// Whether the configuration is to be ANDed with its mask before the write
// (no descriptor bit says so).
bool isConfigMasked();
