/*
 * Opens a COM port through a TtyPort and reads and writes whole blocks on it, with a named lock
 * marking the port as taken. open has to succeed first; on a closed port setTimeOut, read and
 * write give -2. A block that arrives or leaves incomplete counts as a failure, so callers get no
 * partial counts.
 */
#include "link/serial.h"

#include "common/trace_log.h"
#include "platform/com_port_map.h"
#include "platform/named_mutex.h"

ISerial::~ISerial() = default;

CSerialBase::CSerialBase() = default;

// Defined here because the header just declares NamedMutex, and unique_ptr needs the full type to
// delete it.
CSerialBase::~CSerialBase() = default;

int CSerialBase::purge() { return flush(); }

int CSerialBase::flush()
{
    g_traceLog.printf("flush()\n");
    unsigned char b;
    // A closed port or a read error also ends the loop, so the result is 0 in these cases too.
    while (read(&b, 1, 2) == 1) {
    }
    return 0;
}

void CSerialBase::setName(const std::string& newName, const std::string& lockName)
{
    name = newName;
    // Released before the new lock is created, so opening the same port again does not meet its
    // own lock.
    releaseLock();
    m_lockName = lockName.empty() ? newName : lockName;
    auto m = std::make_unique<NamedMutex>();
    if (m->create(m_lockName))
        mutex = std::move(m);
}

void CSerialBase::releaseLock()
{
    if (mutex) {
        mutex->release();
        mutex.reset();
    }
}

bool CSerialBase::holdsLock() const { return mutex != nullptr; }

bool CSerialBase::ownsLock() const { return mutex && mutex->owned(); }

CSerial::CSerial() = default;

CSerial::~CSerial() { close(); }

std::string CSerial::devicePath(const std::string& portName)
{
    if (portName.compare(0, 5, "/dev/") == 0)
        return portName;
    return comPortPath(portName);
}

int CSerial::open(const std::string& portName, int baudRate, int byteSize, int parity)
{
    g_traceLog.printf("CSerial::open port=%s\n", portName.c_str());
    // A port already open keeps its device whatever portName says, so changing ports needs close()
    // first.
    if (!m_port.isOpen()) {
        std::string path = devicePath(portName);
        if (path.empty() || m_port.openExclusive(path) != 0) {
            g_traceLog.printf("CSerial::open CreateFile() port=%s\n", portName.c_str());
            return -1;
        }
    }
    setName(portName);
    // Only 8 data bits without parity exist on this line.
    if (byteSize != 8 || parity != 0 || m_port.setLine(baudRate) != 0) {
        m_port.close();
        g_traceLog.printf("CSerial::open SetCommState()\n");
        return -1;
    }
    m_port.raiseDtrRts();
    // Just a definite Off is refused; another state lets the opening go on.
    if (m_port.cts() == CtsState::Off) {
        m_port.close();
        g_traceLog.printf("CSerial::open() err: no cable\n");
        return -1;
    }
    setTimeOut(1);
    g_traceLog.printf("CSerial::open( %s )-ok\n", portName.c_str());
    return 0;
}

int CSerial::open(int n, int baudRate, int byteSize, int parity)
{
    g_traceLog.printf("CSerial::open port=%d,boudRate=%d,byteSize=%d,parity=%d\n", n, baudRate, byteSize,
                      parity);
    return open("COM" + std::to_string(n), baudRate, byteSize, parity);
}

int CSerial::close()
{
    // The port lock stays until the next setName.
    m_port.close();
    return 0;
}

int CSerial::setTimeOut(int ms)
{
    if (!m_port.isOpen()) {
        g_traceLog.printf("CSerial::setTimeOut BAD HANDLE\n");
        return -2;
    }
    m_timeOut = ms;
    return 0;
}

int CSerial::read(unsigned char* buf, int n, int ms)
{
    if (!m_port.isOpen()) {
        g_traceLog.printf("CSerial::read() BAD HANDLE\n");
        return -2;
    }
    setTimeOut(ms);
    // The first limit grows with the block: n = 10 and ms = 2 pass 12 and 2.
    int r = m_port.read(buf, n, m_timeOut + n, m_timeOut);
    if (r < 0) {
        g_traceLog.printf("CSerial::read ReadFile()\n");
        return -1;
    }
    // A short read is a failure, and how many bytes arrived is not told.
    return r < n ? -1 : n;
}

int CSerial::write(const unsigned char* buf, int n)
{
    if (!m_port.isOpen()) {
        g_traceLog.printf("CSerial::write() BAD HANDLE\n");
        return -2;
    }
    if (m_port.cts() == CtsState::Off) {
        g_traceLog.printf("CSerial::write() err: no cable\n");
        return -1;
    }
    // The limit grows with the length: 260 bytes get 620.
    int r = m_port.write(buf, n, 2 * n + 100);
    if (r < 0) {
        g_traceLog.printf("CSerial::write WriteFile()\n");
        return -1;
    }
    if (r < n)
        return -1;
    // Success is reported after drain has succeeded, not when the bytes are merely handed over.
    if (m_port.drain() != 0) {
        g_traceLog.printf("CSerial::write FlushFileBuffers()\n");
        return -1;
    }
    return 0;
}
