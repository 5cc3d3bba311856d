/*
 * Finds modules in the open device library and sends them to the programmer. readMlbTrailer sets
 * up the directory walk in g_dir and readMlbEntry steps through it; markModules walks it to mark
 * devices and keep the monitor's entry, and uploadModule walks it again for one image. Images go
 * out through upldpk in blocks of up to 256 bytes, after SelBootTp has selected a type. chk4mon
 * uploads the library's monitor when it is newer than the programmer's. There is only one walk
 * position, so two walks must not be mixed, and the guards in g_dir stop re-entry.
 */
#include "link/module_upload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/lang.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "link/framing.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/start_hooks.h"

namespace {

ModuleDirState g_dir;

const char kSystemName[] = "system    ";
const char kMonitorName[] = "MONITOR   ";
const char kMonitorType[] = "QM401MON  ";

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

FILE* libFile() { return devdbCtx().lib.file; }

bool readAt(int64_t pos, void* buf, std::size_t n)
{
    FILE* f = libFile();
    if (!f || pos < 0 || fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0)
        return false;
    return std::fread(buf, 1, n, f) == n;
}

int tries() { return std::max(linkRetry, 1); }

} // namespace

ModuleDirState& moduleDir() { return g_dir; }

void resetModuleDir()
{
    g_dir.dirPos = g_dir.dirEnd = 0;
    g_dir.entriesLeft = 0;
    g_dir.entryPos = 0;
    std::memset(g_dir.monHead, 0, sizeof g_dir.monHead);
    g_dir.monEntryPos = -1;
    g_dir.monNextPos = 0;
    std::memset(g_dir.monVersion, 0, sizeof g_dir.monVersion);
    g_dir.loading = false;
    g_dir.pending = false;
    g_dir.guard = false;
    g_dir.uploadGuard = false;
}

// The last 12 bytes hold the magic, the directory size and the entry count. A 1000-byte file with
// a 200-byte directory gives dirEnd = 988 and dirPos = 788. entriesLeft is cleared first, so that
// after a failure readMlbEntry finds nothing.
int readMlbTrailer()
{
    g_dir.entriesLeft = 0;
    FILE* f = libFile();
    if (!f || fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const int64_t size = ftello(f);
    uint8_t t[12];
    if (size < 12 || !readAt(size - 12, t, sizeof t) || le32(t) != kMlbMagic)
        return -1;
    const int64_t dirSize = le32(t + 4);
    // A directory that would start before the file is no directory.
    if (dirSize > size - 12)
        return -1;
    g_dir.dirEnd = size - 12;
    g_dir.dirPos = g_dir.dirEnd - dirSize;
    g_dir.entriesLeft = le32(t + 8);
    return 0;
}

int readMlbEntry(uint8_t out[kMlbEntryHead])
{
    if (g_dir.entriesLeft == 0)
        return -1;
    // Lengths come from the file: one below the head or past the directory
    // ends the walk (a length of 0 would never advance).
    if (g_dir.dirEnd - g_dir.dirPos < kMlbEntryHead || !readAt(g_dir.dirPos, out, kMlbEntryHead)) {
        g_dir.entriesLeft = 0;
        return -1;
    }
    const int64_t len = le16(out + MLB_LEN);
    if (len < kMlbEntryHead || g_dir.dirPos + len > g_dir.dirEnd) {
        g_dir.entriesLeft = 0;
        return -1;
    }
    // Kept because offsets inside the entry count from its start, while dirPos moves on to the
    // next one.
    g_dir.entryPos = g_dir.dirPos;
    g_dir.dirPos += len;
    --g_dir.entriesLeft;
    return 0;
}

void markModules()
{
    std::memset(g_dir.monHead, 0, sizeof g_dir.monHead);
    g_dir.monEntryPos = -1;
    g_dir.monNextPos = 0;
    std::memset(g_dir.monVersion, 0, sizeof g_dir.monVersion);
    if (readMlbTrailer() != 0)
        return;
    const int n = devCount();
    std::vector<char> names(static_cast<std::size_t>(n) * kModuleNameSize);
    // Without the names no device can be marked, but the walk still runs to find the monitor.
    if (n > 0 && readDevRecord(0, names.data(), names.size()) != 0)
        names.clear();
    uint8_t e[kMlbEntryHead];
    while (readMlbEntry(e) == 0) {
        const char* name = reinterpret_cast<const char*>(e + MLB_NAME);
        if (std::memcmp(name, kMonitorName, kModuleNameSize) == 0) {
            std::memcpy(g_dir.monHead, e, sizeof e);
            g_dir.monEntryPos = g_dir.entryPos;
            g_dir.monNextPos = g_dir.dirPos;
            std::memset(g_dir.monVersion, 0, sizeof g_dir.monVersion);
            // An entry too short for the version text has none.
            if (le16(e + MLB_LEN) >= kMonitorVersionAt + 6 &&
                !readAt(g_dir.entryPos + kMonitorVersionAt, g_dir.monVersion, sizeof g_dir.monVersion))
                std::memset(g_dir.monVersion, 0, sizeof g_dir.monVersion);
        }
        if (names.empty())
            continue;
        for (int i = 0; i < n; ++i) {
            const DevRecord* r = devRecordAt(i);
            if (!r || (r->flags & (DEV_FLAG_NEVER_MARKED | DEV_FLAG_MODULE)))
                continue;
            if (std::memcmp(names.data() + static_cast<std::size_t>(i) * kModuleNameSize, name, kModuleNameSize) == 0)
                setModuleMark(i, true);
        }
    }
}

std::string monitorVersionText()
{
    return std::string(g_dir.monVersion, strnlen(g_dir.monVersion, sizeof g_dir.monVersion));
}

// Sends one block and expects an acknowledge that repeats bytes 1 to 3 of the head. Offset 0x0300
// gives the head 0, 0, 3, 0, so ad must hold 0, 3, 0; another address returns S_ADDR at once. A
// missed answer, another packet type or S_MORE uses up a try.
int upldpk(uint16_t offset, const uint8_t* data, uint16_t len)
{
    const uint8_t head[4] = {0, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0};
    const PktHead& pkh = g_link.pkh;
    for (int i = 0; i < tries(); ++i) {
        if (sendPacket(0x80, head, 4, data, static_cast<int16_t>(len)) < 0)
            return S_NOCONN;
        g_traceLog.printf("upldpk() gtpkt()\n");
        if (gtpkt(0) != SS_OK)
            continue;
        if (pkh.type == 0x80)
            return std::memcmp(pkh.ad, head + 1, 3) == 0 ? SS_OK : S_ADDR;
        if (pkh.type == 0x20) {
            int a = chkAnswer();
            if (a != S_MORE)
                return a;
        }
    }
    return S_NOCONN;
}

// Selects a type without checkPrgId or bootpar, so code 1 is success at once and no monitor check
// starts from here. Code 2 uploads the module and selects again on the same try. When the upload
// itself selects the system type, uploadGuard makes the nested uploadModule return S_NOCONN, which
// ends the recursion.
int SelBootTp(const char* name)
{
    const PktHead& pkh = g_link.pkh;
    int last = 0;
    int uploadedOnTry = -1;
    for (int i = 0; i < tries();) {
        if (sendSelType(name, 0) < 0)
            return S_NOCONN;
        g_traceLog.printf("SelBootTp() gtpkt()\n");
        int r = gtpkt(0);
        if (r != SS_OK) {
            last = r;
            ++i;
            continue;
        }
        if (pkh.type != 0x20) {
            // Answers no selection: counts the try, but is never a success.
            ++i;
            continue;
        }
        if (pkh.fn == 1)
            return SS_OK;
        if (pkh.fn == 2) {
            // Missing again right after its upload: the upload did not take.
            if (uploadedOnTry == i) {
                last = S_NOCONN;
                break;
            }
            int u = uploadModule(name);
            if (u != 0)
                return u;
            uploadedOnTry = i;
            continue;
        }
        int a = chkAnswer();
        if (a != S_MORE)
            return a;
        last = a;
        ++i;
    }
    // last is still 0 when only packets of other types came, and that must not look like success.
    return last != 0 ? last : S_NOCONN;
}

namespace {

int uploadModuleImpl(const char* name)
{
    if (readMlbTrailer() != 0)
        return 0x0700;
    g_traceLog.printf("SelBootTp...\n");
    int r = SelBootTp(kSystemName);
    if (r != SS_OK) {
        g_traceLog.printf("SelBootTp != S_OK goto mod_err\n");
        return r;
    }
    // The answer to the system selection gives three id bytes, which an entry must match as well
    // as the name.
    char variant[3];
    std::memcpy(variant, g_link.pkh.ad, 3);
    uint8_t e[kMlbEntryHead];
    bool found = false;
    while (readMlbEntry(e) == 0) {
        if (std::strncmp(reinterpret_cast<const char*>(e + MLB_NAME), name, kModuleNameSize) == 0 &&
            std::strncmp(reinterpret_cast<const char*>(e + MLB_ID), variant, 3) == 0) {
            found = true;
            break;
        }
    }
    if (!found)
        return 0x0600;
    const int64_t entry = g_dir.entryPos;
    const uint32_t size = le16(e + MLB_SIZE);
    // The sizes come from the file, so this keeps the reads inside the entry. 0x0B00 means an
    // unusable image, 0x0600 no matching entry and 0x0700 no directory.
    if (MLB_IMAGE + size > le16(e + MLB_LEN))
        return 0x0B00;
    uint8_t block[256];
    for (uint32_t off = 0; off < size; off += 256) {
        // 600 bytes go out as 256, 256 and 88, at offsets 0, 256 and 512.
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(256, size - off));
        if (!readAt(entry + MLB_IMAGE + off, block, n))
            return 0x0B00;
        int u = upldpk(static_cast<uint16_t>(off), block, n);
        if (u != SS_OK)
            return u;
    }
    return SS_OK;
}

// The monitor image from entry offset 56, personalised, then 0xFF up to
// the end of the monitor space.
int sendMonitor(uint32_t imageLen)
{
    uint8_t block[256];
    for (uint32_t off = 0; off < imageLen; off += 256) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(256, imageLen - off));
        if (!readAt(g_dir.monEntryPos + MLB_IMAGE + 32 + off, block, n))
            return 0x0B00;
        // Bytes 624 to 634 of the sent image take the first 11 bytes of the version record, which
        // begin with the serial number. They fall in the block at offset 512, at indexes 112 to
        // 122. Testing each byte also covers a range that crosses two blocks.
        for (int k = 0; k < kMonitorPersLen; ++k) {
            const uint32_t at = kMonitorPersAt + static_cast<uint32_t>(k);
            if (at >= off && at < off + n)
                block[at - off] = g_link.g_versionRecord[k];
        }
        int u = upldpk(static_cast<uint16_t>(off), block, n);
        if (u != SS_OK)
            return u;
        ouprc(n);
    }
    std::memset(block, 0xFF, sizeof block);
    // The filling starts where the image ended, not on a block boundary: 1000 image bytes are
    // followed by 124 full blocks and one of 24. Both loops together pass kMonitorSpace bytes to
    // ouprc, the range given to beginUploadScope.
    for (uint32_t off = imageLen; off < static_cast<uint32_t>(kMonitorSpace); off += 256) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(256, kMonitorSpace - off));
        int u = upldpk(static_cast<uint16_t>(off), block, n);
        if (u != SS_OK)
            return u;
        ouprc(n);
    }
    return SS_OK;
}

// The link reset that ends a monitor attempt re-identifies the programmer
// and so runs chk4mon again: the guard stays set until it has returned.
void endMonitorAttempt()
{
    // Cleared before the reset, because the nested chk4mon takes its early return of 0 only with
    // the guard set and loading off.
    g_dir.loading = false;
    resetLinkAndNotify();
    g_dir.guard = false;
}

} // namespace

int uploadModule(const char* name)
{
    if (linkServiceDoubles().uploadModule)
        return linkServiceDoubles().uploadModule(name);
    if (g_dir.uploadGuard)
        return S_NOCONN;
    g_dir.uploadGuard = true;
    int r = uploadModuleImpl(name);
    g_dir.uploadGuard = false;
    return r;
}

int chk4mon()
{
    if (linkServiceDoubles().chk4mon)
        return linkServiceDoubles().chk4mon();
    if (g_dir.guard && !g_dir.loading)
        return 0;
    if (g_link.g_programmerModel != 1)
        return 0;
    const uint8_t* fw = g_link.g_versionRecord + VR_FIRMWARE;
    // Compares five characters as bytes: 7.02a in the library is newer than 7.01a in the
    // programmer. Without a monitor, monVersion is all zero and never greater.
    if (std::memcmp(g_dir.monVersion, fw, 5) <= 0)
        return 0;
    g_traceLog.printf("chk4mon() monitor loading...\n");
    // Before the main frame exists the upload is only noted as pending, and the 0 lets the
    // identification go on.
    if (!startHooks().frameCreated()) {
        g_traceLog.printf("chk4mon() lazy loading\n");
        g_dir.pending = true;
        return 0;
    }
    if (g_dir.guard || g_dir.loading || !libFile())
        return S_NOCONN;
    // The first 32 image bytes are not sent, so the size must lie between 32 and 32800 and the
    // image must fit in its entry.
    const uint32_t imageSize = le16(g_dir.monHead + MLB_SIZE);
    if (g_dir.monEntryPos < 0 || imageSize < 32 || imageSize > static_cast<uint32_t>(kMonitorSpace) + 32 ||
        MLB_IMAGE + imageSize > le16(g_dir.monHead + MLB_LEN))
        return 0x0B00;
    g_dir.guard = true;
    g_dir.loading = true;
    int r = SelBootTp(kMonitorType);
    if (r != SS_OK) {
        endMonitorAttempt();
        return r;
    }
    startHooks().beginUploadScope(0, kMonitorSpace, translate("Uploading MONITOR..."), "QM-401");
    r = sendMonitor(imageSize - 32);
    startHooks().endUploadScope();
    // sndtyp compares this count before and after checkPrgId to learn that it must select again.
    if (r == SS_OK)
        ++g_link.monitorUploads;
    endMonitorAttempt();
    return r;
}

int runChk4mon() { return chk4mon(); }

bool isMonitorPending() { return g_dir.pending; }

// chk4mon sets the flag but does not clear it, even after an upload.
void clearMonitorPending() { g_dir.pending = false; }

bool isMonitorLoading() { return g_dir.loading; }
