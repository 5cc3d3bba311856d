/*
 * Tries ports one after another by opening each and asking Ver(), where 0 or 1 counts as an
 * answer. scanPorts goes through the COM ports, then the USB devices, and puts out a status line
 * for each that answers; autoDetect starts with USB and stops at the first answer. Both steer the
 * opening through the shared settings linkUsbCom and linkPort, so a run changes them.
 */
#include "link/port_scan.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "link/usb.h"

namespace {

std::vector<std::string> comPortNames()
{
    std::vector<std::string> names;
    enumComPorts([&](const std::string& name) { names.push_back(name); });
    return names;
}

bool answers(int v) { return v == 0 || v == 1; }

// The first free USB device, opened as openPort would but without a
// device number: linkPort may still name a COM port here.
int openFirstFreeUsb()
{
    if (g_link.ser)
        g_link.ser->close();
    if (!g_link.usb)
        g_link.usb = std::make_unique<CCUsb>();
    g_link.ser = g_link.usb.get();
    reserveSpare(0);
    int r = g_link.ser->open();
    g_link.linkState = r < 0 ? 1 : 0;
    return r;
}

} // namespace

void scanPorts()
{
    setLinkUsbCom(1);
    for (const std::string& name : comPortNames()) {
        // Set before openPort(-1), which takes the port number from this name.
        linkPort = name;
        g_traceLog.printf("Scan com port: %s\n", name.c_str());
        if (openPort(-1) < 0) {
            g_traceLog.printf("Scan com port: open - err continue\n");
            continue;
        }
        g_traceLog.printf("Scan com port: open ok put Ver()...\n");
        if (answers(Ver())) {
            g_traceLog.printf("Scan com port: Ver() >=0\n");
            char line[128];
            std::snprintf(line, sizeof line, "%s SN: %d", name.c_str(), static_cast<int>(getSerialNo()));
            hooks().statusLine(line, false);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // isCom now gives false, so openPort below takes the USB object.
    setLinkUsbCom(0);
    CUsb::scan();
    const std::vector<std::string> usbNames = CUsb::getNameList();
    for (int i = 0; i < static_cast<int>(usbNames.size()); ++i) {
        // An explicit index keeps openPort from reading a number out of linkPort, which may still
        // hold the last COM name from the loop above.
        if (openPort(i) < 0)
            continue;
        if (answers(Ver())) {
            char line[64];
            std::snprintf(line, sizeof line, "USB%d SN: %u", i, static_cast<unsigned>(getSerialNo()));
            hooks().statusLine(line, false);
        }
    }
    if (isGangMode())
        hooks().statusLine("Scan end", false);
}

// On success the port stays open. On failure linkUsbCom is left at 1 and linkPort at the last COM
// name tried, if there was one.
int autoDetect()
{
    setLinkUsbCom(0);
    if (openFirstFreeUsb() >= 0 && answers(Ver())) {
        // Name the device that answered, so the start-up opens it again.
        linkPort = g_link.ser->getName();
        return 0;
    }
    setLinkUsbCom(1);
    for (const std::string& name : comPortNames()) {
        linkPort = name;
        if (openPort(-1) >= 0 && answers(Ver()))
            return 0;
    }
    return -1;
}
