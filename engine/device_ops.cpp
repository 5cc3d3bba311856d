/*
 * Runs the whole-device operations and records their results. The program, read, compare and fit
 * operations ask getMemAreas what is wanted and take main memory, EEPROM and configuration in that
 * order, each area with its own notifyOpStart. Where TIP_ADDR is called here, it must succeed
 * before the exchange goes on, and Abort closes the exchange. The first area that fails ends the
 * operation, so the later ones are not touched.
 */
#include "engine/device_ops.h"

#include <string>
#include <vector>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/jedec.h"
#include "buffers/pal_table.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "engine/compare.h"
#include "engine/engine_context.h"
#include "engine/ident_report.h"
#include "engine/misc_write.h"
#include "engine/op_shared.h"
#include "engine/pld_ops.h"
#include "engine/plm_ops.h"
#include "engine/status_out.h"
#include "engine/transfers.h"
#include "link/request_queue.h"

namespace {

// Negative values become 0; a plain cast would turn -1 into 0xFFFFFFFF.
uint32_t u32(long v) { return static_cast<uint32_t>(v < 0 ? 0 : v); }

// Lets a caller record the failure under the area's title and return -1 in one statement.
int failArea(const char* title)
{
    opResult(title, -1);
    return -1;
}

const char* fitTitle() { return isBootCodeSpace() ? "Data Fit Check Bootcode space" : "Data Fit Check EEPROM"; }

// The configuration of the device against the buffer, both with the bits
// the mask leaves clear set; 0, 1 misfit, -1 read failure.
int checkConfigFit()
{
    DeviceContext& d = devCtx();
    if (TIP_ADDR(d.mainStart) != 0)
        return -1;
    std::vector<uint8_t> device, wanted;
    if (readMaskedConfig(device, wanted) != 0)
        return -1;
    progressStep(d.cfgSize);
    Abort();
    std::string ignored;
    return checkData(d.cfgFileAddr, wanted.data(), device.data(), static_cast<uint32_t>(device.size()), ignored) ? 1
                                                                                                                  : 0;
}

} // namespace

// A failure in main memory or configuration returns its own code, while one in the EEPROM becomes
// -1. Devices that are not ROMs stop after the main area.
int programDevice(long from, long to)
{
    // Asked before the scope opens, so a refusal leaves without starting an operation or recording
    // a result.
    if (optPrgConf && confirmProgram() == 0)
        return -1;
    OperationScope scope("Programming device");
    const MemAreas areas = getMemAreas();
    setOpTotal(areas);
    if (areas.isMain) {
        g_traceLog.printf("---   Write rom area ----\n");
        notifyOpStart();
        std::string title;
        const int r = writeMain(u32(from), u32(to), title);
        opResult(title, r);
        if (r != 0)
            return r;
    }
    if (isRom()) {
        if (hasSecondSpace() && areas.isEeprom && secondMemSize() != 0) {
            g_traceLog.printf("---   Write eeprom area ----\n");
            notifyOpStart();
            std::string title;
            const int r = writeEepromAll(title);
            opResult(title, r);
            if (r != 0)
                return -1;
        }
        if (hasConfigArea() && areas.isConfig) {
            g_traceLog.printf("---   Write Configuration area ----\n");
            const int r = miscwr(MISC_CONFIG, engineCtx().configSel.data(), false);
            if (r != 0)
                return r;
        }
    }
    OkBeep();
    return 0;
}

int readDevice(long from, long to)
{
    // Declared before the scope, so it is destroyed after it and covers the whole operation.
    CFreezer freeze;
    OperationScope scope("Reading Device");
    const MemAreas areas = getMemAreas();
    setOpTotal(areas);
    DeviceContext& d = devCtx();
    // From class 8 on the table is read whatever areas says, and exchanger 2 instead of 0 bounds
    // the range.
    if (areas.isMain || d.devClass >= 8) {
        if (TIP_ADDR(from) != 0)
            return -1;
        clampRange(getExch(d.devClass >= 8 ? 2 : 0), from, to);
        notifyOpStart();
        std::string title;
        const int r = rrom(u32(from), u32(to), title);
        opResult(title, r);
        if (r != 0)
            return r;
    }
    if (isRom()) {
        if (hasSecondSpace() && areas.isEeprom) {
            if (TIP_ADDR(from) != 0)
                return -1;
            notifyOpStart();
            std::string title;
            // Reads straight into the buffer's second memory, unlike compareEeprom, which needs
            // the old contents to compare with.
            const int r = readEepromAll(d.secondMem.data(), title);
            opResult(title, r);
            if (r != 0)
                return -1;
        }
        // A configuration size of 0 skips the area without an error.
        if (hasConfigArea() && areas.isConfig && d.cfgSize) {
            if (TIP_ADDR(from) != 0)
                return -1;
            notifyOpStart();
            const int r = request(0, 0, 0x30, d.cfgBuf.data(), d.cfgSize);
            opResult("Read Config", r);
            if (r != 0)
                return -1;
            Abort();
        }
    }
    OkBeep();
    return 0;
}

int compareDevice(long from, long to)
{
    OperationScope scope("Comparing Buffer with Device");
    const MemAreas areas = getMemAreas();
    setOpTotal(areas);
    DeviceContext& d = devCtx();
    // One list serves all the areas, so the final total covers main memory, EEPROM and
    // configuration together.
    DiffList dl;
    if (d.devClass >= 8) {
        const char* title = isFuseMapPld() ? "Compare PLD" : isPlm() ? "Compare PLM" : "Compare PAL";
        clampRange(getExch(2), from, to);
        if (TIP_ADDR(from) != 0)
            return failArea(title);
        notifyOpStart();
        int r;
        int count = 0;
        // The PLM result is added here because plmReadCompare does not get the list; verifyPld
        // does.
        if (isPlm()) {
            r = plmReadCompare(count, 1);
            if (r > 0)
                dl.otherDiffs += static_cast<unsigned long>(r);
        } else {
            r = verifyPld(dl);  // PLD and PAL alike
        }
        opResult(title, r);
        if (r < 0)
            return -1;
        return finishDiffs(dl, false);
    }
    if (areas.isMain) {
        clampRange(getExch(0), from, to);
        if (TIP_ADDR(from) != 0)
            return failArea("Compare Rom");
        notifyOpStart();
        std::string title;
        const int r = compareMain(dl, u32(from), u32(to), title);
        // Pending entries make the recorded result nonzero although the compare itself ran
        // through: r of 0 with 3 pending records 3. The return below looks at r alone, so the next
        // areas are still compared.
        opResult("Compare Rom", r | dl.pending);
        if (r != 0)
            return -1;
        // The rest of the page is shown before the next area starts; otherwise its entries would
        // share a page with EEPROM entries and be shown in the EEPROM editor's format.
        if (dl.pending && showDiffs(dl, DIFF_PAGE, 0, 0, 0, false) < 0)
            return -1;
    }
    if (hasSecondSpace() && areas.isEeprom) {
        clampRange(getExch(1), from, to);
        if (TIP_ADDR(from) != 0)
            return failArea("Compare");
        notifyOpStart();
        std::string title;
        // Always the whole second memory; the clamped from serves only TIP_ADDR.
        const int r = compareEeprom(dl, 0, secondMemSize(), title);
        opResult(title, r | dl.pending);
        if (r != 0)
            return -1;
        if (dl.pending && showDiffs(dl, DIFF_PAGE, 0, 0, 0, true) < 0)
            return -1;
    }
    if (hasConfigArea() && areas.isConfig && d.cfgSize) {
        notifyOpStart();
        if (TIP_ADDR(from) != 0)
            return failArea("Compare Config");
        std::vector<uint8_t> device, wanted;
        if (readMaskedConfig(device, wanted) != 0)
            return failArea("Compare Config");
        Abort();
        // The flag makes diffLine label these addresses as configuration; the display masks it out
        // again.
        const int r = compareBytes(dl, d.cfgFileAddr | kConfigAddressFlag, wanted.data(), device.data(),
                                   static_cast<uint32_t>(device.size()), false);
        opResult("Compare Config", r | dl.pending);
        if (r != 0)
            return -1;
        if (dl.pending && (showDiffs(dl, DIFF_PAGE, 0, 0, 0, false) < 0 || g_consoleMode))
            return -1;
    }
    return finishDiffs(dl, false);
}

// The range is not clamped here, so to must be a real end address: -1 would become 0 and not the
// whole area. With a single area no page needs showing in between, as finishDiffs shows what is
// left.
int compareBlock(long from, long to, bool eeprom)
{
    OperationScope scope(from, to, "Comparing Block");
    if (TIP_ADDR(devCtx().mainStart) != 0)
        return -1;
    notifyOpStart();
    DiffList dl;
    std::string title;
    const int r = eeprom ? compareEeprom(dl, u32(from), u32(to), title) : compareMain(dl, u32(from), u32(to), title);
    opResult(title, r);
    if (r < 0)
        return -1;
    return finishDiffs(dl, eeprom);
}

int blankCheck()
{
    DeviceContext& d = devCtx();
    OperationScope scope("Device blank check");
    notifyOpStart();
    const uint32_t start = d.mainStart;
    progressRange(start, start + getExch(0)->size());
    if (TIP_ADDR(0xA0) != 0)
        return -1;
    if (isPld()) {
        if (checkPld(true) != 0)
            return failArea("Blank check");
    } else {
        // Here the check is one request with no steps to count, so progress jumps to 100 once it
        // has succeeded.
        uint8_t dummy[2] = {0, 0};
        if (request(0, CM_WR, 3, dummy, 2) != 0)
            return failArea("Blank check");
        hooks().ReportProgress(100);
    }
    opResult("Blank check", 0);
    Abort();
    Report(0, REPORT_INFO, "%s", translate(" OK "));
    return 0;
}

// A misfit and a failure look the same to the caller: the 1 that dataFitCheck can return for a
// logic device becomes -1, as does a nonzero result of an area.
int dataFitCheckDevice()
{
    DeviceContext& d = devCtx();
    // A logic device's fit is the check of its whole table.
    if (!isRom())
        return dataFitCheck(0, static_cast<long>(d.devSize)) != 0 ? -1 : 0;
    OperationScope scope("Data fit checking");
    const MemAreas areas = getMemAreas();
    setOpTotal(areas);
    if (areas.isMain) {
        notifyOpStart();
        std::string title;
        const int r = dataFitCheckRom(d.mainStart, d.devSize, title);
        opResult("Data Fit Check ROM", r);
        if (r != 0)
            return -1;
    }
    if (hasSecondSpace() && areas.isEeprom) {
        notifyOpStart();
        const int r = dataFitCheckEeprom(0, secondMemSize());
        opResult(fitTitle(), r);
        if (r != 0)
            return -1;
    }
    if (hasConfigArea() && areas.isConfig && d.cfgSize) {
        notifyOpStart();
        const int r = checkConfigFit();
        opResult("Data Fit Check Config", r);
        if (r != 0)
            return -1;
    }
    OkBeep();
    Report(0, REPORT_INFO, "%s", translate(" OK "));
    return 0;
}

// ROM devices return the result of dataFitCheckRom unchanged and show OK only for 0. Logic devices
// take one of three table checks, chosen by the device type.
int dataFitCheck(long from, long to)
{
    OperationScope scope(from, to, "Data fit checking");
    if (isRom()) {
        notifyOpStart();
        std::string title;
        const int r = dataFitCheckRom(u32(from), u32(to), title);
        opResult(title, r);
        if (r == 0)
            Report(0, REPORT_INFO, "%s", translate(" OK "));
        return r;
    }
    // The logic devices' checks prepare like every other exchange.
    if (TIP_ADDR(from) != 0)
        return -1;
    int r;
    int count = 0;
    if (isFuseMapPld()) {
        r = checkPld(false);
        if (r == 1)
            return 1;
    } else if (isPlm()) {
        r = plmReadCompare(count, 2);
    } else {
        r = comparePal(count, 2);
    }
    Abort();
    // A result of -1 means the check itself failed and brings no message here; other nonzero
    // results are misfits and bring the warning. Both are returned as -1.
    if (r != -1) {
        if (r != 0)
            Report(0, REPORT_WARNING, "%s", translate("Buffer data not fits to this device"));
        else
            ShowOkBox();
    }
    return r != 0 ? -1 : 0;
}

int checkTestVectors()
{
    DeviceContext& d = devCtx();
    OperationScope scope("Checking Test Vectors");
    if (TIP_ADDR(static_cast<long>(d.devSize)) != 0)
        return -1;
    // One progress step per vector. With a count of 0 the loop is skipped and the OK box still
    // appears.
    progressRange(0, d.testVectorCount);
    for (int v = 0; v < d.testVectorCount; ++v) {
        if (parseVector(v) != 0)
            return -1;
        if (progressStep(1) != 0)
            return -1;
    }
    Abort();
    ShowOkBox();
    return 0;
}

int readConfig(int)
{
    DeviceContext& d = devCtx();
    if (TIP_ADDR(0x30) != 0)
        return -1;
    notifyOpStart();
    // With no configuration to read, no request is sent and the result is recorded as a success.
    const int r = d.cfgSize ? request(0, 0, 0x30, d.cfgBuf.data(), d.cfgSize) : 0;
    opResult("Reading Configuration", r);
    if (r != 0)
        return -1;
    Abort();
    return 0;
}

// Opens no OperationScope of its own and returns the code of readIdentBytes unchanged.
int readIdents()
{
    notifyOpStart();
    const int r = readIdentBytes();
    opResult("Reading Idents", r);
    return r;
}
