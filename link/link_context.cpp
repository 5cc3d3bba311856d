/*
 * Owns the single LinkContext behind g_link, resets it in place together with the link's other
 * global state, and creates the USB backend on first use.
 */
#include "link/link_context.h"

#include <cstring>
#include <new>

#include "common/hooks.h"
#include "link/device_fields.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "platform/com_port_map.h"
#include "platform/tty_port.h"
#include "platform/usb_backend.h"

LinkContext& g_link = *new LinkContext;

int PktHead::message(uint8_t out[3 + RDSZ]) const
{
    std::memcpy(out, ad, 3);
    std::memcpy(out + 3, data, RDSZ);
    // gtpkt sets len before rejecting oversized frames, so it can exceed RDSZ here; bytes past the
    // returned count are not from this frame.
    return 3 + (len < RDSZ ? len : RDSZ);
}

LinkContext::LinkContext() { initVersionRecord(g_versionRecord); }

LinkContext::~LinkContext()
{
    if (com)
        com->close();
    if (usb)
        usb->close();
}

void resetLinkContext()
{
    // Rebuilding at the same address keeps g_link valid, but pointers to its old ports or requests
    // dangle.
    g_link.~LinkContext();
    new (&g_link) LinkContext();
    resetLinkDeviceFields();
    resetLinkHooks();
    resetComPortMap();
    setTtyOps(nullptr);
}

void installLinkHooks()
{
    hooks().abortExchange = [] { Abort(); };
    hooks().openPortName = [] { return getOpenPortName(); };
    hooks().versionKnown = [] { return g_link.g_versionKnown != 0; };
}

IUsbBackend& usbBackend()
{
    if (!g_link.usbBackend)
        g_link.usbBackend = makeUsbBackend(g_link.usbIdsSetting);
    return *g_link.usbBackend;
}

void setUsbBackend(std::unique_ptr<IUsbBackend> backend) { g_link.usbBackend = std::move(backend); }

void setUsbIdsSetting(const std::string& text)
{
    g_link.usbIdsSetting = text;
    // Dropping the backend, even an installed one, makes the next usbBackend() call build one from
    // the new text.
    g_link.usbBackend.reset();
}
