/*
 * Picks the COM or the USB port object from the link settings, opens it and makes it g_link.ser,
 * the current port. openPort closes the old port, asks isCom for the kind and getPortName for the
 * number, and leaves the outcome in linkState. The COM list is built on first need and kept in
 * g_link. getPortName may write its first entry into linkPort, so asking for the name can change a
 * setting.
 */
#include "link/port_choice.h"

#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "link/link_context.h"
#include "link/link_hooks.h"
#include "link/packet_port.h"
#include "link/request_queue.h"
#include "platform/com_port_map.h"

namespace {

constexpr int kBaudTable[] = {115200, 57600, 19200, 9600};

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The decimal number at the start of text, atoi-like: none gives 0.
int leadingNumber(const char* text)
{
    long v = 0;
    bool neg = false;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+' || *text == '-')
        neg = *text++ == '-';
    // The bound on v keeps the result inside int: the last digit taken can give at most 999999999,
    // and further digits are left unread.
    while (*text >= '0' && *text <= '9' && v < 100000000)
        v = v * 10 + (*text++ - '0');
    return static_cast<int>(neg ? -v : v);
}

} // namespace

int openPort(int n)
{
    if (g_link.ser)
        g_link.ser->close();
    if (isCom()) {
        if (!g_link.com)
            g_link.com = std::make_unique<CCCom>();
        g_link.ser = g_link.com.get();
    } else {
        if (!g_link.usb)
            g_link.usb = std::make_unique<CCUsb>();
        g_link.ser = g_link.usb.get();
    }
    reserveSpare(0);
    if (!g_cmdLinePort.empty())
        g_link.ser->setAutoScan(0);
    std::string name = getPortName();
    // An explicit n wins over the name. With n = -1, "USB1" gives 1 and open(1), while
    // "/dev/ttyS0" has neither prefix, stays negative and goes to open().
    if (!name.empty() && n < 0 && (startsWith(name, "COM") || startsWith(name, "USB")))
        n = leadingNumber(name.c_str() + 3);
    int r = n < 0 ? g_link.ser->open() : g_link.ser->open(n);
    g_link.linkState = r < 0 ? 1 : 0;
    return r;
}

int openPortDefault() { return openPort(-1); }

int openPortInWorker() { return linkHooks().RunOperationSync(openPortDefault); }

bool isCom()
{
    if (linkUsbCom != 1)
        return false;
    return startsWith(linkPort, "/dev/") || !getComPortList().empty();
}

void setLinkUsbCom(int value) { linkUsbCom = value; }

int baudOfIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(kBaudTable)))
        return 0;
    return kBaudTable[index];
}

int getBaudRate()
{
    // A stored index outside the table falls back to 115200.
    int baud = baudOfIndex(linkSpeed);
    return baud != 0 ? baud : kBaudTable[0];
}

int getLinkSpeed() { return linkSpeed; }

int setBaudRate(int baud)
{
    for (int i = 0; i < static_cast<int>(std::size(kBaudTable)); ++i) {
        if (kBaudTable[i] == baud) {
            // The index is stored first, so that getBaudRate gives the new rate during the
            // reopening. A failed reopening returns 0 as well and shows in linkState.
            linkSpeed = i;
            openPort(-1);
            return 0;
        }
    }
    return -1;
}

int enumComPorts(const std::function<void(const std::string&)>& add)
{
    const ComPortMap& map = comPortMap();
    for (const std::string& bad : map.malformed)
        g_traceLog.printf("ZEL_COM_PORTS: bad entry \"%s\" skipped\n", bad.c_str());
    for (const ComPortEntry& e : map.ports)
        add(e.name);
    return 1;
}

const std::vector<std::string>& getComPortList()
{
    // A flag, not an empty list, marks the work as done, so a machine without COM ports is not
    // enumerated again on later calls.
    if (!g_link.comListBuilt) {
        g_link.comListBuilt = true;
        g_link.comPorts.clear();
        enumComPorts([](const std::string& name) { g_link.comPorts.push_back(name); });
    }
    return g_link.comPorts;
}

std::string getPortName()
{
    if (linkPort.size() < 2 && !getComPortList().empty())
        linkPort = getComPortList().front();
    return linkPort;
}

int getPortIndex()
{
    const auto& list = getComPortList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == linkPort)
            return static_cast<int>(i);
    return -1;
}

void selectComPort(int i)
{
    const auto& list = getComPortList();
    if (i >= 0 && i < static_cast<int>(list.size()))
        linkPort = list[static_cast<size_t>(i)];
}

std::vector<std::string> getUsbPortNames() { return CUsb::getNameList(); }

std::vector<uint8_t> getUsbBusyList()
{
    // Made here without touching g_link.ser, so asking for the busy list does not change the
    // current port.
    if (!g_link.usb)
        g_link.usb = std::make_unique<CCUsb>();
    return g_link.usb->usb.getBusyList();
}

std::string getOpenPortName() { return g_link.ser ? g_link.ser->getName() : std::string(); }
