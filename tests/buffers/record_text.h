#pragma once
// Intel HEX and S-record lines built for the tests, independently of the
// product's writer.

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string hexByte(unsigned b)
{
    char t[3];
    std::snprintf(t, sizeof t, "%02X", b & 0xFF);
    return t;
}

// One Intel HEX line (CR LF ended) with its checksum.
inline std::string ihex(unsigned address, unsigned type, const std::string& data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + address + type;
    std::string line = ":" + hexByte(static_cast<unsigned>(data.size())) + hexByte(address >> 8) + hexByte(address) +
                       hexByte(type);
    for (unsigned char c : data) {
        line += hexByte(c);
        sum += c;
    }
    return line + hexByte(0x100 - (sum & 0xFF)) + "\r\n";
}

// One S-record line: kind 0-9, address of addrBytes bytes.
inline std::string srec(int kind, unsigned address, int addrBytes, const std::string& data)
{
    unsigned count = static_cast<unsigned>(data.size()) + static_cast<unsigned>(addrBytes) + 1;
    unsigned sum = count;
    std::string line = "S" + std::to_string(kind) + hexByte(count);
    for (int i = addrBytes - 1; i >= 0; --i) {
        line += hexByte(address >> (8 * i));
        sum += (address >> (8 * i)) & 0xFF;
    }
    for (unsigned char c : data) {
        line += hexByte(c);
        sum += c;
    }
    return line + hexByte(~sum) + "\r\n";
}
