/*
 * Finds differences between the buffer and the device and shows them a page at a time. For ROM and
 * EEPROM data, compareBytes sets the two sides against each other and passes each mismatch to
 * showDiffs, which fills the page in the caller's DiffList and lets showPage display it once full.
 * A negative result means stop and is handed straight up to the caller. The totals stay in the
 * DiffList, so one list can gather several areas before finishDiffs gives the verdict.
 */
#include "engine/compare.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "buffers/device_context.h"
#include "buffers/pal_table.h"
#include "common/draw_list.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/strings.h"
#include "engine/engine_hooks.h"
#include "engine/op_shared.h"
#include "engine/pld_ops.h"
#include "engine/plm_ops.h"
#include "engine/transfers.h"
#include "link/request_queue.h"

namespace {

constexpr int32_t kHeaderBorder = 0x7F7F7F;

// Text beyond 255 characters is cut off, not overrun.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Bit 2 of the view mode selects 16-bit words, which sets the step of compareBytes as well as the
// console line.
bool wordView() { return (devCtx().viewMode & 4) != 0; }

std::string diffLine(const DiffEntry& e)
{
    // The flag only picks the wording; the mask to 24 bits below drops it again, so 0x40000010 is
    // printed as address 000010.
    const bool cfg = (e.address & kConfigAddressFlag) != 0;
    std::string f = translateFormat(cfg ? "CfgAddr:%06lX Buffer:%02X Device:%02X" : "Address:%06lX Buffer:%02X Device:%02X");
    adaptFormat(f, wordView());
    return format(f.c_str(), static_cast<unsigned long>(e.address & 0xFFFFFF), static_cast<unsigned>(e.buffer),
                  static_cast<unsigned>(e.device));
}

// The widths fit the largest value in each radix: a byte of 255 is 377 in octal, a word of 65535
// is 177777.
std::string valueText(const EditorViewFormat& view, uint16_t v)
{
    switch (view.radix) {
    case 0: return format(view.word ? "%05d" : "%03d", static_cast<int>(v));
    case 1: return format(view.word ? "%06o" : "%03o", static_cast<unsigned>(v));
    default: return format(view.word ? "%04X" : "%02X", static_cast<unsigned>(v));
    }
}

const FontSpec& tableFont()
{
    // Made on first use and never deleted, so the pointer given to setFont stays valid for the
    // whole run.
    static FontSpec* font = [] {
        auto* f = new FontSpec;
        f->setFace("Arial");
        f->setSize(15);
        return f;
    }();
    return *font;
}

// Gives 0 only when the user answers Yes; a final page offers just OK, so it ends in -1. Both
// paths set pending to 0, because it is also the index at which showDiffs stores the next entry.
int showPage(DiffList& dl, bool final, bool eeprom)
{
    // The two are equal only while no page has been shown yet, so the beep sounds once per list.
    if (dl.total == static_cast<unsigned long>(dl.pending))
        ErrorBeep();
    // Console mode prints the first entry of the page, or the total if the page is empty, and
    // stops; nobody is asked whether to continue.
    if (g_consoleMode) {
        if (dl.pending > 0)
            conPrint(diffLine(dl.page[0]));
        else
            conPrint(format(translateFormat(final ? "Total of %lu differences found" : "%lu difference's:"), dl.total));
        dl.pending = 0;
        Abort();
        return -1;
    }
    const EditorViewFormat view = editorViewFormat(eeprom);
    CUDrawList list;
    list.setSpacing(0, 0);
    list.setFont(&tableFont());
    list.addRow(new CUCellRow(translate("Address"), translate("Buffer"), translate("Device")));
    list.setLastRowBorder(BORDER_BOTTOM, kHeaderBorder, 1);
    for (int c = 0; c < 3; ++c)
        list.setCellAlign(0, c, 4);
    list.setColumnPadding(30);
    for (int i = 0; i < dl.pending; ++i) {
        const DiffEntry& e = dl.page[i];
        const std::string address =
            format(view.addressFormat.c_str(), static_cast<unsigned long>(e.address & 0xFFFFFF));
        list.addRow(new CUCellRow(address.c_str(), valueText(view, e.buffer).c_str(), valueText(view, e.device).c_str()));
    }
    // Taken before the blank and text rows are added, so that only the data rows, 1 to last, are
    // centred.
    const int last = list.getRowCount() - 1;
    for (int c = 0; c < 3; ++c)
        list.centerColumn(c, 1, last);
    list.addBlankRow();
    std::string text;
    if (final) {
        text = format(translateFormat("Total of %lu differences found"), dl.total);
        list.addTextRow(text.c_str());
        list.addBlankRow();
    } else {
        text = format(translateFormat("%lu difference's:"), dl.total);
        list.addTextRow(text.c_str());
        list.addBlankRow();
        list.addTextRow(translate("Continue?"));
    }
    const int answer = showDrawList(translate("Comparing"), list, final ? MB_OK : MB_YESNO);
    dl.pending = 0;
    if (answer == IDYES)
        return 0;
    Abort();
    return -1;
}

} // namespace

// An added entry returns 0 until the 16th fills the page; every other mode shows what is pending,
// even if that is nothing. Since showPage empties the page, the index never runs past the array.
int showDiffs(DiffList& dl, int mode, uint32_t address, uint16_t device, uint16_t buffer, bool eeprom)
{
    if (mode == DIFF_ADD) {
        ++dl.total;
        dl.page[dl.pending++] = {address, device, buffer};
        if (dl.pending < kDiffPage)
            return 0;
    }
    return showPage(dl, mode == DIFF_FINAL || mode == DIFF_FINAL_END, eeprom);
}

int finishDiffs(DiffList& dl, bool eeprom)
{
    if (!dl.any()) {
        Report(0, REPORT_INFO, "%s", translate("No difference found"));
        return 0;
    }
    // The page may be empty here, for example after exactly 16 differences already shown; the
    // table then carries just the total.
    if (dl.total != 0)
        showDiffs(dl, DIFF_FINAL_END, 0, 0, 0, eeprom);
    dl.pending = 0;
    return -1;
}

int compareBytes(DiffList& dl, uint32_t address, const uint8_t* buffer, const uint8_t* device, uint32_t length,
                 bool eeprom)
{
    if (!wordView()) {
        for (uint32_t i = 0; i < length; ++i)
            if (device[i] != buffer[i] && showDiffs(dl, DIFF_ADD, address + i, device[i], buffer[i], eeprom) < 0)
                return -1;
        return 0;
    }
    // Words are low byte first: bytes 34 12 are compared as 0x1234 under the address of the first.
    // With length 5 the loop takes two words and the line after it takes the last byte alone.
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) {
        const uint16_t d = static_cast<uint16_t>(device[i] | device[i + 1] << 8);
        const uint16_t b = static_cast<uint16_t>(buffer[i] | buffer[i + 1] << 8);
        if (d != b && showDiffs(dl, DIFF_ADD, address + i, d, b, eeprom) < 0)
            return -1;
    }
    if (i < length && device[i] != buffer[i] && showDiffs(dl, DIFF_ADD, address + i, device[i], buffer[i], eeprom) < 0)
        return -1;
    return 0;
}

int compareMain(DiffList& dl, uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    if (d.devClass >= 8) {
        int r;
        int count = 0;
        if (isFuseMapPld()) {
            r = verifyPld(dl);
        } else if (isPlm()) {
            title = "Compare PLM";
            r = plmReadCompare(count, 1);
        } else {
            title = "Compare PAL";
            r = comparePal(count, 1);
        }
        // A positive result is not a failure: the count goes into otherDiffs, which finishDiffs
        // turns into -1 later.
        if (r > 0 && count > 0)
            dl.otherDiffs += static_cast<unsigned long>(count);
        Abort();
        return r == -1 ? -1 : 0;
    }
    title = "Compare ROM";
    XferState st;
    if (d.devClass == 4) {
        if (initXfer(st, CM_WR, 0x40, from, to) != 0)
            return -1;
        // Only the success of each write step is looked at here; no entries are added to the list.
        while (from < to) {
            ReqPacket* p = writeXferStep(st);
            if (!p)
                return -1;
            if (p->bufAddr + p->sz >= st.end)
                break;
        }
        Abort();
        return 0;
    }
    if (initXfer(st, CM_REA, 0, from, to) != 0)
        return -1;
    uint8_t wanted[RDSZ];
    uint32_t counted = 0;
    while (from < to) {
        ReqPacket* p = xferStep(st);
        if (!p)
            return -1;
        // wanted holds RDSZ bytes, so a packet must not be larger than that.
        fillFromBuffer(st, wanted, p->bufAddr, p->sz);
        if (compareBytes(dl, p->pa, wanted, p->data, p->sz, false) < 0)
            return -1;
        // A part-filled page is not held back for long: once packets totalling 1024 bytes have
        // passed with entries waiting, it is shown. With 64-byte packets that is the 16th.
        if (dl.pending > 0) {
            counted += p->sz;
            if (counted >= 1024) {
                if (showDiffs(dl, DIFF_PAGE, 0, 0, 0, false) < 0)
                    return -1;
                counted = 0;
            }
        } else {
            counted = 0;
        }
        if (progressStep(p->sz) != 0)
            return -1;
        // This ends the loop, as the body never changes from; the while condition only skips an
        // empty range.
        if (p->bufAddr + p->sz >= st.end)
            break;
    }
    Abort();
    return 0;
}

int compareEeprom(DiffList& dl, uint32_t from, uint32_t to, std::string& title)
{
    DeviceContext& d = devCtx();
    title = isBootCodeSpace() ? "Compare Bootcode space" : "Compare EEPROM";
    // The device is read into a scratch array, so the second memory in the buffer keeps its
    // contents.
    std::vector<uint8_t> scratch(kSecondMemSpace, 0);
    std::string ignored;
    if (readEepromAll(scratch.data(), ignored) != 0)
        return -1;
    // to is limited first and from then to it, so the length cannot wrap: a from above to gives 0.
    to = std::min<uint32_t>(to, kSecondMemSpace);
    from = std::min(from, to);
    return compareBytes(dl, d.eeBase + from, d.secondMem.data() + from, scratch.data() + from, to - from, true);
}
