#pragma once
// Packet-layer ports: write one built frame, hand out received bytes one at
// a time with a time-out in units of tm_mul milliseconds.

#include <string>
#include <vector>

#include "link/serial.h"
#include "link/usb.h"

constexpr int S_TMO = -512;  // no byte within the wait

class IISerial {
public:
    virtual ~IISerial();
    virtual void resetRx() = 0;
    virtual int open() = 0;
    virtual int open(int n) = 0;
    virtual int close() = 0;
    virtual int writePacket(const std::vector<unsigned char>& frame) = 0;
    // The next received byte (0-255), or S_TMO.
    virtual int readByte(int units) = 0;
    virtual int purge() = 0;
    virtual int drain() = 0;
    virtual int resetPipes() = 0;
    virtual std::string getName() = 0;
    virtual void setAutoScan(int flag) = 0;
};

class CCCom : public IISerial {
public:
    void resetRx() override {}
    int open() override;
    int open(int n) override;
    int close() override { return serial.close(); }
    int writePacket(const std::vector<unsigned char>& frame) override;
    int readByte(int units) override;
    int purge() override { return serial.purge(); }
    int drain() override { return 0; }
    int resetPipes() override { return 0; }
    std::string getName() override { return serial.getName(); }
    void setAutoScan(int flag) override { serial.isAutoScan = static_cast<unsigned char>(flag); }

    CSerial serial;
};

class CCUsb : public IISerial {
public:
    void resetRx() override;
    int open() override;
    int open(int n) override;
    int close() override { return usb.close(); }
    int writePacket(const std::vector<unsigned char>& frame) override;
    int readByte(int units) override;
    // Both also forget the buffered bytes, so a stale frame is never taken
    // for the answer to the next command.
    int purge() override;
    int drain() override;
    int resetPipes() override { return usb.resetPipes(); }
    std::string getName() override { return usb.getName(); }
    void setAutoScan(int flag) override { usb.isAutoScan = static_cast<unsigned char>(flag); }

    // One inner read of up to 512 bytes into the buffer: 0, or S_TMO.
    int readPacket(int ms);

    int bufferedBytes() const { return m_fill > m_pos ? m_fill - m_pos : 0; }

    unsigned char buffer[1024] = {};
    CUsb usb;

private:
    int m_fill = 0;
    int m_pos = 0;
};
