/*
 * Translates view addresses into bytes of the main buffer, bytes of the second memory or single
 * fuses. getExch picks the exchanger from the memory type and device class; the exchangers keep no
 * buffer data and look up devCtx() on each call, so a device change takes effect without
 * rebuilding them. CExch196 reuses the CRomExch code by overriding viewStart() and size(). Writes
 * to main memory apply dataMask, and changes to the second memory restore its zero odd bytes where
 * the device needs them.
 */
#include "buffers/data_exch.h"

#include <algorithm>
#include <utility>

#include "buffers/buffer_hooks.h"
#include "buffers/checksums.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"

namespace {

// Little-endian read of up to 4 bytes; bytes past the buffer read as 0.
uint32_t readLe(const uint8_t* buf, std::size_t bufLen, uint64_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t p = at + static_cast<uint64_t>(i);
        if (p < bufLen)
            v |= static_cast<uint32_t>(buf[p]) << (8 * i);
    }
    return v;
}

// Reverses n cells of a buffer: 16-bit words in word mode, else bytes.
void reverseCells(uint8_t* p, uint32_t n, bool wordMode)
{
    if (wordMode) {
        // With n = 8 this swaps bytes 0-1 with 6-7 and 2-3 with 4-5; the byte order inside each
        // word stays as it was.
        for (uint32_t i = 0; i < n / 2 && i + 1 < n; i += 2) {
            uint32_t j = n - 2 - i;
            std::swap(p[i], p[j]);
            std::swap(p[i + 1], p[j + 1]);
        }
    } else {
        for (uint32_t i = 0; i < n / 2; ++i)
            std::swap(p[i], p[n - 1 - i]);
    }
}

bool wordMode() { return (devCtx().viewMode & 4) != 0; }

} // namespace

uint32_t CWndDataExch::chipSize() { return devCtx().devSize; }

// --- CRomExch ---

void CRomExch::write(uint32_t addr, uint32_t value, int count)
{
    DeviceContext& d = devCtx();
    // 64-bit, so a high addr plus viewStart() cannot wrap round to the start of the buffer.
    uint64_t a = static_cast<uint64_t>(addr) + viewStart();
    uint32_t end = d.mainSize();
    if (count <= 0 || a >= end)
        return;
    // A write that runs over the end of the image stores the bytes that fit and drops the rest.
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::min(count, 4)), end - a);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t at = a + i;
        // The mask half follows the buffer address, not the byte's place in value. With dataMask
        // 0x0FFF, writing 0xABCD at address 0 stores CD and then 0B.
        uint8_t mask = (at & 1) ? static_cast<uint8_t>(d.dataMask >> 8) : static_cast<uint8_t>(d.dataMask);
        d.mainBuf[at] = static_cast<uint8_t>(value >> (8 * i)) & mask;
    }
}

void CRomExch::clear()
{
    DeviceContext& d = devCtx();
    // A view with its own start is cleared from there; the plain main buffer, whose viewStart() is
    // 0, is cleared from mainStart. bfill cuts the end to the image size.
    uint32_t start = viewStart() ? viewStart() : d.mainStart;
    bfill(start, static_cast<int64_t>(start) + size(), d.blankByte, 0);
    // The first cfgSize bytes return to 0xFF, the state allocCfgBuf gives them; the rest of cfgBuf
    // is kept. The minimum covers a buffer not allocated yet.
    std::size_t n = std::min<std::size_t>(d.cfgSize, d.cfgBuf.size());
    std::fill(d.cfgBuf.begin(), d.cfgBuf.begin() + static_cast<std::ptrdiff_t>(n), 0xFF);
}

uint32_t CRomExch::size() { return devCtx().devSize; }

void CRomExch::mirror()
{
    DeviceContext& d = devCtx();
    uint32_t n = size();
    // True when n is not a power of two: such sizes beep and leave the data unchanged. A size of 0
    // passes and reverses nothing.
    if (n & (n - 1)) {
        ErrorBeep();
        return;
    }
    uint64_t start = viewStart();
    if (start + n > d.mainSize())
        return;
    reverseCells(d.mainBuf.data() + start, n, wordMode());
}

uint32_t CRomExch::read(uint32_t addr)
{
    DeviceContext& d = devCtx();
    return readLe(d.mainBuf.data(), d.mainBuf.size(), static_cast<uint64_t>(addr) + viewStart());
}

void CRomExch::fill(uint32_t from, uint32_t to, uint32_t pattern)
{
    // View-mode bit 4 has the same value as BFILL_WORD, so it goes straight through as the flag.
    bfill(from, to, pattern & 0xFF, devCtx().viewMode & 4);
}

// --- CExch196 ---

void CExch196::write(uint32_t addr, uint32_t value, int count)
{
    if (size() == 0)
        return;
    CRomExch::write(addr, value, count);
}

uint32_t CExch196::size()
{
    uint32_t n = devCtx().devSize;
    // Compared first because the unsigned difference would wrap for small devices. A devSize of
    // 0x4000 gives a view of 0x2000 bytes.
    return n > kStart ? n - kStart : 0;
}

uint32_t CExch196::read(uint32_t addr)
{
    // The base read is bounded by the allocation, not the image. Without this test a device of
    // exactly 0x2000 bytes would return the spare bytes behind its image.
    if (size() == 0)
        return 0;
    return CRomExch::read(addr);
}

// --- CEepromExch ---

uint32_t CEepromExch::displayBase() { return devCtx().eeBase; }

void CEepromExch::write(uint32_t addr, uint32_t value, int count)
{
    g_traceLog.printf("CEepromExch() ad=%d", static_cast<int>(addr));
    if (addr >= kSecondMemSpace || count <= 0)
        return;
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::min(count, 4)), kSecondMemSpace - addr);
    DeviceContext& d = devCtx();
    for (uint32_t i = 0; i < n; ++i)
        d.secondMem[addr + i] = static_cast<uint8_t>(value >> (8 * i));
    // Runs after the store, so the bytes just written at odd addresses are zeroed too when
    // oddBytesZero is set.
    zeroOddBytes(addr, addr + n);
}

void CEepromExch::clear()
{
    DeviceContext& d = devCtx();
    uint32_t n = std::min(size(), kSecondMemSpace);
    std::fill(d.secondMem.begin(), d.secondMem.begin() + n, 0xFF);
    zeroOddBytes(0, n);
}

// The sources are tried in order: the fixed 16 bytes of class 2 with pref196Security, then eeprSz,
// then 16 bytes per encryption unit. It can exceed the array, so callers here clip it to
// kSecondMemSpace or leave that to zeroOddBytes.
uint32_t CEepromExch::size()
{
    DeviceContext& d = devCtx();
    if (d.devClass == 2 && pref196Security)
        return 16;
    if (d.eeprSz)
        return d.eeprSz;
    return d.encUnits * 16;
}

void CEepromExch::mirror()
{
    DeviceContext& d = devCtx();
    // Rounded down to a multiple of 16, so only whole words are swapped; a size of 100 reverses
    // the first 96 bytes.
    uint32_t n = std::min(size(), kSecondMemSpace) & ~15u;
    uint8_t* p = d.secondMem.data();
    if (wordMode()) {
        reverseCells(p, n, true);
    } else if (d.eeprSz == 0 || !d.oddBytesZero) {
        // Without zeroed odd bytes, each byte is a data cell and takes part in the reversal. A
        // plain byte reversal in the other case would move data to odd addresses, where it would
        // then be lost.
        reverseCells(p, n, false);
    } else {
        // One data byte per word: reverse the even bytes among themselves.
        for (uint32_t i = 0; i < n / 2; i += 2)
            std::swap(p[i], p[n - 2 - i]);
        zeroOddBytes(0, n);
    }
}

uint32_t CEepromExch::read(uint32_t addr)
{
    if (addr >= kSecondMemSpace)
        return 0;
    DeviceContext& d = devCtx();
    return readLe(d.secondMem.data(), d.secondMem.size(), addr);
}

void CEepromExch::fill(uint32_t from, uint32_t to, uint32_t pattern)
{
    DeviceContext& d = devCtx();
    to = std::min(to, kSecondMemSpace);
    if (from >= to)
        return;
    std::fill(d.secondMem.begin() + from, d.secondMem.begin() + to, static_cast<uint8_t>(pattern));
    zeroOddBytes(from, to);
}

void CEepromExch::zeroOddBytes(uint32_t from, uint32_t to)
{
    DeviceContext& d = devCtx();
    if (!d.oddBytesZero)
        return;
    to = std::min<uint32_t>(to, kSecondMemSize);
    // from | 1 is the first odd address at or after from: 4 gives 5, and 5 stays 5.
    for (uint32_t a = from | 1; a < to; a += 2)
        d.secondMem[a] = 0;
}

// --- JedDataExch ---

void JedDataExch::write(uint32_t addr, uint32_t value, int count)
{
    // Bounded by the fuse count, not by size(): the PLM editor's exchanger
    // shows fewer cells but writes the polarity fuses beyond them.
    if (count <= 0 || addr >= devCtx().fuseCount)
        return;
    // One fuse per call, taken from bit 0 of value; a larger count writes no further fuses.
    setFuse(static_cast<int>(value & 1), addr);
}

void JedDataExch::clear()
{
    DeviceContext& d = devCtx();
    // PLDs are filled in bulk and a PLM resets its table through the hook; other classes set fuse
    // by fuse up to fuseCount.
    if (isPld()) {
        fillFuses(d.blankByte);
    } else if (isPlm()) {
        bufferHooks().plmReset();
    } else {
        for (uint32_t n = 0; n < d.fuseCount; ++n)
            setFuse(d.blankByte, n);
    }
}

uint32_t JedDataExch::size() { return devCtx().fuseCount; }

int JedDataExch::editCommand(int cmd, uint32_t addr, uint32_t arg)
{
    return bufferHooks().plmLineCommand(cmd, addr, arg);
}

uint32_t JedDataExch::read(uint32_t addr) { return getFuse(addr) ? 1 : 0; }

// --- free functions ---

IDataExch* getExch(int memType)
{
    DeviceContext& d = devCtx();
    switch (memType) {
    case 0:
        // The cast gives both branches of the conditional a common type. The returned pointer
        // belongs to the device context and must not be deleted.
        return d.devClass == 2 ? static_cast<IDataExch*>(&d.exch196) : &d.romExch;
    case 1:
        return &d.eepromExch;
    case 2:
        return &d.jedExch;
    default:
        return nullptr;
    }
}

uint32_t getDeviceSize() { return devCtx().devSize; }

void clearSecondMem() { devCtx().eepromExch.clear(); }

// For code that fills secondMem directly instead of through the exchanger; does nothing unless
// oddBytesZero is set.
void fixSecondMemOddBytes()
{
    CEepromExch& e = devCtx().eepromExch;
    e.zeroOddBytes(0, e.size());
}

void applyDataMask()
{
    DeviceContext& d = devCtx();
    uint32_t words = d.mainSize() / 2;
    // The low half masks even addresses and the high half odd ones, the same split that
    // CRomExch::write uses.
    const uint8_t lo = static_cast<uint8_t>(d.dataMask);
    const uint8_t hi = static_cast<uint8_t>(d.dataMask >> 8);
    for (uint32_t w = 0; w < words; ++w) {
        d.mainBuf[2 * w] &= lo;
        d.mainBuf[2 * w + 1] &= hi;
    }
}
