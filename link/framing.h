#pragma once
// Frames between host and programmer: 7F, header (function or type in the
// high nibble, length bits 8-11 in the low), length bits 0-7, the body and a
// one's-complement checksum seeded with 0x7F.  On a COM link every 0x7F
// after the start byte is sent twice.

#include <cstdint>
#include <vector>

#include "link/packet_port.h"

// Result codes of the frame layer (a code's class is the code without its
// low 8 bits).
enum : int {
    SS_OK = 0,
    S_NPK = 0x0100,        // ORed with the byte after a lone 0x7F inside a body
    S_CS = 0x0200,         // checksum error
    S_SIZE = 0x0300,       // bad data length
    S_ADDR = 0x0400,       // bad address of data
    S_NOREQ = 0x0900,      // data answer while no request is queued
    S_MORE = -4096,        // 0xFFFFF000 go on
    S_NOSTART = -3840,     // 0xFFFFF100 1024 bytes without a frame start
    S_UNKNOWN = -3584,     // 0xFFFFF200 ORed with an unexpected frame type
    S_SHOWN = -768,        // 0xFFFFFD00 failure already shown
    S_NOCONN = -256,       // 0xFFFFFF00 not connected (port write failed)
};

constexpr int kHeaderUnits = 16;  // units of one header wait attempt
constexpr int kBodyUnits = 18;    // units per body byte
constexpr int kIstrCheck = 0x4000;  // istr count flag: the last byte is the checksum

// Adds a byte to a running checksum with the end-around carry.
inline uint16_t csAdd(uint16_t sum, uint8_t b)
{
    unsigned s = sum + b;
    if (s > 255)
        s -= 255;
    return static_cast<uint16_t>(s);
}

class PacketBuilder {
public:
    PacketBuilder(uint8_t start, bool stuff);
    void add(uint8_t b);
    void finish();
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    void put(uint8_t b);
    std::vector<uint8_t> m_bytes;
    uint16_t m_cs;
    bool m_stuff;
};

// Builds and writes one host frame; 0, or -1 when the port refused it.
int sendPacket(int16_t fn, const uint8_t* data1, int16_t len1, const uint8_t* data2, int16_t len2);
// The header byte of the next frame, S_TMO or S_NOSTART.
int waitStart(int units);
// Receives one frame into pkh (a data answer into the head request's data);
// repoll 1 only from readrq.
int gtpkt(int16_t repoll);
int istr(uint8_t* dest, int count, uint16_t* cs);
