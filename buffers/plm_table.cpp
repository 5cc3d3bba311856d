/*
 * Keeps the product-term table of a PLM device as loose bits in the device context's plmTable and
 * reaches them in two ways: by row word (plmGetRow, plmSetRow) and by fuse number (plmFuseAddress,
 * hooked in by plmInit). Both address the same bits, so a change made through one shows in the
 * other. The line operations move whole bytes for copies and swaps but clear through the row
 * functions. plmLineCommand drives them from a fuse address and shares one line store between its
 * store and restore codes.
 */
#include "buffers/plm_table.h"

#include <algorithm>

#include "buffers/device_context.h"

namespace {

// The 48 lines of 16 bytes fill 0 to 767, so polarity starts right behind them; the outputs run
// from 784 to 1167.
constexpr uint32_t kPolarity = 768;
constexpr uint32_t kOutputs = 784;
constexpr int kLineBytes = 16;
constexpr int kOutputBytes = 8;

// Filled by command 2 and read by command 1; all zeros until then, so an early restore blanks the
// line.
PlmLineStore g_store;

std::vector<uint8_t>& table()
{
    // The table is ensured on every access, so callers need no set-up call before using a row.
    DeviceContext& d = devCtx();
    d.ensurePlmTable();
    return d.plmTable;
}

// Where bit b of a row lives, and which bit of that byte; false outside the table.
bool rowBit(int row, int b, uint32_t& byte, uint8_t& mask)
{
    // Bit order is reversed against byte order: row 2, bit 2 is byte 16 x 2 + 13 = 45, mask 2. Row
    // 258, bit 2 is the same byte with mask 1.
    if (row >= 0 && row < kPlmLines) {
        if (b > 15)
            return false;
        byte = static_cast<uint32_t>(kLineBytes * row + (15 - b));
        mask = 2;
    } else if (row >= kPlmRowPlaneB && row < kPlmRowPlaneB + kPlmLines) {
        if (b > 15)
            return false;
        byte = static_cast<uint32_t>(kLineBytes * (row - kPlmRowPlaneB) + (15 - b));
        mask = 1;
    } else if (row >= kPlmRowOutputs && row < kPlmRowOutputs + kPlmLines) {
        if (b > 7)
            return false;
        byte = kOutputs + static_cast<uint32_t>(kOutputBytes * (row - kPlmRowOutputs) + (7 - b));
        mask = 1;
    } else if (row >= kPlmRowPolarity) {
        if (b > 7)
            return false;
        byte = kPolarity + static_cast<uint32_t>(7 - b);
        mask = 1;
    } else {
        return false;
    }
    return true;
}

bool validLine(int line) { return line >= 0 && line < kPlmLines; }

void copyLine(int from, int to)
{
    std::vector<uint8_t>& t = table();
    std::copy_n(t.begin() + kLineBytes * from, kLineBytes, t.begin() + kLineBytes * to);
    std::copy_n(t.begin() + kOutputs + kOutputBytes * from, kOutputBytes, t.begin() + kOutputs + kOutputBytes * to);
}

void clearLine(int line)
{
    // Goes through plmSetRow, so only the plane and output bits fall to 0 and other bits of those
    // bytes stay.
    plmSetRow(line, 0);
    plmSetRow(kPlmRowPlaneB + line, 0);
    plmSetRow(kPlmRowOutputs + line, 0);
}

} // namespace

uint16_t plmGetRow(int row)
{
    const std::vector<uint8_t>& t = table();
    uint16_t value = 0;
    for (int b = 0; b < 16; ++b) {
        uint32_t byte;
        uint8_t mask;
        // Bits that rowBit refuses stay 0, so an output or polarity row never exceeds 255.
        if (rowBit(row, b, byte, mask) && (t[byte] & mask))
            value = static_cast<uint16_t>(value | (1u << b));
    }
    return value;
}

void plmSetRow(int row, uint16_t value)
{
    std::vector<uint8_t>& t = table();
    for (int b = 0; b < 16; ++b) {
        uint32_t byte;
        uint8_t mask;
        if (!rowBit(row, b, byte, mask))
            continue;
        if ((value >> b) & 1)
            t[byte] |= mask;
        else
            t[byte] &= static_cast<uint8_t>(~mask);
    }
}

FuseAddr plmFuseAddress(uint32_t fuse)
{
    if (fuse < 1920) {
        const uint32_t line = fuse / 40;
        const uint32_t c = fuse % 40;
        if (c < 32)
            return {kLineBytes * line + 15 - c / 2, static_cast<uint8_t>(c % 2 ? 2 : 1)};
        return {kOutputs + kOutputBytes * line + 39 - c, 1};
    }
    // The last eight fuses also run downwards: 1920 gives byte 775 and 1927 gives 768.
    if (fuse < kPlmFuseCount)
        return {2695 - fuse, 1};
    return {kPlmTableSize, 0};  // outside the table: nothing is read or written
}

void plmInit()
{
    DeviceContext& d = devCtx();
    d.fuseCount = static_cast<uint16_t>(kPlmFuseCount);
    d.pinCount = 28;
    d.fuseRow = 20;
    bufferHooks().fuseAddress = plmFuseAddress;
    // Zeroes whole bytes, unlike plmClear, which touches only the table's own bits.
    std::fill(table().begin(), table().end(), 0);
}

void plmClear()
{
    for (int line = 0; line < kPlmLines; ++line)
        clearLine(line);
    plmSetRow(kPlmRowPolarity, 0);
}

void plmReset() { plmClear(); }

void plmInsertLine(int line)
{
    if (!validLine(line))
        return;
    for (int l = kPlmLines - 2; l >= line; --l)
        copyLine(l, l + 1);
    clearLine(line);
}

void plmDeleteLine(int line)
{
    if (!validLine(line))
        return;
    for (int l = line; l < kPlmLines - 1; ++l)
        copyLine(l + 1, l);
    clearLine(kPlmLines - 1);
}

void plmSwapLines(int a, int b)
{
    // Equal lines must be refused because swap_ranges needs ranges that do not overlap.
    if (!validLine(a) || !validLine(b) || a == b)
        return;
    std::vector<uint8_t>& t = table();
    std::swap_ranges(t.begin() + kLineBytes * a, t.begin() + kLineBytes * (a + 1), t.begin() + kLineBytes * b);
    std::swap_ranges(t.begin() + kOutputs + kOutputBytes * a, t.begin() + kOutputs + kOutputBytes * (a + 1),
                     t.begin() + kOutputs + kOutputBytes * b);
}

int plmLineCommand(int code, uint32_t address, uint32_t)
{
    const int32_t signedAddress = static_cast<int32_t>(address);
    const int line = signedAddress / 40;
    // Handled before the range test, so clearing works with any address.
    if (code == 5) {
        plmClear();
        return 0;
    }
    // A line outside the table would move or write bytes outside the lines.
    if (signedAddress < 0 || !validLine(line))
        return 0;
    switch (code) {
    case 0:
        plmInsertLine(line);
        break;
    case 1:
        // The store is not emptied, so one stored line can be restored to several places.
        plmSetRow(line, g_store.planeA);
        plmSetRow(kPlmRowPlaneB + line, g_store.planeB);
        plmSetRow(kPlmRowOutputs + line, g_store.outputs);
        break;
    case 2:
        g_store.planeA = plmGetRow(line);
        g_store.planeB = plmGetRow(kPlmRowPlaneB + line);
        g_store.outputs = plmGetRow(kPlmRowOutputs + line);
        break;
    case 3:
        if (line < kPlmLines - 1)
            plmSwapLines(line, line + 1);
        break;
    case 4:
        if (line > 0)
            plmSwapLines(line, line - 1);
        break;
    case 6:
        plmDeleteLine(line);
        break;
    default:
        break;
    }
    return 0;
}

PlmLineStore& plmLineStore() { return g_store; }

void resetPlmState() { g_store = PlmLineStore{}; }

void installPlmHooks()
{
    bufferHooks().plmReset = plmReset;
    bufferHooks().plmLineCommand = plmLineCommand;
}
