#pragma once
// The COM port map: logical names "COMn" to tty paths.
//
// ZEL_COM_PORTS="COM7=/path;COM3=/dev/ttyUSB0" replaces the map, in the order
// given (an empty value means no COM ports).  Otherwise the map is built from
// the tty class directory: ttyS<k> -> COM<k+1> (only when its "type" is not
// 0), ttyUSB<k> -> COM<101+k>, ttyACM<k> -> COM<201+k>, each only with a
// "device" link, in numeric order of the COM number.

#include <string>
#include <vector>

struct ComPortEntry {
    std::string name;  // "COM7"
    std::string path;  // "/dev/ttyS6"
};

struct ComPortMap {
    std::vector<ComPortEntry> ports;
    std::vector<std::string> malformed;  // entries of ZEL_COM_PORTS that were skipped
    bool fromEnvironment = false;
};

ComPortMap parseComPortsSpec(const std::string& text);
// sysfsRoot is the tty class directory ("/sys/class/tty"); the paths are
// devDir + "/" + the entry name.
ComPortMap scanTtyClass(const std::string& sysfsRoot, const std::string& devDir = "/dev");

// The map of this run, built on first use.
const ComPortMap& comPortMap();
// Forgets the map, so the next use builds it again (tests).
void resetComPortMap();
// The path of a mapped name, or "" when the name is not mapped.
std::string comPortPath(const std::string& name);
