#pragma once
// The USB stand-in: each "<dir>/*.usb" is a SOCK_SEQPACKET socket served by
// a simulated programmer.  One message is one bulk transfer with a tag byte:
// host to device 'O' + data (bulk OUT) and 'R' (reset pipes); device to host
// 'H' (greeting), 'I' + data (bulk IN), 'S' (this read stalls) and 'Z' (a
// zero-length transfer).  A device that already has a client closes a new
// connection at once, which reads as busy.

#include <string>
#include <vector>

#include "platform/usb_backend.h"

class SimUsbBackend : public IUsbBackend {
public:
    explicit SimUsbBackend(std::string dir) : m_dir(std::move(dir)) {}

    std::vector<UsbScanEntry> scan(std::vector<std::string>& notes) override;
    UsbOpenResult open(const std::string& path) override;

    const std::string& dir() const { return m_dir; }

    static constexpr int kGreetingMs = 200;

private:
    std::string m_dir;
};
