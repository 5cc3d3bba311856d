// Arbitrary bytes as a module library: the index, then every device's data,
// its description and a name search.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "devdb/chip_text.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/device_list.h"

namespace {

// The input lives in a memory file, opened by path as the start-up opens a library.
int libraryFd()
{
    static int fd = memfd_create("fuzz_devlib", 0);
    return fd;
}

std::string libraryPath() { return "/proc/self/fd/" + std::to_string(libraryFd()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    hooks().showBox = [](const std::string&, unsigned) {};
    optSound = 0;  // error messages beep for 300 ms
    if (libraryFd() < 0 || ftruncate(libraryFd(), 0) != 0 ||
        pwrite(libraryFd(), data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    resetDevdbState();
    if (openDevLibrary(libraryPath()) && loadDevBase() == 0) {
        buildNameTables();
        for (int i = 0; i < devCount(); ++i) {
            setModuleMark(i, true);
            loadDevData(i);
            int orgSize = 0, orgWidth = 0;
            chipOrganization(*devRecordAt(i), orgSize, orgWidth);
            chipDisplayName(i);
        }
        std::vector<DeviceHit> hits;
        findDevices(hits, "2");
        DeviceListIndex index;
        buildDeviceListIndex(index, 28);
        setActiveNameSet(true);
        findDevice("27C256\tx");
    }
    resetDevdbState();
    return 0;
}
