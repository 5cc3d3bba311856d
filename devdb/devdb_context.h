#pragma once
// The device database's process-wide state beside the buffers' DeviceContext:
// the library, both bases, the selection's memory, the recent list and the
// HTML writer's state.  Unlocked; one thread at a time.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "buffers/file_range.h"
#include "devdb/dev_library.h"
#include "devdb/device_list.h"
#include "devdb/ext_base.h"
#include "devdb/param_tables.h"
#include "devdb/recent_chips.h"

// The upper-cased active names and their strcmp order, for the type-ahead
// search; rebuilt when the library or the name set changes.
struct NameSearchCache {
    uint64_t generation = 0;
    std::string upper;
    std::vector<uint32_t> start;
    std::vector<uint32_t> length;
    std::vector<uint32_t> rank;  // equal names share a rank
    std::vector<uint32_t> order;  // device indexes by name, equal names by index
};

struct DevdbContext {
    DevdbContext();
    DevdbContext(const DevdbContext&) = delete;
    DevdbContext& operator=(const DevdbContext&) = delete;

    // Everything back to the start values; the library file is closed.
    void reset();

    // Directory of the model's .mlb, .ext and .par files; given by the caller.
    std::string libDir;

    DevLibrary lib;

    // Selection.
    int prevIndex = -1;
    int prevEncUnits = -1;
    std::string chipType;

    // Extension base.
    ExtBaseMap extBase;
    std::string clipboardFile;

    // Parameters of the current device.
    std::vector<const ParRecord*> fixedPars;
    std::vector<const ParRecord*> libPars;
    int parSetNo = -1;
    bool parSlotTraced = false;
    std::string parFileOverride;
    std::atomic<bool> paramsChanged{false};
    std::atomic<bool> resendRequest{false};

    // Stand-in until the document keeps it.
    FileRange mainRange;

    CRecentChipList recent;

    NameSearchCache nameSearch;

    std::map<std::string, std::string> htmlSections;
    DeviceListIndex htmlIndex;
    FILE* htmlOut = nullptr;
};

DevdbContext& devdbCtx();

// The device database, its hooks and the buffers back to their start values (tests).
void resetDevdbState();
