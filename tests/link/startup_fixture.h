#pragma once
// Shared pieces of the upload, scan and start-up tests: the generated
// device libraries, library mutants made by patching a copy, and a fixture
// that resets the link, the device database and the start-up state.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "link/device_fields.h"
#include "link/module_upload.h"
#include "link/start_hooks.h"
#include "link/start_up.h"
#include "tests/link/link_test_util.h"
#include "tests/support/temp_dir.h"

namespace starttest {

// The build's generated library: read it in place, copy it to change it.
inline const std::string& fixtureDir()
{
    static const std::string dir = ZEL_FIXTURE_LIB;
    return dir;
}

inline uint32_t get32(const std::string& b, std::size_t at)
{
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
           (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
inline uint32_t get16(const std::string& b, std::size_t at)
{
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
inline void put16(std::string& b, std::size_t at, uint32_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& b, std::size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A module library in memory, read from the layout alone: the 12-byte
// trailer at the end and the entries before it.
struct ModuleLibImage {
    explicit ModuleLibImage(const std::string& path) : bytes(readFileBytes(path))
    {
        dirEnd = bytes.size() - 12;
        dirStart = dirEnd - get32(bytes, bytes.size() - 8);
    }
    // Start of the entry named name (blank-padded to 10), or npos.
    std::size_t entry(const std::string& name) const
    {
        std::string padded = name;
        padded.resize(10, ' ');
        for (std::size_t at = dirStart; at + 58 <= dirEnd;) {
            if (bytes.compare(at + 34, 10, padded) == 0)
                return at;
            const uint32_t len = get16(bytes, at);
            if (len == 0)
                break;
            at += len;
        }
        return std::string::npos;
    }
    void setCount(uint32_t n) { put32(bytes, bytes.size() - 4, n); }

    std::string bytes;
    std::size_t dirStart = 0;
    std::size_t dirEnd = 0;
};

// The link test base plus a clean device database and start-up state.
class StartTest : public linktest::LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        resetDevdbState();
        resetModuleDir();
        resetStartHooks();
        resetStartUpState();
    }
    void TearDown() override
    {
        resetModuleDir();
        resetStartHooks();
        resetStartUpState();
        resetDevdbState();
        LinkTest::TearDown();
    }

    // Opens and loads a library with its name tables and module marks.
    void loadLibrary(const std::string& path)
    {
        ASSERT_TRUE(openDevLibrary(path)) << path;
        ASSERT_EQ(loadDevBase(), 0) << path;
        buildNameTables();
        markModules();
        linkDeviceFields().moduleLibraryPath = path;
    }
    void loadFixture(const char* file = "qm401.mlb") { loadLibrary(fixtureDir() + "/" + file); }

    int flagsOf(const char* name)
    {
        const int i = findDevice(name);
        EXPECT_GE(i, 0) << name;
        return i >= 0 ? devRecordAt(i)->flags : -1;
    }
};

} // namespace starttest
