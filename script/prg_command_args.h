#pragma once
// The arguments of a recorded script call, handed to an autoprogramming
// action's setParams.  The recorder decodes script values before they get
// here, so actions never see the engine's values.

#include <cstdint>
#include <string>
#include <vector>

struct PrgCommandArgs {
    // Address actions and load: -1 means "not given" (to the end).
    int from = -1;
    int to = -1;
    // Load.
    int offset = 0;
    bool init = true;
    // Load and load encrypt array: a native UTF-8 path.
    std::string file;
    // Erase, protection, secret bits and device parameters: whether the call
    // carried a value.  A protection call without one is unprotect-all.
    bool hasValue = false;
    // Erase family: the value's bytes, at most 128.
    std::vector<uint8_t> bytes;
    // Device parameters: the value as parameter text ("vcp=05.50,ivcc=120").
    std::string paramText;
};
