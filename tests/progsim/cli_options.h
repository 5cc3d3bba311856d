#pragma once
// Command line of the progsim CLI, parsed into a simulator configuration.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/progsim/progsim_core.h"

namespace progsim {

// --load MODULE[:AREA]=FILE, read at parse time.
struct LoadSpec {
    std::string text;
    std::string module;
    std::string area = "main";
    std::vector<std::uint8_t> bytes;
};

struct CliOptions {
    Config config;
    std::string comPath;
    std::string usbPath;
    std::string logPath;
    std::string dumpDir;
    std::string statsPath;
    std::vector<LoadSpec> loads;
    bool logTime = false;  // --log-time: log lines start with the monotonic time
    bool help = false;
};

bool parseCli(const std::vector<std::string>& args, CliOptions* out, std::string* error);
const char* cliUsage();

}  // namespace progsim
