/*
 * Fills the default parameters of a load, decides whether a memory type covers the configuration
 * or EEPROM area, and routes decoded file bytes into memory. A CDataSetter adds its offset to the
 * record address and offers the data to each SBuffDescr in its list. A region clips the data to
 * its own file addresses and buffer and marks itself written once something is stored. Where
 * regions overlap, each stores its own copy.
 */
#include "buffers/file_range.h"

#include <algorithm>
#include <cstring>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "common/trace_log.h"

void initLoadParams(FileRange& range)
{
    range.from = 0;
    range.to = devCtx().devSize - 1;
    range.offset = 0;
    range.format = FMT_AUTO;
    range.init = 1;
    range.isEeprom = 1;
    range.isConfig = 1;
    range.memType = FILE_MEM_ALL;
}

bool isConfigArea(uint32_t memType)
{
    if (memType != FILE_MEM_ALL && memType != FILE_MEM_MAIN_CFG)
        return false;
    const FileRange* options = bufferHooks().docOptions();
    return options == nullptr || options->isConfig != 0;
}

bool isEepromArea(uint32_t memType)
{
    const FileRange* options = bufferHooks().docOptions();
    int isEeprom = options == nullptr ? 1 : options->isEeprom;
    g_traceLog.printf("IS_EEPROM_WR f.isEeprom=%d memType=%d\n", isEeprom, static_cast<int>(memType));
    return memType == FILE_MEM_SECOND || (memType == FILE_MEM_ALL && isEeprom != 0);
}

// bufEnd is exclusive; a bufEnd at or below bufStart gives length 0, a region that accepts
// nothing.
SBuffDescr::SBuffDescr(uint32_t kind_, uint32_t fileStart_, uint32_t bufStart_, uint32_t bufEnd, uint32_t bufBase_,
                       uint8_t* buf_, uint32_t bufSize_)
    : bufBase(bufBase_), bufStart(bufStart_), fileStart(fileStart_), length(bufEnd > bufStart_ ? bufEnd - bufStart_ : 0),
      bufSize(bufSize_), buf(buf_), kind(kind_)
{
}

void SBuffDescr::setByte(uint32_t address, uint8_t byte)
{
    if (address < fileStart || static_cast<uint64_t>(address) >= static_cast<uint64_t>(fileStart) + length)
        return;
    // With fileStart 0x1000, bufStart 0x20 and bufBase 0x10, address 0x1005 gives index 0x15. The
    // signed 64-bit type lets an address below bufBase show up as a negative index instead of
    // wrapping.
    int64_t index = static_cast<int64_t>(address) - fileStart + bufStart - bufBase;
    if (index >= 0 && index < static_cast<int64_t>(bufSize) && buf) {
        buf[index] = byte;
        written = 1;
    }
}

void SBuffDescr::setSpan(uint32_t address, const uint8_t* data, uint32_t count)
{
    if (!buf || count == 0)
        return;
    // Intersect with the region's file addresses, then with the buffer.
    int64_t lo = std::max<int64_t>(address, fileStart);
    int64_t hi = std::min<int64_t>(static_cast<int64_t>(address) + count, static_cast<int64_t>(fileStart) + length);
    const int64_t shift = static_cast<int64_t>(bufStart) - bufBase - fileStart;  // index = file address + shift
    // -shift is the file address that maps to buf[0]; clipping to it keeps lo + shift from going
    // negative.
    lo = std::max<int64_t>(lo, -shift);
    hi = std::min<int64_t>(hi, static_cast<int64_t>(bufSize) - shift);
    if (lo >= hi)
        return;
    std::memcpy(buf + (lo + shift), data + (lo - address), static_cast<std::size_t>(hi - lo));
    written = 1;
}

void CSetter::setByte(uint32_t, uint8_t) {}

void CSetter::setSpan(uint32_t address, const uint8_t* data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        setByte(address + i, data[i]);
}

void CDataSetter::setByte(uint32_t address, uint8_t byte)
{
    uint32_t a = address + offset;
    for (SBuffDescr* r : *m_regions)
        r->setByte(a, byte);
}

void CDataSetter::setSpan(uint32_t address, const uint8_t* data, uint32_t count)
{
    uint32_t a = address + offset;
    // Addresses wrap at 32 bits as single bytes would: split there.
    uint64_t room = (uint64_t{1} << 32) - a;
    // At a = 0xFFFFFFFE a count of 4 puts two bytes at the top and the other two at address 0.
    uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    for (SBuffDescr* r : *m_regions)
        r->setSpan(a, data, first);
    if (first < count)
        for (SBuffDescr* r : *m_regions)
            r->setSpan(0, data + first, count - first);
}
