#pragma once
// Shared set-up of the device-database tests: the generated libraries
// (tests/fixtures/mkdevlib.py), a clean device
// state, recorded messages and a recording main frame.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/crc16.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/settip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"

// The generated fixture: "plain" is the build's library (never written to;
// copy it first), "filter" its filter/ library (the plain devices and more
// names for the name search), "padded" (--pad 4) is generated once per test
// process into a directory of its own.
inline std::string fixtureDir(const std::string& variant = "plain")
{
    if (variant == "filter")
        return std::string(ZEL_FIXTURE_LIB) + "/filter";
    if (variant != "padded")
        return ZEL_FIXTURE_LIB;
    static const std::unique_ptr<TempDir> padded = [] {
        auto d = std::make_unique<TempDir>();
        const std::string cmd = std::string("python3 ") + ZEL_SOURCE_DIR + "/tests/fixtures/mkdevlib.py --pad 4 --out '" +
                                d->path() + "' >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "generator failed: " << cmd;
        return d;
    }();
    return padded->path();
}

inline std::string goldenFile(const std::string& name) { return std::string(ZEL_SOURCE_DIR) + "/tests/golden/" + name; }

// Copies the fixture's files (not its subdirectories) into dir.
inline void copyFixture(const std::string& dir, const std::string& variant = "plain")
{
    std::string cmd = "cp -r '" + fixtureDir(variant) + "'/. '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// Module marks as the start-up sets them, from the generator's manifest.
inline void markFromManifest(const std::string& dir, const std::string& file)
{
    QFile f(QString::fromStdString(dir + "/manifest.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray devices = QJsonDocument::fromJson(f.readAll())
                                   .object()
                                   .value(QString::fromStdString(file))
                                   .toObject()
                                   .value("devices")
                                   .toArray();
    ASSERT_EQ(devices.size(), devCount());
    for (int i = 0; i < devices.size(); ++i)
        setModuleMark(i, devices.at(i).toObject().value("selectable").toBool());
}

struct FrameEvent {
    std::string what;  // "get", "show", "post"
    MemAreas areas;
    unsigned id = 0;
};

// The main frame with its "Process on:" boxes, recording what it is asked.
class RecordingFrame : public MainFrameSink {
public:
    bool window = true;
    bool toolBar = true;
    MemAreas boxes;
    std::vector<FrameEvent> events;

    bool hasMainWindow() override { return window; }
    bool hasAreaToolBar() override { return window && toolBar; }
    void getMemAreas(MemAreas& areas) override
    {
        events.push_back({"get", boxes, 0});
        if (hasAreaToolBar())
            areas = boxes;
    }
    void showMemAreas(const MemAreas& areas) override { events.push_back({"show", areas, 0}); }
    void postCommand(unsigned id) override { events.push_back({"post", {}, id}); }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const FrameEvent& e : events)
            out.push_back(e.what);
        return out;
    }
};

inline std::string areasText(const MemAreas& a)
{
    return std::to_string(a.isMain) + std::to_string(a.isEeprom) + std::to_string(a.isConfig);
}

class DevdbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDevdbState();
        Hooks& h = hooks();
        h.conPrint = [this](const std::string& t) { messages.push_back(t); };
        h.statusLine = [this](const std::string& t, bool) { messages.push_back(t); };
        h.showBox = [this](const std::string& t, unsigned) { messages.push_back(t); };
        devdbHooks().mainFrame = &frame;
    }
    void TearDown() override { resetDevdbState(); }

    // Opens and loads a library with the name tables and module marks.
    void loadLibrary(const std::string& dir, const std::string& file = "qm401.mlb")
    {
        ASSERT_TRUE(openDevLibrary(dir + "/" + file)) << dir << "/" << file;
        ASSERT_EQ(loadDevBase(), 0) << file;
        buildNameTables();
        markFromManifest(dir, file);
        devdbCtx().libDir = dir;
    }
    void loadPlain() { loadLibrary(fixtureDir()); }

    int indexOf(const char* name)
    {
        int i = findDevice(name);
        EXPECT_GE(i, 0) << name;
        return i;
    }

    void select(const char* name, bool full = true)
    {
        devCtx().devIndex = indexOf(name);
        settip(full);
    }

    ToneRecorder tones;  // error tones return at once
    RecordingFrame frame;
    std::vector<std::string> messages;
};

// A library file in memory: patch its bytes, then reseal the checksum as the
// generator computes it, so that a test changes one thing only.  It knows the
// fixture's layout: the base, its trailer and one module library.
struct MlbImage {
    explicit MlbImage(const std::string& path) : bytes(readFileBytes(path))
    {
        const uint32_t dirSize = u32(bytes.size() - 8);
        trailer = bytes.size() - 12 - dirSize - 30;
        base = trailer - u32(trailer + 22);
    }

    uint32_t u16(std::size_t at) const
    {
        return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
    }
    uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
    void put8(std::size_t at, uint8_t v) { bytes[at] = static_cast<char>(v); }
    void put16(std::size_t at, uint32_t v)
    {
        put8(at, static_cast<uint8_t>(v));
        put8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    void put32(std::size_t at, uint32_t v)
    {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    }

    std::size_t headerSize() const { return u16(trailer + 0); }
    std::size_t namesSize() const { return u32(trailer + 6); }
    std::size_t nDev() const { return u32(trailer + 26); }
    std::size_t valueBytes() const
    {
        return (static_cast<uint8_t>(bytes[trailer + 14]) + 3u * static_cast<uint8_t>(bytes[trailer + 15])) * 2u;
    }
    std::size_t indexAt(int i) const { return base + headerSize() + namesSize() + 10u * i; }
    std::size_t descrAt(int i) const { return indexAt(0) + 10u * nDev() + (25u + valueBytes()) * i; }
    std::size_t dataAt(uint32_t offset) const { return indexAt(0) + nDev() * (45u + valueBytes()) + offset; }

    void reseal()
    {
        std::string t = bytes.substr(trailer, 30);
        t[16] = t[17] = 0;
        Crc16 crc;
        crc.start();
        crc.update(bytes.data() + base, trailer - base);
        crc.update(t.data(), t.size());
        put16(trailer + 16, crc.result());
    }

    std::string write(const TempDir& dir, const std::string& name = "x.mlb") const { return dir.write(name, bytes); }

    std::string bytes;
    std::size_t trailer = 0;
    std::size_t base = 0;
};
