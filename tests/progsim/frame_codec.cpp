/*
 * Builds length-prefixed frames that start with 0x7F, and decodes host frames from a byte stream.
 * The codec functions work on whole vectors, while HostDecoder takes one byte per push() and moves
 * from Hunt through Length to Body and back. A 12-bit length split over two bytes tells bodyByte()
 * where a frame ends. On a stuffed link a 0x7F after the lead byte travels doubled, so a single
 * one marks a new frame.
 */
#include "tests/progsim/frame_codec.h"

#include <cstdio>

#include "tests/progsim/progsim_core.h"

namespace progsim {

namespace codec {

// The sum starts at 0x7F in place of frame[0], which is skipped. For 7F 10 04 it is 0x7F + 0x10 +
// 0x04 = 0x93, giving 0x6D. The wrapped sum stays within 1..255, so the result is never 0.
std::uint8_t checksum(const std::uint8_t* frame, std::size_t n)
{
    unsigned sum = 0x7F;
    for (std::size_t i = 1; i < n; ++i) {
        sum += frame[i];
        if (sum > 255)
            sum -= 255;  // end-around carry
    }
    return static_cast<std::uint8_t>((256 - sum) & 0xFF);
}

std::vector<std::uint8_t> hostFrame(std::uint8_t fn, const std::vector<std::uint8_t>& data)
{
    // Four bytes surround the data: lead, header, low length byte and checksum. The field has 12
    // bits, so data may hold at most 4091 bytes; 300 bytes give 0x130, sent as 1 in the header's
    // low nibble and then 0x30.
    const std::size_t len = data.size() + 4;
    std::vector<std::uint8_t> f;
    f.reserve(len);
    f.push_back(0x7F);
    f.push_back(static_cast<std::uint8_t>((fn & 0xF0) | ((len >> 8) & 0x0F)));
    f.push_back(static_cast<std::uint8_t>(len & 0xFF));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(checksum(f.data(), f.size()));
    return f;
}

std::vector<std::uint8_t> progFrame(std::uint8_t type, std::uint8_t code,
                                    const std::array<std::uint8_t, 3>& ad,
                                    const std::vector<std::uint8_t>& data)
{
    // Eight bytes of overhead: the four of a host frame plus code and the three ad bytes.
    const std::size_t len = data.size() + 8;
    std::vector<std::uint8_t> f;
    f.reserve(len);
    f.push_back(0x7F);
    f.push_back(static_cast<std::uint8_t>((type & 0xF0) | ((len >> 8) & 0x0F)));
    f.push_back(static_cast<std::uint8_t>(len & 0xFF));
    f.push_back(code);
    f.insert(f.end(), ad.begin(), ad.end());
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(checksum(f.data(), f.size()));
    return f;
}

std::vector<std::uint8_t> stuff(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint8_t> w;
    w.reserve(frame.size() + 8);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        w.push_back(frame[i]);
        // Index 0 stays single because that lone 0x7F is what marks the start of a frame.
        if (i > 0 && frame[i] == 0x7F)
            w.push_back(0x7F);
    }
    return w;
}

bool unstuff(const std::vector<std::uint8_t>& wire, std::vector<std::uint8_t>* frame)
{
    // The output is cleared before the input is read, so frame must not point at wire itself. On a
    // false return it keeps the bytes decoded up to the unpaired 0x7F.
    frame->clear();
    if (wire.empty())
        return true;
    frame->push_back(wire[0]);
    for (std::size_t i = 1; i < wire.size(); ++i) {
        if (wire[i] == 0x7F) {
            if (i + 1 >= wire.size() || wire[i + 1] != 0x7F)
                return false;
            ++i;
        }
        frame->push_back(wire[i]);
    }
    return true;
}

bool checksumOk(const std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 2)
        return false;
    return checksum(frame.data(), frame.size() - 1) == frame.back();
}

}  // namespace codec

std::uint64_t HostDecoder::reset()
{
    // The count is saved before it is cleared; it is 0 when no frame was under way. The last frame
    // and error text survive a reset.
    const std::uint64_t w = m_wire;
    m_state = State::Hunt;
    m_odd7F = false;
    m_pending7F = false;
    m_bytes.clear();
    m_wire = 0;
    return w;
}

HostDecoder::Event HostDecoder::startFrame(std::uint8_t header)
{
    m_state = State::Length;
    m_header = header;
    m_pending7F = false;
    m_bytes.assign({0x7F, header});
    m_wire = 2;
    return Event::None;
}

HostDecoder::Event HostDecoder::push(std::uint8_t b)
{
    if (m_state == State::Hunt) {
        if (b == 0x7F) {
            // Parity tells a start from doubled bytes: after 7F 7F the next byte is noise, after
            // 7F or 7F 7F 7F it is a header.
            m_odd7F = !m_odd7F;
            return Event::None;
        }
        if (!m_odd7F)
            return Event::None;  // noise between frames
        m_odd7F = false;
        return startFrame(b);
    }

    ++m_wire;
    if (m_stuffed) {
        if (m_pending7F) {
            m_pending7F = false;
            if (b != 0x7F) {
                // A lone 0x7F: the host started a new frame inside this one.
                char buf[64];
                std::snprintf(buf, sizeof buf, "ERR 7F%02X inside frame", b);
                m_error = buf;
                // Decoding goes on with b as the new header, so the caller just keeps pushing
                // after this error, and inFrame() stays true.
                startFrame(b);
                return Event::Error;
            }
            return bodyByte(0x7F);
        }
        if (b == 0x7F) {
            m_pending7F = true;
            return Event::None;
        }
    }
    return bodyByte(b);
}

HostDecoder::Event HostDecoder::bodyByte(std::uint8_t b)
{
    m_bytes.push_back(b);
    if (m_state == State::Length) {
        m_length = static_cast<std::uint16_t>(((m_header & 0x0F) << 8) | b);
        if (m_length < 4) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "ERR length=%u", m_length);
            m_error = buf;
            reset();
            return Event::Error;
        }
        m_state = State::Body;
    }
    // The length counts unstuffed bytes from the lead to the checksum. A bad checksum still yields
    // Event::Frame, so callers must look at checksumOk.
    if (m_state == State::Body && m_bytes.size() == m_length) {
        m_frame.fn = m_header & 0xF0;
        m_frame.length = m_length;
        m_frame.payload.assign(m_bytes.begin() + 3, m_bytes.end() - 1);
        m_frame.checksumOk = codec::checksumOk(m_bytes);
        m_frame.wireBytes = m_wire;
        m_state = State::Hunt;
        m_odd7F = false;
        m_bytes.clear();
        m_wire = 0;
        return Event::Frame;
    }
    return Event::None;
}

}  // namespace progsim
