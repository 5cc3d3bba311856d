/*
 * Keeps one table of callbacks through which the buffers reach the layers above them. makeDefaults
 * fills every slot, so a call made before a layer installs its own does not hit an empty
 * std::function, which would throw. The table is built on first use, and a reset assigns over it
 * in place, so references from bufferHooks() stay valid.
 */
#include "buffers/buffer_hooks.h"

#include <algorithm>
#include <cstring>

#include "buffers/device_context.h"

namespace {

// Before the PLD set-up installs a converter: fuse n is bit n % 8 of byte n / 8.
FuseAddr linearFuseAddress(uint32_t fuse)
{
    // Fuse 13 gives byte 1 and mask 0x20, since 13 / 8 = 1 and 13 % 8 = 5.
    return FuseAddr{fuse / 8, static_cast<uint8_t>(1u << (fuse % 8))};
}

BufferHooks makeDefaults()
{
    BufferHooks h;
    h.fuseAddress = linearFuseAddress;
    h.pldFill = [](uint8_t value) {
        DeviceContext& d = devCtx();
        // fuseMapSize is half the allocation, because allocFuseMap reserves twice that many bytes;
        // the second half stays untouched.
        std::size_t half = std::min<std::size_t>(d.fuseMap.size(), d.fuseMapSize);
        if (half)
            std::memset(d.fuseMap.data(), value, half);
    };
    h.pldUserAreaSetup = [] {};
    h.plmReset = [] {
        DeviceContext& d = devCtx();
        std::fill(d.plmTable.begin(), d.plmTable.end(), 0);
    };
    h.plmLineCommand = [](int, uint32_t, uint32_t) { return 0; };
    // Fails with -1 until an engine is installed, so a caller cannot mistake buf for data that was
    // read.
    h.request = [](uint32_t, uint8_t, uint8_t, uint8_t*, uint32_t) { return -1; };
    h.hasMainWindow = [] { return false; };
    h.setFoundAreas = [](const MemAreas&) {};
    h.showTableBox = [](const std::string&, const CUDrawList&, unsigned) { return 0; };
    h.docOptions = []() -> const FileRange* { return nullptr; };
    h.defaultExtension = [] { return std::string(); };
    h.allocConfigBuffer = [] {
        devCtx().allocCfgBuf();
        return 0;
    };
    return h;
}

BufferHooks& store()
{
    static BufferHooks* h = new BufferHooks(makeDefaults());
    return *h;
}

} // namespace

BufferHooks& bufferHooks() { return store(); }

void resetBufferHooks() { store() = makeDefaults(); }

void resetBuffersState()
{
    devCtx().reset();
    resetBufferHooks();
}
