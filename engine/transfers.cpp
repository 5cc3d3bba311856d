/*
 * Carries out transfers between the memory buffers and the device as packets from a pool. ROM
 * ranges go through an XferState: xferStep() or writeXferStep() queues packets while the pool has
 * any and takes one answer per call, so several can be under way. EEPROM, keys and configuration
 * use request(), which sends one packet and waits for its answer. TIP_ADDR() prepares the device
 * before an operation, and Abort() ends the exchange after success as well as failure, so the fit
 * check calls TIP_ADDR() again for each further memory area.
 */
#include "engine/transfers.h"

#include <algorithm>
#include <cstring>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "engine/device_ops.h"
#include "engine/op_shared.h"
#include "engine/pld_ops.h"
#include "engine/plm_ops.h"
#include "engine/status_out.h"
#include "link/prg_message.h"
#include "link/request_queue.h"

namespace {

constexpr uint32_t kKeyStart = 0x2020;
constexpr uint32_t kKeySize = 16;
constexpr uint32_t kScratchSize = kSecondMemSpace;

const char* const kLocQuestion =
    "  If LOC bits in CCB are not programmed,\nthere is possibility for \"Security keys\"\nto be burned into "
    "device!\n\n              Are you sure?";
const char* const kKeysLine = "  \"Security keys\" not identical to one in main buffer!";
const char* const kKeysQuestion = "  \"Security keys\" not identical to one in main buffer!\n\n      Are you sure?";

void internalError(const char* what)
{
    Report(-1, REPORT_ERROR, "%s", translate(what));
}

// The main buffer bytes [address, address + length) that exist, the rest blank.
void copyFromMain(uint8_t* dest, uint32_t address, uint32_t length)
{
    DeviceContext& d = devCtx();
    // An address past the end gives 0 here, which also keeps the subtraction from wrapping. With a
    // 0x100 byte buffer, address 0xF8 and length 16, 8 bytes are copied and 8 filled with the
    // blank value.
    const std::size_t have = address < d.mainBuf.size() ? std::min<std::size_t>(length, d.mainBuf.size() - address) : 0;
    if (have)
        std::memcpy(dest, d.mainBuf.data() + address, have);
    std::memset(dest + have, d.blankByte, length - have);
}

void copyToMain(uint32_t address, const uint8_t* src, uint32_t length)
{
    DeviceContext& d = devCtx();
    const std::size_t room = address < d.mainBuf.size() ? std::min<std::size_t>(length, d.mainBuf.size() - address) : 0;
    if (room)
        std::memcpy(d.mainBuf.data() + address, src, room);
}

// Sends, and on failure ends the exchange, so the packet returns to the pool.
bool sendQueued(ReqPacket* p)
{
    if (sendrq(p) == 0)
        return true;
    Abort();
    return false;
}

// The caller must give the returned packet back with putPacket(); null means the exchange has
// already been ended.
ReqPacket* readAnswer()
{
    ReqPacket* p = nullptr;
    if (readrq(&p) == 0 && p)
        return p;
    Abort();
    return nullptr;
}

const char* eepromTitle(const char* boot, const char* eeprom) { return isBootCodeSpace() ? boot : eeprom; }

void zeroOddBytes(uint8_t* buffer, uint32_t from, uint32_t to)
{
    if (!devCtx().oddBytesZero)
        return;
    for (uint32_t i = from | 1u; i < to; i += 2)
        buffer[i] = 0;
}

} // namespace

// The bounds are checked before st is touched: a device wider than 8 bits takes even ones only. A
// chunk of 0 selects kChunk.
int initXfer(XferState& st, uint8_t cm, uint8_t sub, uint32_t from, uint32_t to, uint16_t chunk)
{
    if (devCtx().dataWidth > 8 && ((from | to) & 1)) {
        Report(-1, REPORT_ERROR, translateFormat("Operations with odd addresses for %s are disabled"),
               deviceNameUtf8().c_str());
        return -1;
    }
    st = XferState{};
    st.start = st.cur = st.cacheStart = from;
    st.end = to;
    st.chunk = chunk ? chunk : kChunk;
    st.cacheLen = 0;
    st.cm = cm;
    st.sub = sub;
    return 0;
}

ReqPacket* nextXferPacket(XferState& st)
{
    // Cuts the last packet to what is left: 64 bytes remaining with a chunk of 128 gives 64.
    if (st.end - st.cur < st.chunk)
        st.chunk = static_cast<uint16_t>(st.end - st.cur);
    ReqPacket* p = getPacket();
    if (!p)
        return nullptr;
    p->pa = p->bufAddr = st.cur;
    // Must come before cur advances and sz is set, because it may shorten the chunk and redirect
    // pa. bufAddr keeps the buffer address.
    if (devCtx().bootAddr)
        remapTail(st, p);
    st.cur += st.chunk;
    p->sz = st.chunk;
    p->cm = st.cm;
    p->sub = st.sub;
    p->flags = getPktFlags();
    return p;
}

// The bytes past the last full 16 live at bootAddr. With devSize 0x1008, limit is 0x1000: a packet
// at 0xFC0 with chunk 128 is cut to 64, and the next one, at 0x1000, takes the remaining 8 with pa
// at bootAddr + 0. Cutting at the limit keeps one packet from spanning both places.
void remapTail(XferState& st, ReqPacket* p)
{
    DeviceContext& d = devCtx();
    const uint32_t limit = d.devSize & ~15u;
    if (st.cur + st.chunk <= limit)
        return;
    if (st.cur >= limit) {
        st.chunk = static_cast<uint16_t>(st.end - st.cur);
        p->pa = d.bootAddr + st.cur % 16;
    } else {
        st.chunk = static_cast<uint16_t>(limit - st.cur);
    }
}

// Takes one answer per call and does not count progress; the caller does. Null means the exchange
// is over.
ReqPacket* xferStep(XferState& st)
{
    while (st.cur < st.end) {
        ReqPacket* p = nextXferPacket(st);
        if (!p)
            break;
        if (sendrq(p) != 0) {
            postOpEnd();
            Abort();
            return nullptr;
        }
    }
    ReqPacket* p = readAnswer();
    // The packet is back in the pool, so the caller must read it before the next step takes
    // packets again.
    if (p)
        putPacket(p);
    return p;
}

ReqPacket* writeXferStep(XferState& st)
{
    while (st.cur < st.end) {
        ReqPacket* p = nextXferPacket(st);
        if (!p)
            break;
        fillFromBuffer(st, p->data, p->bufAddr, p->sz);
        // A block of one repeated 16-bit word is sent in short form: 128 bytes of 0xFF become 80
        // 00 FF FF with sz 4 and sub 1.
        if (p->sub == 0) {
            const uint16_t sz = p->sz;
            // Pads an odd size with the high byte of the first word, so the last comparison
            // depends on the real final byte alone.
            if (sz % 2 && sz < RDSZ)
                p->data[sz] = p->data[1];
            const uint16_t first = static_cast<uint16_t>(p->data[0] | p->data[1] << 8);
            bool equal = true;
            for (uint32_t i = 2; i < sz && equal; i += 2)
                equal = static_cast<uint16_t>(p->data[i] | p->data[i + 1] << 8) == first;
            if (equal && sz >= 5) {
                const uint8_t lo = p->data[0], hi = p->data[1];
                p->data[0] = static_cast<uint8_t>(sz);
                p->data[1] = static_cast<uint8_t>(sz >> 8);
                p->data[2] = lo;
                p->data[3] = hi;
                p->sz = 4;
                p->sub = 1;
            }
        }
        if (!sendQueued(p))
            return nullptr;
    }
    ReqPacket* p = readAnswer();
    if (!p)
        return nullptr;
    // The short form's answer has its full length in the first two bytes. It is put back in sz so
    // progress and the caller's end test count the data, not the 4 packet bytes.
    if (p->sub == 1)
        p->sz = static_cast<uint16_t>(p->data[0] | p->data[1] << 8);
    putPacket(p);
    if (progressStep(p->sz) != 0)
        return nullptr;
    return p;
}

int fillFromBuffer(XferState& st, uint8_t* dest, uint32_t address, uint32_t length)
{
    copyFromMain(dest, address, length);
    st.cacheStart = address;
    st.cacheLen = static_cast<uint16_t>(length);
    return 0;
}

int storeReadAnswer(XferState& st, const ReqPacket* p)
{
    if (st.cacheLen == 0)
        st.cacheStart = p->bufAddr;
    copyToMain(p->bufAddr, p->data, std::min<uint32_t>(p->sz, RDSZ));
    st.cacheLen = static_cast<uint16_t>(st.cacheLen + p->sz);
    return 0;
}

// One packet out, one answer back. buf is the source unless cm is CM_REA, when it is filled from
// the answer. After success the exchange stays open for further requests; after a failed send or
// answer it has been ended.
int sendRequest(uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t length)
{
    if (length > RDSZ) {
        internalError(" Internal error \nRequest too long");
        return -1;
    }
    ReqPacket* p = getPacket();
    if (!p) {
        internalError(" Internal error \nNo free buffer");
        return -1;
    }
    p->pa = p->bufAddr = pa;
    p->sz = static_cast<uint16_t>(length);
    p->cm = cm;
    p->sub = sub;
    p->flags = getPktFlags();
    if (cm != CM_REA && length)
        std::memcpy(p->data, buf, length);
    if (!sendQueued(p))
        return -1;
    p = readAnswer();
    if (!p)
        return -1;
    if (cm == CM_REA && length)
        std::memcpy(buf, p->data, length);
    putPacket(p);
    return 0;
}

int request(uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t length)
{
    return sendRequest(pa, cm, sub, buf, length) != 0 ? -1 : 0;
}

int requestChunked(uint32_t pa, uint8_t sub, const uint8_t* buf, uint32_t length)
{
    uint8_t chunk[RDSZ];
    for (uint32_t off = 0; off < length; off += RDSZ) {
        const uint32_t n = std::min<uint32_t>(RDSZ, length - off);
        std::memcpy(chunk, buf + off, n);
        if (request(pa + off, CM_WR, sub, chunk, n) != 0)
            return -1;
    }
    return 0;
}

// Sets up the device before an operation: keys go first, then the identification block is read
// when inio asks for it. The result -1 also covers a refusal by the user.
int TIP_ADDR(long address)
{
    DeviceContext& d = devCtx();
    progressReset();
    g_traceLog.printf("-s- TIP_ADDR() \n");
    setPktFlags(1);
    if (d.encUnits > 0) {
        const uint32_t length = std::min<uint32_t>(d.encUnits * 16, kSecondMemSpace);
        if (requestChunked(0, 0x70, d.secondMem.data(), length) != 0)
            return -1;
    }
    if (pref196Security && d.devClass == 2) {
        if (request(0, CM_WR, 0x70, d.secondMem.data(), kKeySize) != 0)
            return -1;
        // Asked only when bit 7 of the address is clear: 0x2000 asks, 0x2080 does not.
        if (!(address & 0x80) && confirm(translate(kLocQuestion), 0x480) != 0)
            return -1;
    }
    if (d.inio & 2) {
        DeviceBlocks& b = deviceBlocks();
        if (request(0, CM_REA, 0x80, b.ident.data(), kIdentBlockSize) != 0)
            return -1;
        setPktFlags(1);
        b.identValid = true;
        g_link.no_par = 1;
    }
    return 0;
}

int rrom(uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    // PLDs and PLMs are transferred whole; from and to are not used for them.
    if (d.devClass >= 8) {
        if (d.devClass > 8) {
            title = "Read PLD";
            if (readPld() != 0)
                return -1;
        } else {
            title = "Read PLM";
            int count = 0;
            if (plmReadCompare(count, 0) < 0)
                return -1;
        }
        Abort();
        return 0;
    }
    title = "Read ROM";
    XferState st;
    if (initXfer(st, CM_REA, 0, from, to) != 0)
        return -1;
    // Nothing would be queued for an empty range, so the loop would wait for an answer to no
    // packet.
    if (from >= to) {
        Abort();
        return 0;
    }
    for (;;) {
        g_traceLog.printf("rrom fr=%x\n", st.start);
        ReqPacket* p = xferStep(st);
        if (!p)
            return -1;
        storeReadAnswer(st, p);
        if (progressStep(p->sz) != 0)
            return -1;
        // The address and size of the answer, not st.cur, tell the end, since cur runs ahead with
        // the queued packets.
        if (p->bufAddr + p->sz >= st.end) {
            Abort();
            return 0;
        }
    }
}

int writeMain(uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    const long tipAddress = d.devClass > 8 ? 2 * static_cast<long>(from) : static_cast<long>(from);
    if (TIP_ADDR(tipAddress) != 0)
        return -1;
    if (d.devClass >= 8) {
        int r;
        if (d.devClass > 8) {
            title = "Write PLD";
            r = programPld();
        } else {
            title = "Write PLM";
            r = plmProgram();
        }
        if (r != 0)
            return -1;
        Abort();
        return 0;
    }
    title = "Write ROM";
    XferState st;
    if (initXfer(st, CM_WR, 0, from, to) != 0)
        return -1;
    // Comes before any ROM packet is queued, so a refusal leaves the main memory unwritten.
    if (checkKeys(st) != 0)
        return -1;
    if (from >= to) {
        Abort();
        return 0;
    }
    for (;;) {
        ReqPacket* p = writeXferStep(st);
        if (!p)
            return -1;
        if (p->bufAddr + p->sz >= st.end)
            break;
    }
    Abort();
    return 0;
}

// Guards the 16 key bytes at 0x2020 to 0x202F. The end is exclusive, so 0x2000 to 0x2020 does not
// touch them while 0x2000 to 0x2021 does. A match with the second memory's first 16 bytes passes
// without a question.
int checkKeys(const XferState& st)
{
    DeviceContext& d = devCtx();
    if (d.devClass != 2 || !pref196Security || st.start >= kKeyStart + kKeySize || st.end <= kKeyStart)
        return 0;
    uint8_t key[kKeySize];
    copyFromMain(key, kKeyStart, kKeySize);
    if (std::memcmp(key, d.secondMem.data(), kKeySize) == 0)
        return 0;
    if (isGangMode()) {
        hooks().statusLine(translate(kKeysLine), false);
        return -1;
    }
    return confirm(translate(kKeysQuestion), 0x480) == 0 ? 0 : -1;
}

// The buffer is indexed by the offset itself, not from the start of the range, so it must be sized
// for the whole second memory even when a small block is read.
int readEeprom(uint8_t* buffer, uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    title = eepromTitle("Read Bootcode space", "Read EEPROM");
    to = std::min<uint32_t>(to, kScratchSize);
    for (uint32_t off = from; off < to;) {
        const uint32_t n = std::min<uint32_t>(RDSZ, to - off);
        progressStep(n);  // a cancel takes effect at the next area
        if (request(d.eeBase + off, CM_REA, 0, buffer + off, n) != 0)
            return -1;
        off += n;
    }
    zeroOddBytes(buffer, from, secondMemSize());
    Abort();
    return 0;
}

int readEepromAll(uint8_t* buffer, std::string& title) { return readEeprom(buffer, 0, secondMemSize(), title); }

int writeEeprom(uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    title = eepromTitle("Write Bootcode space", "Write EEPROM");
    if (TIP_ADDR(d.mainStart) != 0)
        return -1;
    to = std::min<uint32_t>(to, kScratchSize);
    // Clears the bytes in the second memory buffer itself, so what is kept matches what is sent.
    zeroOddBytes(d.secondMem.data(), from, to);
    for (uint32_t off = from; off < to;) {
        const uint32_t n = std::min<uint32_t>(RDSZ, to - off);
        if (request(d.eeBase + off, CM_WR, 0, d.secondMem.data() + off, n) != 0)
            return -1;
        progressStep(n);  // a cancel takes effect at the next area
        off += n;
    }
    Abort();
    return 0;
}

int writeEepromAll(std::string& title) { return writeEeprom(0, secondMemSize(), title); }

int checkData(uint32_t address, const uint8_t* wanted, const uint8_t* read, uint32_t length, std::string& title)
{
    title = "Check data";
    const uint8_t blank = devCtx().blankByte;
    for (uint32_t i = 0; i < length; ++i) {
        // The left side marks read bits that have left the blank state, the right side bits that
        // are wanted blank; a bit in both is a misfit. With blank 0xFF, read 0xF0 and wanted 0xF1
        // give 0x0F & 0xF1 = 0x01 and fail, while wanted 0x00 gives 0 and passes.
        if (!((read[i] ^ blank) & (wanted[i] ^ static_cast<uint8_t>(~blank))))
            continue;
        const uint32_t a = address + i;
        const uint8_t message[9] = {3, 0, 0, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                                    static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 24), wanted[i], read[i]};
        Abort();
        prgMessage(message, sizeof message, 0);
        return -1;
    }
    return 0;
}

int readMaskedConfig(std::vector<uint8_t>& device, std::vector<uint8_t>& wanted)
{
    DeviceContext& d = devCtx();
    const uint32_t size = std::min<std::size_t>(d.cfgSize, d.cfgBuf.size());
    device.assign(size, 0xFF);
    wanted.assign(d.cfgBuf.begin(), d.cfgBuf.begin() + size);
    if (size && request(0, CM_REA, 0x30, device.data(), size) != 0)
        return -1;
    for (uint32_t i = 0; i < size; ++i) {
        // The masks follow the values in cfgBuf, and one that is missing counts as 0. Bits outside
        // the mask become 1 on both sides and cannot differ: with mask 0x3F, device 0x15 and
        // wanted 0x95 both become 0xD5.
        const std::size_t m = static_cast<std::size_t>(d.cfgSize) + i;
        const uint8_t unmasked = static_cast<uint8_t>(~(m < d.cfgBuf.size() ? d.cfgBuf[m] : 0));
        device[i] |= unmasked;
        wanted[i] |= unmasked;
    }
    return 0;
}

int dataFitCheckRom(uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    title = "Data Fit Check Rom";
    if (TIP_ADDR(from) != 0)
        return -1;
    XferState st;
    if (initXfer(st, CM_REA, 0, from, to) != 0)
        return -1;
    std::string ignored;
    uint8_t wanted[RDSZ];
    // from does not change here; the condition only skips an empty range, and the break below ends
    // the loop.
    while (from < to) {
        ReqPacket* p = xferStep(st);
        if (!p)
            return -1;
        fillFromBuffer(st, wanted, p->bufAddr, p->sz);
        if (checkData(p->bufAddr, wanted, p->data, p->sz, ignored) != 0)
            return 1;
        if (progressStep(p->sz) != 0)
            return -1;
        if (p->bufAddr + p->sz >= st.end)
            break;
    }
    Abort();
    // The second memory and the configuration are checked only when the whole main memory was
    // asked for.
    if (from != d.mainStart || to != d.devSize)
        return 0;
    if (secondMemSize()) {
        if (TIP_ADDR(from) != 0)
            return -1;
        // Read into a scratch so the buffer's own data stay as the wanted side of the check.
        std::vector<uint8_t> scratch(kScratchSize, 0);
        if (readEeprom(scratch.data(), 0, secondMemSize(), ignored) != 0)
            return -1;
        Abort();
        if (checkData(d.eeBase, d.secondMem.data(), scratch.data(), secondMemSize(), ignored) != 0)
            return 1;
    }
    if (d.cfgSize) {
        if (TIP_ADDR(d.mainStart) != 0)
            return -1;
        std::vector<uint8_t> device, wantedCfg;
        if (readMaskedConfig(device, wantedCfg) != 0)
            return -1;
        Abort();
        if (checkData(d.cfgFileAddr, wantedCfg.data(), device.data(), static_cast<uint32_t>(device.size()), ignored))
            return 1;
    }
    return 0;
}

int dataFitCheckEeprom(uint32_t from, uint32_t to)
{
    DeviceContext& d = devCtx();
    to = std::min<uint32_t>(to, kScratchSize);
    // Keeps the length to - from from wrapping: 0x300 to 0x200 becomes an empty range at 0x200.
    from = std::min(from, to);
    std::vector<uint8_t> scratch(kScratchSize, 0);
    std::string ignored;
    if (TIP_ADDR(d.mainStart) != 0)
        return -1;
    if (readEeprom(scratch.data(), from, to, ignored) != 0)
        return -1;
    Abort();
    return checkData(d.eeBase + from, d.secondMem.data() + from, scratch.data() + from, to - from, ignored) ? 1 : 0;
}

int readBlock(uint32_t from, uint32_t to, bool eeprom)
{
    CFreezer freeze;
    if (TIP_ADDR(devCtx().mainStart) != 0)
        return -1;
    OperationScope scope(from, to, "Reading Block");
    notifyOpStart();
    std::string title;
    const int r = eeprom ? readEeprom(devCtx().secondMem.data(), from, to, title) : rrom(from, to, title);
    opResult(title, r);
    OkBeep();
    return r;
}

int programBlock(uint32_t from, uint32_t to, bool eeprom)
{
    if (!confirmProgram())
        return -1;
    OperationScope scope(from, to, "Programming Block");
    if (TIP_ADDR(devCtx().mainStart) != 0)
        return -1;
    const int r = eeprom ? writeEepromRange(from, to) : writeMainRange(from, to);
    if (r == 0)
        OkBeep();
    return r;
}

// Brackets the write with the begin notice and a result line, which is given after a failure too.
int writeMainRange(uint32_t from, uint32_t to)
{
    notifyOpStart();
    std::string title;
    const int r = writeMain(from, to, title);
    opResult(title, r);
    return r;
}

int writeEepromRange(uint32_t from, uint32_t to)
{
    notifyOpStart();
    std::string title;
    const int r = writeEeprom(from, to, title);
    opResult(title, r);
    return r;
}

int dataFitCheckBlock(uint32_t from, uint32_t to, bool eeprom)
{
    // Main memory goes to dataFitCheck() whole; only the EEPROM path gets its scope and beep here.
    if (!eeprom)
        return dataFitCheck(from, to);
    OperationScope scope(from, to, "Data fit checking");
    const int r = dataFitCheckEeprom(from, to);
    if (r == 0)
        OkBeep();
    return r;
}
