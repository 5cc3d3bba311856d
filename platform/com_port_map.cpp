/*
 * Maps COM names to device paths, either from the ZEL_COM_PORTS text or, when that is not set,
 * from the tty entries in sysfs. The map is built on the first request and kept until
 * resetComPortMap(), and comPortPath() searches it by exact name.
 */
#include "platform/com_port_map.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

// Needs capital COM and at least one digit: "COM7" passes, "COM" and "com7" do not.
bool isComName(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0)
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The number after a prefix made only of digits, or -1.
long numberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    long v = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        // The limit is tested before multiplying, so v stays below about a million and cannot
        // overflow. "ttyUSB12" with prefix "ttyUSB" gives 12.
        if (name[i] < '0' || name[i] > '9' || v > 100000)
            return -1;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

bool pathExists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link counts as present whatever its target.
    return lstat(path.c_str(), &st) == 0;
}

std::mutex g_mapMutex;
std::unique_ptr<ComPortMap> g_map;

} // namespace

// Reads "name=path" pieces separated by semicolons. In "COM1=/dev/ttyS0;;COM1=/dev/ttyS1" the
// first piece is taken, the blank one skipped and the repeated name goes to malformed.
ComPortMap parseComPortsSpec(const std::string& text)
{
    ComPortMap map;
    map.fromEnvironment = true;
    size_t pos = 0;
    // pos ends one past the text size, which stops the loop after the last piece.
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(pos, end - pos);
        pos = end + 1;
        if (trimmed(piece).empty())
            continue;
        size_t eq = piece.find('=');
        std::string name = eq == std::string::npos ? std::string() : trimmed(piece.substr(0, eq));
        std::string path = eq == std::string::npos ? std::string() : trimmed(piece.substr(eq + 1));
        bool duplicate = std::any_of(map.ports.begin(), map.ports.end(),
                                     [&](const ComPortEntry& e) { return e.name == name; });
        if (!isComName(name) || path.empty() || duplicate) {
            map.malformed.push_back(piece);
            continue;
        }
        map.ports.push_back({name, path});
    }
    return map;
}

ComPortMap scanTtyClass(const std::string& sysfsRoot, const std::string& devDir)
{
    struct Found {
        long com;
        ComPortEntry entry;
    };
    std::vector<Found> found;
    if (DIR* dir = opendir(sysfsRoot.c_str())) {
        while (dirent* de = readdir(dir)) {
            std::string name = de->d_name;
            long com = -1;
            long k;
            // Each driver has its own base number: ttyS0 becomes COM1, ttyUSB0 COM101 and ttyACM0
            // COM201.
            if ((k = numberAfter(name, "ttyUSB")) >= 0)
                com = 101 + k;
            else if ((k = numberAfter(name, "ttyACM")) >= 0)
                com = 201 + k;
            else if ((k = numberAfter(name, "ttyS")) >= 0)
                com = 1 + k;
            if (com < 0 || !pathExists(sysfsRoot + "/" + name + "/device"))
                continue;
            if (name.compare(0, 4, "ttyS") == 0 && numberAfter(name, "ttyS") >= 0) {
                std::ifstream typeFile(sysfsRoot + "/" + name + "/type");
                long type = 0;
                // The kernel lists ttyS entries even where no UART was found; those have type 0
                // and are left out, as are unreadable ones.
                if (!(typeFile >> type) || type == 0)
                    continue;
            }
            found.push_back({com, {"COM" + std::to_string(com), devDir + "/" + name}});
        }
        closedir(dir);
    }
    // readdir gives no fixed order. Sorting by number puts COM2 before COM10, which sorting by
    // name would not.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.com < b.com; });
    ComPortMap map;
    for (auto& f : found)
        map.ports.push_back(std::move(f.entry));
    return map;
}

// The lock covers only the building of the map. The returned reference is valid until
// resetComPortMap() destroys the object, so callers must not keep it across a reset.
const ComPortMap& comPortMap()
{
    std::lock_guard lock(g_mapMutex);
    if (!g_map) {
        const char* portsText = std::getenv("ZEL_COM_PORTS");
        g_map = std::make_unique<ComPortMap>(portsText ? parseComPortsSpec(portsText) : scanTtyClass("/sys/class/tty"));
    }
    return *g_map;
}

void resetComPortMap()
{
    std::lock_guard lock(g_mapMutex);
    g_map.reset();
}

// Returns an empty string for a name that is not in the map.
std::string comPortPath(const std::string& name)
{
    for (const ComPortEntry& e : comPortMap().ports)
        if (e.name == name)
            return e.path;
    return {};
}
