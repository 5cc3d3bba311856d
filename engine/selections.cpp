/*
 * Turns the device's option word and sector list into dialog rows, lets the user edit a 128-byte
 * bit selection, and applies the result through an executor. An editor first calls the executor's
 * selection(), which attaches the view to bytes in the engine context, then runs the dialog and,
 * on OK, calls accept(). The executors here do not write at once but post an operation, which
 * reads the selection from the context when it runs. Changing a selection between accept() and
 * that moment therefore changes what is written.
 */
#include "engine/selections.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/strings.h"
#include "common/trace_log.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "engine/misc_write.h"

namespace {

// One byte sent in place of a selection by the acceptAll() calls. It has static storage, so its
// address is still valid when the posted operation runs.
const uint8_t kAll = 0xFF;

int optionWord() { return devCtx().optionWord; }
int eraseKind() { return optionWord() & 0xE0; }

IDialogRunner* runner() { return engineHooks().dialogRunner; }

void post(std::function<void()> operation) { engineHooks().PostOperation(std::move(operation)); }

SelectionRow checkRow(const std::string& name, uint32_t id, bool ticked, const std::string& text = std::string())
{
    SelectionRow row;
    row.name = name;
    row.kind = ROW_CHECK;
    row.id = id;
    row.ticked = ticked;
    row.text = text;
    return row;
}

// The sector sizes in KB; 0xFF continues an entry (next byte - 1 added).
std::vector<uint32_t> sectorSizes()
{
    std::vector<uint32_t> sizes;
    const std::vector<uint8_t>& list = deviceBlocks().resou;
    std::size_t i = 0;
    // A zero byte ends the list.
    while (i < list.size() && list[i] != 0) {
        uint32_t value = list[i];
        // FF 02 gives 255 + 1 = 256 KB and FF FF 03 gives 255 + 254 + 2 = 511. An 0xFF as the last
        // byte has nothing to add and counts as 255.
        while (list[i] == 0xFF && i + 1 < list.size()) {
            ++i;
            value += static_cast<uint32_t>(list[i]) - 1;
        }
        sizes.push_back(value);
        ++i;
    }
    return sizes;
}

std::vector<std::string> numberedSectors()
{
    std::vector<std::string> names;
    const std::size_t n = sectorSizes().size();
    char name[64];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, translateFormat("%02d sector"), static_cast<int>(i));
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> translated(std::initializer_list<const char*> terms)
{
    std::vector<std::string> out;
    for (const char* t : terms)
        out.push_back(translate(t));
    return out;
}

uint32_t& eraseAddr(int which) { return which ? engineCtx().eraseTo : engineCtx().eraseFrom; }

// Runs a dialog over a selection; Cancel gives the selection back as it was,
// whatever the dialog did to it.  No dialogs: Cancel.
int runDialog(CBitSelection& sel, const std::function<int(IDialogRunner&)>& run)
{
    if (!runner())
        return DLG_CANCEL;
    // Saved before the dialog runs, since it may change the bits directly through the selection it
    // is given.
    sel.save();
    const int answer = run(*runner());
    if (answer == DLG_CANCEL)
        sel.restore();
    return answer;
}

} // namespace

void CBitSelection::selectAll(bool on)
{
    if (m_target)
        std::memset(m_target, on ? 0xFF : 0x00, kSelectionSize);
}

void CBitSelection::setBit(unsigned i, bool value)
{
    // The name setBit means the member here, so the free setSelectionBit() does the work; an index
    // of 1024 or more is ignored.
    if (m_target && i < kSelectionSize * 8)
        setSelectionBit(m_target, i, value);
}

bool CBitSelection::getBit(unsigned i) const
{
    return m_target && i < kSelectionSize * 8 && testBit(m_target, i);
}

void CBitSelection::save()
{
    if (m_target)
        std::memcpy(m_saved, m_target, kSelectionSize);
}

void CBitSelection::restore()
{
    if (m_target)
        std::memcpy(m_target, m_saved, kSelectionSize);
}

// Attaches the view, so it must be called ahead of accept(). For other kinds the target becomes
// null, and the view's calls then do nothing, with getBit() false.
CBitSelection& EraseExec::selection(int kind)
{
    switch (kind & 0xE0) {
    case 0x40: m_selection.attach(engineCtx().rangeEraseSel.data()); break;
    case 0x20:
    case 0x60:
    case 0x80: m_selection.attach(engineCtx().sectorSel.data()); break;
    default: m_selection.attach(nullptr); break;
    }
    return m_selection;
}

// Hands over a pointer into the engine context, not a copy. A null target makes doErase() fall
// back to the sector selection.
int EraseExec::accept(int)
{
    engineCtx().eraseData = m_selection.target();
    post(doErase);
    return 0;
}

CBitSelection& CProtExec::selection(int)
{
    m_selection.attach(engineCtx().protectSel.data());
    return m_selection;
}

int CProtExec::accept(int)
{
    post([] { engineCtx().opResultCode = miscwr(MISC_PROTECT, engineCtx().protectSel.data(), false); });
    return 0;
}

int CProtExec::acceptAll()
{
    post([] { engineCtx().opResultCode = miscwr(MISC_UNPROTECT, &kAll, false); });
    return 0;
}

CBitSelection& CSecrExec::selection(int)
{
    m_selection.attach(engineCtx().secretSel.data());
    return m_selection;
}

int CSecrExec::accept(int)
{
    post([] { miscwr(MISC_SECRET, engineCtx().secretSel.data(), false); });
    return 0;
}

int CSecrExec::acceptAll()
{
    post([] { miscwr(MISC_SECRET, &kAll, false); });
    return 0;
}

// Created on first use and never deleted, so the reference stays valid even while other statics
// are destroyed.
EraseExec& eraseExec()
{
    static EraseExec* exec = new EraseExec;
    return *exec;
}

CProtExec& protExec()
{
    static CProtExec* exec = new CProtExec;
    return *exec;
}

// One shared instance: editSecretParams() compares addresses with it to recognise the command's
// own executor.
CSecrExec& secrExec()
{
    static CSecrExec* exec = new CSecrExec;
    return *exec;
}

void doErase()
{
    EngineContext& e = engineCtx();
    uint8_t* data = e.eraseData ? e.eraseData : e.sectorSel.data();
    e.opResultCode = miscwr(MISC_ERASE, data, true);
}

void resetSelections(int eraseKind)
{
    EngineContext& e = engineCtx();
    // The fill comes first, as it would wipe the range start set below.
    for (Selection* s : {&e.sectorSel, &e.secretSel, &e.protectSel, &e.configSel, &e.rangeEraseSel})
        s->fill(0xFF);
    if ((eraseKind & 0xE0) == 0x40) {
        const uint8_t start[4] = {0x00, 0xFF, 0x00, 0x00};
        std::copy(start, start + 4, e.rangeEraseSel.begin());
    }
}

// Kind 0x20 is left out because editEraseParams() accepts it without a dialog.
bool hasEraseParams()
{
    const int kind = eraseKind();
    return kind == 0x40 || kind == 0x60 || kind == 0x80;
}

void formatEraseAddr(int which, std::string& text)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(eraseAddr(which)));
    text = buf;
}

bool stepEraseAddr(int which, int direction)
{
    EngineContext& e = engineCtx();
    const int64_t size = devCtx().devSize;
    // Worked on in 64 bits so a step below zero shows as negative instead of wrapping. The context
    // is written only after the checks pass: with a size of 0x100000, raising a to of 0x0FFFFF
    // gives 0x10FFFF and is refused.
    int64_t from = e.eraseFrom, to = e.eraseTo;
    int64_t& v = which ? to : from;
    if (direction >= 0) {
        v += 0x10000;
        // Only a move toward the other end can cross it, so the order is tested for from going up
        // and for to going down.
        if (v >= size || (which == 0 && from > to))
            return false;
    } else {
        v -= 0x10000;
        if (v < 0 || (which == 1 && from > to))
            return false;
    }
    eraseAddr(which) = static_cast<uint32_t>(v);
    return true;
}

bool sectorRows(const std::vector<std::string>& names, std::vector<SelectionRow>& rows)
{
    rows.clear();
    if (deviceBlocks().resou.empty() || deviceBlocks().resod.empty())
        return false;
    // The low bit tells which end of the device the list starts at. For a 0x100000 byte device
    // with a first size of 16, the first row is 0FC000-0FFFFF from the top or 000000-003FFF from
    // the bottom.
    const bool fromTop = (resodU16(6) & 1) != 0;
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(devCtx().devSize) - 1;
    const std::vector<uint32_t> sizes = sectorSizes();
    char text[64];
    // Stops at the shorter of the two lists, so fixed names without a sector get no row.
    for (std::size_t i = 0; i < sizes.size() && i < names.size(); ++i) {
        const int64_t bytes = static_cast<int64_t>(sizes[i]) * 1024;
        int64_t first, last;
        if (fromTop) {
            first = high - bytes + 1;
            last = high;
            high -= bytes;
        } else {
            first = low;
            last = low + bytes - 1;
            low += bytes;
        }
        std::snprintf(text, sizeof text, "%06lX-%06lX %ldk", static_cast<unsigned long>(first),
                      static_cast<unsigned long>(last), static_cast<long>(sizes[i]));
        rows.push_back(checkRow(names[i], static_cast<uint32_t>(i), false, text));
    }
    return true;
}

void editEraseParams(IEraseExec& exec)
{
    g_traceLog.printf("----------Erase--------------\n");
    CBitSelection& sel = exec.selection(optionWord());
    std::vector<SelectionRow> rows;
    switch (eraseKind()) {
    case 0x20:
        exec.accept(0);
        return;
    case 0x40: {
        SelectionRow from, to;
        from.name = translate("Erase from");
        from.kind = ROW_SPIN;
        from.text = "000000";
        to.name = translate("Erase   to");
        to.kind = ROW_SPIN;
        to.id = 1;
        to.text = "0FFFFF";
        rows = {from, to};
        if (runDialog(sel, [&](IDialogRunner& r) { return r.runSelectDialog(rows); }) != DLG_OK)
            return;
        EngineContext& e = engineCtx();
        uint8_t* s = sel.target();
        if (!s)
            return;
        // Block numbers of 64 KB, clipped to the 128 blocks the mask holds.
        s[0] = static_cast<uint8_t>(std::min<uint64_t>(e.eraseFrom / 0x10000, 128));
        // The end is exclusive, hence the + 1: eraseTo 0x0FFFFF gives 16, so the range covers
        // blocks 0 to 15. The 64-bit sum keeps 0xFFFFFFFF from wrapping to 0.
        s[1] = static_cast<uint8_t>(std::min<uint64_t>((static_cast<uint64_t>(e.eraseTo) + 1) / 0x10000, 128));
        s[2] = s[3] = 0;
        exec.accept(static_cast<int>(rows.size()));
        return;
    }
    case 0x60:
        if (!sectorRows(numberedSectors(), rows))
            return;
        break;
    case 0x80:
        if (!sectorRows(translated({"BOOT block", "First  Parameter block", "Second Parameter block", "Main block 0",
                                    "Main block 1", "Main block 2", "Main block 3", "Main block 4", "Main block 5",
                                    "Main block 6", "Main block 7"}),
                        rows))
            return;
        break;
    default:
        return;
    }
    if (runDialog(sel, [&](IDialogRunner& r) { return r.runEraseDialog(156, translate("Erase configuration"), rows, sel); }) ==
        DLG_OK)
        exec.accept(static_cast<int>(rows.size()));
}

void editProtectParams(IEraseExec& exec)
{
    CBitSelection& sel = exec.selection(0);
    std::vector<SelectionRow> rows;
    // Two bits give 0 to 3: 1 is protection by sector, 2 a top and a bottom boot block, 3 a single
    // boot block. For example 0x400 / 0x200 = 2.
    const int kind = (optionWord() & 0x600) / 0x200;
    if (kind == 1) {
        if (!sectorRows(numberedSectors(), rows))
            return;
        const int answer = runDialog(
            sel, [&](IDialogRunner& r) { return r.runEraseDialog(157, translate("Protect configuration"), rows, sel); });
        if (answer == DLG_OK)
            exec.accept(static_cast<int>(rows.size()));
        else if (answer == DLG_UNPROTECT_ALL)
            exec.acceptAll();
        return;
    }
    if (kind == 2) {
        // These rows start ticked from the current bits, unlike the sector rows, which start
        // clear.
        rows.push_back(checkRow(translate("TOP Boot block"), 1, sel.getBit(1)));
        rows.push_back(checkRow(translate("BOTTOM Boot block"), 2, sel.getBit(2)));
    } else if (kind == 3) {
        rows.push_back(checkRow(translate("Boot block"), 1, sel.getBit(1)));
    }
    if (runDialog(sel, [&](IDialogRunner& r) { return r.runEraseDialog(222, translate("Protect configuration"), rows, sel); }) ==
        DLG_OK)
        exec.accept(static_cast<int>(rows.size()));
}

void editSecretParams(IEraseExec& exec)
{
    CBitSelection& sel = exec.selection(0);
    std::vector<std::string> names;
    DeviceContext& d = devCtx();
    bool lockBits = false;
    if (d.devClass == 2) {
        names = translated({"CCB lock bits", "PCCB LOC0", "PCCB LOC1", "UPROM DED", "UPROM DEI"});
        if (d.devName && strcasecmp(d.devName, "87c196kb") == 0)
            names.resize(3);
        lockBits = true;
    } else if (optionWord() & 0x4000) {
        names = translated({"Lock Bit 1", "Lock Bit 2", "Boot Lock Bit 01", "Boot Lock Bit 02", "Boot Lock Bit 11",
                            "Boot Lock Bit 12"});
    } else {
        const int bits = optionWord() & 3;
        // With a single lock bit there is nothing to choose, so acceptAll() is called without a
        // dialog. For 2 or 3 the value is also the number of names used.
        if (bits == 1) {
            exec.acceptAll();
            return;
        }
        const std::vector<std::string> all = translated({"First  lock bit", "Second lock bit", "Third  lock bit"});
        names.assign(all.begin(), all.begin() + bits);
    }
    std::vector<SelectionRow> rows;
    // Row i stands for bit i: its id is the bit's value, 1, 2, 4 and so on, while getBit() takes
    // the index.
    for (std::size_t i = 0; i < names.size(); ++i)
        rows.push_back(checkRow(names[i], 1u << i, sel.getBit(static_cast<unsigned>(i))));
    if (runDialog(sel, [&](IDialogRunner& r) { return r.runSecretDialog(rows, sel); }) != DLG_OK)
        return;
    // The lock-bit write belongs to the command's own executor; an action's
    // executor only takes the rows, so editing it never writes the device.
    if (lockBits && &exec == &secrExec()) {
        post([] { engineCtx().opResultCode = miscwr(MISC_LOCK_BITS, engineCtx().secretSel.data(), false); });
        return;
    }
    exec.accept(static_cast<int>(rows.size()));
}

// A full copy in the context, separate from the one CBitSelection::save() makes, so both can be
// held at once.
void keepSecretCopy() { engineCtx().secretCopy = engineCtx().secretSel; }
void restoreSecretCopy() { engineCtx().secretSel = engineCtx().secretCopy; }
bool testSecretBit(unsigned i) { return i < kSelectionSize * 8 && testBit(engineCtx().secretSel.data(), i); }
void setSelectionBit(uint8_t* selection, unsigned i, bool on)
{
    if (selection && i < kSelectionSize * 8)
        setBit(selection, i, on ? 1 : 0);
}
