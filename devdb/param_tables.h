#pragma once
// The built-in programming-parameter records and sets, and the value
// encodings between stored values and their texts.

#include <cstdint>
#include <string>

struct ParRecord {
    const char* key;
    const char* caption;
    uint8_t type;
    uint16_t min;  // library-limited records take their limits from the library
    uint16_t max;  // types 6-11: the maximum also means AutoId
};

constexpr int kParRecordCount = 51;
constexpr int kParSetCount = 18;

// Record no. (1-based, as in the set lists).
const ParRecord& parRecord(int no);

struct ParSetDef {
    const uint8_t* fixed;  // record numbers, 0-terminated
    const uint8_t* lib;
};
// Set s; 18, a negative number or anything above gives the empty set.
const ParSetDef& parSetDef(int s);

// "%02d.%02ld" of a value in 0.05 V units ("05.00" for 100).
std::string voltageText(int64_t value);
// Volts with up to five fraction digits -> 0.05 V units, rounded.
int64_t voltageParse(const char* text);

// Current table of type 0 (mA) and the time tables of types 7 and 8 (ms).
extern const int kCurrentTable[4];
extern const int kTime7Table[8];
extern const int kTime8Table[32];

// The text of a stored value of a type (no AutoId resolving).
std::string valueText(int type, int64_t value);

// Saturating decimal number at the start of text (after an optional sign).
int64_t parseNumber64(const char* text);
