/*
 * Connects the IFileLayer interface to the buffers code. Its overrides hand each call to global
 * functions, hooks or the DeviceContext, which holds the data, so the layer object itself has no
 * state.
 */
#include "buffers/file_layer.h"

#include "buffers/block_file.h"
#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/jedec.h"
#include "buffers/pof.h"
#include "common/file_helpers.h"
#include "common/messages.h"

namespace {

class BufferFileLayer : public IFileLayer {
public:
    bool isMemoryDevice() override { return isRom(); }

    int readPofMemory(FILE* stream, int init) override
    {
        DeviceContext& d = devCtx();
        // readFuseFile has no argument for the blank-fill choice, so it travels in pofFillMain;
        // clearing it afterwards keeps it from affecting a later load.
        d.pofFillMain = init != 0;
        int r = ::readFuseFile(stream, FUSE_READ_MEMORY);
        d.pofFillMain = false;
        return r;
    }

    int writePofMemory(FILE* stream) override { return writePof(stream, 0) ? fileError(4) : 0; }

    int blockFileIo(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset, const std::string& name,
                    const char* mode, uint32_t format) override
    {
        return ::blockFileIo(memType, init, from, end, offset, name, mode, format);
    }

    int readFuseFile(FILE* stream) override { return ::readFuseFile(stream, 0); }

    int writeFuseFile(FILE* stream, bool jedec) override { return ::writeFuseFile(stream, jedec ? 0 : 1); }

    std::string defaultExtension() override { return bufferHooks().defaultExtension(); }

    uint8_t* secondMemory(std::size_t& size) override
    {
        size = kSecondMemSize;
        return devCtx().secondMem.data();
    }
};

} // namespace

void installBuffersLayer()
{
    // setFileLayer gets a pointer, so the object is static and outlives this call.
    static BufferFileLayer layer;
    setFileLayer(&layer);
    installDeviceHooks();
}
