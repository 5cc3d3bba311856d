/*
 * Turns the device-list text into UsbIdEntry values and picks the backend that talks to the
 * programmer. parseUsbIds splits the text at commas, trims each item and hands it to parseItem,
 * which uses parseHex for the two ids and parseSmall for the decimal fields. makeUsbBackend reads
 * the environment afresh on each call.
 */
#include "platform/usb_backend.h"

#include <cstdlib>

#include "platform/usb_libusb.h"
#include "platform/usb_sim.h"

namespace {

bool parseHex(const std::string& s, unsigned& out)
{
    // Four digits at most keep the value within 16 bits, the width of a USB id.
    if (s.empty() || s.size() > 4)
        return false;
    unsigned v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    out = v;
    return true;
}

bool parseSmall(const std::string& s, int& out)
{
    // Three digits cap the value at 999; a sign or a blank fails the digit test below.
    if (s.empty() || s.size() > 3)
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool parseItem(const std::string& item, UsbIdEntry& e)
{
    std::string ids = item;
    std::string rest;
    size_t at = item.find('@');
    if (at != std::string::npos) {
        ids = item.substr(0, at);
        rest = item.substr(at + 1);
    }
    size_t colon = ids.find(':');
    if (colon == std::string::npos || !parseHex(ids.substr(0, colon), e.vendor) ||
        !parseHex(ids.substr(colon + 1), e.product))
        return false;
    if (at == std::string::npos)
        return true;
    // "1234:abcd@1/0/2" gives interface 1, OUT index 0 and IN index 2, and "@1" sets the interface
    // alone. "@1/0" is refused, as the indices come as a pair; in "@1/0/2/3" the last field is
    // "2/3", which parseSmall refuses.
    size_t s1 = rest.find('/');
    if (s1 == std::string::npos)
        return parseSmall(rest, e.interfaceNumber);
    size_t s2 = rest.find('/', s1 + 1);
    if (s2 == std::string::npos)
        return false;
    return parseSmall(rest.substr(0, s1), e.interfaceNumber) &&
           parseSmall(rest.substr(s1 + 1, s2 - s1 - 1), e.outIndex) &&
           parseSmall(rest.substr(s2 + 1), e.inIndex);
}

} // namespace

std::vector<UsbIdEntry> parseUsbIds(const std::string& text, std::vector<std::string>* bad)
{
    std::vector<UsbIdEntry> out;
    size_t pos = 0;
    // Empty text or a trailing comma brings pos to text.size(), where substr still yields an empty
    // item that is skipped.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.erase(item.begin());
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.pop_back();
        if (item.empty())
            continue;
        UsbIdEntry e;
        if (parseItem(item, e))
            out.push_back(e);
        else if (bad)
            bad->push_back(item);
    }
    return out;
}

std::unique_ptr<IUsbBackend> makeUsbBackend(const std::string& usbIdsSetting)
{
    const char* sel = std::getenv("ZEL_USB_BACKEND");
    if (sel && std::string(sel).compare(0, 4, "sim:") == 0)
        return std::make_unique<SimUsbBackend>(std::string(sel).substr(4));
    // A variable that is set wins over the setting even when it is empty.
    const char* env = std::getenv("ZEL_USB_IDS");
    return std::make_unique<LibusbBackend>(env ? std::string(env) : usbIdsSetting);
}
