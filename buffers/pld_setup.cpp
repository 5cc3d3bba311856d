/*
 * Works out which byte and bit of the device image a fuse number stands for and keeps the fuse map
 * in step with that. setupPld reads the device blocks, picks one converter and installs
 * pldFuseAddress as the address hook. The converters share g_pld, so setupPld must run before an
 * address is asked for. The fuse map has two halves, the image bytes and marks for the bits that
 * fuses occupy: initFuseMap sets the marks, switchPldMap updates both halves for another layout,
 * and pldMode3Fixup recodes some of the mode 3 fuses.
 */
#include "buffers/pld_setup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "buffers/pal_table.h"
#include "buffers/plm_table.h"
#include "common/trace_log.h"

const uint8_t kPldT14[45] = {1,  0,  43, 42, 3,  2,  41, 40, 5,  4,  39, 38, 7,  6,  37, 36, 9,  8,  35, 34, 11, 10, 33,
                             32, 13, 12, 31, 30, 15, 14, 29, 28, 17, 16, 27, 26, 19, 18, 25, 24, 21, 20, 23, 22, 44};
const uint8_t kPldT44[32] = {17, 16, 15, 14, 19, 18, 13, 12, 21, 20, 11, 10, 23, 22, 9, 8,
                             25, 24, 7,  6,  27, 26, 5,  4,  29, 28, 3,  2,  31, 30, 1, 0};
const uint8_t kPldT64[12] = {98, 91, 88, 89, 90, 96, 93, 92, 95, 99, 94, 97};
const uint8_t kPldT70[9] = {15, 14, 12, 10, 8, 6, 4, 2, 0};

namespace {

// The last part of mode 3, by W = (fuse count - 29360) / 4.
const uint8_t kG16[8] = {0, 2, 3, 4, 7, 10, 13, 15};
const uint8_t kG24[12] = {0, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 15};
const uint8_t kG32[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

constexpr uint32_t kMode3Plain = 28160;
constexpr uint32_t kMode3Rows = 28928;
constexpr uint32_t kMode3Codes = 29360;
constexpr uint32_t kSegmentSize = 6;
constexpr uint32_t kSecurityRecordSize = 7;

PldState g_pld;

// One 6-byte record of a layout table, sorted by first. segmentConvert takes a as the start line,
// b to c as the column range and d as kind and bit; uniformConvert takes a as the number of fuses
// per line.
struct Segment {
    uint16_t first;
    uint8_t a, b, c, d;
};

// A mask of 0 makes setting or clearing bits in byte 0 change nothing, so the result can be
// applied untested.
const FuseAddr kNothing{0, 0};

// Layout 0 owns parts 0 and 1, layout 1 parts 2 and 3: first the address table, then the security
// records.
uint32_t layoutPart() { return static_cast<uint32_t>(g_pld.layout) * 2; }

uint32_t segmentCount(uint32_t part) { return g_pld.partLength[part] / kSegmentSize; }

Segment segmentAt(uint32_t part, uint32_t i)
{
    const std::vector<uint8_t>& r = deviceBlocks().resou;
    const std::size_t o = g_pld.partOffset[part] + static_cast<std::size_t>(i) * kSegmentSize;
    return {blockU16(r, o), r[o + 2], r[o + 3], r[o + 4], r[o + 5]};
}

// The segment holding fuse n: from start, on while the next one begins at or below n.
uint32_t findSegment(uint32_t part, uint32_t n, uint32_t start)
{
    const uint32_t count = segmentCount(part);
    uint32_t s = start < count ? start : 0;
    while (s + 1 < count && segmentAt(part, s + 1).first <= n)
        ++s;
    return s;
}

FuseAddr outside(uint32_t n, const char* which)
{
    g_traceLog.printf("pld %s: fuse %u outside the image\n", which, static_cast<unsigned>(n));
    return kNothing;
}

bool inImage(int64_t byte) { return byte >= 0 && byte < static_cast<int64_t>(devCtx().devSize); }

int mod8(int64_t v) { return static_cast<int>(((v % 8) + 8) % 8); }

FuseAddr segmentConvert(uint32_t n)
{
    const uint32_t part = layoutPart();
    if (segmentCount(part) == 0)
        return outside(n, "segment");
    // Rising fuse numbers go on from the segment found last; a smaller one starts again at 0. The
    // cached index belongs to one table, so a layout switch has to clear it.
    const uint32_t s = findSegment(part, n, n < g_pld.cacheFuse ? 0 : g_pld.cacheSegment);
    const Segment g = segmentAt(part, s);
    const int64_t off = static_cast<int64_t>(n) - g.first;
    const int64_t cols = static_cast<int64_t>(g.c) - g.b + 1;
    if (cols <= 0)
        return outside(n, "segment");
    int64_t q = off / cols + g.a;
    int64_t r = off % cols + g.b;
    const int kind = g.d & 0xF0;
    const int low = g.d & 0x0F;
    const int shift = g_pld.shift;
    int64_t byte = 0;
    int64_t bit = 0;
    switch (kind) {
    case 0x00:
        byte = (q << shift) | r;
        bit = low;
        break;
    case 0x30:
        if (r < 0 || r >= 45)
            return outside(n, "segment");
        r = kPldT14[r];
        [[fallthrough]];
    case 0x10:
        // Two bytes per column: bits 8 to 15 go to the odd byte, and mod8 at the end turns bit 9
        // into bit 1.
        r = 2 * r + (low > 7 ? 1 : 0);
        byte = (q << shift) | r;
        bit = low;
        break;
    case 0x80:
        // Here q counts bits within columns of 8 bytes; a non-zero low nibble moves it on by that
        // many bits per fuse.
        if (low != 0)
            q = g.a + off * low;
        byte = q / 8 + 8 * r;
        bit = q % 8;
        break;
    case 0x90: {
        // Bit 0 of d swaps neighbouring bits; with bit 1 set the position counts down from a
        // instead. A column takes 32 bytes.
        int64_t t = q ^ (g.d & 1);
        if (g.d & 2)
            t = g.a - off;
        byte = 32 * r + t / 8;
        bit = t % 8;
        break;
    }
    case 0xA0:
        // The low three bits of q choose the byte and the rest the bit, the reverse of kind 0x80.
        byte = 8 * r + q % 8;
        bit = q / 8;
        break;
    default:
        // A kind the layouts do not use: no byte is worked out.
        g_traceLog.printf("pld segment: kind %02X of fuse %u\n", kind, static_cast<unsigned>(n));
        return kNothing;
    }
    if (!inImage(byte))
        byte = 0;
    g_pld.cacheFuse = n;
    g_pld.cacheSegment = s;
    return {static_cast<uint32_t>(byte), static_cast<uint8_t>(1u << mod8(bit))};
}

FuseAddr uniformConvert(uint32_t n)
{
    const uint32_t part = layoutPart();
    if (segmentCount(part) == 0)
        return outside(n, "uniform");
    const Segment g = segmentAt(part, findSegment(part, n, 0));
    if (g.a == 0)
        return outside(n, "uniform");
    const int64_t off = static_cast<int64_t>(n) - g.first;
    const int64_t q = off / g.a + g.b;
    const int64_t r = off % g.a;
    int64_t byte;
    uint8_t mask;
    if (pldMappingMode() == 1) {
        byte = q;
        mask = r < 0 || r > 7 ? 0 : static_cast<uint8_t>(g.d << r);
    } else {
        if (q < 0 || q >= 32)
            return outside(n, "uniform");
        // Lines of 4 bytes are laid from byte 31 downwards. With q 0 and d + r = 0, t is 17, so
        // the byte is 31 - 2 = 29 and the mask 1 << 6.
        const int t = kPldT44[q];
        byte = 31 - (t / 8 + (g.d + r) * 4);
        mask = static_cast<uint8_t>(1u << (7 - t % 8));
    }
    if (!inImage(byte) || mask == 0)
        return outside(n, "uniform");
    return {static_cast<uint32_t>(byte), mask};
}

FuseAddr mode3Convert(uint32_t n)
{
    uint32_t col, row, group;
    if (n < kMode3Plain) {
        // A group has 80 columns of 88 rows, and a row of the image takes 10 bytes from each of
        // four groups. Fuse 7659 is in group 1 with c 7 and row 3: col is 1 + 2 * 16 = 33, the
        // byte 4 + 10 + 120 = 134 and the mask 2.
        const uint32_t c = (n % 7040) / 88;
        col = c / 5 + (c % 5) * 16;
        row = n % 88;
        group = n / 7040;
    } else if (n < kMode3Rows) {
        const uint32_t g = n - kMode3Plain;
        col = (g % 192) / 12;
        row = kPldT64[g % 12];
        group = g / 192;
    } else if (n < kMode3Codes) {
        const uint32_t g = n - kMode3Rows;
        col = kPldT70[(g % 27) / 3];
        row = g % 3 + 128 + ((g % 108) / 27) * 32;
        group = g / 108;
    } else {
        const uint32_t count = devCtx().fuseCount;
        // Also keeps the subtraction from count below from wrapping under zero.
        if (n >= count)
            return kNothing;
        const uint32_t g = n - kMode3Codes;
        const uint32_t w = (count - kMode3Codes) / 4;
        const uint8_t* table = nullptr;
        uint32_t size = 0;
        switch (w) {
        case 16: table = kG16; size = 8; break;
        case 24: table = kG24; size = 12; break;
        case 32: table = kG32; size = 16; break;
        default: return outside(n, "mode 3");
        }
        const uint32_t i = (g % w) / 2;
        if (i >= size)
            return outside(n, "mode 3");
        col = table[i];
        // With 16 fuses per group, column 10 is used by the first group and column 8 by the
        // others. g 26 is group 1, row 112: byte 1 + 10 + 4480 = 4491.
        if (w == 16 && col == 10 && g > 15)
            col = 8;
        row = (g % 2) + 112;
        group = g / w;
    }
    const int64_t byte = col / 8 + group * 10 + static_cast<int64_t>(row) * 40;
    if (!inImage(byte))
        return outside(n, "mode 3");
    return {static_cast<uint32_t>(byte), static_cast<uint8_t>(1u << (col % 8))};
}

// The class-9 row table: signed bytes R[0..10] of the first layout; missing entries count as 0.
int rowEntry(int k)
{
    if (k < 0 || static_cast<uint32_t>(k) >= g_pld.partLength[0])
        return 0;
    return static_cast<int8_t>(deviceBlocks().resou[g_pld.partOffset[0] + static_cast<uint32_t>(k)]);
}

FuseAddr rowTableConvert(uint32_t n, bool c20)
{
    const int64_t w = 2 * static_cast<int64_t>(devCtx().fuseRow);
    if (w <= 0)
        return outside(n, "row table");
    const int kMax = c20 ? 8 : 10;
    const int64_t lineWidth = c20 ? 32 : 40;
    const int64_t limit = c20 ? 18 : 22;
    const int64_t base = c20 ? 16 : 20;
    const int64_t row = n / w;
    int found = 0;
    // The first entry above row ends the block that row is in, and each block gets 8 lines of the
    // full width. A row past the entries keeps its fuse number.
    for (int k = 1; k <= kMax; ++k)
        if (row < rowEntry(k)) {
            found = k;
            break;
        }
    int64_t np = n;
    if (found) {
        int64_t col = n % w;
        const int64_t d = lineWidth - w;
        if (d != 0) {
            int64_t e = 0;
            // Spreads a short line over the full width, opening the gap in pairs of columns. With
            // 28 of 32 columns d is 4: column 13 stays, 14 becomes 16, 16 becomes 20 and 27
            // becomes 31.
            if (col >= limit - d)
                e = (col - base + d) & ~int64_t{1};
            e = std::min(e, d);
            col += e;
        }
        np = col + (row + 8 * (found - 1) - rowEntry(found - 1)) * lineWidth;
    }
    if (np < 0)
        return outside(n, "row table");
    int64_t byte;
    int b;
    if (!c20) {
        byte = (np % 2 == 0 ? 512 : 0) + (np >= 1600 ? 256 : 0);
        int64_t h = (np % 1600) / 2;
        // Of 20 positions the even ones fill one 10-bit word and the odd ones the next, each word
        // in two bytes. np 7 gives h 3, then 11: byte 2, bit 1.
        h = (h / 20) * 20 + ((h % 20) % 2 ? 10 : 0) + (h % 20) / 2;
        b = static_cast<int>(h % 10);
        byte += 2 * (h / 10);
        if (b > 7) {
            byte += 1;
            b -= 8;
        }
    } else {
        byte = np % 2 == 0 ? 128 : 0;
        int64_t h = np / 2;
        // The same split with 8-bit halves: np 7 gives h 3, then 9, which is byte 1, bit 1.
        h = (h & ~int64_t{0xF}) + ((h % 16) % 2 ? 8 : 0) + (h % 16) / 2;
        byte += h / 8;
        b = static_cast<int>(h % 8);
    }
    if (!inImage(byte))
        return outside(n, "row table");
    return {static_cast<uint32_t>(byte), static_cast<uint8_t>(1u << b)};
}

uint8_t* image() { return devCtx().fuseMap.empty() ? nullptr : devCtx().fuseMap.data(); }

// Image byte i, or null outside the map.
uint8_t* imageByte(uint32_t i)
{
    DeviceContext& d = devCtx();
    return i < d.devSize && i < d.fuseMap.size() ? &d.fuseMap[i] : nullptr;
}

uint8_t* maskByte(uint32_t i)
{
    DeviceContext& d = devCtx();
    const std::size_t at = static_cast<std::size_t>(d.devSize) + i;
    return i < d.devSize && at < d.fuseMap.size() ? &d.fuseMap[at] : nullptr;
}

void parseParts()
{
    const std::vector<uint8_t>& r = deviceBlocks().resou;
    uint32_t off = 0;
    const uint32_t size = static_cast<uint32_t>(r.size());
    for (int k = 0; k < 4; ++k) {
        // Four parts, each behind a 16-bit length, come before the first moved fuse. A part that
        // runs past the end is cut and the ones after it are empty, so offset plus length stays
        // inside the block.
        if (off + 2 > size) {
            g_pld.partOffset[k] = size;
            g_pld.partLength[k] = 0;
            off = size;
            continue;
        }
        const uint32_t len = blockU16(r, off);
        off += 2;
        g_pld.partOffset[k] = off;
        g_pld.partLength[k] = std::min(len, size - off);
        off += g_pld.partLength[k];
    }
    g_pld.firstMovedFuse = off + 2 <= size ? blockU16(r, off) : 0;
}

} // namespace

PldState& pldState() { return g_pld; }

void resetPldState() { g_pld = PldState{}; }

int pldMappingMode() { return g_pld.mapFlags & 3; }

FuseAddr pldFuseAddress(uint32_t fuse)
{
    switch (g_pld.converter) {
    case PldConverter::Segment: return segmentConvert(fuse);
    case PldConverter::Uniform: return uniformConvert(fuse);
    case PldConverter::Mode3: return mode3Convert(fuse);
    case PldConverter::C40: return rowTableConvert(fuse, false);
    case PldConverter::C20: return rowTableConvert(fuse, true);
    case PldConverter::None: break;
    }
    return kNothing;
}

bool hasPldSecurityTable() { return g_pld.partLength[layoutPart() + 1] > 0; }

// Records lie 7 bytes apart whatever their length byte says. Word address 0 ends the list; a
// negative length counts as 0, one above 4 as 4.
std::vector<PldSecurityRecord> pldSecurityRecords()
{
    std::vector<PldSecurityRecord> out;
    const uint32_t part = layoutPart() + 1;
    const std::vector<uint8_t>& r = deviceBlocks().resou;
    for (uint32_t at = 0; at + kSecurityRecordSize <= g_pld.partLength[part]; at += kSecurityRecordSize) {
        const std::size_t o = g_pld.partOffset[part] + at;
        PldSecurityRecord rec;
        rec.wordAddress = blockU16(r, o);
        if (rec.wordAddress == 0)
            break;
        const int len = std::clamp(static_cast<int>(static_cast<int8_t>(r[o + 2])), 0, 4);
        rec.data.assign(r.begin() + static_cast<std::ptrdiff_t>(o + 3), r.begin() + static_cast<std::ptrdiff_t>(o + 3 + len));
        out.push_back(std::move(rec));
    }
    return out;
}

void setupPld()
{
    DeviceContext& d = devCtx();
    g_pld = PldState{};
    bufferHooks().fuseAddress = pldFuseAddress;
    if (deviceBlocks().resod.empty())
        return;
    d.fuseCount = resodU16(10);
    d.pinCount = resodU8(14);
    d.fuseRow = resodU8(15);
    parseParts();
    if (d.devClass == 9) {
        g_pld.converter = d.pinCount == 20 ? PldConverter::C20 : PldConverter::C40;
        return;
    }
    g_pld.shift = resodU8(16);
    g_pld.mapFlags = resodU8(17);
    switch (pldMappingMode()) {
    case 0: g_pld.converter = PldConverter::Segment; break;
    case 3: g_pld.converter = PldConverter::Mode3; break;
    default: g_pld.converter = PldConverter::Uniform; break;
    }
}

// The map must have its size already, or maskByte finds nothing to mark. The converter is chosen
// first, and old marks are cleared before the fuses set theirs.
void initFuseMap()
{
    setupPld();
    fillPldUser(1, 0);
    const uint32_t count = devCtx().fuseCount;
    for (uint32_t n = 0; n < count; ++n) {
        const FuseAddr a = pldFuseAddress(n);
        if (uint8_t* m = maskByte(a.byteIndex))
            *m |= a.mask;
    }
}

int reallocFuseMap()
{
    DeviceContext& d = devCtx();
    try {
        d.fuseMap.resize(2 * static_cast<std::size_t>(d.devSize));
    } catch (const std::bad_alloc&) {
        d.fuseMap.clear();
        d.fuseMapSize = 0;
        checkPlmMem();
        return -1;
    }
    d.fuseMapSize = d.devSize;
    return 0;
}

void fillPldUser(int half, uint8_t value)
{
    DeviceContext& d = devCtx();
    g_traceLog.printf("usize=%d\n", static_cast<int>(d.devSize));
    const std::size_t start = half ? d.devSize : 0;
    const std::size_t end = std::min<std::size_t>(start + d.devSize, d.fuseMap.size());
    if (start < end)
        std::memset(d.fuseMap.data() + start, value, end - start);
    // With this flag the last fuse is 0 after a fill, whatever the value.
    if (half == 0 && (g_pld.mapFlags & 0x80) && d.fuseCount > 0)
        setFuse(0, d.fuseCount - 1u);
}

void clearPldBuffer()
{
    if (isPlm())
        plmClear();
    else if (isPld())
        fillPldUser(0, 0);
    else
        clearPal();
}

// Moves the fuses from firstMovedFuse on, with their marks. The layout field keeps its old value
// until the end, because pldFuseAddress looks up the old places through it.
void switchPldMap(int variant)
{
    const int target = variant ? 1 : 0;
    if (target == g_pld.layout)
        return;
    DeviceContext& d = devCtx();
    const uint32_t part = static_cast<uint32_t>(target) * 2;
    const uint32_t first = g_pld.firstMovedFuse;
    const uint32_t count = d.fuseCount;
    if (first >= count || !image()) {
        g_pld.layout = target;
        g_pld.cacheFuse = g_pld.cacheSegment = 0;
        return;
    }
    // Every value is read before anything moves, so fuses whose old and new
    // places overlap keep their values.
    std::vector<uint8_t> values(count - first);
    std::vector<FuseAddr> from(count - first);
    for (uint32_t n = first; n < count; ++n) {
        from[n - first] = pldFuseAddress(n);
        values[n - first] = getFuse(n) ? 1 : 0;
    }
    for (const FuseAddr& a : from)
        if (uint8_t* m = maskByte(a.byteIndex))
            *m &= static_cast<uint8_t>(~a.mask);
    const uint32_t segments = segmentCount(part);
    for (uint32_t n = first; n < count && segments > 0; ++n) {
        const Segment g = segmentAt(part, findSegment(part, n, 0));
        // The same place as segmentConvert gives for kind 0 with a single column: with first 100,
        // a 2, b 5 and shift 7, fuse 101 goes to (3 << 7) | 5 = 389.
        const int64_t byte = ((static_cast<int64_t>(n) - g.first + g.a) << g_pld.shift) | g.b;
        if (!inImage(byte))
            continue;
        const uint8_t mask = static_cast<uint8_t>(1u << (g.d % 8));
        uint8_t* img = imageByte(static_cast<uint32_t>(byte));
        uint8_t* msk = maskByte(static_cast<uint32_t>(byte));
        if (!img || !msk)
            continue;
        if (values[n - first])
            *img |= mask;
        else
            *img &= static_cast<uint8_t>(~mask);
        *msk |= mask;
    }
    g_pld.layout = target;
    g_pld.cacheFuse = g_pld.cacheSegment = 0;
}

void pldMode3Fixup(bool towardDevice)
{
    if (g_pld.converter != PldConverter::Mode3)
        return;
    const uint32_t count = devCtx().fuseCount;
    // Inverts the last fuse of each 12 between kMode3Plain and kMode3Rows, 64 in all. A second run
    // restores them, so both directions share this loop.
    for (uint32_t f = 28171; f < 28939 && f < count; f += 12)
        setFuse(getFuse(f) ? 0 : 1, f);
    for (uint32_t f = kMode3Rows; f + 2 < kMode3Codes && f + 2 < count; f += 3) {
        const FuseAddr a = pldFuseAddress(f);
        if (!a.mask)
            continue;
        if (towardDevice) {
            // The three fuses lie in the first three of the eight rows written below, so they are
            // read beforehand. Fuses 1, 0, 1 make v 5: row 5 is cleared and the other seven are
            // set.
            const int v = (getFuse(f) ? 4 : 0) | (getFuse(f + 1) ? 2 : 0) | (getFuse(f + 2) ? 1 : 0);
            for (uint32_t k = 0; k < 8; ++k) {
                uint8_t* img = imageByte(k * 40 + a.byteIndex);
                uint8_t* msk = maskByte(k * 40 + a.byteIndex);
                if (!img || !msk)
                    continue;
                if (static_cast<int>(k) == v)
                    *img &= static_cast<uint8_t>(~a.mask);
                else
                    *img |= a.mask;
                *msk |= a.mask;
            }
        } else {
            // The first cleared row is the code; if none is cleared it stays 7, which sets all
            // three fuses.
            int v = 7;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint8_t* img = imageByte(k * 40 + a.byteIndex);
                if (img && (*img & a.mask) == 0) {
                    v = static_cast<int>(k);
                    break;
                }
            }
            setFuse(v & 4, f);
            setFuse(v & 2, f + 1);
            setFuse(v & 1, f + 2);
        }
    }
}

void installPldHooks()
{
    // Fills the image half and leaves the marks alone.
    bufferHooks().pldFill = [](uint8_t value) { fillPldUser(0, value); };
    bufferHooks().pldUserAreaSetup = initFuseMap;
}
