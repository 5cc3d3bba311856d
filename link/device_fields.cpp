/*
 * Keeps one file-local record of the current device, which others fill through linkDeviceFields()
 * and the accessors read.
 */
#include "link/device_fields.h"

namespace {
LinkDeviceFields g_fields;
}

LinkDeviceFields& linkDeviceFields() { return g_fields; }

void resetLinkDeviceFields() { g_fields = LinkDeviceFields(); }

std::string curModuleName()
{
    // Cut first, then pad: "abc" gains seven blanks, and a 12-character name loses its last two.
    std::string name = g_fields.moduleName.substr(0, 10);
    name.resize(10, ' ');
    return name;
}

uint32_t curDeviceSize() { return g_fields.size; }
bool curHasIdentDescr() { return g_fields.hasIdentDescr; }
const std::vector<uint8_t>& curIdents() { return g_fields.idents; }
int curDeviceClass() { return g_fields.deviceClass; }
std::string curParamText() { return g_fields.paramText; }
std::string curDeviceName() { return g_fields.deviceName; }
std::string curModuleLibraryPath() { return g_fields.moduleLibraryPath; }
