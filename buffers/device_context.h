#pragma once
// The buffers, the state of the selected device and the file readers' state:
// process-wide, unlocked, used by one thread at a time (the operation slot).
// Everything lives in one DeviceContext so that tests can reset it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "buffers/crc16.h"
#include "buffers/data_exch.h"

constexpr uint32_t kSecondMemSpace = 8192;             // addressable second memory
constexpr uint32_t kSecondMemSize = kSecondMemSpace + 4;  // with the spare bytes of read()
constexpr uint32_t kPlmTableSize = 4096;
constexpr uint32_t kStartDevSize = 8192;
constexpr uint32_t kStartFuseRow = 20;
constexpr uint32_t kStartPinCount = 20;
constexpr int kJedecPinSlots = 84;

// State of the record parser and writer: one file at a time.
struct RecordParserState {
    FILE* stream = nullptr;
    uint32_t extAddr = 0;  // extended address of the current record
    // Reading: the stream is read ahead in large blocks into in; the parser
    // consumes in[inPos, inEnd).
    std::vector<uint8_t> in;
    std::size_t inPos = 0;
    std::size_t inEnd = 0;
    bool inDone = false;     // the stream has given all it has
    bool atEnd = false;      // the parser read past the end of the stream
    uint32_t line = 1;       // line of the read position
    uint32_t recordLine = 0;   // line and buffer index of the current record
    std::size_t recordAt = 0;
    // Writing: lines are formatted into out[0, outLen) and handed to the
    // stream in large blocks.
    std::vector<char> out;
    std::size_t outLen = 0;
    bool writeFailed = false;
    int srecAddrBytes = 2;  // address bytes of the S-records of this save
};

// State the JEDEC reader keeps between reads (the POF reader uses fillValue).
struct JedecState {
    uint8_t fillValue = 0;
    uint32_t fuseNo = 0;  // 32 bits: an L field past 65535 must not wrap
    std::array<uint8_t, kJedecPinSlots> pinList{};
    uint8_t xValue = 0;
};

// JEDEC test vectors: testVectorCount x pinCount characters, in memory up to
// kMemLimit bytes, else in a per-process temporary file.
struct VectorStore {
    static constexpr uint64_t kMemLimit = 65520;

    std::vector<char> mem;
    FILE* file = nullptr;  // std::tmpfile(), kept open until the next read
    bool inFile = false;
    uint64_t size = 0;  // testVectorCount x pinCount when set up

    void release();
};

struct DeviceContext {
    DeviceContext();
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Everything back to the start values.
    void reset();

    // --- buffers ---
    std::vector<uint8_t> mainBuf;  // devSize + 4
    std::array<uint8_t, kSecondMemSize> secondMem{};
    std::vector<uint8_t> cfgBuf;   // (cfgSize + cfgSize2) x 2, or empty
    std::vector<uint8_t> fuseMap;  // 2 x devSize, PLDs only
    std::vector<uint8_t> plmTable; // kPlmTableSize once allocated

    int mainFilled = 0;
    uint32_t fuseMapSize = 0;
    uint16_t fuseCount = 0;
    int testVectorCount = 0;

    // --- device state ---
    int devIndex = -1;
    uint32_t devSize = kStartDevSize;
    uint32_t devClass = 0;
    uint32_t mainStart = 0;
    uint8_t blankByte = 0xFF;
    uint8_t dataWidth = 8;
    uint16_t dataMask = 0xFFFF;
    uint8_t inio = 0;
    bool isBootloader = false;
    uint32_t hasConfig = 0;
    uint32_t isPalDevice = 0;
    int optionWord = 0;
    uint32_t encUnits = 0;
    uint32_t eeprSz = 0;
    uint32_t oddBytesZero = 0;
    uint32_t eeBase = 0;
    uint32_t cfgFileAddr = 0;
    uint32_t bootAddr = 0;
    uint16_t cfgSize = 0;
    uint16_t cfgSize2 = 0;
    const uint8_t* identInfo = nullptr;
    const char* devName = nullptr;  // in the device index's names; bytes as stored
    std::string paramText;
    std::array<uint8_t, 10> devRecord{};
    uint32_t viewMode = 1;  // bit 0 hexadecimal, bit 2 word mode
    uint32_t fuseRow = kStartFuseRow;   // fuses per half row of a PLD / PLM
    uint32_t pinCount = kStartPinCount; // pins of a test vector

    // --- the exchanger singletons ---
    CRomExch romExch;
    CExch196 exch196;
    CEepromExch eepromExch;
    JedDataExch jedExch;

    // --- readers' state ---
    RecordParserState parser;
    JedecState jedec;
    VectorStore vectors;
    Crc16 crc16;
    bool pofFillMain = false;  // a memory POF load blank-fills the image first

    // --- helpers for the selection code and tests ---
    // Main buffer to devSize + 4 bytes with its content kept; bytes from
    // mainFilled up to devSize get the blank byte; mainFilled = devSize.
    void reallocMainBuf();
    void ensurePlmTable();
    // A configuration buffer of (cfgSize + cfgSize2) x 2 bytes, its data
    // part 0xFF, the masks 0; nothing when cfgSize is 0.
    void allocCfgBuf();
    // The bytes that may be accessed as main image: never past the buffer.
    uint32_t mainSize() const;
};

DeviceContext& devCtx();

// The data mask of a data width: 8 -> 0xFFFF, 4 -> 0x0F0F, 12 -> 0x0FFF.
uint16_t dataMaskForWidth(unsigned width);
// Encrypt-array units of an option word (bits 2-4): 0, 1, 2, 4 ... 64.
uint32_t encUnitsFor(int optionWord);

bool isRom();
bool isPlm();
bool isPld();
// -1 after "No enough Memory ! (%ld byte)" when a PLD has no fuse map.
int checkPlmMem();
int allocFuseMap();
void freeFuseMap();

// Points the common layer's deviceSize and displayRadixFlags hooks at this state.
void installDeviceHooks();
