#pragma once
// The device state of a named simulator profile, built the way the chip
// selection would build it from a device library: the device fields, the
// library blocks (PLD layouts, configuration description, sector list), the
// buffers and the selections.

#include <string>

namespace progsim {
struct Profile;
}

namespace enginetest {

// Known: rom32k, word64k, mcs96, pic6, avr19, flash-sect, flash-range,
// cls4, pld-seg, pld-m3, pal, plm.  Null for an unknown name.
const progsim::Profile* selectProfile(const std::string& id);

} // namespace enginetest
