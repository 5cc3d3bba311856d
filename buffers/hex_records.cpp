#include "buffers/hex_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "buffers/device_context.h"
#include "buffers/file_range.h"

namespace {

constexpr std::size_t kOutFlush = 1 << 20;

constexpr std::array<int8_t, 257> makeHexValues()
{
    std::array<int8_t, 257> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[c + 1] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[c + 1] = static_cast<int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[c + 1] = static_cast<int8_t>(c - 'a' + 10);
    return t;
}
constexpr auto kHexValue = makeHexValues();  // indexed by getc() + 1
constexpr char kDigits[] = "0123456789ABCDEF";

inline int hexValue(int c) { return kHexValue[static_cast<std::size_t>(c + 1)]; }

inline int nextChar(FILE* fp) { return getc_unlocked(fp); }

// Appends one byte as two digits and adds it to the record sum.
inline void putHex(std::string& out, unsigned& sum, uint8_t b)
{
    char pair[2] = {kDigits[b >> 4], kDigits[b & 15]};
    out.append(pair, 2);
    sum += b;
}

void writeOne(const uint8_t* data, uint32_t address, int count, int type, int format)
{
    RecordParserState& st = devCtx().parser;
    std::string& out = st.out;
    unsigned sum = 0;
    if (format == 2) {
        const int alen = st.srecAddrBytes;
        char kind = type == REC_TYPE_END ? static_cast<char>('0' + 11 - alen) : static_cast<char>('0' + alen - 1);
        out += 'S';
        out += kind;
        putHex(out, sum, static_cast<uint8_t>(count + alen + 1));
        for (int i = alen - 1; i >= 0; --i)
            putHex(out, sum, static_cast<uint8_t>(address >> (8 * i)));
        for (int i = 0; i < count; ++i)
            putHex(out, sum, data[i]);
        unsigned dummy = 0;
        putHex(out, dummy, static_cast<uint8_t>(~sum));
    } else {
        if (type != REC_TYPE_END && (address >> 16) != st.extAddr) {
            st.extAddr = address >> 16;
            unsigned esum = 0;
            out += ":02000004";
            putHex(out, esum, static_cast<uint8_t>(st.extAddr >> 8));
            putHex(out, esum, static_cast<uint8_t>(st.extAddr));
            unsigned dummy = 0;
            putHex(out, dummy, static_cast<uint8_t>(-(esum + 6)));
            out += "\r\n";
            flushRecords();
        }
        out += ':';
        putHex(out, sum, static_cast<uint8_t>(count));
        putHex(out, sum, static_cast<uint8_t>(address >> 8));
        putHex(out, sum, static_cast<uint8_t>(address));
        putHex(out, sum, static_cast<uint8_t>(type));
        for (int i = 0; i < count; ++i)
            putHex(out, sum, data[i]);
        unsigned dummy = 0;
        putHex(out, dummy, static_cast<uint8_t>(-sum));
    }
    out += "\r\n";
    if (out.size() >= kOutFlush)
        flushRecords();
}

} // namespace

void beginRecordIo(FILE* stream)
{
    RecordParserState& st = devCtx().parser;
    st.stream = stream;
    st.extAddr = 0;
    st.sum = 0;
    st.out.clear();
    st.writeFailed = false;
    st.srecAddrBytes = devCtx().devSize >= 0x10000 ? 3 : 2;
}

uint8_t readHexPair()
{
    RecordParserState& st = devCtx().parser;
    int hi = hexValue(nextChar(st.stream));
    if (hi < 0) {
        st.sum += 255;
        return 0xFF;
    }
    int lo = hexValue(nextChar(st.stream));
    if (lo < 0) {
        st.sum += 255;
        return 0xFF;
    }
    uint8_t b = static_cast<uint8_t>(hi << 4 | lo);
    st.sum += b;
    return b;
}

int parseRecord(CSetter& setter, uint8_t* lineBuf, int& count)
{
    RecordParserState& st = devCtx().parser;
    FILE* fp = st.stream;
    int c;
    do
        c = nextChar(fp);
    while (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0');
    st.sum = 0;
    count = 0;
    uint8_t data[256];

    if (c == ':') {
        int n = readHexPair();
        uint32_t address = static_cast<uint32_t>(readHexPair()) << 8;
        address |= readHexPair();
        int type = readHexPair();
        for (int i = 0; i < n; ++i)
            data[i] = readHexPair();
        count = n;
        if (type == REC_TYPE_DATA || type == REC_TYPE_END)
            setter.setSpan(address, data, static_cast<uint32_t>(n));
        else
            std::memcpy(lineBuf, data, static_cast<std::size_t>(n));
        readHexPair();
        return (st.sum & 0xFF) == 0 ? type : REC_BAD_SUM;
    }
    if (c != 'S')
        return REC_NONE;

    int d = nextChar(fp);
    if (d < '0' || d > '9')
        return REC_NONE;
    d -= '0';
    if (d == 4 || d == 6)
        return REC_NONE;
    int n = readHexPair();
    int alen = (d == 2 || d == 8) ? 3 : (d == 3 || d == 7) ? 4 : 2;
    uint32_t address = 0;
    for (int i = 0; i < alen; ++i)
        address = address << 8 | readHexPair();
    // A count that does not even cover the address and the checksum.
    if (n < alen + 1)
        return REC_BAD_SUM;
    int len = n - alen - 1;
    for (int i = 0; i < len; ++i)
        data[i] = readHexPair();
    count = len;
    if (d >= 1 && d <= 3)
        setter.setSpan(address, data, static_cast<uint32_t>(len));
    readHexPair();
    if ((st.sum & 0xFF) != 0xFF)
        return REC_BAD_SUM;
    if (d >= 1 && d <= 3)
        return REC_DATA;
    if (d >= 7)
        return REC_END;
    return REC_NO_DATA;
}

void setSrecAddressBytes(int bytes) { devCtx().parser.srecAddrBytes = bytes; }

void writeRecord(const uint8_t* data, uint32_t address, int count, int type, int format)
{
    int overhead = format == 2 ? devCtx().parser.srecAddrBytes + 1 : 0;
    if (count + overhead <= 255) {
        writeOne(data, address, count, type, format);
        return;
    }
    for (int done = 0; done < count; done += 16)
        writeOne(data + done, address + static_cast<uint32_t>(done), std::min(16, count - done), type, format);
}

int flushRecords()
{
    RecordParserState& st = devCtx().parser;
    if (!st.out.empty()) {
        if (!st.stream || std::fwrite(st.out.data(), 1, st.out.size(), st.stream) != st.out.size())
            st.writeFailed = true;
        st.out.clear();
    }
    return recordStreamError() ? -1 : 0;
}

bool recordStreamError()
{
    RecordParserState& st = devCtx().parser;
    return st.writeFailed || !st.stream || std::ferror(st.stream);
}
