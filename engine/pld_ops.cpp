/*
 * Reads, programs, verifies and checks PLD fuse images block by block. The fuse map holds the
 * image in its first devSize bytes and behind it a mask of the same layout, whose set bits mark
 * real fuses. Blocks without a fuse cause no request but still advance the progress. Reads go
 * through one shared scratch buffer. A transfer calls pldBlockSize first, which may convert the
 * image, and then holds a Mode3Decode that converts it back on exit.
 */
#include "engine/pld_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffers/device_context.h"
#include "buffers/pld_setup.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/trace_log.h"
#include "engine/compare.h"
#include "engine/transfers.h"
#include "link/prg_message.h"
#include "link/request_queue.h"

namespace {

// One buffer serves all reads, so its contents are good only until the next readPldBlock.
uint8_t* scratch()
{
    DeviceContext& d = devCtx();
    d.ensurePlmTable();
    return d.plmTable.data();
}

uint8_t imageAt(uint32_t i)
{
    const DeviceContext& d = devCtx();
    return i < d.fuseMap.size() ? d.fuseMap[i] : 0;
}

// The mask follows the image: with a devSize of 0x400, the mask of byte 0x10 is at 0x410. A
// position past the map reads as 0 and so counts as no fuse.
uint8_t maskAt(uint32_t i)
{
    const DeviceContext& d = devCtx();
    const std::size_t at = static_cast<std::size_t>(d.devSize) + i;
    return at < d.fuseMap.size() ? d.fuseMap[at] : 0;
}

bool blockHasFuses(uint32_t address, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (maskAt(address + i))
            return true;
    return false;
}

// A layout that places no fuse in the image would move nothing and report
// success: every PLD transfer refuses it.
int checkPldLayout()
{
    const DeviceContext& d = devCtx();
    if (blockHasFuses(0, d.devSize))
        return 0;
    g_traceLog.printf("pld: the fuse layout places none of the %u fuses in the %u-byte image\n",
                      static_cast<unsigned>(d.fuseCount), static_cast<unsigned>(d.devSize));
    return Report(-1, REPORT_ERROR, "%s", translate("The device's fuse layout maps no fuse"));
}

// Every PLD transfer ends by giving the image its edited form back.
struct Mode3Decode {
    // Works through its destructor, so early returns are covered too. It has to be created
    // directly after pldBlockSize, as a return between the two would leave the image in its
    // converted form.
    ~Mode3Decode() { pldMode3Fixup(false); }
};

void showNotBlank(uint32_t address, uint8_t need, uint8_t device)
{
    // The address is stored low byte first, 0x1234 as 34 12 00 00, followed by the expected and
    // the read value.
    const uint8_t message[9] = {3, 0, 0, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24), need, device};
    Abort();
    prgMessage(message, sizeof message, 0);
}

} // namespace

// Not a plain query: in mode 3 it also converts the image, so call it once per transfer. Write
// blocks are half the read size because each byte is sent together with its mask, and 128 bytes
// become 256.
uint32_t pldBlockSize(bool forWrite)
{
    if (pldMappingMode() == 3 && pldState().converter == PldConverter::Mode3) {
        pldMode3Fixup(true);
        return forWrite ? 120 : 240;
    }
    return forWrite ? 128 : 256;
}

// A block without fuses leaves the scratch buffer as it was, with older data in it. Callers must
// therefore test blockHasFuses before they use the buffer. A nonzero result from the progress step
// also stops the transfer.
int readPldBlock(uint32_t address, uint32_t length, uint8_t sub)
{
    if (blockHasFuses(address, length) && request(address, 0, sub, scratch(), length) != 0)
        return -1;
    return progressStep(length);
}

int readPld()
{
    if (checkPlmMem() != 0)
        return -1;
    if (checkPldLayout() != 0)
        return -1;
    DeviceContext& d = devCtx();
    progressRange(0, d.devSize);
    const uint32_t block = pldBlockSize(false);
    Mode3Decode decode;
    int r = 0;
    for (uint32_t a = 0; a < d.devSize; a += block) {
        const uint32_t n = std::min(block, d.devSize - a);
        const bool read = blockHasFuses(a, n);
        r = readPldBlock(a, n, 0);
        // For mode 3 the data lands in the converted image, and the destructor of decode turns it
        // into the edited form afterwards.
        if (read && r == 0)
            std::memcpy(d.fuseMap.data() + a, scratch(), n);
        if (r != 0)
            break;
    }
    return r;
}

int programPldBlock(uint32_t address, uint32_t length)
{
    uint8_t pairs[2 * 128];
    // Keeps the pairs within their 256-byte array.
    length = std::min<uint32_t>(length, 128);
    bool any = false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t m = maskAt(address + i);
        // Each image byte becomes a data and mask pair: image 0xFF with mask 0x0F is sent as 0x0F,
        // 0x0F. This is also why the request address is doubled, so that byte 0x80 starts at
        // 0x100.
        pairs[2 * i] = static_cast<uint8_t>(imageAt(address + i) & m);
        pairs[2 * i + 1] = m;
        any = any || m;
    }
    if (any && request(2 * address, 0x80, 0, pairs, 2 * length) != 0)
        return -1;
    return progressStep(length);
}

int programPld()
{
    if (checkPlmMem() != 0)
        return -1;
    if (checkPldLayout() != 0)
        return -1;
    DeviceContext& d = devCtx();
    const uint32_t block = pldBlockSize(true);
    Mode3Decode decode;
    progressRange(0, d.devSize);
    int r = 0;
    for (uint32_t a = 0; a < d.devSize && r == 0; a += block)
        r = programPldBlock(a, std::min(block, d.devSize - a));
    return r;
}

// Returns the number of differing bytes, 0 for a match, or a nonzero code if a read or the user's
// answer ends it early.
int verifyPld(DiffList& dl)
{
    if (checkPlmMem() != 0)
        return -1;
    if (checkPldLayout() != 0)
        return -1;
    DeviceContext& d = devCtx();
    const uint32_t block = pldBlockSize(false);
    Mode3Decode decode;
    progressRange(0, d.devSize);
    dl.total = 0;
    bool seen = false;
    uint32_t lastDiff = 0;
    for (uint32_t a = 0; a < d.devSize; a += block) {
        // Shows the collected rows once the scan is more than 512 bytes past the last difference:
        // after one at 0x100, the block at 0x300 does not trigger it, the block at 0x400 does.
        if (dl.pending > 0 && seen && a > lastDiff + 512 && showDiffs(dl, DIFF_PAGE, 0, 0, 0, false) < 0)
            return -1;
        const uint32_t n = std::min(block, d.devSize - a);
        const int r = readPldBlock(a, n, 0);
        if (r != 0)
            return r;
        if (!blockHasFuses(a, n))
            continue;
        const uint8_t* got = scratch();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t m = maskAt(a + i);
            // Only bits that are real fuses count: image 0x5A against 0x58 differs under mask 0x0F
            // but not under 0xF0.
            if (!((imageAt(a + i) ^ got[i]) & m))
                continue;
            seen = true;
            lastDiff = a + i;
            if (showDiffs(dl, DIFF_ADD, a + i, got[i] & m, imageAt(a + i) & m, false) < 0)
                return -1;
        }
    }
    // The pending rows go to the caller's final table.
    return static_cast<int>(std::min<unsigned long>(dl.total, 0x7FFFFFFF));
}

// Stops at the first bad byte and returns 1; 0 means none was found. Blank mode demands blank
// fuses throughout, the other mode only where the image needs them blank.
int checkPld(bool blankMode)
{
    DeviceContext& d = devCtx();
    if (checkPlmMem() != 0 || checkPldLayout() != 0)
        return -1;
    const uint32_t block = pldBlockSize(false);
    Mode3Decode decode;
    const uint8_t blank = d.blankByte;
    for (uint32_t a = 0; a < d.devSize; a += block) {
        const uint32_t n = std::min(block, d.devSize - a);
        const int r = readPldBlock(a, n, blankMode ? 0xA0 : 0);
        if (r != 0)
            return r;
        if (!blockHasFuses(a, n))
            continue;
        const uint8_t* got = scratch();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t m = maskAt(a + i);
            const uint8_t image = imageAt(a + i);
            // Without blank mode, a bit is bad if the device has it programmed while the image
            // wants it blank. With blank 0xFF, device 0xF0 and image 0xF3, the result is 0x03;
            // bits 2 and 3 are programmed in both and pass.
            const uint8_t bad = blankMode ? static_cast<uint8_t>((got[i] ^ blank) & m)
                                          : static_cast<uint8_t>((got[i] ^ blank) & (image ^ ~blank) & m);
            if (!bad)
                continue;
            showNotBlank(a + i, static_cast<uint8_t>((blankMode ? blank : image) & m), static_cast<uint8_t>(got[i] & m));
            return 1;
        }
    }
    return 0;
}

int pldSecurityWrite()
{
    if (!hasPldSecurityTable())
        return -1;
    // Records are sent in table order, and a failure leaves the earlier ones already written.
    for (const PldSecurityRecord& rec : pldSecurityRecords()) {
        // A record's data must fit these 4 bytes; only its real length is sent.
        uint8_t data[4] = {};
        std::copy(rec.data.begin(), rec.data.end(), data);
        if (request(2u * rec.wordAddress, 0x80, 0x10, data, static_cast<uint32_t>(rec.data.size())) != 0)
            return -1;
    }
    return 0;
}
