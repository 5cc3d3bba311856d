#pragma once
// Shared pieces of the link tests: a fixture that resets the link and
// points the trace log and the runtime directory at a temp dir, a scripted
// packet port on a virtual clock, and an independent frame builder.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "link/link_context.h"
#include "link/packet_port.h"
#include "platform/tone_sink.h"
#include "tests/support/temp_dir.h"

using Bytes = std::vector<uint8_t>;

namespace linktest {

// Milliseconds per time-out unit where a simulator or stand-in thread must
// answer: a header wait (16 units) stays above a second on a loaded machine.
constexpr int kLoadSafeTmMul = 80;

// The checksum of a frame, computed from scratch: one's-complement sum
// seeded with the start byte, then negated.
inline uint8_t checksumOf(const Bytes& frameWithoutChecksum)
{
    unsigned s = 0x7F;
    for (size_t i = 1; i < frameWithoutChecksum.size(); ++i) {
        s += frameWithoutChecksum[i];
        if (s > 255)
            s -= 255;
    }
    return static_cast<uint8_t>(-s & 0xFF);
}

inline Bytes stuffed(const Bytes& frame)
{
    Bytes out{frame.front()};
    for (size_t i = 1; i < frame.size(); ++i) {
        out.push_back(frame[i]);
        if (frame[i] == 0x7F)
            out.push_back(0x7F);
    }
    return out;
}

// A programmer frame: 7F, type|len>>8, len, code, ad[3], data, checksum.
inline Bytes progFrame(uint8_t type, uint8_t code, uint32_t ad, const Bytes& data, bool com = true)
{
    const unsigned len = static_cast<unsigned>(data.size()) + 8;
    Bytes f{0x7F, static_cast<uint8_t>(type | (len >> 8)), static_cast<uint8_t>(len), code,
            static_cast<uint8_t>(ad), static_cast<uint8_t>(ad >> 8), static_cast<uint8_t>(ad >> 16)};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(checksumOf(f));
    return com ? stuffed(f) : f;
}

// A host frame as the programmer expects it (unstuffed).
inline Bytes hostFrame(uint8_t fn, const Bytes& data)
{
    const unsigned len = static_cast<unsigned>(data.size()) + 4;
    Bytes f{0x7F, static_cast<uint8_t>((fn & 0xF0) | (len >> 8)), static_cast<uint8_t>(len)};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(checksumOf(f));
    return f;
}

inline std::string hex(const Bytes& b)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i)
            s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// A packet port fed from a script.  Every readByte records its units; an
// empty input is a time-out that advances the virtual clock by the whole
// wait.  onWrite may answer a frame by appending to rx.
class ScriptedPort : public IISerial {
public:
    void resetRx() override { ++resets; }
    int open() override { return 0; }
    int open(int) override { return 0; }
    int close() override { return 0; }
    int writePacket(const std::vector<unsigned char>& frame) override
    {
        written.push_back(frame);
        if (failWrites)
            return -1;
        if (onWrite)
            onWrite(frame);
        return 0;
    }
    int readByte(int units) override
    {
        unitsAsked.push_back(units);
        if (rx.empty()) {
            clockMs += static_cast<int64_t>(units) * g_link.tm_mul;
            if (onSilence)
                onSilence();
            return S_TMO;
        }
        int b = rx.front();
        rx.pop_front();
        return b;
    }
    int purge() override
    {
        ++purges;
        if (purgeDropsInput)
            rx.clear();
        return 0;
    }
    int drain() override { return 0; }
    int resetPipes() override { return 0; }
    std::string getName() override { return name; }
    void setAutoScan(int) override {}

    void feed(const Bytes& b) { rx.insert(rx.end(), b.begin(), b.end()); }
    int countUnits(int units) const
    {
        int n = 0;
        for (int u : unitsAsked)
            n += u == units;
        return n;
    }
    int countWritten(const Bytes& frame) const
    {
        int n = 0;
        for (const Bytes& w : written)
            n += w == frame;
        return n;
    }

    std::deque<int> rx;
    std::vector<Bytes> written;
    std::vector<int> unitsAsked;
    std::function<void(const Bytes&)> onWrite;
    std::function<void()> onSilence;
    int64_t clockMs = 0;
    int purges = 0;
    int resets = 0;
    bool purgeDropsInput = false;
    bool failWrites = false;
    std::string name = "COM7";
};

class RecordingToneSink : public IToneSink {
public:
    void tone(int hz, int ms) override { tones.push_back({hz, ms}); }
    std::vector<std::pair<int, int>> tones;
};

// The version answer: code 4, ad {0, serial}, 14 data bytes and the banner.
inline Bytes versionAnswer(int model, uint16_t serial, bool com = true, const char* fw = "7.01a")
{
    Bytes data(14);
    for (int i = 0; i < 14; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    std::string banner = "QM-" + std::to_string(model) + " v" + fw + " 29-10-05";
    banner.resize(44, '\0');
    data.insert(data.end(), banner.begin(), banner.end());
    return progFrame(0x20, 4, static_cast<uint32_t>(serial) << 8, data, com);
}

// A selection answer: code, ad = variant id, data {id0, id1, id2, par}.
inline Bytes selAnswer(uint8_t code, uint8_t par = 0, uint32_t variant = 0x0C0B0A, bool com = true)
{
    return progFrame(0x20, code, variant, {1, 2, 3, par}, com);
}

// Answers host frames by function code from per-function queues of wire
// bytes; a function whose queue is empty gets silence.  Unstuffs what the
// host wrote, so frames can be checked whatever the link kind.
class Programmer {
public:
    explicit Programmer(ScriptedPort& port) : m_port(port)
    {
        port.onWrite = [this](const Bytes& wire) { onFrame(wire); };
    }
    void answer(uint8_t fn, const Bytes& wire) { m_answers[fn].push_back(wire); }
    void answerAlways(uint8_t fn, const Bytes& wire) { m_always[fn] = wire; }

    // Host frames received, unstuffed when the link is COM.
    std::vector<Bytes> frames;
    int count(uint8_t fn) const
    {
        int n = 0;
        for (const Bytes& f : frames)
            n += (f[1] & 0xF0) == fn;
        return n;
    }
    std::vector<Bytes> framesOf(uint8_t fn) const
    {
        std::vector<Bytes> out;
        for (const Bytes& f : frames)
            if ((f[1] & 0xF0) == fn)
                out.push_back(f);
        return out;
    }

private:
    void onFrame(const Bytes& wire)
    {
        Bytes f{wire.front()};
        const bool com = linkUsbCom == 1;
        for (size_t i = 1; i < wire.size(); ++i) {
            f.push_back(wire[i]);
            if (com && wire[i] == 0x7F)
                ++i;
        }
        frames.push_back(f);
        const uint8_t fn = f[1] & 0xF0;
        auto& q = m_answers[fn];
        if (!q.empty()) {
            m_port.feed(q.front());
            q.pop_front();
        } else if (m_always.count(fn)) {
            m_port.feed(m_always[fn]);
        }
    }

    ScriptedPort& m_port;
    std::map<uint8_t, std::deque<Bytes>> m_answers;
    std::map<uint8_t, Bytes> m_always;
};

// Resets the link around each test; the trace log and the runtime
// directory live in a fresh temp dir.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLinkContext();
        g_traceLog.setFileName("log.log");
        g_traceLog.setDir(tmp.path());
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", tmp.path().c_str());
        setToneSink(&tones);
        hooks().showBox = [this](const std::string& text, unsigned) { shown.push_back(text); };
    }
    void TearDown() override
    {
        resetLinkContext();
        g_traceLog.disable();
        g_traceLog.setFileName("log.log");
    }

    // Marks the link as COM (stuffed) or USB without touching any port.
    void useCom(bool com)
    {
        linkUsbCom = com ? 1 : 0;
        g_link.comListBuilt = true;
        g_link.comPorts = {"COM7"};
    }
    void attach(IISerial& port) { g_link.ser = &port; }

    std::string trace() const { return readFileBytes(tmp.file("log.log")); }
    bool traced(const std::string& line) const { return trace().find(line) != std::string::npos; }

    TempDir tmp;
    std::unique_ptr<ScopedEnv> runtime;
    RecordingToneSink tones;
    std::vector<std::string> shown;  // texts Report showed
};

} // namespace linktest
