/*
 * Keeps a table of 64 rows and two 16-bit planes in the fuse map and compares it with the words
 * read from the device. Rows are read and written through palFuse, which turns a row address and a
 * bit into a fuse number, so the planes have no storage of their own. comparePal fetches the
 * device data first, then walks the rows and has reportRow show those that differ until the user
 * stops.
 */
#include "buffers/pal_table.h"

#include <cstdio>

#include "buffers/buffer_hooks.h"
#include "buffers/fuse_map.h"
#include "common/draw_list.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"

namespace {

constexpr int kRows = 64;
constexpr int kPlane1 = 256;
constexpr uint8_t kColumn[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
constexpr char kSymbols[] = ".LH-";
constexpr int32_t kShade = 0xC8C8C8;

// The fuse of bit i of a row address, or false for a row outside the table.
bool palFuse(int row, int bit, uint32_t& fuse)
{
    // Both planes share lines of 32 fuses, plane 1 on the even and plane 0 on the odd ones. Row 1,
    // bit 9 is fuse 32 + 2 * 3 + 1 = 39; row 257, bit 9 is fuse 38. Rows 64 to 255 belong to no
    // plane.
    int plane = row >= kPlane1 ? 1 : 0;
    int r = row - plane * kPlane1;
    if (r < 0 || r >= kRows)
        return false;
    fuse = static_cast<uint32_t>(r * 32 + 2 * kColumn[bit] + (plane == 0 ? 1 : 0));
    return true;
}

char symbol(uint16_t plane0, uint16_t plane1, int bit)
{
    // Plane 0 gives the high bit of the index: no bit set shows '.', plane 1 alone 'L', plane 0
    // alone 'H' and both '-'.
    return kSymbols[((plane0 >> bit) & 1) * 2 + ((plane1 >> bit) & 1)];
}

const FontSpec& tableFont()
{
    static FontSpec* font = [] {
        auto* f = new FontSpec;
        f->setFace("Lucida Console");
        f->setSize(12);
        return f;
    }();
    return *font;
}

// A "Buf:" or "PAL:" line as cells: the label and row, then one per bit.
CUCellRow* lineRow(const char* label, int row, uint16_t p0, uint16_t p1, uint16_t o0, uint16_t o1)
{
    auto* cells = new CUCellRow;
    char head[32];
    std::snprintf(head, sizeof head, "%s %02d", label, row);
    cells->push_back(new CUCell(head));
    for (int bit = 0; bit < 16; ++bit) {
        char text[2] = {symbol(p0, p1, bit), 0};
        auto* c = new CUCell(text);
        // The four bit pairs have different symbols, so a difference in either plane shades the
        // cell.
        if (text[0] != symbol(o0, o1, bit))
            c->background = kShade;
        cells->push_back(c);
    }
    return cells;
}

// One differing row: true to go on.
bool reportRow(int count, int row, uint16_t b0, uint16_t b1, uint16_t d0, uint16_t d1)
{
    char caption[64];
    std::snprintf(caption, sizeof caption, translateFormat("%d difference's found"), count);
    std::string bufLine, palLine;
    palRowText(bufLine, "Buf:", row, b0, b1);
    palRowText(palLine, "PAL:", row, d0, d1);

    // Without a dialog nobody can stop the comparison: the rows are listed and it runs to the end.
    if (isGangMode() || g_consoleMode || !bufferHooks().hasMainWindow()) {
        for (const std::string& text : {std::string(caption), bufLine, palLine}) {
            if (isGangMode())
                hooks().statusLine(text, false);
            else
                hooks().conPrint(text);
        }
        return true;
    }
    CUDrawList table;
    table.setFont(&tableFont());
    table.addRow(new CUCellRow(caption, true));
    table.addRow(lineRow("Buf:", row, b0, b1, d0, d1));
    table.addRow(lineRow("PAL:", row, d0, d1, b0, b1));
    table.addRow(new CUCellRow(translate("Continue?"), true));
    return bufferHooks().showTableBox(translate("Comparing"), table, MB_YESNO) == IDYES;
}

} // namespace

void clearPal()
{
    for (int r = 0; r < kRows; ++r) {
        setPalRow(r, 0);
        setPalRow(r + kPlane1, 0);
    }
}

void setPalRow(int row, uint16_t bits)
{
    uint32_t fuse;
    for (int bit = 0; bit < 16; ++bit)
        if (palFuse(row, bit, fuse))
            setFuse((bits >> bit) & 1, fuse);
}

uint16_t getPalRow(int row)
{
    uint16_t bits = 0;
    uint32_t fuse;
    for (int bit = 0; bit < 16; ++bit)
        if (palFuse(row, bit, fuse) && getFuse(fuse))
            bits = static_cast<uint16_t>(bits | (1u << bit));
    return bits;
}

int comparePalRow(int row, uint16_t deviceWord, int mode)
{
    uint16_t plane = getPalRow(row);
    if (mode == 1)
        return plane == deviceWord ? 0 : -1;
    // With plane 0x00F0 a device word of 0x0010 fits, 0x0100 does not.
    if (mode == 2)
        return (deviceWord & ~plane) ? -1 : 0;
    return 0;
}

void palRowText(std::string& out, const char* label, int row, uint16_t plane0, uint16_t plane1)
{
    char head[64];
    std::snprintf(head, sizeof head, "%s %02d", label ? label : "", row);
    out = head;
    for (int bit = 0; bit < 16; ++bit) {
        out += ' ';
        out += symbol(plane0, plane1, bit);
    }
}

int comparePal(int& count, int mode)
{
    uint8_t device[256] = {};
    progressRange(0, 256);
    for (int half = 0; half < 2; ++half) {
        if (bufferHooks().request(static_cast<uint32_t>(half * 128), 0, 0, device + half * 128, 128) != 0)
            return -1;
        if (progressStep(128) != 0)
            return -1;
    }
    // Set only after both reads, so a link error or abort leaves the caller's count as it was.
    count = 0;
    for (int r = 0; r < kRows; ++r) {
        // Plane 0 fills the first 128 bytes and plane 1 the rest, low byte first: row 3 comes from
        // bytes 6 and 7, and 134 and 135.
        uint16_t d0 = static_cast<uint16_t>(device[2 * r] | device[2 * r + 1] << 8);
        uint16_t d1 = static_cast<uint16_t>(device[128 + 2 * r] | device[128 + 2 * r + 1] << 8);
        if (comparePalRow(r, d0, mode) == 0 && comparePalRow(r + kPlane1, d1, mode) == 0)
            continue;
        if (++count == 1)
            ErrorBeep();
        if (!reportRow(count, r, getPalRow(r), getPalRow(r + kPlane1), d0, d1))
            break;
    }
    return count;
}
