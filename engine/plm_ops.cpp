/*
 * Moves the PLM table to and from the device in four blocks, plane A, plane B, outputs and
 * polarity, each through one request() followed by a progress step that can cancel. Programming
 * packs table rows into bytes; reading unpacks them and hands them to plmCheckRow(), whose mode
 * decides between storing, comparing and fit checking. Differing lines are shown one by one in a
 * table that pairs buffer and device. Neither path ends the exchange on success: that is left to
 * the caller.
 */
#include "engine/plm_ops.h"

#include <cstdio>
#include <string>

#include "buffers/plm_table.h"
#include "common/draw_list.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "engine/engine_context.h"
#include "engine/op_shared.h"
#include "engine/transfers.h"

namespace {

// Bytes moved in a full pass, 241; it must equal the sum of the progressStep() calls for the
// progress to reach its end.
constexpr uint32_t kPlmTotal = 96 + 96 + 48 + 1;
constexpr int32_t kLineShade = 0xC8C8C8;

const FontSpec* diffFont()
{
    EngineContext& e = engineCtx();
    if (!e.plmFont) {
        e.plmFont = std::make_unique<FontSpec>();
        e.plmFont->setFace("Lucida Console");
        e.plmFont->setSize(12);
    }
    return e.plmFont.get();
}

// Bit pairs index the string as p + 2 * a: both clear gives '.', only p set 'L', only a set 'H',
// both set '-'. Bit 15 comes first.
std::string termCells(uint16_t a, uint16_t p)
{
    std::string s = " ";
    for (int b = 15; b >= 0; --b)
        s += ".LH-"[((p >> b) & 1) + 2 * ((a >> b) & 1)];
    return s + " ";
}

std::string outputCells(uint16_t o)
{
    std::string s = " ";
    for (int b = 7; b >= 0; --b)
        s += ((o >> b) & 1) ? '.' : 'A';
    return s + "  ";
}

CUCellRow* lineRow(const char* label, int line, uint16_t a, uint16_t p, uint16_t o)
{
    char head[32];
    std::snprintf(head, sizeof head, " %s%02d ", label, line);
    return new CUCellRow(head, termCells(a, p).c_str(), outputCells(o).c_str());
}

uint16_t wordAt(const uint8_t* bytes, int i) { return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); }

} // namespace

int plmProgram()
{
    progressRange(0, kPlmTotal);
    uint8_t data[96];
    for (int plane = 0; plane < 2; ++plane) {
        for (int l = 0; l < kPlmLines; ++l) {
            const uint16_t w = plmGetRow(plane * kPlmRowPlaneB + l);
            // Low byte first, the order wordAt() expects when the planes are read back.
            data[2 * l] = static_cast<uint8_t>(w);
            data[2 * l + 1] = static_cast<uint8_t>(w >> 8);
        }
        if (request(static_cast<uint32_t>(plane * kPlmRowPlaneB), 0x80, 0, data, 96) != 0 || progressStep(96) != 0)
            return -1;
    }
    for (int l = 0; l < kPlmLines; ++l)
        data[l] = static_cast<uint8_t>(plmGetRow(kPlmRowOutputs + l));
    if (request(kPlmRowOutputs, 0x80, 0, data, 48) != 0 || progressStep(48) != 0)
        return -1;
    data[0] = static_cast<uint8_t>(plmGetRow(kPlmRowPolarity));
    if (request(kPlmRowPolarity, 0x80, 0, data, 1) != 0 || progressStep(1) != 0)
        return -1;
    return 0;
}

int plmCheckRow(int row, uint16_t deviceValue, int mode, uint16_t mask)
{
    switch (mode) {
    case 0:
        plmSetRow(row, deviceValue);
        return 0;
    case 1:
        return plmGetRow(row) == (deviceValue & mask) ? 0 : -1;
    case 2:
        // Fails when the device has a 1 where the table has a 0. With mask 0xFF, device 0x05
        // against table 0x04 leaves 0x01 and fails, while device 0x04 against table 0x05 passes.
        return (mask & deviceValue & static_cast<uint16_t>(~plmGetRow(row))) ? -1 : 0;
    default:
        return 0;
    }
}

void buildPlmDiffTable(CUDrawList& table, int count, int line, uint16_t devA, uint16_t devB, uint16_t devO)
{
    table.setSpacing(0, 0);
    table.setColumnIndent(1, 7);
    table.setColumnIndent(2, 3);
    table.setFont(diffFont());
    char caption[48];
    std::snprintf(caption, sizeof caption, "%d difference's found", count);
    table.addRow(new CUCellRow(caption, false));
    table.addRow(new CUCellRow(" ", false));
    table.addRow(lineRow("Buf.:", line, plmGetRow(line), plmGetRow(kPlmRowPlaneB + line),
                         plmGetRow(kPlmRowOutputs + line)));
    table.addRow(lineRow("PLM :", line, devA, devB, devO));
    for (int r = 2; r <= 3; ++r)
        for (int c = 0; c < 3; ++c)
            table.setCellBkColor(r, c, kLineShade);
}

int plmReadCompare(int& count, int mode)
{
    count = 0;
    progressRange(0, kPlmTotal);
    uint8_t planeA[96], planeB[96], outputs[48], polarity[1];
    if (request(0, 0, 0, planeA, 96) != 0 || progressStep(96) != 0)
        return -1;
    if (request(kPlmRowPlaneB, 0, 0, planeB, 96) != 0 || progressStep(96) != 0)
        return -1;
    if (request(kPlmRowOutputs, 0, 0, outputs, 48) != 0 || progressStep(48) != 0)
        return -1;
    for (int l = 0; l < kPlmLines; ++l) {
        const uint16_t a = wordAt(planeA, l);
        const uint16_t b = wordAt(planeB, l);
        const uint16_t o = outputs[l];
        // In mode 0 plmCheckRow() returns 0 each time, so the || chain runs all three calls and
        // all three rows are stored. In the other modes it may stop early, which loses nothing
        // because they only test.
        const bool differs = plmCheckRow(l, a, mode, 0xFFFF) != 0 ||
                             plmCheckRow(kPlmRowPlaneB + l, b, mode, 0xFFFF) != 0 ||
                             plmCheckRow(kPlmRowOutputs + l, o, mode, 0xFF) != 0;
        if (!differs)
            continue;
        ++count;
        CUDrawList table;
        buildPlmDiffTable(table, count, l, a, b, o);
        // Cancel ends the comparison with the count so far, before the polarity is read.
        if (showDrawList("", table, MB_OKCANCEL) == IDCANCEL)
            return count;
        if (count == 1)
            ErrorBeep();
    }
    if (request(kPlmRowPolarity, 0, 0, polarity, 1) != 0 || progressStep(1) != 0)
        return -1;
    if (plmCheckRow(kPlmRowPolarity, polarity[0], mode, 0xFF) != 0) {
        ++count;
        if (count == 1)
            ErrorBeep();
    }
    return count;
}
