/*
 * Reads and writes POF files, a header followed by counted packets of tag, length and data, with a
 * CRC-16 running over every byte that passes. readPof starts the CRC, takes the byte order from
 * the header, fills the fuse map with its default and then lets each packet overwrite fuses or
 * main-buffer bytes. It loads in place, so a failure part way leaves what was already loaded.
 * writePof emits a fixed series of five packets, with either fuses or memory data as the fourth.
 * Both directions depend on the CRC being taken at the same point, after the head of the closing
 * packet and before its value.
 */
#include "buffers/pof.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffers/checksums.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "common/lang.h"
#include "common/messages.h"

namespace {

constexpr uint16_t TAG_CREATOR = 1;
constexpr uint16_t TAG_NAME = 2;
constexpr uint16_t TAG_5 = 5;
constexpr uint16_t TAG_LOGICAL16 = 6;
constexpr uint16_t TAG_ELECTRICAL = 7;
constexpr uint16_t TAG_CRC = 8;
constexpr uint16_t TAG_LOGICAL32 = 17;
constexpr std::size_t kSkipChunk = 64 * 1024;

const char* deviceName()
{
    const char* name = devCtx().devName;
    return name ? name : "";
}

// Every byte read runs through the CRC; a short read marks the end.
class PofReader {
public:
    explicit PofReader(FILE* fp) : m_fp(fp) {}

    bool bytes(void* dst, std::size_t n)
    {
        std::size_t got = std::fread(dst, 1, n, m_fp);
        // Only the bytes actually received are added, so a short read never feeds stale buffer
        // contents into the CRC.
        crc16Span(dst, got);
        return got == n;
    }
    bool byte(uint8_t& b)
    {
        // The unlocked read takes no stream lock, so no other thread may use the stream during a
        // load.
        int c = getc_unlocked(m_fp);
        if (c == EOF)
            return false;
        b = static_cast<uint8_t>(c);
        crc16Byte(b);
        return true;
    }
    bool u16(uint16_t& v)
    {
        uint8_t b[2];
        if (!bytes(b, 2))
            return false;
        v = bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
        return true;
    }
    bool u32(uint32_t& v)
    {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        v = bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                      : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
        return true;
    }
    // Reads and drops n bytes in chunks: a length is never allocated.
    bool skip(uint64_t n)
    {
        // For n = 0 the chunk is empty, but the loop is then not entered; otherwise each pass
        // drops at least one byte.
        std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<uint64_t>(n, kSkipChunk)));
        while (n) {
            std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(n, chunk.size()));
            if (!bytes(chunk.data(), part))
                return false;
            n -= part;
        }
        return true;
    }
    // -1 after a stream error, -3 at the end of the file, else 0.
    int state() const { return std::ferror(m_fp) ? -1 : std::feof(m_fp) ? -3 : 0; }

    bool bigEndian = false;

private:
    FILE* m_fp;
};

// Tags 6 and 17: fuses in order from start; those at or above fuseCount dropped.
void readLogical(PofReader& in, bool wide)
{
    uint32_t start = 0, count = 0;
    uint16_t s16 = 0, unused = 0, c16 = 0, flags = 0;
    // The wide head has 32-bit start and count, the narrow one 16-bit. A failed read just returns;
    // readPof finds it through state().
    bool ok = wide ? in.u32(start) && in.u16(unused) && in.u32(count) && in.u16(flags)
                   : in.u16(s16) && in.u16(unused) && in.u16(c16) && in.u16(flags);
    if (!ok)
        return;
    if (!wide) {
        start = s16;
        count = c16;
    }
    const bool packed = flags & 1;
    const uint64_t fuseCount = devCtx().fuseCount;
    uint8_t b = 0;
    // The packet's own count, not its length, decides how much is read. Packed data takes a new
    // byte every eighth fuse, lowest bit first: k = 10 is bit 2 of the second byte. Unpacked data
    // spends a byte per fuse and uses bit 0.
    for (uint64_t k = 0; k < count; ++k) {
        unsigned bit = packed ? static_cast<unsigned>(k % 8) : 0;
        if ((!packed || bit == 0) && !in.byte(b))
            return;
        // The 64-bit sum cannot wrap round to a low fuse number. Dropped fuses still consume their
        // input, which keeps the stream aligned on the next packet.
        uint64_t fuse = static_cast<uint64_t>(start) + k;
        if (fuse < fuseCount)
            setFuse((b >> bit) & 1, static_cast<uint32_t>(fuse));
    }
}

// Tag 7 of a memory device: a 12-byte head {u32 start, ...}, then the data
// from buffer address start.
void readElectrical(PofReader& in, uint32_t length, bool& filled)
{
    DeviceContext& d = devCtx();
    uint32_t start = 0;
    uint8_t rest[8];
    if (!in.u32(start) || !in.bytes(rest, sizeof rest))
        return;
    // Blanking happens once per file, before the first data packet; doing it again would erase
    // what earlier packets loaded.
    if (d.pofFillMain && !filled) {
        bfill(-1, -1, d.blankByte, 0);
        filled = true;
    }
    uint64_t data = length > 12 ? length - 12 : 0;
    uint32_t size = d.mainSize();
    // Clips to the buffer: 100 data bytes starting 40 below its end load 40 and skip 60. A start
    // at or beyond the end loads none.
    uint64_t n = std::min<uint64_t>(data, start < size ? size - start : 0);
    if (n && !in.bytes(d.mainBuf.data() + start, static_cast<std::size_t>(n)))
        return;
    in.skip(data - n);
}

class PofWriter {
public:
    explicit PofWriter(FILE* fp) : m_fp(fp) {}
    void bytes(const void* p, std::size_t n)
    {
        crc16Span(p, n);
        // The failure flag sticks, so writePof can emit everything and test once at the end.
        if (n && std::fwrite(p, 1, n, m_fp) != n)
            failed = true;
    }
    void u16(uint32_t v)
    {
        uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        bytes(b, 4);
    }
    void packet(uint16_t tag, uint32_t length)
    {
        u16(tag);
        u32(length);
    }
    bool failed = false;

private:
    FILE* m_fp;
};

} // namespace

int readPof(FILE* fp)
{
    DeviceContext& d = devCtx();
    d.testVectorCount = 0;
    crc16Start();
    PofReader in(fp);
    uint8_t magic[4];
    // Comparing four bytes includes the literal's closing zero, which is part of the signature.
    if (!in.bytes(magic, 4) || std::memcmp(magic, "POF", 4) != 0)
        return std::ferror(fp) ? -1 : -3;
    uint16_t order = 0, unused = 0;
    uint32_t count = 0;
    if (!in.u16(order))
        return in.state() ? in.state() : -3;
    // The order word is itself read low byte first, which does no harm: a non-zero word is
    // non-zero in either order. Every later number depends on this flag.
    in.bigEndian = order != 0;
    if (!in.u16(unused) || !in.u32(count))
        return in.state() ? in.state() : -3;

    // Must come before the packets, so that fuses no packet mentions keep the fill value.
    fillFuses(d.jedec.fillValue);
    bool filled = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        uint32_t length = 0;
        if (!in.u16(tag) || !in.u32(length))
            return in.state() ? in.state() : -3;
        switch (tag) {
        case TAG_LOGICAL16:
        case TAG_LOGICAL32:
            if (isRom())
                return Report(-2, REPORT_ERROR, translateFormat("Logical_address_and_data tag is not supported for %s"),
                              deviceName());
            readLogical(in, tag == TAG_LOGICAL32);
            break;
        case TAG_ELECTRICAL:
            if (!isRom())
                return Report(-2, REPORT_ERROR,
                              translateFormat("Electrical_address_and_data tag is not supported for %s"), deviceName());
            readElectrical(in, length, filled);
            break;
        case TAG_CRC: {
            // The CRC packet has to be the last one counted; any packet announced after it makes
            // the file invalid.
            if (i + 1 != count)
                return -3;
            // Taken before the stored value is read, since that read would run through the CRC
            // too. The packet's tag and length are already included.
            uint16_t computed = crc16Result();
            uint16_t stored = 0;
            if (!in.u16(stored))
                return in.state() ? in.state() : -3;
            // A stored 0 means no comparison is made and the file is accepted.
            return stored != 0 && stored != computed ? -5 : 0;
        }
        default:
            in.skip(length);
            break;
        }
        // The packet readers report nothing themselves, so a short read inside one is caught here,
        // before the next head is parsed.
        if (int s = in.state())
            return s;
    }
    // Reached when the counted packets run out without a CRC packet, also for a count of 0.
    return -3;
}

int writePof(FILE* fp, int mode)
{
    DeviceContext& d = devCtx();
    crc16Start();
    PofWriter out(fp);
    out.bytes("POF", 4);
    // Order word 0 tells the reader that numbers are low byte first, as PofWriter writes them.
    out.u16(0);
    out.u16(1);
    // The packet count: creator, name, tag 5, the data and the CRC. It must change with any packet
    // added or removed below.
    out.u32(5);
    out.packet(TAG_CREATOR, 13);
    out.bytes("qm505/qm401 ", 13);
    const char* name = deviceName();
    std::size_t nameLen = std::strlen(name);
    // The length counts the closing zero, so a device without a name still writes one byte.
    out.packet(TAG_NAME, static_cast<uint32_t>(nameLen + 1));
    out.bytes(name, nameLen + 1);
    out.packet(TAG_5, 2);
    out.u16(0);
    if (mode == 1) {
        const uint32_t fuses = d.fuseCount;
        // Rounded up to whole bytes: 1928 fuses take 241 bytes and a packet length of 253 with the
        // 12-byte head. Unused top bits stay 0.
        std::vector<uint8_t> packed((fuses + 7) / 8, 0);
        for (uint32_t n = 0; n < fuses; ++n)
            if (getFuse(n))
                packed[n / 8] = static_cast<uint8_t>(packed[n / 8] | (1u << (n % 8)));
        out.packet(TAG_LOGICAL32, static_cast<uint32_t>(packed.size() + 12));
        out.u32(0);
        out.u16(2 * d.fuseRow);
        out.u32(fuses);
        // Bit 0 marks the data as packed, which readLogical tests; bit 1 carries the lowest bit of
        // the blank byte, so a blank byte of 255 gives 3.
        out.u16((d.blankByte & 1u) * 2 + 1);
        out.bytes(packed.data(), packed.size());
    } else {
        const uint32_t size = d.mainSize();
        // The 12 added bytes are the head, one 32-bit start and four 16-bit words, which
        // readElectrical subtracts again.
        out.packet(TAG_ELECTRICAL, size + 12);
        out.u32(0);
        out.u16((size / 512) & 0xFFFF);
        out.u16(512);
        out.u16(255);
        out.u16((d.blankByte & 1u) * 2);
        out.bytes(d.mainBuf.data(), size);
    }
    out.packet(TAG_CRC, 2);
    // The argument is evaluated before u16 writes anything, so the CRC covers all bytes up to its
    // own value.
    out.u16(crc16Result());
    // Flushing brings out errors of writes still held in the stream's buffer. The stream stays
    // open for the caller.
    return out.failed || std::fflush(fp) != 0 || std::ferror(fp) ? 1 : 0;
}
