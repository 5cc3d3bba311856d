#pragma once
// The device library index: the device base at the front of a model's module
// library file (qm401.mlb, qm505.mlb), read into memory and checked, plus
// positioned reads of the per-device parts while the file stays open.  All
// names and texts are Windows-1251 bytes as stored.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr std::size_t kTrailerSize = 30;
constexpr std::size_t kIndexRecordSize = 10;
constexpr std::size_t kDescrSize = 25;
constexpr std::size_t kModuleNameSize = 10;
constexpr std::size_t kResodMinSize = 24;  // shorter blocks are read zero-padded
constexpr int kMaxIdentBytes = 10;

// Index record flag bits.
enum : uint8_t {
    DEV_FLAG_WIDTH = 0x1F,
    DEV_FLAG_NEVER_MARKED = 0x20,  // the module-directory scan leaves it alone
    DEV_FLAG_MODULE = 0x40,        // its module is present: selectable
    DEV_FLAG_TRANSLIT = 0x80,      // the name is also kept transliterated
};

// One 10-byte record of the device index.
struct DevRecord {
    uint16_t nameOffset = 0;
    uint32_t devSize = 0;
    uint8_t type = 0;
    uint8_t manuf = 0;  // manufacturer entry manuf + 1
    uint8_t devClass = 0;
    uint8_t flags = 0;
    int index = 0;  // position in the index
};

// A device's 25-byte descriptor, read field by field from the stored bytes.
struct DevDescr {
    std::array<uint8_t, kDescrSize> raw{};

    uint16_t resodSize() const;
    uint32_t resodOffset() const;
    int16_t optionWord() const;
    std::string ext() const;  // the default file extension
    uint8_t inio() const { return raw[12]; }
    uint8_t identCountRaw() const { return raw[13]; }
    int identCount() const;  // at most kMaxIdentBytes
    const uint8_t* identInfo() const { return &raw[13]; }  // count, then the bytes
    int8_t paramSet() const { return static_cast<int8_t>(raw[24]); }
};

struct LibTrailer {
    uint16_t headerSize = 0;
    uint16_t nManuf = 0;
    uint16_t nTypes = 0;
    uint32_t namesSize = 0;
    uint8_t nCommon = 0;
    uint8_t nDevPar = 0;
    uint16_t crc = 0;
    uint32_t baseSize = 0;
    uint32_t nDev = 0;
    std::array<uint8_t, kTrailerSize> raw{};  // with the checksum field 0
};

struct DevLibrary {
    FILE* file = nullptr;
    std::string path;

    LibTrailer trailer;
    int64_t trailerPos = 0;
    int64_t baseStart = 0;
    int64_t descrPos = 0;  // all positioned reads count from here
    int nDev = 0;
    int valueBytes = 0;  // V = (nCommon + 3 x nDevPar) x 2

    std::vector<char> header;
    std::vector<char> names;
    std::vector<char> namesWork;  // transliterated names
    std::vector<DevRecord> index;
    bool transliterated = false;  // the active set is namesWork
    uint64_t generation = 0;      // changes with the index and the active set
    std::vector<const char*> manufNames;
    std::vector<const char*> typeNames;

    // The device data of the last loadDevData / readDevDescr.  Its resod
    // (at least kResodMinSize bytes when present) and resou blocks live in
    // the buffers' deviceBlocks(), where the device set-ups read them.
    DevDescr descr;
    std::vector<uint16_t> values;  // nCommon values, then nDevPar triples

    // Everything freed and closed (tests).
    void reset();
};

// Opens the library file read-only and keeps it open; closes any previous one.
bool openDevLibrary(const std::string& path);
void closeDevLibrary();
const std::string& devLibraryPath();

// 0, -1 no file or no length, -2 format or checksum error or short read, -3 no memory.
int loadDevBase();
bool checkDevBase(uint16_t stored);
void upcaseNames();

int readDevDescr(int i);
int mlbRead(void* buf, int64_t offset, std::size_t n);
int readDevRecord(int i, void* buf, std::size_t n);
int readDevBlock(void* buf, int64_t offset, std::size_t n);
// Device i's descriptor and value block, resod, resou, module name and
// paramText; -1 the current device (and device 0 when there is none).
void loadDevData(int i);
void freeDevData();
void freeDevBase();

// The descriptor of device i read into d without touching the loaded data; 0 or -1.
int peekDevDescr(int i, DevDescr& d);

int findDevice(const char* name);
const DevRecord* findDevRecord(const char* name, int* index);
const char* getGroupName(int list, int i);
// "manufacturer,type,name"; i -1 is the current device.
std::string chipDisplayName(int i);

// The active name set from the interface language (the selectDevNameTable hook).
void setActiveNameSet();
void setActiveNameSet(bool transliterated);

// The manufacturer and type name tables over the header block; the first
// a-z letter of every type name is capitalised in place.
void buildNameTables();

int devCount();
const DevRecord* devRecordAt(int i);
int recordIndex(const DevRecord* record);
// The record's name in the active set, or in the other one.
const char* devNameOf(const DevRecord& record);
const char* devOtherNameOf(const DevRecord& record);
// Sets or clears the module mark (selectable) of device i.
void setModuleMark(int i, bool present);
// A new value whenever the index or the active name set changes.
uint64_t nextLibraryGeneration();
