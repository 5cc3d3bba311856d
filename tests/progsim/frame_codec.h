#pragma once
// Receiving side of the simulator's frame codec: host frames out of a byte
// stream (unstuffing on COM).

#include <cstdint>
#include <string>
#include <vector>

namespace progsim {

struct HostFrame {
    std::uint8_t fn = 0;                 // header high nibble
    std::uint16_t length = 0;            // length field
    std::vector<std::uint8_t> payload;   // bytes between the length byte and the checksum
    bool checksumOk = false;
    std::uint64_t wireBytes = 0;         // bytes on the wire, stuffing included
};

// Feed bytes one at a time; a complete frame or a protocol error comes out.
class HostDecoder {
public:
    enum class Event { None, Frame, Error };

    explicit HostDecoder(bool stuffed) : m_stuffed(stuffed) {}
    Event push(std::uint8_t b);
    // Valid after Event::Frame / Event::Error.
    const HostFrame& frame() const { return m_frame; }
    const std::string& error() const { return m_error; }
    bool inFrame() const { return m_state != State::Hunt; }
    // Drops a partial frame; returns its wire size so far.
    std::uint64_t reset();

private:
    enum class State { Hunt, Length, Body };
    Event startFrame(std::uint8_t header);
    Event bodyByte(std::uint8_t b);

    bool m_stuffed;
    State m_state = State::Hunt;
    bool m_odd7F = false;      // hunting: odd run of 0x7F seen
    bool m_pending7F = false;  // in a body: a 0x7F waits for its partner
    std::uint8_t m_header = 0;
    std::uint16_t m_length = 0;
    std::vector<std::uint8_t> m_bytes;   // unstuffed frame so far
    std::uint64_t m_wire = 0;
    HostFrame m_frame;
    std::string m_error;
};

}  // namespace progsim
