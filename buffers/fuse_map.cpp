/*
 * Reads and writes single fuses as bits of the buffer that fits the device class. The fuseAddress
 * hook turns a fuse number into a byte index and a mask, and an index past the buffer is skipped.
 */
#include "buffers/fuse_map.h"

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"

namespace {

std::vector<uint8_t>& fuseBuffer()
{
    DeviceContext& d = devCtx();
    return d.devClass == 8 ? d.plmTable : d.fuseMap;
}

} // namespace

void setFuse(int value, uint32_t fuse)
{
    std::vector<uint8_t>& buf = fuseBuffer();
    FuseAddr a = bufferHooks().fuseAddress(fuse);
    // A buffer not yet allocated has size 0, so it rejects every index.
    if (a.byteIndex >= buf.size())
        return;
    if (value)
        buf[a.byteIndex] |= a.mask;
    else
        buf[a.byteIndex] &= static_cast<uint8_t>(~a.mask);
}

uint8_t getFuse(uint32_t fuse)
{
    std::vector<uint8_t>& buf = fuseBuffer();
    FuseAddr a = bufferHooks().fuseAddress(fuse);
    if (a.byteIndex >= buf.size())
        return 0;
    return buf[a.byteIndex] & a.mask;
}

void fillFuses(int value)
{
    if (isPld()) {
        bufferHooks().pldFill(value ? 0xFF : 0x00);
        return;
    }
    uint32_t count = devCtx().fuseCount;
    for (uint32_t n = 0; n < count; ++n)
        setFuse(value, n);
}
