/*
 * Turns the ident block of a device into rows of a two-column table and shows the result.
 * readIdentBytes fetches the block with one request, buildIdentTable takes the layout code from
 * its first two bytes, and addLayout picks the rows for that code. The rows are appended through
 * identLine, identPair and identDump to a single table kept in the engine context. That table is
 * shared state: it is cleared before a new report and keeps its rows afterwards, so identTable can
 * hand it out. Layout data starts at byte 2.
 */
#include "engine/ident_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/draw_list.h"
#include "common/lang.h"
#include "common/messages.h"
#include "engine/engine_context.h"
#include "engine/op_shared.h"
#include "engine/transfers.h"
#include "common/hooks.h"
#include "link/request_queue.h"
#include "platform/codepage.h"

namespace {

// Formats into a 512-byte stack buffer, so longer text is cut at 511 characters. The list is used
// up by the call: the caller may not read args again and still has to call va_end.
std::string vformat(const char* fmt, va_list args)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    return buf;
}

// Every access to the ident table goes through here, so no row is added before the font and
// spacing are set. The flag sits beside the table in the engine context, and the styling therefore
// runs once, not once per report.
CUDrawList& table()
{
    EngineContext& e = engineCtx();
    if (!e.identStyled) {
        e.identFont.setFace("Arial");
        e.identFont.setSize(15);
        e.identTable.setSpacing(10, 0);
        e.identTable.setFont(&e.identFont);
        e.identTable.setColumnPadding(20);
        e.identStyled = true;
    }
    return e.identTable;
}

// Device bytes shown as text: printable ASCII kept, CP1251 letters converted.
std::string deviceText(const uint8_t* bytes, int count)
{
    // Stops at count or at the first zero byte, whichever comes first, so a name that fills its
    // whole field needs no terminator.
    std::string raw;
    for (int i = 0; i < count && bytes[i]; ++i)
        raw += static_cast<char>(bytes[i]);
    return cp1251ToUtf8(raw);
}

// A view of the ident block that does not own the bytes, so the block must outlive it. Indexing
// returns unsigned, which suits both the shifts and the %02X arguments. There is no range check:
// indexes have to stay below 40.
struct Block {
    const uint8_t* b;
    unsigned operator[](int i) const { return b[i]; }
    bool bit(int byte, int n) const { return (b[byte] >> n) & 1; }
};

// Lock-bit words: by default a 0 is "ON" (programmed).
const char* lockWord(bool bitValue, const char* on = "ON", bool oneIsOn = false)
{
    // With the default polarity a 0 bit equals oneIsOn and gives the ON word; with oneIsOn set, a
    // 1 bit does. Callers may pass a padded word such as "ON " to match the width of "OFF".
    return bitValue == oneIsOn ? on : "OFF";
}

void mfr(const Block& b) { identLine(0, false, "Manufacturer code: %02XH", b[2]); }
void dev2(const Block& b) { identLine(0, false, "Device code: %02XH,%02XH", b[3], b[4]); }
void cfg(const Block& b, int n) { identLine(0, false, "Configuration: %02XH", b[n]); }
// The fuse bytes sit at 6, 7 and 8; layouts without an extended byte pass false so that byte 8 is
// not shown. With raw set the labels bypass translation.
void fuses(const Block& b, bool extended, bool raw = true)
{
    identLine(0, raw, "Fuse Low Byte     : %02XH", b[6]);
    identLine(0, raw, "Fuse High Byte    : %02XH", b[7]);
    if (extended)
        identLine(0, raw, "Fuse Extended Byte: %02XH", b[8]);
}
// Reads bits 0 and 1 of byte 10, where 0 means ON: a value of 0xFE shows LB1 ON and LB2 OFF.
void lockBits(const Block& b, const char* on = "ON")
{
    identLine(0, true, "LB1 %s", lockWord(b.bit(10, 0), on));
    identLine(0, true, "LB2 %s", lockWord(b.bit(10, 1), on));
}
// Uses bits 2 to 5 of the same byte 10 that lockBits reads, again with 0 as ON: 0xFB shows only
// Boot Lock Bit01 as ON.
void bootLocks(const Block& b, const char* on = "ON ")
{
    identLine(0, true, "Boot Lock Bit01 %s", lockWord(b.bit(10, 2), on));
    identLine(0, true, "Boot Lock Bit02 %s", lockWord(b.bit(10, 3), on));
    identLine(0, true, "Boot Lock Bit11 %s", lockWord(b.bit(10, 4), on));
    identLine(0, true, "Boot Lock Bit12 %s", lockWord(b.bit(10, 5), on));
}
// Adds the same bytes twice, as a hex row and then as a character row. from + count must stay
// within the 40-byte block; the furthest use is layout 8, which ends at 14 + 20 = 34.
void dump(const Block& b, int from, int count)
{
    identDump(0, false, count, b.b + from);
    identDump(0, true, count, b.b + from);
}
// The polarity is the reverse of lockBits: here a 1 is ON, so 0x05 shows LB1 ON, LB2 OFF and LB3
// ON.
void lb3(const Block& b, int byte)
{
    identLine(0, true, "LB1 %s", lockWord(b.bit(byte, 0), "ON", true));
    identLine(0, true, "LB2 %s", lockWord(b.bit(byte, 1), "ON", true));
    identLine(0, true, "LB3 %s", lockWord(b.bit(byte, 2), "ON", true));
}
// Takes four complete formats, not a number to insert, because identLine hands the whole string to
// translateFormat.
void calibration4(const Block& b, const char* f0, const char* f1, const char* f2, const char* f3)
{
    identLine(0, false, f0, b[11]);
    identLine(0, false, f1, b[12]);
    identLine(0, false, f2, b[13]);
    identLine(0, false, f3, b[14]);
}

// Maps a layout code to its rows, in display order. The meaning of a byte depends on the layout:
// byte 6 is the configuration in layout 1 but the low fuse byte in layout 19. An unknown code
// still adds one row, so the table is not left empty.
void addLayout(int code, const Block& b)
{
    switch (code) {
    case 0:
        mfr(b);
        identLine(0, false, "Device code:       %02XH", b[3]);
        break;
    case 1: mfr(b); dev2(b); cfg(b, 6); lockBits(b); break;
    case 2:
        mfr(b);
        identLine(0, false, "Device code: %02XH", b[3]);
        cfg(b, 4);
        break;
    // The low byte comes first: bytes 0x34, 0x12 show as 1234H. The 3 in %03X is only a minimum
    // width, so a fourth digit is not lost.
    case 3: identLine(0, false, "Device code: %03XH", b[3] << 8 | b[2]); break;
    case 4:
        identLine(0, false, "Manufacturer code: %03XH", b[5] << 8 | b[4]);
        identLine(0, false, "Device code: %03XH", b[3] << 8 | b[2]);
        break;
    case 5:
        identLine(0, false, "Manufacturer ID:");
        dump(b, 2, 8);
        identLine(0, false, "User row:");
        dump(b, 10, 8);
        break;
    case 6:
        identLine(0, false, "Manufacturer ID:");
        dump(b, 2, 9);
        identLine(0, false, "User row:");
        dump(b, 11, 8);
        break;
    case 7: mfr(b); dev2(b); break;
    case 8:
        identLine(0, false, "Manufacturer ID:");
        dump(b, 2, 12);
        identLine(0, false, "User row:");
        dump(b, 14, 20);
        break;
    case 9:
        mfr(b);
        identLine(0, false, "Device code: %02XH", b[3]);
        cfg(b, 4);
        lb3(b, 5);
        break;
    case 10:
        mfr(b);
        identLine(0, false, "Device code: %02XH,%02XH,%02XH", b[3], b[4], b[5]);
        identLine(0, false, "Configuration 0: %02XH", b[6]);
        identLine(0, false, "Configuration 1: %02XH", b[7]);
        lb3(b, 8);
        break;
    case 11:
        // The cast matches the h in the format and loses nothing, since two bytes cannot exceed
        // 0xFFFF.
        identLine(0, false, "Signature Word: %04hXH", static_cast<unsigned short>(b[3] << 8 | b[2]));
        identLine(0, false, "Program Vpp: %02XH", b[4]);
        identLine(0, false, "Program Vcc: %02XH", b[5]);
        break;
    case 12:
        identLine(0, false, "Manufacturer ID: %02XH", b[2]);
        identLine(0, false, "User row:");
        dump(b, 10, 8);
        break;
    // The name in bytes 2 to 9 becomes the left cell and the revision in byte 10 the right one.
    // The temporary string lives until the end of the full call, which keeps its c_str() pointer
    // valid inside identPair.
    case 13: identPair(0, false, "%.8s RevID", "%02XH", deviceText(b.b + 2, 8).c_str(), b[10]); break;
    case 14:
        // Here the revision is at byte 12, because the two designators occupy bytes 10 and 11.
        identPair(0, false, "%.8s RevID", "%02XH", deviceText(b.b + 2, 8).c_str(), b[12]);
        identLine(0, false, "Device designator %02XH", b[10]);
        identLine(0, false, "Algorithm designator %02XH", b[11]);
        break;
    case 15:
        // The format begins with '%', so identLine finds an empty prefix and the name lands in the
        // second column.
        identLine(0, false, "%.8s", deviceText(b.b + 2, 8).c_str());
        identLine(0, false, "Device designator %02XH", b[10]);
        identLine(0, false, "Algorithm designator %02XH", b[11]);
        break;
    case 16:
        identLine(0, false, "Manufacturer ID:");
        dump(b, 2, 8);
        identLine(0, false, "User row:");
        dump(b, 18, 2);
        break;
    case 17: mfr(b); dev2(b); cfg(b, 5); break;
    case 18:
        identLine(0, false, "Manufacturer Code: %02XH", b[2]);
        identLine(0, false, "Family Code: %02XH", b[3]);
        identLine(0, false, "Device code: %02XH,%02XH", b[4], b[5]);
        identLine(0, true, "Hardware security byte: %02XH", b[6]);
        identLine(0, true, "Boot status byte: %02XH", b[7]);
        identLine(0, true, "Software Boot Vector: %02XH", b[8]);
        identLine(0, true, "Copy of Hardware security byte: %02XH", b[9]);
        identLine(0, true, "Software security byte: %02XH", b[10]);
        break;
    case 19:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte: %02XH", b[11]);
        fuses(b, false);
        lockBits(b);
        bootLocks(b);
        break;
    case 20:
        mfr(b);
        dev2(b);
        for (int i = 11; i <= 14; ++i)
            identLine(0, false, "Calibration Byte  : %02XH", b[i]);
        fuses(b, true);
        lockBits(b);
        bootLocks(b);
        break;
    case 21: mfr(b); dev2(b); cfg(b, 6); lockBits(b); bootLocks(b); break;
    case 22:
    case 23:
        mfr(b);
        dev2(b);
        calibration4(b, "Calibration Byte 0: %02XH", "Calibration Byte 1: %02XH", "Calibration Byte 2: %02XH",
                     "Calibration Byte 3: %02XH");
        fuses(b, false);
        lockBits(b);
        // Layouts 22 and 23 differ only in these boot lock rows.
        if (code == 23)
            bootLocks(b, " ON");
        break;
    case 24:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte: %02XH", b[11]);
        cfg(b, 6);
        lockBits(b);
        break;
    case 25: {
        // The two ID bytes are stored behind the 14 configuration bytes but are shown first.
        identLine(0, true, "DEVID1: %02XH", b[16]);
        identLine(0, true, "DEVID2: %02XH", b[17]);
        static const char* const kConfig[14] = {
            "CONFIG1L: %02XH", "CONFIG1H: %02XH", "CONFIG2L: %02XH", "CONFIG2H: %02XH", "CONFIG3L: %02XH",
            "CONFIG3H: %02XH", "CONFIG4L: %02XH", "CONFIG4H: %02XH", "CONFIG5L: %02XH", "CONFIG5H: %02XH",
            "CONFIG6L: %02XH", "CONFIG6H: %02XH", "CONFIG7L: %02XH", "CONFIG7H: %02XH"};
        // Label i belongs to byte 2 + i, so the last one, CONFIG7H, reads byte 15, just before
        // DEVID1 at 16. A change in the order of the labels would move the values to wrong names.
        for (int i = 0; i < 14; ++i)
            identLine(0, true, kConfig[i], b[2 + i]);
        break;
    }
    case 26: {
        mfr(b);
        dev2(b);
        identLine(0, true, "UCFG1: %02XH", b[5]);
        identLine(0, true, "UCFG2: %02XH", b[6]);
        identLine(0, true, "Boot Vector: %02XH", b[7]);
        identLine(0, false, "Status Byte: %02XH", b[8]);
        static const char* const kSectors[8] = {
            "Security byte, sector 0: %02XH", "Security byte, sector 1: %02XH", "Security byte, sector 2: %02XH",
            "Security byte, sector 3: %02XH", "Security byte, sector 4: %02XH", "Security byte, sector 5: %02XH",
            "Security byte, sector 6: %02XH", "Security byte, sector 7: %02XH"};
        // Sector i is at byte 9 + i, which puts sector 7 at byte 16.
        for (int i = 0; i < 8; ++i)
            identLine(0, true, kSectors[i], b[9 + i]);
        break;
    }
    case 27:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte: %02XH", b[11]);
        fuses(b, false);
        lockBits(b, " ON");
        break;
    case 28:
        mfr(b);
        dev2(b);
        cfg(b, 6);
        // In this layout the lock bits are bits 1 and 2 of byte 10, one place higher than lockBits
        // expects, so that helper cannot be used.
        identLine(0, true, "LB1 %s", lockWord(b.bit(10, 1)));
        identLine(0, true, "LB2 %s", lockWord(b.bit(10, 2)));
        break;
    case 29:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte 0: %02XH", b[11]);
        identLine(0, false, "Calibration Byte 1: %02XH", b[12]);
        fuses(b, true);
        lockBits(b);
        break;
    case 30:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte  : %02XH", b[11]);
        fuses(b, true);
        lockBits(b);
        bootLocks(b);
        break;
    case 31:
        identLine(0, false, "Manufacturer Code: %02XH", b[2]);
        identLine(0, false, "Family Code: %02XH", b[3]);
        identLine(0, false, "Device code: %02XH,%02XH", b[4], b[5]);
        break;
    case 32:
        mfr(b);
        identLine(0, false, "Device code: %02XH", b[3]);
        identLine(0, false, "Option register0: %02XH", b[4]);
        identLine(0, false, "Option register1: %02XH", b[5]);
        break;
    case 33:
        mfr(b);
        dev2(b);
        identLine(0, false, "Calibration Byte: %02XH", b[11]);
        fuses(b, true, false);
        // Both bits share one row. The split falls at the first '%', so the left cell is "LB1 "
        // and the right one reads, for example, "ON, LB2 OFF".
        identLine(0, false, "LB1 %s, LB2 %s", lockWord(b.bit(10, 0)), lockWord(b.bit(10, 1)));
        break;
    case 34:
        identLine(0, true, "DEVID1: %02XH", b[9]);
        identLine(0, true, "DEVID2: %02XH", b[10]);
        identLine(0, true, "CONFIG1L: %02XH", b[2]);
        identLine(0, true, "CONFIG1H: %02XH", b[3]);
        identLine(0, true, "CONFIG2L: %02XH", b[4]);
        identLine(0, true, "CONFIG2H: %02XH", b[5]);
        // Byte 6 has no row in this layout; CONFIG3H comes from byte 7.
        identLine(0, true, "CONFIG3H: %02XH", b[7]);
        identLine(0, true, "CONFIG4L: %02XH", b[8]);
        break;
    default:
        identLine(0, false, "Unknown IDENT format");
        break;
    }
}

} // namespace

// Formats the whole line once and then divides it at the position of the first '%' in the format,
// because the text before that point is copied unchanged. "Manufacturer code: %02XH" with 0x1E
// gives the cells "Manufacturer code: " and "1EH".
void identLine(int, bool raw, const char* format, ...)
{
    // The arguments are read according to the translated format, so a translation must keep the
    // same conversions in the same order. The split position below also has to come from this
    // string, not from the original.
    const char* f = raw ? format : translateFormat(format);
    va_list args;
    va_start(args, format);
    const std::string text = vformat(f, args);
    va_end(args);
    const char* percent = std::strchr(f, '%');
    if (!percent) {
        table().addRow(new CUCellRow(text.c_str(), false));
        return;
    }
    const std::size_t prefix = static_cast<std::size_t>(percent - f);
    // A long prefix can be longer than the text once vformat has cut it; without the min, substr
    // would throw for a start past the end.
    table().addRow(new CUCellRow(std::string(f, prefix).c_str(), text.substr(std::min(prefix, text.size())).c_str()));
}

// Formats the two cells separately, since both hold a value and the single split of identLine
// could not place the border. The left cell is cut at 255 characters and the right one at 63.
void identPair(int, bool raw, const char* format1, const char* format2, const char* text1, unsigned value2)
{
    char first[256], second[64];
    std::snprintf(first, sizeof first, raw ? format1 : translateFormat(format1), text1);
    std::snprintf(second, sizeof second, raw ? format2 : translateFormat(format2), value2);
    table().addRow(new CUCellRow(first, second));
}

// Each byte gives two hex digits or one character, with a dot for anything outside 0x20 to 0x7E:
// 41 00 42 becomes "410042" or "A.B". A count of 0 leaves a row with only its label.
void identDump(int, bool ascii, int count, const uint8_t* bytes)
{
    std::string cells;
    for (int i = 0; i < count; ++i) {
        if (ascii) {
            cells += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
        } else {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            cells += hex;
        }
    }
    table().addRow(new CUCellRow(ascii ? "ASCII:" : "  HEX:", cells.c_str()));
}

// Needs no device, only a full 40-byte block. The layout code is stored low byte first, so 0x13,
// 0x00 selects layout 19.
void buildIdentTable(const uint8_t block[40])
{
    table().clear();
    const int code = block[0] | block[1] << 8;
    addLayout(code, Block{block});
}

// Returns the live table, not a copy, so its rows change with the next report.
const CUDrawList& identTable() { return table(); }

int readIdentBytes()
{
    // Cleared before the request, so a failed read leaves an empty table and not the rows of the
    // previous device.
    table().clear();
    OperationScope scope("Reading Ident information");
    if (TIP_ADDR(0x80) != 0)
        return -1;
    uint8_t block[40] = {};
    if (request(0, 0, 0x80, block, sizeof block) != 0)
        return -1;
    // Part of the normal finish: this is reached only after the request has succeeded.
    Abort();
    hooks().ReportProgress(100);
    buildIdentTable(block);
    OkBeep();
    // The scope is still alive while the box is shown, so the close of the progress window is
    // posted only after showDrawList returns.
    showDrawList(translate("Idents"), table(), MB_OK);
    return 0;
}
