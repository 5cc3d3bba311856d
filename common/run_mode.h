#pragma once
// Process-wide run-mode state, written during start-up.  Gang mode is tested
// before console mode everywhere: a gang instance also runs with
// g_consoleMode set.

#include <atomic>
#include <string>

class CNamedPipe;

extern int g_gangIndex;                  // pipe number given with /z; -1 none
extern bool g_consoleMode;               // console or gang-client mode
extern bool g_scanMode;                  // /i: scan the ports and end
extern std::atomic<bool> g_ctrlCPressed; // set by the console signal handler
extern CNamedPipe* g_pipe;               // pipe client in gang mode, else null
extern std::string g_cmdLinePort;        // /p
extern std::string g_scriptFile;         // /s

static_assert(std::atomic<bool>::is_always_lock_free);

inline bool isGangMode() { return g_gangIndex >= 0; }

// Back to the start values (tests).
void resetRunMode();
