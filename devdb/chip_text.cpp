#include "devdb/chip_text.h"

#include <algorithm>
#include <cstdio>

#include "buffers/device_context.h"
#include "devdb/device_list.h"
#include "devdb/le_bytes.h"

namespace {

// The fuse count (resod bytes 10-11) of device i, read without touching the
// loaded device data; -1 when it has no resod.  A short resod reads as zeros.
int fuseCountOf(int i)
{
    DevDescr descr;
    if (peekDevDescr(i, descr) != 0 || descr.resodSize() == 0)
        return -1;
    if (descr.resodSize() < 12)
        return 0;
    uint8_t bytes[2] = {0, 0};
    if (readDevBlock(bytes, static_cast<int64_t>(descr.resodOffset()) + 10, 2) != 0)
        return -1;
    return le16(bytes);
}

} // namespace

void chipOrganization(const DevRecord& record, int& size, int& width)
{
    int64_t s = record.devSize;
    width = record.flags & DEV_FLAG_WIDTH;
    if (record.devClass == 2)
        s = std::max<int64_t>(s - 8192, 0);
    if (width >= 25)
        s /= 4;
    else if (width >= 17)
        s /= 3;
    else if (width >= 9)
        s /= 2;
    if (record.devClass == 5) {
        s = record.devSize;
        width = 8;
    }
    if (record.devClass == 8 && isDevType(&record, "PLD")) {
        s = 1928;
        width = 1;
    } else if (isDevType(&record, "PLD") || isDevType(&record, "PAL")) {
        const int fuses = fuseCountOf(record.index);
        s = fuses < 0 ? 0 : fuses;
        width = fuses < 0 ? 0 : 1;
    }
    size = static_cast<int>(std::min<int64_t>(s, 0x7FFFFFFF));
}

std::string sizeText(int n)
{
    char buf[32];
    if (n < 1024)
        std::snprintf(buf, sizeof buf, "%d", n);
    else if (n < 1048576)
        std::snprintf(buf, sizeof buf, "%dK", n / 1024);
    else
        std::snprintf(buf, sizeof buf, "%dM", n / 1048576);
    return buf;
}

std::string chipText(bool withTab)
{
    const DevRecord* r = devRecordAt(devCtx().devIndex);
    int size = 0;
    int width = 0;
    const char* name = "";
    if (r) {
        chipOrganization(*r, size, width);
        name = devNameOf(*r);
    }
    // " %s %s %s x %d" without a length limit on the name.
    return std::string(" ") + name + " " + (withTab ? "\t" : "") + " " + sizeText(size) + " x " + std::to_string(width);
}
