#pragma once
// Uniform cell access to the buffers for the editors, the checksums and the
// engine's block operations.  One singleton of each concrete class lives in
// the device context; getExch hands them out by memory type.

#include <cstdint>

class IDataExch {
public:
    virtual ~IDataExch() = default;
    virtual uint32_t baseOffset() = 0;
    virtual uint32_t displayBase() = 0;
    // Stores count (1-4) bytes of value, low byte first, at view address addr.
    virtual void write(uint32_t addr, uint32_t value, int count) = 0;
    virtual void clear() = 0;
    virtual uint32_t size() = 0;
    virtual uint32_t chipSize() = 0;
    virtual void mirror() = 0;
    virtual int editCommand(int cmd, uint32_t addr, uint32_t arg) = 0;
    // The owning editor window: opaque here, the editors know its type.
    virtual void setWnd(void* wnd) = 0;
    // The 4 bytes at view address addr, little-endian.
    virtual uint32_t read(uint32_t addr) = 0;
};

class CWndDataExch : public IDataExch {
public:
    uint32_t chipSize() override;
    void setWnd(void* wnd) override { m_wnd = wnd; }
    void* wnd() const { return m_wnd; }

private:
    void* m_wnd = nullptr;
};

// The main buffer.
class CRomExch : public CWndDataExch {
public:
    uint32_t baseOffset() override { return 0; }
    uint32_t displayBase() override { return 0; }
    void write(uint32_t addr, uint32_t value, int count) override;
    void clear() override;
    uint32_t size() override;
    void mirror() override;
    int editCommand(int, uint32_t, uint32_t) override { return 0; }
    uint32_t read(uint32_t addr) override;
    virtual void clearAll() { clear(); }
    virtual void fill(uint32_t from, uint32_t to, uint32_t pattern);

protected:
    // Buffer address of view address 0.
    virtual uint32_t viewStart() { return 0; }
};

// The MCS-96 view of the main buffer, from 0x2000.  A device smaller than
// that has an empty view.
class CExch196 : public CRomExch {
public:
    uint32_t baseOffset() override { return kStart; }
    uint32_t displayBase() override { return kStart; }
    void write(uint32_t addr, uint32_t value, int count) override;
    uint32_t size() override;
    uint32_t read(uint32_t addr) override;

    static constexpr uint32_t kStart = 0x2000;

protected:
    uint32_t viewStart() override { return kStart; }
};

// The second memory: EEPROM, boot-code space, encrypt array or security key.
class CEepromExch : public CWndDataExch {
public:
    uint32_t baseOffset() override { return 0; }
    uint32_t displayBase() override;
    void write(uint32_t addr, uint32_t value, int count) override;
    void clear() override;
    uint32_t size() override;
    void mirror() override;
    int editCommand(int, uint32_t, uint32_t) override { return 0; }
    uint32_t read(uint32_t addr) override;
    virtual void fill(uint32_t from, uint32_t to, uint32_t pattern);
    // Odd addresses of [from, to) become 0 when the device stores one EEPROM
    // byte per 16-bit word.
    void zeroOddBytes(uint32_t from, uint32_t to);
};

// The fuse map (PLDs) or the PLM table, one cell per fuse.  The PLM editor
// derives its exchanger from this one.
class JedDataExch : public CWndDataExch {
public:
    uint32_t baseOffset() override { return 0; }
    uint32_t displayBase() override { return 0; }
    void write(uint32_t addr, uint32_t value, int count) override;
    void clear() override;
    uint32_t size() override;
    void mirror() override {}
    int editCommand(int cmd, uint32_t addr, uint32_t arg) override;
    uint32_t read(uint32_t addr) override;
};

// 0 main buffer (the MCS-96 view for class 2), 1 second memory, 2 fuse map;
// anything else null.  This is the editors' and the engine's code, not the
// file layer's.
IDataExch* getExch(int memType);
uint32_t getDeviceSize();
void clearSecondMem();
void fixSecondMemOddBytes();
// Every 16-bit little-endian word of the main image ANDed with dataMask.
void applyDataMask();
