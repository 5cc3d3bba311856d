/*
 * Carries out the short device operations that share one pattern: look up the operation's row,
 * refuse what the device lacks, ask the user, build the payload and send it to the row's sub code.
 * The payload comes from the caller's data for some operations and from the buffers in the device
 * context for others. The order matters, because checks and the question must come before the
 * request. Once the operation number is accepted, each failure goes through fail, so the result
 * display always learns the outcome.
 */
#include "engine/misc_write.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "devdb/config_desc.h"
#include "engine/op_shared.h"
#include "engine/pld_ops.h"
#include "engine/status_out.h"
#include "engine/transfers.h"
#include "link/request_queue.h"

namespace {

// Indexed by the MISC_ values, so the order of the rows must follow that enum. Three rows share
// sub code 0x10, so the sub code alone does not identify an operation.
const MiscOp kOps[9] = {
    {0x10, "Programming secret bit(s)", "Do you want to programm secret bit?", "Write  secret bit(s)"},
    {0x20, "Erasing Device", "Do you want to erase Device?", "Erasing Device"},
    {0x10, "Power OFF", nullptr, "Power OFF"},
    {0x10, "Programming MCS196 lock bits", "Do you want to programm MCS196 lock bits?", "Write  MCS196 lock bits"},
    {0x40, "Setting program protection", "Do you want to set program protection?", "Setting program protection"},
    {0x50, "Unprotecting Device", "Do you want to unprotect Device ?", "Unprotecting Device"},
    {0x30, "Programming Configuration", "Do you want to programm Configuration ?", "Write Config"},
    {0x60, "Programming Encrypt Array", "Do you want to programm Encrypt Array ?", "Write Encrypt Array"},
    {0x00, "Internal Programmer Test", "Please remove device from programmer. Are you shure ?",
     "Internal Programmer Test"},
};

// Returns -1 so that callers can write return fail(op). The number indexes the table directly and
// must have been checked before.
int fail(int op)
{
    opResult(kOps[op].resultTitle, -1);
    return -1;
}

int refuse(int op, const char* text)
{
    Report(-1, REPORT_ERROR, "%s", translate(text));
    return fail(op);
}

// Either of bits 9 and 10 is enough, but only for device class 1: an option word of 0x0200 passes,
// 0x0100 does not.
bool hasProtection()
{
    const DeviceContext& d = devCtx();
    return d.devClass == 1 && (d.optionWord & 0x600) != 0;
}

// Bits 5 to 7 are left in place, not shifted down, so results are compared with values such as
// 0x40.
int eraseKind() { return devCtx().optionWord & 0xE0; }

} // namespace

// An out-of-range number is moved to the nearest row, -1 to row 0 and 12 to row 8, whereas miscwr
// rejects it.
const MiscOp& miscOp(int op) { return kOps[std::clamp(op, 0, 8)]; }

bool isConfigMasked() { return false; }

// Block i is bit i % 8 of byte i / 8. From 3 up to but not including 10, the mask is 0xF8, 0x03
// and the length 2. The length counts from byte 0, so leading zero bytes are included: 16 to 17
// gives length 3. If first is not below after, the result is 0.
int rangeEraseMask(uint8_t first, uint8_t after, uint8_t mask[16])
{
    std::fill(mask, mask + 16, 0);
    const int lo = std::min<int>(first, 128);
    const int hi = std::min<int>(after, 128);
    int length = 0;
    for (int i = lo; i < hi; ++i) {
        mask[i / 8] = static_cast<uint8_t>(mask[i / 8] | (1u << (i % 8)));
        length = i / 8 + 1;
    }
    return length;
}

// The size of data depends on the operation: one byte for secret bits, power off, unprotect and
// lock bits, two block numbers for a range erase, 128 bytes for the other erases and for protect.
// Configuration, encrypt array and self test do not read it.
int miscwr(int op, const uint8_t* data, bool interactive)
{
    if (op < 0 || op > 8)
        return -1;
    DeviceContext& d = devCtx();
    const MiscOp& row = kOps[op];
    notifyOpStart();

    // Refusals come before anything is sent.
    if ((op == MISC_PROTECT || op == MISC_UNPROTECT) && !hasProtection())
        return refuse(op, "Operation not supported by this device");
    if (op == MISC_CONFIG && !d.hasConfig)
        return refuse(op, "Operation not supported by this device");
    if (op == MISC_ENCRYPT && d.encUnits == 0)
        return refuse(op, "Operation not supported by this device");
    uint8_t rangeMask[16];
    int rangeLength = 0;
    const bool rangeErase = op == MISC_ERASE && eraseKind() == 0x40;
    if (rangeErase) {
        rangeLength = rangeEraseMask(data[0], data[1], rangeMask);
        if (rangeLength == 0)
            return refuse(op, "Erase range is empty");
    }

    if (TIP_ADDR(d.mainStart) != 0)
        return fail(op);
    // A confirm result of 0 means yes. Gang mode skips the question, and a refusal by the user is
    // reported as a failed operation.
    if (!isGangMode() && row.question && confirm(translate(row.question), 0) != 0)
        return fail(op);
    // Optional, so that only an interactive erase opens a progress window, yet the scope lasts
    // until the function returns.
    std::optional<OperationScope> scope;
    if (op == MISC_ERASE && interactive) {
        scope.emplace(row.progressTitle);
        progressRange(0, d.devSize);
    }

    std::vector<uint8_t> payload;
    switch (op) {
    case MISC_SECRET:
    case MISC_POWER_OFF:
    case MISC_UNPROTECT:
        payload.assign(data, data + 1);
        break;
    case MISC_ERASE:
        if (rangeErase)
            payload.assign(rangeMask, rangeMask + rangeLength);
        else
            payload.assign(data, data + 128);
        break;
    case MISC_LOCK_BITS:
        if (d.mainBuf.size() < 3)
            d.mainBuf.resize(3, d.blankByte);
        // The caller's byte goes to offset 2 of the main buffer itself, and the first three bytes
        // are then sent together. The buffer therefore keeps the new value even if the request
        // fails.
        d.mainBuf[2] = data[0];
        payload.assign(d.mainBuf.begin(), d.mainBuf.begin() + 3);
        break;
    case MISC_PROTECT:
        payload.assign(data, data + 128);
        break;
    case MISC_CONFIG:
        payload.assign(d.cfgBuf.begin(), d.cfgBuf.begin() + std::min<std::size_t>(d.cfgSize, d.cfgBuf.size()));
        if (isConfigMasked())
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] &= d.cfgBuf[d.cfgSize + i];
        break;
    case MISC_ENCRYPT:
        // Each unit is 16 bytes, so 4 units send 64, limited by the size of the second memory
        // area.
        payload.assign(d.secondMem.begin(), d.secondMem.begin() + std::min<uint32_t>(d.encUnits * 16, kSecondMemSpace));
        break;
    case MISC_SELF_TEST:
        payload.assign(d.secondMem.begin(), d.secondMem.begin() + 10);
        break;
    default:
        break;
    }

    if (TIP_ADDR(row.sub) != 0)
        return fail(op);

    int r;
    // For a PLD the payload built above is not used; the security records are sent instead.
    if (op == MISC_SECRET && isPld()) {
        r = pldSecurityWrite();
    } else if (op == MISC_ENCRYPT) {
        r = requestChunked(0, row.sub, payload.data(), static_cast<uint32_t>(payload.size()));
    } else {
        // The pre-write: the pre-set bits worked out from the description now.
        if (op == MISC_CONFIG && computePresetMask(parseConfigDescription()) != 0) {
            // The first write sends the configuration with the preset bits forced to 1, the second
            // sends it as it is: 0x12 with preset 0x80 goes out as 0x92 and then 0x12.
            std::vector<uint8_t> pre = payload;
            const std::vector<uint8_t> preset = presetBytes();
            for (std::size_t i = 0; i < pre.size() && i < preset.size(); ++i)
                pre[i] |= preset[i];
            request(0, CM_WR, row.sub, pre.data(), static_cast<uint32_t>(pre.size()));
        }
        r = request(0, CM_WR, row.sub, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    if (r != 0)
        return fail(op);

    Abort();
    if (op == MISC_ERASE)
        hooks().ReportProgress(100);
    if (op != MISC_SELF_TEST)
        Report(0, REPORT_INFO, "%s", translate("  Ok  "));
    opResult(row.resultTitle, 0);
    return 0;
}
