#pragma once
// The libusb backend: devices whose vendor:product is listed, ordered by bus
// and port path ("<bus>-<port>.<port>..." is a device's path).

#include <memory>
#include <string>
#include <vector>

#include "platform/usb_backend.h"

struct libusb_context;

// libusb error codes to transport status.
UsbStatus usbStatusFromLibusb(int error);

class LibusbBackend : public IUsbBackend {
public:
    explicit LibusbBackend(const std::string& usbIds);
    ~LibusbBackend() override;

    std::vector<UsbScanEntry> scan(std::vector<std::string>& notes) override;
    UsbOpenResult open(const std::string& path) override;

    const std::vector<UsbIdEntry>& ids() const { return m_ids; }

private:
    bool init(std::vector<std::string>& notes);

    std::vector<UsbIdEntry> m_ids;
    std::vector<std::string> m_badIds;
    std::shared_ptr<libusb_context> m_ctx;
    bool m_initTried = false;
    int m_initError = 0;
};
