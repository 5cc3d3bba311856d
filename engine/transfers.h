#pragma once
// The bottom of the device-operation engine: chunked transfers between the
// buffers and the device through the request queue, the single request,
// the preparation every operation runs first, the main-memory and EEPROM
// transfers, the data-fit test and the editors' block operations.
//
// Every function that queues a request leaves the pool full and the queue
// empty on every return path.

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_context.h"

constexpr uint16_t kChunk = 256;

struct XferState {
    uint32_t start = 0;
    uint32_t end = 0;         // one past the range
    uint32_t cur = 0;         // next address to request
    uint16_t chunk = kChunk;  // lowered for the rest of the transfer
    uint32_t cacheStart = 0;
    uint16_t cacheLen = 0;
    uint8_t cm = CM_REA;
    uint8_t sub = 0;
};

// -1 (nothing sent) for odd addresses on a device wider than 8 bits.
int initXfer(XferState& st, uint8_t cm, uint8_t sub, uint32_t from, uint32_t to, uint16_t chunk = kChunk);
ReqPacket* nextXferPacket(XferState& st);
void remapTail(XferState& st, ReqPacket* p);
// Reads: the answered packet (back in the pool, its data valid until the
// next packet is taken), or null.
ReqPacket* xferStep(XferState& st);
// Writes, with the all-equal-words fill request.
ReqPacket* writeXferStep(XferState& st);
int fillFromBuffer(XferState& st, uint8_t* dest, uint32_t address, uint32_t length);
int storeReadAnswer(XferState& st, const ReqPacket* p);

// One request: cm 0 read into buf, 0x80 write from buf; at most 256 bytes.
int sendRequest(uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t length);
int request(uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t length);
// A write of any length as consecutive requests of at most 256 bytes at
// pa, pa + 256, ...
int requestChunked(uint32_t pa, uint8_t sub, const uint8_t* buf, uint32_t length);

// The preparation of every operation.  Bit 7 of address set (a whole
// device passes -1) skips the LOC-bits question.
int TIP_ADDR(long address);

int rrom(uint32_t from, uint32_t to, std::string& title);
int writeMain(uint32_t from, uint32_t to, std::string& title);
int checkKeys(const XferState& st);
int readEeprom(uint8_t* buffer, uint32_t from, uint32_t to, std::string& title);
int readEepromAll(uint8_t* buffer, std::string& title);
int writeEeprom(uint32_t from, uint32_t to, std::string& title);
int writeEepromAll(std::string& title);
// 0 fits; -1 after the "Device not blank" message.
int checkData(uint32_t address, const uint8_t* wanted, const uint8_t* read, uint32_t length, std::string& title);
// 0 fits, 1 does not fit, -1 failure.
int dataFitCheckRom(uint32_t from, uint32_t to, std::string& title);
int dataFitCheckEeprom(uint32_t from, uint32_t to);

// The editors' block operations; to is one past the block.
int readBlock(uint32_t from, uint32_t to, bool eeprom);
int programBlock(uint32_t from, uint32_t to, bool eeprom);
int dataFitCheckBlock(uint32_t from, uint32_t to, bool eeprom);
int writeMainRange(uint32_t from, uint32_t to);
int writeEepromRange(uint32_t from, uint32_t to);

// The configuration as read from the device with the bits its mask leaves
// clear set to 1, next to the buffer's values treated the same way; the
// user's buffer is not changed.
int readMaskedConfig(std::vector<uint8_t>& device, std::vector<uint8_t>& wanted);
