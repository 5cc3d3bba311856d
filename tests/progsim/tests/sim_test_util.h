/*
 * Runs a Core on a virtual clock, so long waits cost a test no real time. VirtualHost frames a
 * request, stuffs it on a Com link and feeds it in at the current virtual time; drain() then polls
 * and jumps the clock from one due time to the next, and splitFrames() cuts the collected bytes
 * into frames. Core and clock carry over between exchanges, so a test's calls form one ordered
 * session. The payload builders only return bytes; nothing moves until they are sent.
 */
#pragma once
// Helpers of the simulator's self-tests: a host on a virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/progsim/progsim_core.h"

namespace progsim::test {

using Bytes = std::vector<std::uint8_t>;

// Everything but hex digits is skipped, so "F5 F4 F3" and "F5F4F3" both give three bytes. An odd
// last digit is dropped.
inline Bytes hex(const std::string& s)
{
    Bytes out;
    std::string d;
    for (char c : s)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            d.push_back(c);
    for (std::size_t i = 0; i + 1 < d.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(d.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string hexOf(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t x : b) {
        if (!s.empty())
            s.push_back(' ');
        s.push_back(digits[x >> 4]);
        s.push_back(digits[x & 15]);
    }
    return s;
}

// Splits a received byte stream into unstuffed programmer frames (the
// host's reading rules, simplified: a frame starts after an odd 0x7F run).
inline std::vector<Bytes> splitFrames(const Bytes& in, bool com)
{
    std::vector<Bytes> frames;
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t run = 0;
        while (i < in.size() && in[i] == 0x7F) {
            ++run;
            ++i;
        }
        if (i >= in.size())
            break;
        // A run of 1 or 3 leaves one unpaired 0x7F, which opens a frame. After a run of 0 or 2 the
        // next byte is plain data and is skipped.
        if (run % 2 == 0) {
            ++i;
            continue;
        }
        Bytes f{0x7F, in[i++]};
        // Reads one byte of the frame body. On a Com link a data 0x7F arrives doubled and its
        // second half is dropped here; a lone one, or the end of input, gives false.
        auto next = [&](std::uint8_t* b) {
            if (i >= in.size())
                return false;
            *b = in[i++];
            if (com && *b == 0x7F) {
                if (i >= in.size() || in[i] != 0x7F)
                    return false;
                ++i;
            }
            return true;
        };
        std::uint8_t b = 0;
        if (!next(&b))
            break;
        f.push_back(b);
        // A 12-bit length, high nibble first, that counts the whole frame including the three
        // bytes already in f: 0x81 0x04 gives 0x104, or 260 bytes.
        const std::size_t len = ((f[1] & 0x0F) << 8) | f[2];
        bool ok = true;
        while (f.size() < len && (ok = next(&b)))
            f.push_back(b);
        // A cut or wrongly stuffed frame ends the split; the frames completed before it are still
        // returned.
        if (!ok || f.size() < len)
            break;
        frames.push_back(f);
    }
    return frames;
}

inline bool frameChecksumOk(const Bytes& f)
{
    return codec::checksumOk(f);
}

// A host driving a Core on a virtual clock.
struct VirtualHost {
    explicit VirtualHost(Config cfg) : core(std::move(cfg)) {}

    bool com() const { return core.link() == LinkKind::Com; }

    void sendRaw(const Bytes& wire) { core.feed(wire, now); }
    void send(std::uint8_t fn, const Bytes& data)
    {
        const Bytes f = codec::hostFrame(fn, data);
        sendRaw(com() ? codec::stuff(f) : f);
    }
    // Everything the core sends until it is idle (or until the time limit).
    Bytes drain(Micros limit = 60000000)
    {
        Bytes out;
        const Micros end = now + limit;
        for (;;) {
            Bytes got = core.poll(now);
            out.insert(out.end(), got.begin(), got.end());
            // Asked only after the poll, since polling can change what is due. A due time past the
            // limit leaves the clock where it is, so a later drain can go on from there.
            const Micros t = core.nextDueTime();
            if (t == kNever || t > end)
                break;
            // A due time already in the past must not turn the clock back.
            now = std::max(now, t);
        }
        return out;
    }
    std::vector<Bytes> exchange(std::uint8_t fn, const Bytes& data)
    {
        send(fn, data);
        return splitFrames(drain(), com());
    }
    Bytes select(const std::string& module, std::uint8_t opt = 0x02)
    {
        Bytes d{opt};
        std::string n = module;
        // The name field is exactly 10 characters: shorter names get spaces, longer ones are cut.
        n.resize(10, ' ');
        d.insert(d.end(), n.begin(), n.end());
        return d;
    }
    // The address goes low byte first and only its lower 24 bits are kept: 0x012345 becomes 45 23
    // 01.
    static Bytes reqHeader(std::uint8_t sub, std::uint32_t pa)
    {
        return {sub, static_cast<std::uint8_t>(pa), static_cast<std::uint8_t>(pa >> 8), static_cast<std::uint8_t>(pa >> 16)};
    }
    Bytes read(std::uint8_t sub, std::uint32_t pa, unsigned sz)
    {
        Bytes d = reqHeader(sub, pa);
        d.push_back(static_cast<std::uint8_t>(sz));
        d.push_back(static_cast<std::uint8_t>(sz >> 8));
        return d;
    }
    Bytes write(std::uint8_t sub, std::uint32_t pa, const Bytes& data)
    {
        Bytes d = reqHeader(sub, pa);
        d.insert(d.end(), data.begin(), data.end());
        return d;
    }
    bool logHas(const std::string& prefix) const
    {
        // rfind from position 0 can match only at the start of the line, so a caller may leave out
        // a line's tail.
        for (const std::string& l : core.log())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    Core core;
    Micros now = 0;
};

inline Config comConfig(std::uint16_t serial = 1234)
{
    Config c;
    c.link = LinkKind::Com;
    c.identity.serial = serial;
    return c;
}

}  // namespace progsim::test
