#pragma once
// Bulk-transfer USB programmers behind one seam: libusb for real devices, a
// socket stand-in (ZEL_USB_BACKEND=sim:<dir>) for tests.  A backend lists
// device paths, opens one and moves bulk transfers; it never traces, it
// returns notes and status codes for the transport above.

#include <memory>
#include <string>
#include <vector>

enum class UsbStatus {
    Ok,
    Timeout,
    Pipe,      // endpoint stalled
    Io,
    NoDevice,  // unplugged or the peer went away
    Overflow,  // the device sent more than was asked
    Busy,      // the interface is claimed by someone else
    Access,
    NotFound,
    OutPipe,   // no bulk OUT endpoint where one is expected
    InPipe,    // no bulk IN endpoint where one is expected
    Other,
};

struct UsbTransfer {
    UsbStatus status = UsbStatus::Ok;
    int count = 0;  // bytes moved, also on a time-out
};

class IUsbDevice {
public:
    virtual ~IUsbDevice() = default;
    virtual UsbTransfer bulkIn(unsigned char* buf, int length, int ms) = 0;
    virtual UsbTransfer bulkOut(const unsigned char* buf, int length, int ms) = 0;
    // Clears a halt on both endpoints; results are ignored.
    virtual void resetPipes() = 0;
};

struct UsbOpenResult {
    std::unique_ptr<IUsbDevice> device;  // set on success
    UsbStatus status = UsbStatus::Ok;
    int systemError = 0;  // errno or the backend's own code, for the trace
};

struct UsbScanEntry {
    std::string path;
    bool openable = false;  // an open succeeded (and was closed again)
};

class IUsbBackend {
public:
    virtual ~IUsbBackend() = default;
    // The candidate devices in a stable order.  notes receives one line per
    // device skipped or per backend failure.
    virtual std::vector<UsbScanEntry> scan(std::vector<std::string>& notes) = 0;
    virtual UsbOpenResult open(const std::string& path) = 0;
};

// "vvvv:pppp[@if[/out/in]]" items separated by commas: vendor and product
// in hex, the interface number (default 0) and the indices of the bulk OUT
// and IN endpoint descriptors within it (default 0 and 2).
struct UsbIdEntry {
    unsigned vendor = 0;
    unsigned product = 0;
    int interfaceNumber = 0;
    int outIndex = 0;
    int inIndex = 2;
};
// Malformed items go to bad.
std::vector<UsbIdEntry> parseUsbIds(const std::string& text, std::vector<std::string>* bad = nullptr);

// ZEL_USB_BACKEND=sim:<dir> gives the stand-in over <dir>; otherwise libusb
// with ZEL_USB_IDS, else usbIdsSetting, as the device list.
std::unique_ptr<IUsbBackend> makeUsbBackend(const std::string& usbIdsSetting);
