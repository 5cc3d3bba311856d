#pragma once
// The programmer simulator behind the real link: an IISerial over the
// simulator core on a virtual clock, and a decoder of the requests the host
// wrote (independent of the product's framing).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/link_context.h"
#include "link/packet_port.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/progsim_core.h"

namespace enginetest {

using Bytes = std::vector<uint8_t>;

class SimPort : public IISerial {
public:
    explicit SimPort(progsim::Config cfg) : core(std::move(cfg)), m_com(core.link() == progsim::LinkKind::Com) {}

    void resetRx() override
    {
        if (!m_com)
            rx.clear();
    }
    int open() override { return 0; }
    int open(int) override { return 0; }
    int close() override { return 0; }
    int writePacket(const std::vector<unsigned char>& frame) override
    {
        if (failWrites > 0) {
            --failWrites;
            return -1;
        }
        if (refuseWrite && refuseWrite(frame))
            return -1;
        written.push_back(frame);
        core.feed(frame.data(), frame.size(), now);
        return 0;
    }
    int readByte(int units) override
    {
        if (!rx.empty())
            return take();
        const progsim::Micros wait = static_cast<progsim::Micros>(units) * g_link.tm_mul * 1000 * (m_com ? 1 : 2);
        const progsim::Micros deadline = now + wait;
        for (;;) {
            const std::vector<uint8_t> bytes = core.poll(now);
            if (!bytes.empty()) {
                rx.insert(rx.end(), bytes.begin(), bytes.end());
                return take();
            }
            const progsim::Micros next = core.nextDueTime();
            if (next == progsim::kNever || next > deadline) {
                now = deadline;
                return S_TMO;
            }
            now = std::max(now, next);
        }
    }
    int purge() override
    {
        rx.clear();
        core.poll(now);
        return 0;
    }
    int drain() override { return 0; }
    int resetPipes() override { return 0; }
    std::string getName() override { return m_com ? "COM7" : "USB0"; }
    void setAutoScan(int) override {}

    // The host frames written so far, unstuffed.
    std::vector<Bytes> frames() const
    {
        std::vector<Bytes> out;
        for (const Bytes& w : written) {
            Bytes f;
            for (size_t i = 0; i < w.size(); ++i) {
                f.push_back(w[i]);
                if (m_com && i > 0 && w[i] == 0x7F && i + 1 < w.size())
                    ++i;
            }
            out.push_back(f);
        }
        return out;
    }

    // Complaints the test causes on purpose (prefixes of "ERR" lines); the
    // others are unexpected.
    void expectError(const std::string& prefix) { m_errors.expectError(prefix); }
    std::vector<std::string> takeUnexpectedErrors() { return m_errors.takeUnexpected(core.log()); }

    progsim::Core core;
    progsim::Micros now = 0;
    std::deque<uint8_t> rx;
    std::vector<Bytes> written;
    int failWrites = 0;                              // the next N writes fail
    std::function<bool(const Bytes&)> refuseWrite;  // true: this write fails

private:
    int take()
    {
        const int b = rx.front();
        rx.pop_front();
        return b;
    }
    bool m_com;
    progsim::ErrorWatch m_errors;
};

// One request the host sent: "R sub=XX pa=XXXXXX len=N" for a read,
// "W sub=XX pa=XXXXXX len=N HEXDATA" for a write.
struct Request {
    bool write = false;
    uint8_t sub = 0;
    uint32_t pa = 0;
    Bytes data;     // writes
    unsigned len = 0;

    std::string line() const
    {
        char head[64];
        std::snprintf(head, sizeof head, "%c sub=%02X pa=%06X len=%u", write ? 'W' : 'R', sub, pa, len);
        std::string s = head;
        if (write) {
            s += ' ';
            static const char* digits = "0123456789ABCDEF";
            for (uint8_t b : data) {
                s += digits[b >> 4];
                s += digits[b & 15];
            }
        }
        return s;
    }
};

// The requests among host frames (function 0x00 read, 0x80 write with a
// request header; selections, re-polls and the rest are left out).
inline std::vector<Request> requestsOf(const std::vector<Bytes>& frames)
{
    std::vector<Request> out;
    for (const Bytes& f : frames) {
        if (f.size() < 8)
            continue;
        const uint8_t fn = f[1] & 0xF0;
        if (fn != 0x00 && fn != 0x80)
            continue;
        Request r;
        r.write = fn == 0x80;
        r.sub = f[3];
        r.pa = f[4] | f[5] << 8 | static_cast<uint32_t>(f[6]) << 16;
        const size_t bodyEnd = f.size() - 1;
        if (r.write) {
            r.data.assign(f.begin() + 7, f.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
            r.len = static_cast<unsigned>(r.data.size());
        } else if (bodyEnd >= 9) {
            r.len = f[7] | f[8] << 8;
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace enginetest
