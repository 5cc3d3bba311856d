/*
 * Loads fuse files into the device context's fuse map, writes them back and sends the test vectors
 * that came with a JEDEC file. Loading tries POF first; if the file is of another format,
 * jedecCheck verifies the checksum over the stream and rewinds it, and only then does readJedec
 * change fuses, field by field. The field readers share one JedecRun and keep the next fuse, the X
 * value and the pin order in the context. Vectors go to a store in memory or in a temporary file,
 * from which parseVector later takes one row per call.
 */
#include "buffers/jedec.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "buffers/pof.h"
#include "common/atomic_file.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"

namespace {

constexpr int STX = 0x02;
constexpr int ETX = 0x03;

// Takes no lock on the stream, so no other thread may use it during a load.
inline int nextChar(FILE* fp) { return getc_unlocked(fp); }

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isScanSpace(int c) { return isBlank(c) || c == '\v' || c == '\f'; }

// To and including the next '*', or the end of the file.
void skipField(FILE* fp)
{
    int c;
    do
        c = nextChar(fp);
    while (c != '*' && c != EOF);
}

int digitValue(int c, int base)
{
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return v < base ? v : -1;
}

// " %u" / " %x": white space, then digits (saturating); false when there
// is no digit (the character that stopped it is left in the stream).
bool scanNumber(FILE* fp, uint32_t& value, int base)
{
    // v stays within 32 bits before each multiplication, so the 64-bit product cannot overflow:
    // 4294967296 in a file comes out as 4294967295. Without a digit, value keeps what the caller
    // put there.
    int c;
    do
        c = nextChar(fp);
    while (isScanSpace(c));
    uint64_t v = 0;
    bool any = false;
    for (int d; (d = digitValue(c, base)) >= 0; c = nextChar(fp)) {
        v = std::min<uint64_t>(v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d), UINT32_MAX);
        any = true;
    }
    if (c != EOF)
        ungetc(c, fp);
    if (any)
        value = static_cast<uint32_t>(v);
    return any;
}

bool scanUnsigned(FILE* fp, uint32_t& value) { return scanNumber(fp, value, 10); }
bool scanHex(FILE* fp, uint32_t& value) { return scanNumber(fp, value, 16); }

// A reader warning: 0 to go on, -2 when the answer is no.  Under the gang
// server nobody can answer: the warning goes out as a status line.
int jedecWarning(const char* message)
{
    Report(0, REPORT_WARNING | REPORT_SILENT, translateFormat(" Warning \n %s "), translate(message));
    std::string text = GetReportText();
    if (isGangMode()) {
        hooks().statusLine(text, false);
        return 0;
    }
    return confirm(text + "\n" + translate("Continue ?"), 0x80) == 0 ? 0 : -2;
}

// State of one readJedec run.
struct JedecRun {
    // Set by an F field or the first L field. Later L fields must not fill again, as that would
    // wipe fuses already loaded.
    bool filled = false;
    bool storeSet = false;
    bool skipVectors = false;
    bool skipReported = false;
};

void storeVectorChar(VectorStore& store, uint64_t pos, char c, uint64_t& filePos)
{
    // The store is sized once, at the first V field. A later QV field can raise the vector count
    // but not the store, so positions beyond it are dropped here.
    if (pos >= store.size)
        return;
    if (!store.inFile) {
        store.mem[pos] = c;
        return;
    }
    // filePos is where the file stands after the last write: neighbouring pins need no seek, pins
    // reordered by a P field do.
    if (pos != filePos && fseeko(store.file, static_cast<off_t>(pos), SEEK_SET) != 0)
        return;
    std::fputc(c, store.file);
    filePos = pos + 1;
}

// The first V field sets up the store: 0, or -2 when a warning was answered no.
int setupVectorStore(JedecRun& run)
{
    DeviceContext& d = devCtx();
    run.storeSet = true;
    if (d.testVectorCount < 1) {
        if (jedecWarning("QV field not specified"))
            return -2;
        run.skipVectors = true;
        return 0;
    }
    VectorStore& store = d.vectors;
    uint64_t size = static_cast<uint64_t>(d.testVectorCount) * d.pinCount;
    store.release();
    if (size <= VectorStore::kMemLimit) {
        store.mem.assign(size, static_cast<char>('0' + d.jedec.xValue));
        store.size = size;
        return 0;
    }
    store.file = std::tmpfile();
    if (!store.file) {
        // If the user goes on without a store, the count of 0 makes vectorField turn down each
        // vector number and skip the field.
        d.testVectorCount = 0;
        return jedecWarning("Can't open TMP file for test vectors");
    }
    store.inFile = true;
    store.size = size;
    return 0;
}

int vectorField(FILE* fp, JedecRun& run)
{
    DeviceContext& d = devCtx();
    uint32_t n = 0;
    bool have = scanUnsigned(fp, n);
    if (!run.storeSet && setupVectorStore(run))
        return -2;
    if (run.skipVectors) {
        skipField(fp);
        return 0;
    }
    int c;
    do
        c = nextChar(fp);
    while (isBlank(c));
    if (c != EOF)
        ungetc(c, fp);

    if (have && n >= 1 && n <= static_cast<uint32_t>(std::max(d.testVectorCount, 0))) {
        const uint32_t pins = d.pinCount;
        // Vector numbers start at 1: with 20 pins, V0003 begins at 2 * 20 = 40.
        const uint64_t row = static_cast<uint64_t>(n - 1) * pins;
        // No position equals this value, so the first write to a file store seeks.
        uint64_t filePos = UINT64_MAX;
        uint32_t i = 0;
        for (; i < pins; ++i) {
            c = nextChar(fp);
            // A short vector leaves the remaining pins as they were. Its '*' is consumed here, so
            // the skip below is for full rows only; otherwise it would swallow the next field.
            if (c == '*' || c == EOF)
                break;
            uint32_t slot = i < static_cast<uint32_t>(kJedecPinSlots) ? d.jedec.pinList[i] : i;
            storeVectorChar(d.vectors, row + slot, static_cast<char>(c), filePos);
        }
        if (i == pins) {
            c = nextChar(fp);
            if (c != '*' && c != EOF)
                skipField(fp);
        }
        return 0;
    }
    if (have && n > 0 && !run.skipReported) {
        Report(0, REPORT_ERROR, "%s", translate("Skipping vectors which exceedes QV field"));
        run.skipReported = true;
    }
    skipField(fp);
    return 0;
}

int lField(FILE* fp, JedecRun& run)
{
    DeviceContext& d = devCtx();
    if (!run.filled) {
        fillFuses(d.jedec.fillValue);
        run.filled = true;
    }
    // An L field without a number goes on where the last one stopped. "L0010 101*" sets fuses 10,
    // 11 and 12 to 1, 0 and 1; the blank matters, as the number takes in digits that follow
    // directly.
    uint32_t start;
    if (scanUnsigned(fp, start))
        d.jedec.fuseNo = start;
    const uint32_t count = d.fuseCount;
    for (;;) {
        int c = nextChar(fp);
        if (isBlank(c))
            continue;
        if (c == '0' || c == '1') {
            // Fuses past the device's count are counted but not stored, and the number stops at
            // its maximum instead of wrapping round to fuse 0.
            if (d.jedec.fuseNo < count)
                setFuse(c & 1, d.jedec.fuseNo);
            if (d.jedec.fuseNo < UINT32_MAX)
                ++d.jedec.fuseNo;
            continue;
        }
        if (c != '*' && c != EOF)
            skipField(fp);
        return 0;
    }
}

// A field letter followed by one character: skip the rest unless that
// character already closed the field.
void skipAfter(FILE* fp, int c)
{
    if (c != '*' && c != EOF)
        skipField(fp);
}

int qField(FILE* fp)
{
    DeviceContext& d = devCtx();
    int c = nextChar(fp);
    uint32_t n = 0;
    switch (c) {
    case 'F':
    case 'f':
        if (scanUnsigned(fp, n) && n != d.fuseCount &&
            jedecWarning("Fuse number mismatch \n Possibly this file is not for this deice"))
            return -2;
        break;
    case 'P':
    case 'p':
        if (scanUnsigned(fp, n) && n != d.pinCount && jedecWarning("Pins number mismatch"))
            return -2;
        break;
    case 'V':
    case 'v':
        if (scanUnsigned(fp, n))
            d.testVectorCount = static_cast<int>(std::min<uint32_t>(n, INT_MAX));
        break;
    default:
        skipAfter(fp, c);
        return 0;
    }
    // The scan left its stopping character in the stream, so a '*' right after the number is still
    // there to be consumed.
    skipField(fp);
    return 0;
}

} // namespace

int readFuseFile(FILE* stream, int mode)
{
    if (checkPlmMem())
        return -2;
    int r = readPof(stream);
    if (r == -3) {
        if (mode == FUSE_READ_MEMORY)
            return -3;
        std::rewind(stream);
        r = jedecCheck(stream);
        if (r == 0)
            r = readJedec(stream);
    }
    switch (r) {
    case -1:
        fileError(3);
        break;
    case -3:
        fileError(7);
        break;
    case -4:
        fileError(8);
        break;
    case -5:
        fileError(9);
        break;
    default:
        break;
    }
    return r;
}

// Looks for a block from STX to ETX with a hexadecimal number behind it. The sum includes both
// marks and wraps at 16 bits: STX, 'A', ETX give 2 + 65 + 3 = 70, so 0046 matches. After a block
// without a number the search goes on.
int jedecCheck(FILE* fp)
{
    for (;;) {
        int c;
        do
            c = nextChar(fp);
        while (c != EOF && c != STX);
        if (c == EOF) {
            // The error flag has to be tested before rewind, which clears it.
            if (std::ferror(fp))
                return -1;
            std::rewind(fp);
            return -3;
        }
        uint16_t sum = STX;
        bool closed = false;
        while ((c = nextChar(fp)) != EOF) {
            sum = static_cast<uint16_t>(sum + c);
            if (c == ETX) {
                closed = true;
                break;
            }
        }
        uint32_t stored = 0;
        if (!closed || !scanHex(fp, stored))
            continue;
        // A stored sum of 0 is accepted without comparing.
        if (stored != 0 && stored != sum)
            return -4;
        std::rewind(fp);
        return 0;
    }
}

// Expects the stream at its start. Fields take effect as they are read, so a load ending in -1 or
// -2 leaves the context partly changed.
int readJedec(FILE* fp)
{
    DeviceContext& d = devCtx();
    JedecState& st = d.jedec;
    d.testVectorCount = 0;
    for (int i = 0; i < kJedecPinSlots; ++i)
        st.pinList[i] = static_cast<uint8_t>(i);
    st.fillValue = d.blankByte;
    st.fuseNo = 0;
    JedecRun run;

    for (;;) {
        int c = nextChar(fp);
        int r = 0;
        uint32_t v = 0;
        switch (c) {
        case EOF:
            return -1;
        case ETX:
            return 0;
        case '\t':
        case '\n':
        case '\r':
        case ' ':
            break;
        case 'F':
        case 'f':
            if (scanHex(fp, v))
                st.fillValue = static_cast<uint8_t>(v);
            // An F field fills at once, so it has to come before the L fields whose fuses it would
            // overwrite.
            fillFuses(st.fillValue);
            run.filled = true;
            skipField(fp);
            break;
        case 'L':
        case 'l':
            r = lField(fp, run);
            break;
        case 'P':
        case 'p':
            // Pin numbers count from 1 in the file and from 0 in the list: "P 2 1" gives 1, 0. A 0
            // stays 0 instead of wrapping, and large numbers end at the last slot.
            for (int i = 0; i < kJedecPinSlots && scanUnsigned(fp, v); ++i)
                st.pinList[i] = static_cast<uint8_t>(v == 0 ? 0 : std::min<uint32_t>(v - 1, kJedecPinSlots - 1));
            skipField(fp);
            break;
        case 'Q':
        case 'q':
            r = qField(fp);
            break;
        case 'X':
        case 'x': {
            int next = nextChar(fp);
            if (next != EOF)
                st.xValue = static_cast<uint8_t>(next & 1);
            skipAfter(fp, next);
            break;
        }
        case 'V':
        case 'v':
            r = vectorField(fp, run);
            break;
        default:
            // The STX and the header text behind it land here and are skipped up to the first '*',
            // as are fields with other letters, such as the fuse checksum C.
            skipField(fp);
            break;
        }
        if (r)
            return r;
    }
}

int writeJedec(FILE* fp)
{
    DeviceContext& d = devCtx();
    std::string out;
    out.reserve(static_cast<std::size_t>(d.fuseCount) * 1.1 + 256);
    out += static_cast<char>(STX);
    out += "qm505/qm401(tm) Version 3.20 JeDec file for: ";
    if (d.devName)
        out += d.devName;
    char text[64];
    std::snprintf(text, sizeof text, "\r\n*\r\nQF%d*\r\nF0*\r\nL0", static_cast<int>(d.fuseCount));
    out += text;

    // A fuse-row value of 0 would divide by zero: it falls back to the start value.
    const uint32_t perLine = 2 * (d.fuseRow ? d.fuseRow : kStartFuseRow);
    uint16_t fuseSum = 0;
    uint8_t byte = 0;
    for (uint32_t n = 0; n < d.fuseCount; ++n) {
        if (n % perLine == 0)
            out += "\r\n";
        bool set = getFuse(n) != 0;
        out += set ? '1' : '0';
        // The fuse checksum adds bytes of eight fuses, the lowest fuse in bit 0. Ten set fuses
        // give 255 + 3 = 258, written as C0102; the 3 is added after the loop.
        if (set)
            byte = static_cast<uint8_t>(byte | (1u << (n % 8)));
        if (n % 8 == 7) {
            fuseSum = static_cast<uint16_t>(fuseSum + byte);
            byte = 0;
        }
    }
    if (d.fuseCount % 8)
        fuseSum = static_cast<uint16_t>(fuseSum + byte);
    std::snprintf(text, sizeof text, "*\r\nC%04X*", fuseSum);
    out += text;
    out += static_cast<char>(ETX);

    uint16_t sum = 0;
    // Read as unsigned, since a device name byte above 127 would otherwise count as negative where
    // char is signed.
    for (unsigned char c : out)
        sum = static_cast<uint16_t>(sum + c);
    std::snprintf(text, sizeof text, "%04X\r\n", sum);
    out += text;
    std::fwrite(out.data(), 1, out.size(), fp);
    return std::fflush(fp) != 0 || std::ferror(fp) ? 1 : 0;
}

int writeFuseFile(FILE* stream, int mode)
{
    if (checkPlmMem())
        return -2;
    int r = mode == 0 ? writeJedec(stream) : writePof(stream, 1);
    return r ? fileError(4) : 0;
}

int saveFuseFile(const std::string& name, const FileRange& range)
{
    AtomicFileWriter out;
    FILE* fp = out.open(name);
    if (!fp) {
        reportCantOpen(name);
        return -1;
    }
    int r = writeFuseFile(fp, range.pof ? 1 : 0);
    if (r) {
        // Commit is reached only after a write without error, so a failed one does not replace the
        // file.
        out.discard();
        return r;
    }
    return out.commit() ? 0 : fileError(4);
}

int parseVector(int v)
{
    DeviceContext& d = devCtx();
    VectorStore& store = d.vectors;
    const uint32_t pins = d.pinCount;
    std::vector<char> chars(pins);
    const uint64_t at = static_cast<uint64_t>(v) * pins;
    bool readable = v >= 0 && at + pins <= store.size;
    if (readable && store.inFile)
        readable = fseeko(store.file, static_cast<off_t>(at), SEEK_SET) == 0 &&
                   std::fread(chars.data(), 1, pins, store.file) == pins;
    if (!readable) {
        fileError(1);
        return 2;
    }
    if (!store.inFile && pins) {
        std::copy_n(store.mem.begin() + static_cast<std::ptrdiff_t>(at), pins, chars.begin());
    }

    std::vector<uint8_t> request(2 + static_cast<std::size_t>(pins));
    // The request holds the 1-based vector number, low byte first, then one character per pin.
    const uint32_t number = static_cast<uint32_t>(v) + 1;
    request[0] = static_cast<uint8_t>(number);
    request[1] = static_cast<uint8_t>(number >> 8);
    int clockPin = -1;
    const char* further = "";
    for (uint32_t i = 0; i < pins; ++i) {
        char c = chars[i];
        char out = 0;
        const char* levels = nullptr;
        switch (c) {
        case '0': case '1': case 'H': case 'L': case 'N': case 'P':
            out = c;
            break;
        case 'F': case 'Z':
            out = '1';
            break;
        case 'X':
            out = static_cast<char>('0' + d.jedec.xValue);
            break;
        // out is the level in the first request, levels those in the requests after it: C goes 0,
        // 1, 0 and K 1, 0, 1, while U rises once and D falls once.
        case 'C': out = '0'; levels = "10"; break;
        case 'K': out = '1'; levels = "01"; break;
        case 'U': out = '0'; levels = "1"; break;
        case 'D': out = '1'; levels = "0"; break;
        default:
            break;
        }
        if (levels) {
            // clockPin and further can hold one sequence, so a second clock character makes the
            // vector bad.
            if (clockPin >= 0)
                out = 0;
            clockPin = static_cast<int>(i);
            further = levels;
        }
        if (out == 0) {
            hooks().abortExchange();
            Report(0, REPORT_ERROR, translateFormat(" Bad test vector with number %d \n %.*s "), static_cast<int>(number),
                   static_cast<int>(pins), chars.data());
            return 2;
        }
        request[2 + i] = static_cast<uint8_t>(out);
    }

    auto send = [&] {
        return bufferHooks().request(0, 0x80, 4, request.data(), static_cast<uint32_t>(request.size()));
    };
    if (send() != 0)
        return -1;
    for (const char* level = further; *level; ++level) {
        request[2 + static_cast<std::size_t>(clockPin)] = static_cast<uint8_t>(*level);
        if (send() != 0)
            return -1;
    }
    return 0;
}
