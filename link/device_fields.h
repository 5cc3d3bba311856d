#pragma once
// The few fields of the current device that the link reads.  Until the
// device state and the device library provide them, they come from one plain
// record that start-up, the engine and tests fill in.

#include <cstdint>
#include <string>
#include <vector>

struct LinkDeviceFields {
    std::string moduleName = "system    ";  // 10 characters, blank-padded
    uint32_t size = 0;
    bool hasIdentDescr = false;             // the selection carries size and idents
    std::vector<uint8_t> idents;
    int deviceClass = 0;                    // 8: PLM table device
    std::string paramText;                  // the boot parameters, without the NUL
    std::string deviceName;
    std::string moduleLibraryPath;          // the current model's module library
};

// The record behind the accessors below.
LinkDeviceFields& linkDeviceFields();
void resetLinkDeviceFields();

// The module name, exactly 10 bytes (cut or blank-padded).
std::string curModuleName();
uint32_t curDeviceSize();
bool curHasIdentDescr();
const std::vector<uint8_t>& curIdents();
int curDeviceClass();
std::string curParamText();
std::string curDeviceName();
std::string curModuleLibraryPath();

constexpr int kPlmClass = 8;
