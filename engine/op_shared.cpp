/*
 * Connects the device operations with the user interface and with the selected device's
 * description. Small queries read the device context, while the scopes and output functions pass
 * through the hooks. Where the output goes depends on the run mode: a window, the console or the
 * status lines of gang mode. Ranges and totals are worked out here so that the operations agree on
 * them.
 */
#include "engine/op_shared.h"

#include <algorithm>

#include "buffers/buffer_hooks.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/draw_list.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/devdb_hooks.h"
#include "engine/engine_hooks.h"
#include "engine/status_out.h"
#include "platform/codepage.h"

// An encrypt array alone is enough, so this can be true while secondMemSize is 0; such a device
// adds nothing to the progress total.
bool hasSecondSpace() { return devCtx().encUnits != 0 || devCtx().eeprSz != 0; }
bool isBootCodeSpace() { return devCtx().isBootloader; }
const char* secondSpaceWord() { return isBootCodeSpace() ? "Bootcode space" : "EEPROM"; }
uint32_t secondMemSize() { return std::min<uint32_t>(devCtx().eeprSz, kSecondMemSpace); }
bool hasConfigArea() { return devCtx().hasConfig != 0; }
bool isFuseMapPld() { return isPld() && !devCtx().isPalDevice; }
bool isPalDev() { return isPld() && devCtx().isPalDevice; }

std::string deviceNameUtf8()
{
    const char* name = devCtx().devName;
    return name ? cp1251ToUtf8(name) : std::string();
}

MemAreas getMemAreas()
{
    MemAreas areas;  // all three without the area tool bar
    mainFrameSink().getMemAreas(areas);
    return areas;
}

OperationScope::OperationScope(const char* title)
{
    if (!g_consoleMode)
        engineHooks().BeginProgress(title, false, nullptr);
}

OperationScope::OperationScope(long long from, long long to, const char* title, bool noCancel, const char* text)
{
    if (engineHooks().isScriptRunning())
        return;
    // Console mode skips only the window; the progress range is set in both modes.
    if (!g_consoleMode)
        engineHooks().BeginProgress(title, noCancel, text);
    progressRange(from, to);
}

OperationScope::~OperationScope() { postOpEnd(); }

CFreezer::CFreezer() { engineHooks().setEditorsFrozen(true); }
CFreezer::~CFreezer() { engineHooks().setEditorsFrozen(false); }

void setOpTotal(const MemAreas& areas)
{
    DeviceContext& d = devCtx();
    long long total = 0;
    // From class 8 up the whole device counts, whatever areas are chosen, and the other areas are
    // left out. Class 2 counts 0x2000 less than the device size: 0x4000 gives 0x2000.
    if (areas.isMain || d.devClass >= 8)
        total = d.devClass == 2 ? static_cast<long long>(d.devSize) - 0x2000 : d.devSize;
    if (d.devClass < 8) {
        if (hasSecondSpace() && areas.isEeprom)
            total += secondMemSize();
        if (hasConfigArea() && areas.isConfig)
            total += d.cfgSize;
    }
    // The lower limit matters for class 2, where a device size below 0x2000 would give a negative
    // total.
    progressRange(0, std::max<long long>(total, 0));
}

// With a main start of 0x2000 and a size of 0x1000, a from of 0x10 and a to of -1 become 0x2010
// and 0x3000. The -1 test has to precede the shift, or the marker would be lost. A reversed range
// collapses to an empty one at to, and a null exchanger gives an empty range at the start address.
void clampRange(IDataExch* exch, long& from, long& to)
{
    const long start = static_cast<long>(devCtx().mainStart);
    const long end = static_cast<long>(exch ? exch->size() : 0) + start;
    from = from == -1 ? start : from + start;
    to = to == -1 ? end : to + start;
    from = std::min(from, end);
    to = std::min(to, end);
    from = std::min(from, to);
}

// The areas are named only if the device has both a second space and a configuration; otherwise a
// general question is used. Note the turn of values at the end: confirm answers 0 for yes, this
// function 1.
int confirmProgram()
{
    std::string text;
    if (hasSecondSpace() && hasConfigArea()) {
        const MemAreas areas = getMemAreas();
        if (!areas.isMain && !areas.isEeprom && !areas.isConfig) {
            hooks().showMessage(translate("Error"), translate("Nothing to do"), static_cast<unsigned>(MB_OK) | MB_ICONERROR);
            return 0;
        }
        std::string list;
        auto add = [&list](const char* word) {
            if (!list.empty())
                list += ",";
            list += translate(word);
        };
        if (areas.isMain)
            add("Main ");
        if (areas.isEeprom)
            add(secondSpaceWord());
        if (areas.isConfig)
            add("Configuration ");
        text = translate("Programming ") + list;
    } else {
        text = translate("Programming device");
    }
    // Gang mode does not wait for an answer: the text becomes a status line and programming goes
    // on.
    if (isGangMode()) {
        hooks().statusLine(text, false);
        return 1;
    }
    return confirm(text + "\n\n" + translate("Are you sure ?"), 0) == 0 ? 1 : 0;
}

std::vector<std::string> drawListLines(const std::string& title, const CUDrawList& list)
{
    std::vector<std::string> lines;
    if (!title.empty())
        lines.push_back(title);
    for (const CUCellRow* row : list.rows) {
        std::string line;
        if (row->textRow) {
            // A text row uses only its first cell; one without cells becomes a blank line.
            line = row->empty() ? std::string() : (*row)[0]->text;
        } else {
            for (const CUCell* cell : *row) {
                const std::string& t = cell->text;
                if (t.empty())
                    continue;
                // A space is inserted only if neither side has one: "Device code: " and "1EH" join
                // directly, "ASCII:" and "A.B" become "ASCII: A.B". Empty cells are skipped, so
                // they leave no stray space.
                if (!line.empty() && line.back() != ' ' && t.front() != ' ')
                    line += ' ';
                line += t;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

int showDrawList(const std::string& title, const CUDrawList& list, unsigned flags)
{
    if (isGangMode() || g_consoleMode) {
        for (const std::string& line : drawListLines(title, list)) {
            if (isGangMode())
                hooks().statusLine(line, false);
            else
                hooks().conPrint(line);
        }
        // The low four bits of the flags hold the button set. Nobody is asked here, so the answer
        // is IDYES for the yes/no sets and IDOK for the rest.
        const unsigned kind = flags & 0xF;
        return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    // The record is on the stack and refers to the caller's table, so it has to be sent, not
    // posted: the receiver must be done with it when the call returns.
    TableBoxRecord record{title, &list, flags};
    return static_cast<int>(hooks().sendMainFrame(UM_TABLE_BOX, reinterpret_cast<uintptr_t>(&record), 0));
}

// Posted, not sent, so the caller does not wait for the window to close.
void postOpEnd() { hooks().postMainFrame(UM_PROGRESS_SHOW, 0, 0); }

void conPrint(const std::string& text) { hooks().conPrint(text); }
