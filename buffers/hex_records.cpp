/*
 * Reads and writes Intel HEX and S-record text through the one RecordParserState in the
 * DeviceContext. beginRecordIo must come first, as it binds the stream and resets the state. When
 * reading, refill loads large blocks, parseRecord takes one record per call through a
 * RecordCursor, and the payload goes to a CSetter or the caller's line buffer. When writing,
 * writeRecord formats lines into the out buffer, which goes to the stream once it holds kOutFlush
 * bytes; a final flushRecords hands over the rest and reports failure.
 */
#include "buffers/hex_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "buffers/device_context.h"
#include "buffers/file_range.h"
#include "common/trace_log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kOutFlush = 1 << 20;
constexpr std::size_t kLongestLine = 2 * 256 + 64;  // an address record and one data record
constexpr std::size_t kInBlock = 1 << 18;
// More than the longest record (":" and 260 byte pairs), so that a record
// once begun is parsed from the buffer without refilling it.
constexpr std::size_t kLookahead = 1024;
constexpr std::size_t kTracedChars = 24;

constexpr std::array<int8_t, 256> makeHexValues()
{
    std::array<int8_t, 256> t{};
    // -1 has the sign bit set, so OR-ing two entries shows in one test whether either is bad.
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<int8_t>(c - 'a' + 10);
    return t;
}
constexpr auto kHexValue = makeHexValues();

// Two characters, the first in the low byte, as the byte they spell; -1
// when either is not a hex digit.
std::array<int16_t, 65536> makePairValues()
{
    std::array<int16_t, 65536> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The text "3F" loads as 0x4633: the low byte '3' gives 3, the high byte 'F' gives 15,
        // together 0x3F.
        const int hi = kHexValue[i & 0xFF];
        const int lo = kHexValue[i >> 8];
        t[i] = static_cast<int16_t>((hi | lo) < 0 ? -1 : hi << 4 | lo);
    }
    return t;
}
// Built during static initialisation; kHexValue is constexpr and therefore ready before it.
const std::array<int16_t, 65536> kPairValue = makePairValues();

constexpr std::array<char, 512> makeHexPairs()
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = digits[b >> 4];
        t[2 * b + 1] = digits[b & 15];
    }
    return t;
}
constexpr auto kHexPairs = makeHexPairs();

#if defined(__SSE2__)
// Sixteen hex digits (either case) as eight bytes added to sum; false, and
// nothing stored, when any of them is not a digit.
inline bool decode8(const uint8_t* chars, uint8_t* out, unsigned& sum)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    // SSE2 has no unsigned byte compare, so min(x, 9) == x stands for x <= 9. Characters below '0'
    // wrap to large values and fail the same test.
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    // Setting bit 0x20 folds 'A'-'F' onto 'a'-'f', so one range test covers both cases.
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    const __m128i nibbles = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                         _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds the high digit in its low byte.
    const __m128i lanes = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0xFF)), 4),
                                       _mm_srli_epi16(nibbles, 8));
    // Each lane is at most 0xFF, so the saturating pack changes no value.
    const __m128i bytes = _mm_packus_epi16(lanes, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    // The sum of absolute differences from zero adds up the eight bytes in one step.
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
    return true;
}

// Eight bytes as sixteen upper-case hex digits, added to sum.
inline char* encode8(char* out, unsigned& sum, const uint8_t* data)
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
    const __m128i mask = _mm_set1_epi8(0x0F);
    // The shift works on 16-bit lanes and drags bits of the neighbouring byte in; the mask removes
    // them.
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), mask);
    const __m128i lo = _mm_and_si128(bytes, mask);
    const __m128i nibbles = _mm_unpacklo_epi8(hi, lo);
    // Letters need 7 more than '0' + value: 11 becomes 48 + 11 + 7 = 66, 'B'.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters));
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
    return out + 16;
}
#endif

// Keeps the unread bytes and reads the stream up to a full buffer.
void refill(RecordParserState& st)
{
    if (st.inDone)
        return;
    if (st.in.size() < kInBlock)
        st.in.resize(kInBlock);
    const std::size_t rest = st.inEnd - st.inPos;
    // The unread bytes may overlap their new place, which memmove allows and memcpy does not.
    std::memmove(st.in.data(), st.in.data() + st.inPos, rest);
    st.inPos = 0;
    st.inEnd = rest;
    const std::size_t want = st.in.size() - rest;
    const std::size_t got = std::fread(st.in.data() + rest, 1, want, st.stream);
    st.inEnd += got;
    if (got < want)  // the end of the file or a read error
        st.inDone = true;
}

// The characters of one record, as getc would give them: -1 past the end of
// the stream.  The buffer holds the whole record or the rest of the stream.
class RecordCursor {
public:
    // The cursor holds raw pointers into st.in, so refill, which moves or reallocates that data,
    // must not run while a cursor is alive.
    explicit RecordCursor(RecordParserState& st)
        : m_st(st), m_p(st.in.data() + st.inPos), m_end(st.in.data() + st.inEnd) {}
    // Writing the position back here covers every return path of parseRecord, so the next call
    // resumes right after the last character consumed.
    ~RecordCursor()
    {
        m_st.inPos = static_cast<std::size_t>(m_p - m_st.in.data());
        m_st.line += m_lines;
    }
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;

    int next()
    {
        if (m_p == m_end) {
            m_st.atEnd = true;
            return -1;
        }
        const int c = *m_p++;
        if (c == '\n')
            ++m_lines;
        return c;
    }

    // Two hex digits (either case) as a byte, added to sum.  A character
    // that is not a digit is consumed and gives 0xFF.
    uint8_t pair(unsigned& sum)
    {
        if (m_end - m_p >= 2) [[likely]] {
            const int v = kPairValue[static_cast<std::size_t>(m_p[0] | m_p[1] << 8)];
            if (v >= 0) [[likely]] {
                m_p += 2;
                sum += static_cast<unsigned>(v);
                return static_cast<uint8_t>(v);
            }
        }
        // The || stops at the first bad character: for "G1" only the 'G' is consumed, for "1G"
        // both are. The 0xFF returned is also added to the sum, as if it had been read.
        if (digit() < 0 || digit() < 0) {
            sum += 255;
            return 0xFF;
        }
        const auto b = static_cast<uint8_t>(kHexValue[m_p[-2]] << 4 | kHexValue[m_p[-1]]);
        sum += b;
        return b;
    }

    // count pairs into out, as count calls of pair would give them.
    void pairs(uint8_t* out, int count, unsigned& sum)
    {
        int i = 0;
#if defined(__SSE2__)
        // On a bad digit decode8 leaves the sum alone, so the loop stops before that block and
        // pair takes it character by character.
        while (count - i >= 8 && m_end - m_p >= 16 && decode8(m_p, out + i, sum)) {
            m_p += 16;
            i += 8;
        }
#endif
        for (; i < count; ++i)
            out[i] = pair(sum);
    }

private:
    // Consumes one character: its digit value, or -1.
    int digit()
    {
        const int c = next();
        return c < 0 ? -1 : kHexValue[static_cast<std::size_t>(c)];
    }

    RecordParserState& m_st;
    const uint8_t* m_p;
    const uint8_t* m_end;
    uint32_t m_lines = 0;
};

// Appends one byte as two digits and adds it to the record sum.
inline char* putHex(char* out, unsigned& sum, uint8_t b)
{
    std::memcpy(out, &kHexPairs[2 * static_cast<std::size_t>(b)], 2);
    sum += b;
    return out + 2;
}

inline char* putHexSpan(char* out, unsigned& sum, const uint8_t* data, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; count - i >= 8; i += 8)
        out = encode8(out, sum, data + i);
#endif
    for (; i < count; ++i)
        out = putHex(out, sum, data[i]);
    return out;
}

void writeOne(const uint8_t* data, uint32_t address, int count, int type, int format)
{
    RecordParserState& st = devCtx().parser;
    // outLen is below kOutFlush on entry, because reaching it triggers a flush that resets it to
    // 0. The kLongestLine spare therefore leaves room for one more call without bounds checks.
    if (st.out.size() < kOutFlush + kLongestLine)
        st.out.resize(kOutFlush + kLongestLine);
    char* const line = st.out.data() + st.outLen;
    char* o = line;
    unsigned sum = 0;
    unsigned ignored = 0;
    if (format == 2) {
        // The record digit follows from the address length: 2, 3 or 4 bytes give S1, S2 or S3 for
        // data and S9, S8 or S7 for the end.
        const int alen = st.srecAddrBytes;
        *o++ = 'S';
        *o++ = type == REC_TYPE_END ? static_cast<char>('0' + 11 - alen) : static_cast<char>('0' + alen - 1);
        // The count byte covers address, data and checksum: 16 data bytes with a 2-byte address
        // give 19, 0x13.
        o = putHex(o, sum, static_cast<uint8_t>(count + alen + 1));
        for (int i = alen - 1; i >= 0; --i)
            o = putHex(o, sum, static_cast<uint8_t>(address >> (8 * i)));
        o = putHexSpan(o, sum, data, count);
        o = putHex(o, ignored, static_cast<uint8_t>(~sum));
    } else {
        // A HEX record carries only 16 address bits, so a change of the upper half needs an
        // address record first. extAddr starts at 0, so the first 64 KiB get none.
        if (type != REC_TYPE_END && (address >> 16) != st.extAddr) {
            st.extAddr = address >> 16;
            unsigned esum = 0;
            std::memcpy(o, ":02000004", 9);
            o += 9;
            o = putHex(o, esum, static_cast<uint8_t>(st.extAddr >> 8));
            o = putHex(o, esum, static_cast<uint8_t>(st.extAddr));
            // The 6 is the sum of the fixed bytes 02 and 04; for extended address 1 the checksum
            // is -(1 + 6), 0xF9.
            o = putHex(o, ignored, static_cast<uint8_t>(-(esum + 6)));
            *o++ = '\r';
            *o++ = '\n';
        }
        *o++ = ':';
        o = putHex(o, sum, static_cast<uint8_t>(count));
        o = putHex(o, sum, static_cast<uint8_t>(address >> 8));
        o = putHex(o, sum, static_cast<uint8_t>(address));
        o = putHex(o, sum, static_cast<uint8_t>(type));
        o = putHexSpan(o, sum, data, count);
        o = putHex(o, ignored, static_cast<uint8_t>(-sum));
    }
    *o++ = '\r';
    *o++ = '\n';
    st.outLen += static_cast<std::size_t>(o - line);
    if (st.outLen >= kOutFlush)
        flushRecords();
}

} // namespace

void beginRecordIo(FILE* stream)
{
    RecordParserState& st = devCtx().parser;
    st.stream = stream;
    st.extAddr = 0;
    st.inPos = st.inEnd = 0;
    // Without a stream the input counts as exhausted, so refill returns before it could call
    // fread.
    st.inDone = stream == nullptr;
    st.atEnd = false;
    st.line = 1;
    st.recordLine = 0;
    st.recordAt = 0;
    // Lines still waiting in out are dropped here, so a save must have called flushRecords before
    // the next begin.
    st.outLen = 0;
    st.writeFailed = stream == nullptr || std::ferror(stream);
    st.srecAddrBytes = devCtx().devSize >= 0x10000 ? 3 : 2;
}

int parseRecord(CSetter& setter, uint8_t* lineBuf, int& count)
{
    RecordParserState& st = devCtx().parser;
    count = 0;
    // White space between records, across as many blocks as it takes.
    for (;;) {
        if (st.inPos == st.inEnd) {
            refill(st);
            if (st.inPos == st.inEnd) {
                st.atEnd = true;
                st.recordLine = st.line;
                st.recordAt = st.inPos;
                return REC_NONE;
            }
        }
        const uint8_t ch = st.in[st.inPos];
        if (ch == '\n')
            ++st.line;
        else if (ch != ' ' && ch != '\r' && ch != '\t' && ch != '\0')
            break;
        ++st.inPos;
    }
    // Afterwards the buffer holds at least kLookahead bytes or the rest of the stream, which
    // RecordCursor relies on because it cannot refill. It must happen before recordAt is noted,
    // since refill moves the data.
    if (st.inEnd - st.inPos < kLookahead)
        refill(st);
    st.recordLine = st.line;
    st.recordAt = st.inPos;

    RecordCursor in(st);
    const int c = in.next();
    unsigned sum = 0;
    uint8_t data[256];

    if (c == ':') {
        const int n = in.pair(sum);
        uint32_t address = static_cast<uint32_t>(in.pair(sum)) << 8;
        address |= in.pair(sum);
        const int type = in.pair(sum);
        // n comes from one byte and is at most 255, so it fits into data.
        in.pairs(data, n, sum);
        count = n;
        // Other types, such as extended addresses, go to lineBuf for the caller to interpret, so
        // it must hold up to 255 bytes. In both cases the data is handed over before the checksum
        // is read, so REC_BAD_SUM can follow bytes already delivered.
        if (type == REC_TYPE_DATA || type == REC_TYPE_END)
            setter.setSpan(address, data, static_cast<uint32_t>(n));
        else
            std::memcpy(lineBuf, data, static_cast<std::size_t>(n));
        in.pair(sum);
        // The checksum brings the total to 0 modulo 256: ":00000001FF" adds up to 1 + 0xFF =
        // 0x100.
        return (sum & 0xFF) == 0 ? type : REC_BAD_SUM;
    }
    // Only this one character has been consumed. The end of the stream also gives REC_NONE, but
    // there atEnd is set, which recordInputEnded reports.
    if (c != 'S')
        return REC_NONE;

    int d = in.next();
    if (d < '0' || d > '9')
        return REC_NONE;
    d -= '0';
    if (d == 4 || d == 6)
        return REC_NONE;
    const int n = in.pair(sum);
    // S2 and S8 have three address bytes, S3 and S7 four, and the remaining types, S0 and S5
    // included, two.
    const int alen = (d == 2 || d == 8) ? 3 : (d == 3 || d == 7) ? 4 : 2;
    uint32_t address = 0;
    for (int i = 0; i < alen; ++i)
        address = address << 8 | in.pair(sum);
    // A count that does not even cover the address and the checksum.
    if (n < alen + 1)
        return REC_BAD_SUM;
    const int len = n - alen - 1;
    in.pairs(data, len, sum);
    count = len;
    if (d >= 1 && d <= 3)
        setter.setSpan(address, data, static_cast<uint32_t>(len));
    in.pair(sum);
    // S-records use the ones' complement, so the total ends in 0xFF: "S9030000FC" gives 3 + 0xFC =
    // 0xFF.
    if ((sum & 0xFF) != 0xFF)
        return REC_BAD_SUM;
    if (d >= 1 && d <= 3)
        return REC_DATA;
    if (d >= 7)
        return REC_END;
    // Only S0 and S5 get here; their payload was read for the checksum but not passed to the
    // setter.
    return REC_NO_DATA;
}

bool recordInputEnded() { return devCtx().parser.atEnd; }

void traceRecordError()
{
    const RecordParserState& st = devCtx().parser;
    std::string text;
    // recordAt indexes the current contents of the in buffer, so call this before the next
    // parseRecord, which may move them.
    for (std::size_t i = st.recordAt; i < st.inEnd && text.size() < kTracedChars; ++i) {
        const uint8_t ch = st.in[i];
        if (ch == '\r' || ch == '\n')
            break;
        text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '.';
    }
    g_traceLog.printf("record format error in line %u: \"%s\"\n", static_cast<unsigned>(st.recordLine),
                      text.c_str());
}

// beginRecordIo sets this from devSize, so an override has to come after it and before the first
// record is written.
void setSrecAddressBytes(int bytes) { devCtx().parser.srecAddrBytes = bytes; }

void writeRecord(const uint8_t* data, uint32_t address, int count, int type, int format)
{
    // An S-record's count byte includes the address and checksum, a HEX record's only the data.
    // With 2 address bytes, 252 data bytes still fit into one S-record, while 253 are split.
    int overhead = format == 2 ? devCtx().parser.srecAddrBytes + 1 : 0;
    if (count + overhead <= 255) {
        writeOne(data, address, count, type, format);
        return;
    }
    // A block too long for one record becomes lines of 16 bytes, the last one shorter: 260 bytes
    // give 16 full lines and one of 4.
    for (int done = 0; done < count; done += 16)
        writeOne(data + done, address + static_cast<uint32_t>(done), std::min(16, count - done), type, format);
}

int flushRecords()
{
    RecordParserState& st = devCtx().parser;
    if (st.outLen) {
        if (!st.stream || std::fwrite(st.out.data(), 1, st.outLen, st.stream) != st.outLen || std::ferror(st.stream))
            st.writeFailed = true;
        // The buffer is emptied even after a failed write, which keeps room for further lines;
        // writeFailed stays set until the next beginRecordIo, so the failure is still reported at
        // the end.
        st.outLen = 0;
    }
    return recordStreamError() ? -1 : 0;
}

// Only flushRecords writes to the stream, so its verdict stands until the
// next hand-over.
bool recordStreamError()
{
    const RecordParserState& st = devCtx().parser;
    return st.writeFailed || !st.stream;
}
