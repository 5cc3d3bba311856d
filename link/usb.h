#pragma once
// The USB transport: a programmer on a bulk-transfer interface, reached
// through the USB backend (libusb, or the socket stand-in in tests).

#include <memory>
#include <string>
#include <vector>

#include "link/serial.h"

class IUsbDevice;
struct UsbTransfer;

class CUsbBase : public CSerialBase {
public:
    virtual int resetPipes() = 0;
    virtual int open(int k) = 0;
};

class CUsb : public CUsbBase {
public:
    CUsb();
    ~CUsb() override;

    // Rebuilds the shared device lists; 0.
    static int scan();
    static const std::vector<std::string>& getNameList();
    // Scans; this object's own device does not count as busy.
    const std::vector<uint8_t>& getBusyList();

    int open(int k) override;
    int openFirstFree();
    int close() override;
    int resetPipes() override;
    int read(unsigned char* buf, int n, int ms) override;
    int write(const unsigned char* buf, int n) override;
    // 512-byte reads with 1 ms time-outs until one fails.
    int purge() override;

    bool isOpen() const { return m_dev != nullptr; }
    int deviceIndex() const { return m_index; }

    static std::string lockNameOf(int k) { return "zel_mutex_USB" + std::to_string(k); }

private:
    // Opens the device at path k of the list; 0 or -1 with the lock released.
    int openDevice(int k);
    int reopen();
    // A transfer through the wait rules: the count, -1, or -3 (reopen).
    int waitResult(const UsbTransfer& t, int ms, bool isWrite);

    std::unique_ptr<IUsbDevice> m_dev;
    std::string m_path;  // the path opened last, kept through a reopen
    int m_index = -1;
    std::vector<uint8_t> m_busy;
};

// The result of one bulk transfer as the transport reads it: the count, -1
// (time-out without data, or another error) or -3 (a hard error that reopens).
int usbTransferResult(const UsbTransfer& t);
