/*
 * Lets the link write whole frames and read single bytes over a serial port or USB. CCCom reads
 * straight from its port, while CCUsb keeps a received packet in buffer and hands it out byte by
 * byte. Read timeouts come in units and are scaled by g_link.tm_mul.
 */
#include "link/packet_port.h"

#include "common/trace_log.h"
#include "link/link_context.h"
#include "link/port_choice.h"

IISerial::~IISerial() = default;

int CCCom::open() { return serial.open(getPortName(), getBaudRate(), 8, 0); }

int CCCom::open(int n) { return serial.open(n, getBaudRate(), 8, 0); }

int CCCom::writePacket(const std::vector<unsigned char>& frame)
{
    return serial.write(frame.data(), static_cast<int>(frame.size()));
}

int CCCom::readByte(int units)
{
    unsigned char b;
    if (serial.read(&b, 1, units * g_link.tm_mul) < 0)
        return S_TMO;
    return b;
}

void CCUsb::resetRx()
{
    m_fill = 0;
    m_pos = 0;
}

int CCUsb::open() { return usb.openFirstFree(); }

int CCUsb::open(int n)
{
    resetRx();
    int r = usb.open(n);
    if (r == 0)
        usb.purge();
    return r;
}

int CCUsb::writePacket(const std::vector<unsigned char>& frame)
{
    return usb.write(frame.data(), static_cast<int>(frame.size())) < 0 ? -1 : 0;
}

int CCUsb::readPacket(int ms)
{
    // Emptied first, so that no old bytes are handed out after a failed read.
    resetRx();
    int r = usb.read(buffer, 512, ms);
    if (r < 0) {
        g_traceLog.printf("readPacket() ser->read()<0\n");
        return S_TMO;
    }
    g_traceLog.printf("readPacket(): size=%d\n", r);
    m_fill = r;
    return 0;
}

int CCUsb::readByte(int units)
{
    // A new packet is read only when the buffer is used up, and an empty one counts as a timeout.
    if (m_pos >= m_fill) {
        if (readPacket(units * g_link.tm_mul) != 0 || m_fill <= 0)
            return S_TMO;
    }
    return buffer[m_pos++];
}

int CCUsb::purge()
{
    resetRx();
    return usb.purge();
}

int CCUsb::drain()
{
    resetRx();
    return usb.purge();
}
