/*
 * Supplies the constant parameter tables and the conversions between stored integers and text. A
 * set lists record numbers, and each number leads to a key, caption, type and limits. The type
 * decides the unit of the stored value: a table index, a count, or steps of 50 mA, 25 microseconds
 * or 0.05 V. valueText() writes the form that the parameter base reads back, while voltageText()
 * and voltageParse() handle the voltages in both directions.
 */
#include "devdb/param_tables.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace {

// Library-limited records carry no limits of their own.
constexpr ParRecord kRecords[kParRecordCount] = {
    {"tim2", "Longitude of program pulse", 2, 4, 100},
    {"nwr", "Number of program pulses (N*256)", 4, 1, 255},
    {"ndw", "Number of additional program pulses", 4, 0, 255},
    {"ivcc", "Power current protection level", 0, 0, 3},
    {"ivpp", "Upr current protection level", 1, 0, 7},
    {"vcp", "Power voltage", 5, 0, 0},
    {"up1", "Voltage on output pins", 5, 0, 0},
    {"up2", "Voltage on CS", 5, 0, 0},
    {"up1", "Voltage at first program series", 5, 160, 200},
    {"up2", "Voltage at second program series", 5, 200, 250},
    {"up3", "Voltage at third program series", 5, 250, 270},
    {"vcr", "Power voltage while reading", 5, 36, 130},
    {"vc1", "First power voltage while testing", 5, 36, 130},
    {"vc2", "Second power voltage while testing", 5, 36, 130},
    {"upr", "Programming voltage", 5, 36, 500},
    {"vcp", "Power voltage while programming", 5, 36, 130},
    {"vcb", "Power voltage while blank checking", 5, 36, 130},
    {"tim", "Longitude of program pulse", 3, 1, 4000},
    {"nwr", "Max number of program pulses", 4, 1, 255},
    {"ndw", "Number of additional program pulses", 4, 0, 255},
    {"up1", "Uea voltage (pin 7)", 5, 100, 500},
    {"upr", "Upr voltage (pin 25)", 5, 100, 500},
    {"up2", "Udd voltage (pin 26)", 5, 100, 500},
    {"vcp", "Power voltage for 'OR' & 'XOR'", 5, 60, 256},
    {"up1", "Voltage on addres inputs & CS pins for 'AND'", 5, 100, 500},
    {"upr", "Voltage on pin '1' (Ufe)", 5, 100, 500},
    {"up2", "Voltage on data input & CS pins for 'OR'", 5, 100, 500},
    {"up3", "Voltage on data input pins for 'XOR'", 5, 100, 500},
    {"vcp", "Power voltage while programming", 5, 60, 256},
    {"up1", "Voltage on address input & output pins", 5, 100, 500},
    {"up2", "Voltage for programming secret bit", 5, 100, 500},
    {"uhh", "High voltage to read IDENT", 5, 100, 500},
    {"upr", "Programming voltage", 6, 100, 301},
    {"vc1", "Margin voltage for Blank Check ARRAY", 5, 60, 130},
    {"vc2", "Margin voltage for Blank Check ARCH", 5, 60, 130},
    {"vcr", "Margin voltage for Final Verify ARRAY", 5, 60, 130},
    {"vcb", "Margin voltage for Final Verify ARCH", 5, 60, 130},
    {"tim1", "Longitude of bulk erase pulse", 7, 0, 8},
    {"tim", "Longitude of program pulse", 8, 0, 32},
    {"vcp", "Vcc_PROGRAM", 9, 60, 161},
    {"vc1", "Vcc_CALLENGE", 9, 60, 161},
    {"vc2", "Vcc_BOOST", 9, 60, 161},
    {"uhh", "High voltage to read IDENT", 10, 60, 301},
    {"upr", "Programming voltage", 10, 60, 301},
    {"upr", "Programming voltage", 11, 80, 300},
    {"vcr", "Vcc_Final_Verify", 9, 60, 161},
    {"vcb", "Vcc_Blank_Check", 9, 60, 161},
    {"up1", "Voltage on output pins", 5, 260, 340},
    {"vc1", "First power voltage while testing", 5, 90, 110},
    {"vc2", "Second power voltage while testing", 5, 90, 110},
    {"tim1", "Longitude of bulk erase pulse", 3, 1, 4000},
};

// Record numbers, 0-terminated.
constexpr uint8_t kNone[] = {0};
// Numbers count from 1, which leaves 0 free as the terminator. The position in a fixed list is
// also the value's slot in the library's block, so reordering a list would attach values to the
// wrong parameters.
constexpr uint8_t kF0[] = {1, 2, 3, 4, 5, 0};
// These three records have zero limits in the table because their real limits stand beside the
// value in the library block.
constexpr uint8_t kL0[] = {6, 7, 8, 0};
constexpr uint8_t kF1[] = {2, 9, 10, 11, 12, 13, 14, 4, 5, 0};
constexpr uint8_t kF2[] = {15, 16, 13, 14, 12, 17, 18, 19, 20, 4, 5, 0};
constexpr uint8_t kF3[] = {16, 13, 14, 12, 17, 4, 5, 0};
constexpr uint8_t kF4[] = {15, 16, 13, 14, 12, 17, 4, 5, 0};
constexpr uint8_t kF5[] = {15, 16, 13, 14, 12, 17, 18, 19, 20, 4, 5, 0};
constexpr uint8_t kF6[] = {21, 22, 23, 18, 19, 20, 4, 5, 0};
constexpr uint8_t kF7[] = {21, 4, 5, 0};
constexpr uint8_t kF8[] = {24, 25, 26, 27, 28, 1, 2, 3, 4, 5, 0};
constexpr uint8_t kF9[] = {29, 30, 31, 1, 2, 3, 4, 5, 0};
constexpr uint8_t kF10[] = {16, 13, 14, 12, 17, 4, 0};
constexpr uint8_t kF11[] = {16, 32, 33, 34, 35, 36, 37, 38, 39, 4, 5, 0};
// The first five entries are the AutoId voltages of types 9 and 10. Their positions 0 to 4 select
// the column of the device-ID rows, so they must stay in front and in this order; kF14 follows the
// same layout.
constexpr uint8_t kF12[] = {40, 41, 42, 43, 44, 4, 5, 18, 19, 20, 0};
constexpr uint8_t kF13[] = {45, 16, 13, 14, 12, 17, 4, 5, 0};
constexpr uint8_t kF14[] = {40, 46, 47, 43, 44, 4, 5, 18, 19, 20, 0};
constexpr uint8_t kF15[] = {15, 48, 16, 13, 14, 12, 17, 1, 4, 5, 0};
constexpr uint8_t kF16[] = {1, 2, 3, 49, 50, 4, 5, 0};
constexpr uint8_t kF17[] = {15, 16, 13, 14, 12, 17, 51, 18, 4, 5, 0};

// The additional last entry is an empty set, used for set numbers outside the valid range.
constexpr ParSetDef kSets[kParSetCount + 1] = {
    {kF0, kL0},    {kF1, kNone},  {kF2, kNone},  {kF3, kNone},  {kF4, kNone},  {kF5, kNone},  {kF6, kNone},
    {kF7, kNone},  {kF8, kNone},  {kF9, kNone},  {kF10, kNone}, {kF11, kNone}, {kF12, kNone}, {kF13, kNone},
    {kF14, kNone}, {kF15, kNone}, {kF16, kL0},   {kF17, kNone}, {kNone, kNone},
};

} // namespace

const int kCurrentTable[4] = {85, 300, 600, 900};
const int kTime7Table[8] = {10, 20, 30, 40, 60, 100, 200, 500};
// Must stay in ascending order, since a requested time is matched to the first entry that is long
// enough.
const int kTime8Table[32] = {2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22,  24,  26,  28,  30,  34,
                             36, 38, 40, 44, 48, 52, 56, 60, 66, 72, 80, 90, 100, 130, 160, 200};

// No range check: the number must be at least 1 and at most kParRecordCount.
const ParRecord& parRecord(int no) { return kRecords[no - 1]; }

const ParSetDef& parSetDef(int s)
{
    // An unknown set number yields a device without parameters rather than a read outside the
    // table.
    if (s < 0 || s >= kParSetCount)
        return kSets[kParSetCount];
    return kSets[s];
}

std::string voltageText(int64_t value)
{
    // One unit is 0.05 V, or 5000 hundred-thousandths of a volt. For 225 this is 1125000: 11 whole
    // volts and a remainder of 25000, written as "11.25".
    const int64_t t = value * 5000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02ld", static_cast<int>(t / 100000),
                  static_cast<long>((t % 100000) / 1000 + ((t % 1000) > 499 ? 1 : 0)));
    return buf;
}

// Reads digits with an optional fraction and returns the nearest 0.05 V unit. It does not skip
// leading blanks, so the text must begin with the number; without digits the result is 0.
int64_t voltageParse(const char* text)
{
    // Keeps volts * 100000 at no more than about half the int64_t range, so adding the fraction
    // cannot overflow.
    constexpr int64_t kCap = std::numeric_limits<int64_t>::max() / 200000;
    int64_t volts = 0;
    const char* p = text;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Once another digit could pass the cap the value sticks there; the caller's limit then
        // reduces it.
        volts = volts <= kCap / 10 ? volts * 10 + (*p - '0') : kCap;
        ++p;
    }
    int64_t fraction = 0;
    if (*p == '.') {
        ++p;
        // Always scales to five places, padding with zeros: ".5" becomes 50000. Digits after the
        // fifth are ignored.
        for (int n = 0; n < 5; ++n) {
            fraction *= 10;
            if (std::isdigit(static_cast<unsigned char>(*p)))
                fraction += *p++ - '0';
        }
    }
    const int64_t total = volts * 100000 + fraction;
    // "12.53" is 1253000, which is 250 units and a remainder of 3000, so it rounds up to 251. An
    // exact half, such as 12.525, rounds down.
    return total / 5000 + (total % 5000 > 2500 ? 1 : 0);
}

// The output carries no unit, so setParamFromText() reads it in the type's base unit: a type-3
// value of 80 is written as "2000" and divided by 25 again on reading.
std::string valueText(int type, int64_t value)
{
    char buf[64];
    switch (type) {
    case 0:
        // The index is limited to the four entries, so 2 gives "600" and anything above 3 gives
        // "900".
        std::snprintf(buf, sizeof buf, "%03d", kCurrentTable[value < 0 ? 0 : value > 3 ? 3 : value]);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(value * 50));
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(value * 25));
        break;
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
        return voltageText(value);
    default:
        // Types 7 and 8 are written as the bare table index, not as a time.
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
        break;
    }
    return buf;
}

// Reads an optionally signed whole number after leading blanks and stops at the first other
// character, so "12.7" gives 12 and text without digits gives 0.
int64_t parseNumber64(const char* text)
{
    constexpr int64_t kCap = int64_t{1} << 50;  // far above every limit, far below overflow
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits past the cap are consumed but not added. One last multiplication may overshoot
        // it, still well inside int64_t, and the check after the loop corrects that.
        if (n < kCap)
            n = n * 10 + (*p - '0');
        ++p;
    }
    if (n > kCap)
        n = kCap;
    return negative ? -n : n;
}
