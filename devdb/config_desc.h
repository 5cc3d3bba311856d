#pragma once
// The configuration description of a device (its resou block), the
// configuration buffer built from it at each chip selection, the bit-field
// access to that buffer, and the rows of the configuration editor.
//
// An entry: a NUL-terminated name; a u32 mask (bit 31 clear: bits of the
// little-endian word at the start of the values; set: a packed field with
// its first bit number in bits 16-30 and its width mask in bits 0-15); a
// flag byte (bit 0: the entry belongs to the pre-set mask); 2^n value
// texts, n the number of mask bits (of the low 16 for a packed field).  A
// first value text beginning with the byte 1 makes a byte field: its next
// two bytes are the field's first byte (1-based) and its byte count.  An
// empty name ends the description.
//
// The configuration buffer: cfgSize value bytes, then mask 1 (cfgSize
// bytes: every bit of an applicable entry), then mask 2 (cfgSize2 bytes:
// the bits of applicable entries with flag bit 0), then room for a copy.

#include <cstdint>
#include <string>
#include <vector>

struct ConfigEntry {
    std::string name;                 // as stored (CP1251)
    uint32_t mask = 0;
    uint8_t flags = 0;
    std::vector<std::string> texts;   // the 2^n value texts, as stored
    bool byteField = false;
    uint32_t firstByte = 0;           // byte fields: 1-based
    uint32_t count = 0;
};

// The description of the current device within its resou block; an entry
// that runs past the block ends it.  Empty when the device has none.
std::vector<ConfigEntry> parseConfigDescription();
std::vector<ConfigEntry> parseConfigDescription(const uint8_t* data, std::size_t size);

// An entry applies when it is a packed field or shares a bit with the
// configuration bits of the device (resod u32 at 6).
bool entryApplies(const ConfigEntry& entry);

// Bit fields over a buffer of size bytes; bytes outside read as 0xFF and
// are never written.
uint32_t getField(const uint8_t* buffer, std::size_t size, uint32_t mask);
void setField(uint8_t* buffer, std::size_t size, uint32_t value, uint32_t mask);
// The same over the configuration values (cfgSize bytes).
uint32_t getField(uint32_t mask);
void setField(uint32_t value, uint32_t mask);
uint32_t compressBits(uint32_t value, uint32_t mask);
uint32_t expandBits(uint32_t index, uint32_t mask);
uint32_t fieldBytes(uint32_t mask);

// Called by the chip selection: 0, or -1 when the buffer cannot be had.
int allocConfigBuffer();

// The configuration editor's rows: a plain model the dialogs show.
struct ConfigChoice {
    std::string text;  // UTF-8
    uint32_t value = 0;
};

enum class ConfigRowKind : uint8_t { Choice, Edit };

struct ConfigRow {
    std::string name;  // UTF-8
    ConfigRowKind kind = ConfigRowKind::Choice;
    uint32_t mask = 0;
    uint32_t firstByte = 0;  // byte fields, 1-based
    uint32_t count = 0;
    std::vector<ConfigChoice> choices;
    uint32_t value = 0;      // bit fields: the value number shown
    std::string text;        // byte fields: the hex text
    bool enabled = true;
};

struct ConfigRowModel {
    std::vector<ConfigRow> rows;
    std::vector<ConfigEntry> entries;  // the description the rows came from
    uint32_t presetMask = 0;
};

// Fills the rows from the description and the buffer: -1 when the device
// has no description (the model is then empty).
int buildConfigRows(ConfigRowModel& model);
// The current value of entry k into its row.
void setRowFromBuffer(ConfigRowModel& model, std::size_t k);
// Every row's value into the buffer, enabled or not.
void storeConfigRows(const ConfigRowModel& model);
// The one "Device Code" row of the devices with descriptor flag bit 2.
void buildDeviceCodeRows(ConfigRowModel& model);

// A byte field's hex text back into at most count bytes at destination
// (the last pair gives the first byte).
void parseHexBytes(const std::string& text, uint8_t* destination, std::size_t count);
// The configuration values as hex, every byte "%02X", run together.
std::string configHexText();

// The OR of the masks of the entries with flag bit 0.
uint32_t getPresetMask();
uint32_t computePresetMask(const std::vector<ConfigEntry>& entries);
// Mask 2 worked out from the description now: cfgSize2 bytes.
std::vector<uint8_t> presetBytes();

// The whole configuration buffer kept while the editor is open.
void saveConfigCopy();
void restoreConfigCopy();

void resetConfigDescState();
// Installs allocConfigBuffer as the buffers' configuration set-up.
void installConfigDescHooks();
