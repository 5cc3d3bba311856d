#pragma once
// Fill of the main buffer, the range check sum and CRC-32 the document shows,
// and the process-wide CRC-16 of the library and POF readers.

#include <cstddef>
#include <cstdint>

class IDataExch;

enum : unsigned { BFILL_WORD = 4 };

// Main-buffer addresses [from, to); -1 means mainStart / devSize.  Flag
// BFILL_WORD: pattern is a 16-bit word (low byte at even addresses).
void bfill(int64_t from, int64_t to, uint32_t pattern, unsigned flags);

uint16_t bufSum16(uint32_t from, uint32_t to, IDataExch* exch);
uint32_t bufCrc32(uint32_t from, uint32_t to, IDataExch* exch);

// CRC-32/ISO-HDLC of a span; crc is a previous result (0 to start).
uint32_t crc32Update(uint32_t crc, const void* data, std::size_t count);

// The running CRC-16 of the device context.
void crc16Start();
void crc16Byte(uint8_t b);
void crc16Span(const void* data, std::size_t count);
uint16_t crc16Result();
