#pragma once
// Device descriptions for lists, menus and the status bar.

#include <string>

#include "devdb/dev_library.h"

// Size and width as lists show them.  Reads only the library: for PLD and
// PAL rows the fuse count comes from positioned reads, the loaded device
// data stay as they are.
void chipOrganization(const DevRecord& record, int& size, int& width);
// "%d", "%dK" or "%dM".
std::string sizeText(int n);
// " name[TAB] size x width" of the current device.
std::string chipText(bool withTab);
