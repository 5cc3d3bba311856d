#pragma once
// The module directory at the end of a module library, the module marks of
// the device index, the upload of a device type's module and the monitor
// check and upload of the first model.

#include <atomic>
#include <cstdint>
#include <string>

constexpr uint32_t kMlbMagic = 0x00634C4D;  // "MLc" and a NUL
constexpr int kMlbEntryHead = 58;           // bytes of an entry that are read
constexpr int kMonitorSpace = 32768;        // the monitor's address space
constexpr int kMonitorVersionAt = 704;      // entry offset of the version text
constexpr int kMonitorPersAt = 624;         // sent-image offset of the identity bytes
constexpr int kMonitorPersLen = 11;

// Entry offsets.
enum : int { MLB_LEN = 0, MLB_IMAGE = 24, MLB_ID = 30, MLB_NAME = 34, MLB_SIZE = 54 };

struct ModuleDirState {
    // The walk of readMlbEntry.
    int64_t dirPos = 0;
    int64_t dirEnd = 0;
    uint32_t entriesLeft = 0;
    int64_t entryPos = 0;  // start of the entry read last

    // The monitor's entry, kept by markModules.
    uint8_t monHead[kMlbEntryHead] = {};
    int64_t monEntryPos = -1;
    int64_t monNextPos = 0;
    char monVersion[6] = {};  // empty without a monitor

    // The main frame reads the loading flag from the UI thread.
    std::atomic<bool> loading{false};
    std::atomic<bool> pending{false};
    bool guard = false;        // a monitor check runs (through its link reset)
    bool uploadGuard = false;  // uploadModule runs
};

ModuleDirState& moduleDir();
// Everything back to its start value (tests, and every library change).
void resetModuleDir();

// 0, or -1 with no library open or no trailer.
int readMlbTrailer();
// 0 with the next entry's head, -1 when none remains (or the next one does
// not fit in the directory).
int readMlbEntry(uint8_t out[kMlbEntryHead]);
// Sets the module mark of every device whose module is in the directory and
// keeps the monitor's entry.
void markModules();
// The monitor's version text ("" without a monitor).
std::string monitorVersionText();

int upldpk(uint16_t offset, const uint8_t* data, uint16_t len);
int SelBootTp(const char* name);
int uploadModule(const char* name);

int chk4mon();
// The operation-thread job of UM_LOAD_MONITOR.
int runChk4mon();
bool isMonitorPending();
void clearMonitorPending();
bool isMonitorLoading();
