#pragma once
// Shared set-up of the buffers tests: a clean device context, the buffers
// layer installed, the user interface and the tones recorded, and small
// helpers for devices and streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "tests/support/tone_recorder.h"

struct UiEvent {
    std::string channel;  // "con", "status", "box", "message"
    std::string text;
    bool operator==(const UiEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const UiEvent& e) { return os << e.channel << ":" << e.text; }

// A device as the selection would set it up.
struct DevSpec {
    uint32_t size = 8192;
    uint32_t cls = 0;
    uint8_t blank = 0xFF;
    unsigned width = 8;
    uint16_t fuses = 0;  // PLD / PLM fuse count
};

inline void setupDevice(const DevSpec& s)
{
    DeviceContext& d = devCtx();
    d.devSize = s.size;
    d.devClass = s.cls;
    d.mainStart = s.cls == 2 ? 0x2000 : 0;
    d.blankByte = s.blank;
    d.dataWidth = static_cast<uint8_t>(s.width);
    d.dataMask = dataMaskForWidth(s.width);
    d.viewMode = s.width >= 9 ? (d.viewMode | 4u) : (d.viewMode & ~4u);
    d.mainFilled = 0;
    d.reallocMainBuf();
    d.fuseCount = s.fuses;
    if (s.cls == 8)
        d.ensurePlmTable();
    if (s.cls > 8) {
        d.viewMode &= 3;
        allocFuseMap();
    } else {
        freeFuseMap();
    }
}

// A class-6 device: EEPROM after the image, configuration and image tail.
struct Class6Spec {
    uint32_t size = 0x4000;
    uint32_t eeprom = 64;
    uint32_t eeBase = 0x4200;
    uint16_t cfg = 4;
    uint32_t cfgAddr = 0x4400;
    uint32_t bootAddr = 0x4600;
    bool oddZero = true;
};

inline void setupClass6(const Class6Spec& s)
{
    setupDevice({s.size, 6, 0xFF, 8, 0});
    DeviceContext& d = devCtx();
    d.eeprSz = s.eeprom;
    d.eeBase = s.eeBase;
    d.cfgSize = s.cfg;
    d.cfgFileAddr = s.cfgAddr;
    d.bootAddr = s.bootAddr;
    d.oddBytesZero = s.oddZero ? 1 : 0;
    d.allocCfgBuf();
}

// A temporary stream holding bytes, positioned at its start.
inline FILE* streamOf(const std::string& bytes)
{
    FILE* fp = std::tmpfile();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::rewind(fp);
    return fp;
}

// Everything a stream holds.
inline std::string contentOf(FILE* fp)
{
    std::fflush(fp);
    std::string out;
    std::rewind(fp);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;)
        out.append(buf, n);
    return out;
}

inline std::string mainBytes(uint32_t from, uint32_t to)
{
    const auto& b = devCtx().mainBuf;
    return std::string(b.begin() + from, b.begin() + to);
}

class BuffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBuffersState();
        resetFileHelpers();
        installBuffersLayer();
        Hooks& h = hooks();
        h.conPrint = [this](const std::string& t) { ui.push_back({"con", t}); };
        h.statusLine = [this](const std::string& t, bool) { ui.push_back({"status", t}); };
        h.showBox = [this](const std::string& t, unsigned) { ui.push_back({"box", t}); };
        h.showMessage = [this](const std::string&, const std::string& t, unsigned) {
            ui.push_back({"message", t});
            return messageAnswer;
        };
    }
    void TearDown() override
    {
        resetBuffersState();
        resetFileHelpers();
    }

    // The texts shown on one channel, in order.
    std::vector<std::string> shown(const char* channel = "box") const
    {
        std::vector<std::string> out;
        for (const UiEvent& e : ui)
            if (e.channel == channel)
                out.push_back(e.text);
        return out;
    }
    int errorTonesCount() const { return static_cast<int>(tones.tones().size()) / 3; }

    std::vector<UiEvent> ui;
    int messageAnswer = IDYES;
    ToneRecorder tones;
};
