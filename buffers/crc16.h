#pragma once
// CRC-16/X-25 (reflected polynomial 0x8408, start 0xFFFF, result
// complemented): the check of the device library and of POF files.

#include <array>
#include <cstddef>
#include <cstdint>

class Crc16 {
public:
    void start() { m_value = 0xFFFF; }
    void byte(uint8_t b) { m_value = static_cast<uint16_t>((m_value >> 8) ^ kTable[(m_value ^ b) & 0xFF]); }
    // The same as byte() over every byte of the span, for megabyte inputs.
    void update(const void* data, std::size_t count);
    uint16_t result() const { return static_cast<uint16_t>(~m_value); }
    uint16_t value() const { return m_value; }

private:
    static const std::array<uint16_t, 256> kTable;
    uint16_t m_value = 0xFFFF;
};
