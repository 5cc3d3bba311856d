#pragma once
// Set-up shared by the buffers fuzz targets: quiet user interface, questions
// answered yes, no tones, and in-memory streams.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/settings_vars.h"

inline void quietBuffers()
{
    resetBuffersState();
    resetFileHelpers();
    installBuffersLayer();
    optSound = 0;
    Hooks& h = hooks();
    h.showBox = [](const std::string&, unsigned) {};
    h.conPrint = [](const std::string&) {};
    h.statusLine = [](const std::string&, bool) {};
    h.showMessage = [](const std::string&, const std::string&, unsigned) { return IDYES; };
    bufferHooks().request = [](uint32_t, uint8_t, uint8_t, uint8_t*, uint32_t) { return 0; };
}

inline void memoryDevice(uint32_t size, uint32_t cls)
{
    DeviceContext& d = devCtx();
    d.devSize = size;
    d.devClass = cls;
    d.mainStart = cls == 2 ? 0x2000 : 0;
    d.mainFilled = 0;
    d.reallocMainBuf();
}

// A class-6 device whose size leaves an image tail, with EEPROM and configuration.
inline void class6Device()
{
    memoryDevice(0x1008, 6);
    DeviceContext& d = devCtx();
    d.eeprSz = 256;
    d.eeBase = 0x1100;
    d.cfgSize = 8;
    d.cfgSize2 = 2;
    d.cfgFileAddr = 0x1300;
    d.bootAddr = 0x1400;
    d.oddBytesZero = 1;
    d.hasConfig = 1;
    d.allocCfgBuf();
}

inline void pldDevice(uint32_t size, uint16_t fuses)
{
    memoryDevice(size, 9);
    DeviceContext& d = devCtx();
    d.blankByte = 0;
    d.fuseCount = fuses;
    allocFuseMap();
}

// The input as a read-only stream; null for an empty input.
inline FILE* inputStream(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return nullptr;
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}
