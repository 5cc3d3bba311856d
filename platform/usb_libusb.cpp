/*
 * Finds the listed devices on the bus, opens one by its path and runs its bulk transfers through
 * libusb. scan and open both pass through init, which starts libusb once, and then through
 * candidates, which builds the sorted list anew, so a path is looked up afresh at each open. The
 * device list must stay allocated until the loop over the candidates ends, because they hold bare
 * device pointers. An opened device shares the libusb context and may outlive the backend.
 */
#include "platform/usb_libusb.h"

#include <algorithm>
#include <libusb-1.0/libusb.h>

namespace {

// dev is borrowed from the libusb device list and id points into the caller's id vector, so a
// Candidate must not outlive either.
struct Candidate {
    std::vector<int> order;  // bus, then the port numbers
    std::string path;
    libusb_device* dev;
    const UsbIdEntry* id;
};

std::string pathOf(libusb_device* dev, std::vector<int>& order)
{
    uint8_t ports[8];
    // Ports 2 and 4 on bus 1 give the path "1-2.4" and the order {1, 2, 4}. A root hub has no port
    // numbers and an error returns a negative count; both end the path in "0".
    int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    order.clear();
    order.push_back(libusb_get_bus_number(dev));
    std::string path = std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < n; ++i) {
        order.push_back(ports[i]);
        path += (i ? "." : "") + std::to_string(ports[i]);
    }
    if (n <= 0)
        path += "0";
    return path;
}

const UsbIdEntry* match(libusb_device* dev, const std::vector<UsbIdEntry>& ids)
{
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(dev, &d) != 0)
        return nullptr;
    // The first matching entry wins, so a later one with the same ids but another interface has no
    // effect.
    for (const UsbIdEntry& e : ids)
        if (e.vendor == d.idVendor && e.product == d.idProduct)
            return &e;
    return nullptr;
}

// The listed devices, sorted; the list must be freed by the caller.
std::vector<Candidate> candidates(libusb_context* ctx, const std::vector<UsbIdEntry>& ids,
                                  libusb_device*** list, std::vector<std::string>& notes)
{
    std::vector<Candidate> out;
    ssize_t n = libusb_get_device_list(ctx, list);
    // The callers test the list pointer before they free it, so it has to be null after a failure.
    if (n < 0) {
        notes.push_back(std::string("libusb_get_device_list: ") + libusb_error_name(static_cast<int>(n)));
        *list = nullptr;
        return out;
    }
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device* dev = (*list)[i];
        if (const UsbIdEntry* id = match(dev, ids)) {
            Candidate c{{}, {}, dev, id};
            c.path = pathOf(dev, c.order);
            out.push_back(std::move(c));
        }
    }
    // The vectors compare number by number, which puts 1-2 before 1-10; comparing the path text
    // would turn these round.
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    return out;
}

class LibusbDevice : public IUsbDevice {
public:
    LibusbDevice(std::shared_ptr<libusb_context> ctx, libusb_device_handle* h, int ifnum, unsigned char out,
                 unsigned char in)
        : m_ctx(std::move(ctx)), m_h(h), m_if(ifnum), m_out(out), m_in(in)
    {
    }
    // The interface is released while the handle is still open. m_ctx is dropped after this body
    // has run, so libusb_exit cannot come before the close.
    ~LibusbDevice() override
    {
        libusb_release_interface(m_h, m_if);
        libusb_close(m_h);
    }

    UsbTransfer bulkIn(unsigned char* buf, int length, int ms) override
    {
        int done = 0;
        // done is returned with every status, so bytes moved before a time-out are still counted.
        // libusb takes a time of 0 as no limit.
        int r = libusb_bulk_transfer(m_h, m_in, buf, length, &done, static_cast<unsigned>(ms));
        return {usbStatusFromLibusb(r), done};
    }
    UsbTransfer bulkOut(const unsigned char* buf, int length, int ms) override
    {
        int done = 0;
        // libusb has one call for both directions, hence the cast; with an OUT endpoint the buffer
        // is only read.
        int r = libusb_bulk_transfer(m_h, m_out, const_cast<unsigned char*>(buf), length, &done,
                                     static_cast<unsigned>(ms));
        return {usbStatusFromLibusb(r), done};
    }
    void resetPipes() override
    {
        libusb_clear_halt(m_h, m_in);
        libusb_clear_halt(m_h, m_out);
    }

private:
    std::shared_ptr<libusb_context> m_ctx;
    libusb_device_handle* m_h;
    int m_if;
    unsigned char m_out;
    unsigned char m_in;
};

// The address of the bulk endpoint at index k of the interface, or -1 when it
// is not a bulk endpoint of the wanted direction.
int bulkEndpoint(libusb_device* dev, int ifnum, int k, bool in)
{
    libusb_config_descriptor* cfg = nullptr;
    if (libusb_get_active_config_descriptor(dev, &cfg) != 0)
        return -1;
    int addr = -1;
    for (int i = 0; i < cfg->bNumInterfaces; ++i) {
        const libusb_interface& itf = cfg->interface[i];
        // Interfaces are matched by their own number, not by their position in the descriptor, and
        // only the first alternate setting is looked at.
        if (itf.num_altsetting < 1 || itf.altsetting[0].bInterfaceNumber != ifnum)
            continue;
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        // k counts endpoint descriptors and is not an endpoint number: with addresses 0x01, 0x02
        // and 0x81 in that order, k = 2 gives 0x81.
        if (k >= 0 && k < alt.bNumEndpoints) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[k];
            bool isIn = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
            // The low two bits of bmAttributes hold the transfer type, and the top bit of the
            // address is the direction, so 0x81 is IN and 0x02 is OUT.
            if ((ep.bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK && isIn == in)
                addr = ep.bEndpointAddress;
        }
    }
    libusb_free_config_descriptor(cfg);
    return addr;
}

} // namespace

UsbStatus usbStatusFromLibusb(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS: return UsbStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::Timeout;
    case LIBUSB_ERROR_PIPE: return UsbStatus::Pipe;
    case LIBUSB_ERROR_IO: return UsbStatus::Io;
    case LIBUSB_ERROR_NO_DEVICE: return UsbStatus::NoDevice;
    case LIBUSB_ERROR_OVERFLOW: return UsbStatus::Overflow;
    case LIBUSB_ERROR_BUSY: return UsbStatus::Busy;
    case LIBUSB_ERROR_ACCESS: return UsbStatus::Access;
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::NotFound;
    default: return UsbStatus::Other;
    }
}

LibusbBackend::LibusbBackend(const std::string& usbIds) : m_ids(parseUsbIds(usbIds, &m_badIds)) {}

LibusbBackend::~LibusbBackend() = default;

bool LibusbBackend::init(std::vector<std::string>& notes)
{
    for (const std::string& bad : m_badIds)
        notes.push_back("usbIds: bad entry \"" + bad + "\"");
    m_badIds.clear();
    // With no ids to look for, libusb is not started and m_initError stays 0.
    if (m_ids.empty())
        return false;
    if (!m_initTried) {
        // Set before the attempt, so a failed start is not repeated; later calls report the kept
        // m_initError.
        m_initTried = true;
        libusb_context* ctx = nullptr;
        m_initError = libusb_init(&ctx);
        // With libusb_exit as the deleter, the context ends when the backend and the last open
        // device have let go of it.
        if (m_initError == 0)
            m_ctx = std::shared_ptr<libusb_context>(ctx, libusb_exit);
    }
    if (!m_ctx) {
        notes.push_back(std::string("libusb_init: ") + libusb_error_name(m_initError));
        return false;
    }
    return true;
}

std::vector<UsbScanEntry> LibusbBackend::scan(std::vector<std::string>& notes)
{
    std::vector<UsbScanEntry> out;
    if (!init(notes))
        return out;
    libusb_device** list = nullptr;
    for (const Candidate& c : candidates(m_ctx.get(), m_ids, &list, notes)) {
        libusb_device_handle* h = nullptr;
        // A trial open tells whether the device can be used. One that refuses access is left out
        // with a note, while one that fails otherwise stays listed as not openable.
        int r = libusb_open(c.dev, &h);
        if (r == 0) {
            libusb_close(h);
            out.push_back({c.path, true});
        } else if (r == LIBUSB_ERROR_ACCESS) {
            notes.push_back("USB device " + c.path + ": no access");
        } else {
            out.push_back({c.path, false});
        }
    }
    // The 1 also drops the list's reference on each device; an open handle keeps its own.
    if (list)
        libusb_free_device_list(list, 1);
    return out;
}

UsbOpenResult LibusbBackend::open(const std::string& path)
{
    UsbOpenResult res;
    std::vector<std::string> notes;
    if (!init(notes)) {
        res.status = UsbStatus::NoDevice;
        res.systemError = m_initError;
        return res;
    }
    libusb_device** list = nullptr;
    // Stands when no candidate has the wanted path.
    res.status = UsbStatus::NotFound;
    for (const Candidate& c : candidates(m_ctx.get(), m_ids, &list, notes)) {
        if (c.path != path)
            continue;
        libusb_device_handle* h = nullptr;
        int r = libusb_open(c.dev, &h);
        if (r != 0) {
            res.status = usbStatusFromLibusb(r);
            res.systemError = r;
            break;
        }
        // Has to come before the claim, which is when libusb detaches a kernel driver. The result
        // is ignored, since not every platform supports this; the claim then decides.
        libusb_set_auto_detach_kernel_driver(h, 1);
        r = libusb_claim_interface(h, c.id->interfaceNumber);
        if (r != 0) {
            libusb_close(h);
            res.status = r == LIBUSB_ERROR_BUSY ? UsbStatus::Busy : usbStatusFromLibusb(r);
            res.systemError = r;
            break;
        }
        int out = bulkEndpoint(c.dev, c.id->interfaceNumber, c.id->outIndex, false);
        int in = bulkEndpoint(c.dev, c.id->interfaceNumber, c.id->inIndex, true);
        // systemError stays 0 here, as no libusb call reported a code. When both endpoints are
        // missing, the OUT side is the one reported.
        if (out < 0 || in < 0) {
            libusb_release_interface(h, c.id->interfaceNumber);
            libusb_close(h);
            res.status = out < 0 ? UsbStatus::OutPipe : UsbStatus::InPipe;
            break;
        }
        // From here the device object owns the handle and the claim, and its destructor undoes
        // both.
        res.device = std::make_unique<LibusbDevice>(m_ctx, h, c.id->interfaceNumber,
                                                    static_cast<unsigned char>(out),
                                                    static_cast<unsigned char>(in));
        res.status = UsbStatus::Ok;
        break;
    }
    if (list)
        libusb_free_device_list(list, 1);
    return res;
}
