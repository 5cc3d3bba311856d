#pragma once
// Fuse-map PLDs (class above 8): the per-device set-up that chooses how a
// fuse number maps to a device byte and bit (the converter), the
// converters, the switch between a device's two fuse layouts and the extra
// encoding of mapping mode 3.
//
// The fuse map holds two halves of the device size: the device image and,
// after it, the used-bits mask (a 1 for every image bit that is a fuse).
// The device's resod supplies the fuse count (word at 10), the pin count
// (14), fuses per half row (15), the shift (16) and the mapping flags (17:
// bits 0-1 mode, bit 7 clear the last fuse after a clear); its resou holds
// L1 + first layout, L2 + first security table, L3 + second layout, L4 +
// second security table, and F0, the first fuse the layout switch moves.

#include <cstdint>
#include <vector>

#include "buffers/buffer_hooks.h"

enum class PldConverter : uint8_t { None, Segment, Uniform, Mode3, C40, C20 };

struct PldState {
    PldConverter converter = PldConverter::None;
    uint8_t mapFlags = 0;
    uint8_t shift = 0;
    int layout = 0;  // 0 first, 1 second
    // The four resou parts (offset and length inside resou, clipped to it).
    uint32_t partOffset[4] = {};
    uint32_t partLength[4] = {};
    uint16_t firstMovedFuse = 0;  // F0
    // Segment converter cache.
    uint32_t cacheFuse = 0;
    uint32_t cacheSegment = 0;
};

PldState& pldState();
void resetPldState();

// The tables of the converters.
extern const uint8_t kPldT14[45];
extern const uint8_t kPldT44[32];
extern const uint8_t kPldT64[12];
extern const uint8_t kPldT70[9];

// A security record: the word address and at most 4 data bytes.
struct PldSecurityRecord {
    uint16_t wordAddress = 0;
    std::vector<uint8_t> data;
};
// The current security table up to its closing record (word address 0) or
// the end of its part; lengths are clamped to 0..4.
std::vector<PldSecurityRecord> pldSecurityRecords();
// Whether the device has a current security table.
bool hasPldSecurityTable();

// The current converter: a byte index below the device size and a mask;
// mask 0 when the fuse maps to nothing.
FuseAddr pldFuseAddress(uint32_t fuse);

void setupPld();
// After the fuse map is allocated: set-up, mask half cleared, every fuse
// marked in it.
void initFuseMap();
// The buffer resized to twice the device size; 0, or -1 after the
// memory message.
int reallocFuseMap();
// Fills the image half (0) or the mask half (1).
void fillPldUser(int half, uint8_t value);
// The logic buffer's clear on a chip change: PLM table, PLD image or PAL table.
void clearPldBuffer();
void switchPldMap(int variant);
// Mapping mode 3 only: toward the device encodes the three-fuse groups into
// rows; from the device decodes them.  Both invert the fuses 28171,
// 28183, ... below 28939.
void pldMode3Fixup(bool towardDevice);
// Mapping mode (bits 0-1 of the mapping flags).
int pldMappingMode();

// Installs pldFill and pldUserAreaSetup into the buffer hooks.
void installPldHooks();
