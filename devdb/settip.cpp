/*
 * Makes the device in devIndex current by refilling the shared device context. The per-device
 * fields are cleared, then set from the library record and its description; the previous chip's
 * areas are stored, the new ones sent, and the fuse map and main buffer fitted to the device.
 * prevIndex in the devdb context tells a change of chip from a repeated selection. A library
 * reload calls reloadBegin, swaps the library, then calls reloadSelect, which ends in the same
 * selection.
 */
#include "devdb/settip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "buffers/buffer_hooks.h"
#include "buffers/checksums.h"
#include "buffers/data_exch.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/file_range.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/trace_log.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/ext_base.h"
#include "devdb/le_bytes.h"
#include "devdb/par_base.h"

namespace {

[[noreturn]] void mainBufferFatal()
{
    Report(0, REPORT_ERROR, "%s", translate("Internall error: no mem"));
    // _Exit runs no destructors and need not flush streams, so the message is flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void takeClass6Fields(DeviceContext& d)
{
    // With a block that is too short the fields keep the zeros settip() gave them.
    const std::vector<uint8_t>& resod = deviceBlocks().resod;
    if (resod.size() < kResodMinSize)
        return;
    const uint8_t* r = resod.data();
    const uint8_t usa = r[14];
    d.oddBytesZero = (r[18] & 1) ? 0 : 1;
    // Bit 7 selects the unit of the low bits: 0x82 gives 2 * 1024 = 2048 bytes, 0x10 gives 16 * 32
    // = 512. Only the 1024-byte unit can pass the 8192 limit below.
    d.eeprSz = (usa & 0x80) ? (usa & 0x7Fu) * 1024u : usa * 32u;
    g_traceLog.printf("settip() (resod->usa & 0x80)=%x (resod->usa & 0x7F) << 10=%x\n", usa & 0x80, (usa & 0x7F) << 10);
    if (d.eeprSz > 8192)
        d.eeprSz = 8192;
    // The words at 14 and 18 share their low byte with the size byte and the flag bits read above;
    // the masks strip these from the addresses.
    d.bootAddr = le32(r + 14) & ~0xFFu;
    d.eeBase = le32(r + 18) & ~3u;
    d.cfgFileAddr = le32(r + 10);
}

} // namespace

namespace {

// The main buffer to devSize + 4 bytes; the bytes from mainFilled up to the
// device size get the blank byte.
void fitMainBuffer(DeviceContext& d, DevdbHooks& h)
{
    try {
        const std::size_t size = static_cast<std::size_t>(d.devSize) + 4;
        if (h.resizeMainBuf)
            h.resizeMainBuf(d.mainBuf, size);
        else
            d.mainBuf.resize(size);
    } catch (const std::bad_alloc&) {
        mainBufferFatal();
    }
    // Compared as 64-bit values, since mainFilled is signed and devSize may exceed the int range.
    // Content already below mainFilled is kept.
    if (static_cast<int64_t>(d.mainFilled) < static_cast<int64_t>(d.devSize))
        bfill(d.mainFilled, d.devSize, d.blankByte, 0);
    d.mainFilled = static_cast<int>(std::min<uint32_t>(d.devSize, 0x7FFFFFFF));
}

} // namespace

void settip(bool full)
{
    DeviceContext& d = devCtx();
    DevdbContext& c = devdbCtx();
    DevLibrary& L = c.lib;
    DevdbHooks& h = devdbHooks();

    d.ensurePlmTable();
    freeDevData();
    // These fields are set again only under conditions, the class 6 ones for instance, so values
    // of the previous device would otherwise remain.
    d.fuseCount = 0;
    d.cfgSize = 0;
    d.bootAddr = 0;
    d.testVectorCount = 0;
    d.hasConfig = 0;
    d.oddBytesZero = 0;
    d.eeprSz = 0;
    d.eeBase = 0;
    d.cfgFileAddr = 0;

    // An index from elsewhere (a stored setting, a fallback) may not fit this library.
    if (d.devIndex < 0 || d.devIndex >= L.nDev) {
        g_traceLog.printf("settip() device %d is not in the library, device 0 taken\n", d.devIndex);
        d.devIndex = 0;
    }
    if (const DevRecord* r = devRecordAt(d.devIndex)) {
        d.devSize = r->devSize;
        d.devClass = r->devClass;
        d.mainStart = r->devClass == 2 ? 0x2000 : 0;
        d.devName = devNameOf(*r);
        c.chipType = d.devName;
        d.dataWidth = r->flags & DEV_FLAG_WIDTH;
        d.dataMask = dataMaskForWidth(d.dataWidth);
        if (d.dataWidth >= 9)
            d.viewMode |= 4u;
        else
            d.viewMode &= ~4u;
    }

    loadDevData(-1);
    setParamsChanged(false);

    // -1 means there is no earlier chip to store. This must come before sendChipAreas() and before
    // prevIndex is overwritten.
    if (c.prevIndex != -1)
        storeChipAreas(c.prevIndex);

    const uint8_t inio = L.descr.inio();
    d.inio = inio;
    d.isBootloader = (inio & 0x10) != 0;
    g_traceLog.printf("settip() inio=0x%X isBootloader=%d\n", inio, d.isBootloader ? 1 : 0);
    // Each flag is one bit of inio: 0x88 has bits 3 and 7 set, giving hasConfig 1 and blankByte
    // 0xFF. The blank byte must be known before the main buffer is filled.
    d.hasConfig = (inio >> 3) & 1;
    d.isPalDevice = (inio >> 5) & 1;
    d.blankByte = (inio & 0x80) ? 0xFF : 0x00;
    d.optionWord = L.descr.optionWord();
    d.encUnits = encUnitsFor(d.optionWord);
    d.identInfo = L.descr.identInfo();

    if (bufferHooks().allocConfigBuffer && bufferHooks().allocConfigBuffer() != 0) {
        Report(0, REPORT_ERROR, "%s", translate("No memory for configuration buffer"));
        deviceBlocks().resou.clear();
    }

    loadParFile();

    if (d.devClass == 6)
        takeClass6Fields(d);

    sendChipAreas();

    if (!isPld())
        freeFuseMap();
    if (isPlm()) {
        if (h.plmInit)
            h.plmInit();
    } else if (isPld()) {
        // Keeps the two low view bits only, which also drops the bit 4u set above for widths of 9
        // and more.
        d.viewMode &= 3u;
        allocFuseMap();
    }

    if (h.perDeviceReset)
        h.perDeviceReset();

    mainFrameSink().postCommand(kCmdSetViewWidths);

    // The full selection sizes the main buffer to the device; without it the
    // buffer only grows, keeping its content, so that a bigger device is
    // never worked as a shortened one.
    if (full || d.mainBuf.size() < static_cast<std::size_t>(d.devSize) + 4)
        fitMainBuffer(d, h);

    // Compares with the previous selection, so prevIndex and prevEncUnits may be updated only
    // after this block.
    if (d.devIndex != c.prevIndex) {
        if (d.eeprSz != 0 || d.devClass == 2 || (d.encUnits != 0 && (c.prevEncUnits == 0 || c.prevEncUnits == -1)))
            clearSecondMem();
        if (full && h.mainFileRange)
            if (FileRange* range = h.mainFileRange())
                initLoadParams(*range);
    }

    c.prevIndex = d.devIndex;
    c.prevEncUnits = static_cast<int>(d.encUnits);
}

void reloadBegin()
{
    // Has to run while devIndex still refers to the old library.
    storeChipAreas(devCtx().devIndex);
    freeDevBase();
}

void reloadSelect(int j)
{
    DevdbContext& c = devdbCtx();
    if (j >= 0) {
        // Setting prevIndex equal to devIndex makes settip() see no change of chip, so the second
        // memory is not cleared. With -1 below, nothing is stored for the lost chip and device 0
        // counts as a new selection.
        c.prevIndex = j;
        devCtx().devIndex = j;
    } else {
        c.prevIndex = -1;
        devCtx().devIndex = 0;
    }
    settip(false);
}
