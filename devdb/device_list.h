#pragma once
// The library's selectable devices grouped by type and manufacturer, and the
// name search of the chip selection.

#include <map>
#include <string>
#include <vector>

#include "devdb/dev_library.h"

// type key -> manufacturer key -> records in index order.  Type key 0 is
// every type, manufacturer key -1 every manufacturer.
using DeviceListIndex = std::map<int, std::map<int, std::vector<const DevRecord*>>>;

struct DeviceHit {
    const DevRecord* record = nullptr;
    int position = 0;  // where the text starts in the upper-cased name
};

// Flag bits of buildDeviceListIndex.
enum : int { DLI_TAVIK = 4, DLI_TYPE_ALL = 8, DLI_MANUF_ALL = 16 };

// Adds the selectable devices (not clearing the index first); the count added.
int buildDeviceListIndex(DeviceListIndex& index, int flags);
bool isDevType(const DevRecord* record, const char* name);
bool isDevManufacturer(const DevRecord* record, const char* name);
void findDevices(std::vector<DeviceHit>& hits, const char* text);
bool deviceLess(const DeviceHit& a, const DeviceHit& b);
