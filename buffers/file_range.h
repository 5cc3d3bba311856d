#pragma once
// The record of one file load or save, the areas a file covers, and the
// destination regions and byte sinks of the record reader.

#include <cstdint>

#include "common/strings.h"

// Which areas an operation or a file covers.
struct MemAreas {
    bool isMain = true;
    bool isConfig = true;
    bool isEeprom = true;
};

// File-layer memory types (not the codes getExch takes).
enum : uint32_t { FILE_MEM_SECOND = 0, FILE_MEM_ALL = 1, FILE_MEM_MAIN_CFG = 2 };
// File formats.
enum : uint32_t { FMT_BINARY = 0, FMT_HEX = 1, FMT_SREC = 2, FMT_POF = 3, FMT_JEDEC = 4, FMT_AUTO = 5 };

struct FileRange {
    uint32_t from = 0;    // first buffer address
    uint32_t to = 0;      // last buffer address, inclusive
    uint32_t offset = 0;  // file address / position of from
    uint32_t format = FMT_AUTO;
    uint8_t init = 1;
    uint8_t isEeprom = 1;
    uint8_t isConfig = 1;
    uint8_t pof = 0;      // save a fuse map as POF instead of JEDEC
    uint32_t memType = FILE_MEM_ALL;
};
static_assert(sizeof(FileRange) == 24);

void initLoadParams(FileRange& range);
// From the document manager's load/save options; both true before it exists.
bool isConfigArea(uint32_t memType);
bool isEepromArea(uint32_t memType);

// A destination region of the record reader.
struct SBuffDescr {
    SBuffDescr(uint32_t kind, uint32_t fileStart, uint32_t bufStart, uint32_t bufEnd, uint32_t bufBase,
               uint8_t* buf, uint32_t bufSize);

    // Stores the byte when address lies in the region and the buffer.
    void setByte(uint32_t address, uint8_t byte);
    // The part of [address, address + count) that lies in the region and the buffer.
    void setSpan(uint32_t address, const uint8_t* data, uint32_t count);

    uint32_t bufBase;
    uint32_t bufStart;
    uint32_t fileStart;
    uint32_t length;
    uint32_t bufSize;
    uint8_t* buf;
    uint8_t written = 0;
    uint32_t kind;  // 0 main image, 1 configuration, 2 second memory, 3 image tail
};

enum : uint32_t { REGION_MAIN = 0, REGION_CONFIG = 1, REGION_SECOND = 2, REGION_TAIL = 3 };

// The record parser's byte sink.  The base stores nothing: it probes a file.
class CSetter {
public:
    virtual ~CSetter() = default;
    virtual void setByte(uint32_t address, uint8_t byte);
    // A whole record's data; the default goes byte by byte.
    virtual void setSpan(uint32_t address, const uint8_t* data, uint32_t count);
};

// Passes every byte, at address + offset, to each region in list order.
class CDataSetter : public CSetter {
public:
    explicit CDataSetter(ptrlist<SBuffDescr>* regions) : m_regions(regions) {}
    void setByte(uint32_t address, uint8_t byte) override;
    void setSpan(uint32_t address, const uint8_t* data, uint32_t count) override;

    uint32_t offset = 0;  // the current extended address

private:
    ptrlist<SBuffDescr>* m_regions;
};
