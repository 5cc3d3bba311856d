/*
 * Fills the main buffer and computes check values over it or over plain spans. The range functions
 * fetch cells through an IDataExch, so the same loop serves whichever memory the caller passes,
 * while the span functions read raw bytes. The crc16 functions share the one accumulator in
 * devCtx(): crc16Start must come before each new run, and crc16Result reads it without ending the
 * run.
 */
#include "buffers/checksums.h"

#include <array>
#include <cstring>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/trace_log.h"

namespace {

// Entry i is i after eight reflected shift steps, so a whole byte costs one lookup. For i = 0x80,
// seven plain shifts leave 1 and the eighth gives 0x8408.
constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8408) : static_cast<uint16_t>(v >> 1);
        t[i] = v;
    }
    return t;
}

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        t[i] = v;
    }
    return t;
}

constexpr auto kCrc16 = makeCrc16Table();
constexpr auto kCrc32 = makeCrc32Table();

} // namespace

// Copied from a constexpr table, so it is filled before any dynamic initialiser runs.
const std::array<uint16_t, 256> Crc16::kTable = kCrc16;

void Crc16::update(const void* data, std::size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint16_t v = m_value;
    for (std::size_t i = 0; i < count; ++i)
        v = static_cast<uint16_t>((v >> 8) ^ kTable[(v ^ p[i]) & 0xFF]);
    m_value = v;
}

void bfill(int64_t from, int64_t to, uint32_t pattern, unsigned flags)
{
    DeviceContext& d = devCtx();
    if (from == -1)
        from = d.mainStart;
    if (to == -1)
        to = d.devSize;
    g_traceLog.printf("bfill from=%x to=%x pat=%x opfl=%x\n", static_cast<unsigned>(from),
                      static_cast<unsigned>(to), pattern, flags);
    uint16_t p;
    // In word mode, from is rounded down so the fill begins with a low byte: pattern 0x1234 over
    // [5, 9) writes 34 12 34 12 34 at addresses 4 to 8.
    if (flags & BFILL_WORD) {
        from &= ~int64_t{1};
        p = static_cast<uint16_t>(pattern);
    } else {
        // Doubling the byte lets both modes share the mask step. Byte 0xFF with dataMask 0x0FFF
        // becomes FF at even addresses and 0F at odd ones.
        p = static_cast<uint16_t>((pattern & 0xFF) * 0x101);
    }
    p &= d.dataMask;
    const uint8_t even = static_cast<uint8_t>(p);
    const uint8_t odd = static_cast<uint8_t>(p >> 8);
    if (from < 0)
        from = 0;
    if (to > d.mainSize())
        to = d.mainSize();
    // Needed after the clamping: a negative to - from would turn into a huge memset length.
    if (from >= to)
        return;
    uint8_t* buf = d.mainBuf.data();
    if (even == odd) {
        std::memset(buf + from, even, static_cast<std::size_t>(to - from));
        return;
    }
    for (int64_t a = from; a < to; ++a)
        buf[a] = (a & 1) ? odd : even;
}

uint16_t bufSum16(uint32_t from, uint32_t to, IDataExch* exch)
{
    uint16_t sum = 0;
    if (!exch)
        return 0;
    // Bit 4 of viewMode selects word cells. The 64-bit counter keeps the step of 2 from wrapping
    // past the top of the 32-bit range and looping forever.
    if (devCtx().viewMode & 4) {
        for (uint64_t a = from; a < to; a += 2)
            sum = static_cast<uint16_t>(sum + (exch->read(static_cast<uint32_t>(a)) & 0xFFFF));
    } else {
        for (uint64_t a = from; a < to; ++a)
            sum = static_cast<uint16_t>(sum + (exch->read(static_cast<uint32_t>(a)) & 0xFF));
    }
    return sum;
}

uint32_t crc32Update(uint32_t crc, const void* data, std::size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Undoes the final complement of the previous result, so a long input can be passed in
    // consecutive pieces.
    uint32_t v = ~crc;
    for (std::size_t i = 0; i < count; ++i)
        v = (v >> 8) ^ kCrc32[(v ^ p[i]) & 0xFF];
    return ~v;
}

uint32_t bufCrc32(uint32_t from, uint32_t to, IDataExch* exch)
{
    if (!exch)
        return 0;
    // Equals ~0, so the result matches crc32Update started from 0 over the same bytes. An empty
    // range gives 0, as does a null exch.
    uint32_t v = 0xFFFFFFFFu;
    for (uint64_t a = from; a < to; ++a)
        v = (v >> 8) ^ kCrc32[(v ^ exch->read(static_cast<uint32_t>(a))) & 0xFF];
    return ~v;
}

void crc16Start() { devCtx().crc16.start(); }
void crc16Byte(uint8_t b) { devCtx().crc16.byte(b); }
void crc16Span(const void* data, std::size_t count) { devCtx().crc16.update(data, count); }
uint16_t crc16Result() { return devCtx().crc16.result(); }
