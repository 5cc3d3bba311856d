/*
 * Gives the editor tests a core that runs without a window or a device. Calls on the core reach
 * StrictExch, which stores bytes in a vector and logs the traffic, while text sizes come from a
 * fixed measurer so that pixel positions can be computed by hand. HexCoreTest ties these together:
 * open() sizes the buffer and attaches the core, keys or commands follow, and a test then inspects
 * the vector, the logs or the core.
 */
#pragma once
// A strict exchanger, an 8 x 16 measurer and a core editor over them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/hex_core.h"

// Fails the test on any read at or beyond its size.
class StrictExch : public IDataExch {
public:
    explicit StrictExch(uint32_t n = 0, uint8_t fill = 0) : bytes(n, fill) {}

    uint32_t baseOffset() override { return base; }
    uint32_t displayBase() override { return display; }
    // Logs the write even when it falls outside the buffer, then stores just the bytes that fit,
    // low byte first. An overrun therefore shows only in the log.
    void write(uint32_t addr, uint32_t value, int count) override
    {
        writes.push_back({addr, value, count});
        for (int i = 0; i < count; ++i)
            if (addr + static_cast<uint64_t>(i) < bytes.size())
                bytes[addr + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
    void clear() override { std::fill(bytes.begin(), bytes.end(), 0xFF); }
    uint32_t size() override { return static_cast<uint32_t>(bytes.size()); }
    uint32_t chipSize() override { return size(); }
    void mirror() override { ++mirrors; }
    int editCommand(int, uint32_t, uint32_t) override { return 0; }
    void setWnd(void*) override {}
    // Joins up to four bytes, low byte first, with zeros for those past the end. A read at 62 of
    // 64 is allowed and fills the lower half; a start at 64 fails the test.
    uint32_t read(uint32_t addr) override
    {
        reads.push_back(addr);
        if (addr >= bytes.size())
            ADD_FAILURE() << "read at " << addr << " of a view of " << bytes.size();
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            if (addr + static_cast<uint64_t>(i) < bytes.size())
                v |= static_cast<uint32_t>(bytes[addr + static_cast<size_t>(i)]) << (8 * i);
        return v;
    }

    struct Write {
        uint32_t addr;
        uint32_t value;
        int count;
        bool operator==(const Write&) const = default;
    };
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> reads;
    std::vector<Write> writes;
    uint32_t base = 0;
    uint32_t display = 0;
    int mirrors = 0;
};

class FixedMeasurer : public ITextMeasurer {
public:
    CUSize measure(const FontSpec*, const std::string& text) override
    {
        // The font is ignored. A hex byte cell of two digits and a blank is thus 24 pixels wide,
        // the step used in the mouse tests.
        return {static_cast<int32_t>(8 * text.size()), 16};
    }
};

inline std::pair<int64_t, int64_t> cells(int64_t a, int64_t b) { return {a, b}; }
inline KeyInput K(int vk) { return KeyInput{vk}; }
inline KeyInput S(int vk) { KeyInput k{vk}; k.shift = true; return k; }
inline KeyInput C(int vk) { KeyInput k{vk}; k.ctrl = true; return k; }

class HexCoreTest : public ::testing::Test {
protected:
    // The device context is global, so it is reset on both sides of a test. Class 1 is the default
    // that tests override.
    void SetUp() override { devCtx().reset(); devCtx().devClass = 1; }
    void TearDown() override { devCtx().reset(); }

    // An editor over n bytes; lines 0..9 visible.
    void open(uint32_t n, uint8_t fill = 0)
    {
        // Only the contents are replaced. The logs, base and display keep their values, so a test
        // that opens twice must clear what it counts.
        ex.bytes.assign(n, fill);
        core.attach(&ex, &styles, &measurer);
        core.setClientSize(670, 18 * 10);
        core.takeEffects();
    }
    void ramp()
    {
        // Writes past the exchanger, so nothing is logged; values repeat after 256 bytes.
        for (size_t i = 0; i < ex.bytes.size(); ++i)
            ex.bytes[i] = static_cast<uint8_t>(i);
    }
    void keys(std::initializer_list<KeyInput> list)
    {
        for (const KeyInput& k : list) {
            core.keyDown(k);
            if (k.vk == VK_SHIFT)
                continue;
        }
    }
    // Both ends are -1 when there is no block.
    std::pair<int64_t, int64_t> block() const
    {
        int64_t lo = 0, hi = 0;
        core.blockCells(lo, hi);
        return {lo, hi};
    }

    // The core works through pointers to the members above it, so it is declared last and
    // destroyed first.
    StrictExch ex;
    FixedMeasurer measurer;
    CStyles styles{"testStyles"};
    HexEditorCore core;
};

// One fixture class per suite, so that the suites carry their names.
class HexFormat : public HexCoreTest {};
class HexLayout : public HexCoreTest {};
class HexRender : public HexCoreTest {};
class Caret : public HexCoreTest {};
class Keys : public HexCoreTest {};
class Mouse : public HexCoreTest {};
class Commands : public HexCoreTest {};
class Clipboard : public HexCoreTest {};
class Menus : public HexCoreTest {};
