/*
 * Carries the programmer's byte exchange over USB bulk transfers, with a named lock per device so
 * that two processes do not share one. scan() fills the device lists in g_link, open() picks an
 * entry, takes its lock and then opens it, and read() and write() pass each transfer through
 * waitResult(). A result of -3 there means the device must be reopened; both then call reopen()
 * and try once more. The lock and path survive a reopen, and close() gives both up.
 */
#include "link/usb.h"

#include "common/messages.h"
#include "common/trace_log.h"
#include "link/link_context.h"
#include "platform/named_mutex.h"
#include "platform/usb_backend.h"

namespace {

const char kNoScan[] = "CUsb::open() err isNoScanMode=true, scanning is forbidden\n";

bool isHard(UsbStatus s)
{
    return s == UsbStatus::Pipe || s == UsbStatus::Io || s == UsbStatus::NoDevice || s == UsbStatus::Overflow;
}

} // namespace

// A time-out that still delivered bytes counts as success, while a transfer of zero bytes is -1,
// so 0 is never returned.
int usbTransferResult(const UsbTransfer& t)
{
    if (t.status == UsbStatus::Ok || t.status == UsbStatus::Timeout)
        return t.count > 0 ? t.count : -1;
    return isHard(t.status) ? -3 : -1;
}

CUsb::CUsb() = default;

CUsb::~CUsb() { close(); }

// The three lists run in parallel and share the index k. Entries that cannot be opened are skipped
// before numbering: if the second of three is skipped, the third becomes USB1.
int CUsb::scan()
{
    g_link.usbPaths.clear();
    g_link.usbNames.clear();
    g_link.usbBusy.clear();
    std::vector<std::string> notes;
    std::vector<UsbScanEntry> found = usbBackend().scan(notes);
    for (const std::string& note : notes)
        g_traceLog.printf("CUsb::scan %s\n", note.c_str());
    for (const UsbScanEntry& e : found) {
        g_traceLog.printf("CUsb devName=%s\n", e.path.c_str());
        if (!e.openable)
            continue;
        int k = static_cast<int>(g_link.usbNames.size());
        g_link.usbPaths.push_back(e.path);
        g_link.usbNames.push_back("USB" + std::to_string(k));
        g_link.usbBusy.push_back(NamedMutex::exists(lockNameOf(k)) ? 1 : 0);
    }
    return 0;
}

const std::vector<std::string>& CUsb::getNameList()
{
    if (g_link.usbNames.empty())
        scan();
    return g_link.usbNames;
}

const std::vector<uint8_t>& CUsb::getBusyList()
{
    scan();
    // The scan sees this object's own lock as busy too. The mark is cleared in a private copy,
    // leaving the shared list as scanned.
    m_busy = g_link.usbBusy;
    if (holdsLock() && m_index >= 0 && m_index < static_cast<int>(m_busy.size()))
        m_busy[static_cast<size_t>(m_index)] = 0;
    return m_busy;
}

int CUsb::open(int k)
{
    if (g_link.usbPaths.empty())
        scan();
    m_dev.reset();
    m_index = k;
    g_traceLog.printf("CUsb::open( port = %d) isAutoScan=%d...\n", k, isAutoScan);
    return openDevice(k);
}

int CUsb::openDevice(int k)
{
    const int listed = static_cast<int>(g_link.usbNames.size());
    if (k < 0 || k >= listed) {
        g_traceLog.printf("CUsb::openFile err: port=%d s_nameList.size()=%d\n", k, listed);
        g_traceLog.printf("CUsb::open() outPipe err\n");
        return -1;
    }
    // The lock first: a device another process holds is busy, whichever way
    // it is opened.
    const std::string lock = lockNameOf(k);
    // A lock already held for the same device is kept, so reopening it leaves no gap in which
    // another process could take it.
    if (!(ownsLock() && m_lockName == lock)) {
        setName("USB" + std::to_string(k), lock);
        if (!ownsLock()) {
            g_traceLog.printf("CUsb::open( port = %d) busy\n", k);
            releaseLock();
            return -1;
        }
    }
    const std::string& path = g_link.usbPaths[static_cast<size_t>(k)];
    UsbOpenResult r = usbBackend().open(path);
    if (!r.device) {
        if (r.status == UsbStatus::Busy) {
            g_traceLog.printf("CUsb::open( port = %d) busy\n", k);
        } else if (r.status == UsbStatus::InPipe) {
            g_traceLog.printf("CUsb::open() inPipe err\n");
        } else {
            if (r.status != UsbStatus::OutPipe)
                g_traceLog.printf("Failed to open (%s) = %d\n", (path + "/PIPE00").c_str(), r.systemError);
            g_traceLog.printf("CUsb::open() outPipe err\n");
        }
        // Each failed open gives the lock back, or the device would look busy to other processes.
        releaseLock();
        return -1;
    }
    m_dev = std::move(r.device);
    m_path = path;
    resetPipes();
    return 0;
}

int CUsb::openFirstFree()
{
    if (isAutoScan == 0) {
        g_traceLog.printf(kNoScan);
        return -1;
    }
    if (g_link.usbPaths.empty())
        scan();
    for (int k = 0; k < static_cast<int>(g_link.usbNames.size()); ++k) {
        // The lock is tested afresh because the busy list may date from an earlier scan. Only the
        // first unlocked device is tried, and its result is returned.
        if (NamedMutex::exists(lockNameOf(k)))
            continue;
        return open(k);
    }
    return -1;
}

int CUsb::close()
{
    m_dev.reset();
    // With the path gone, a later read or write cannot reopen the device; open() must be called
    // first.
    m_path.clear();
    releaseLock();
    return 0;
}

int CUsb::resetPipes()
{
    if (m_dev)
        m_dev->resetPipes();
    return 0;
}

// The old handle is dropped before anything else, so after a -1 there is no device and callers
// must not touch m_dev. Path and lock stay, so the next read or write can try again.
int CUsb::reopen()
{
    Tone(1000, 100);
    g_traceLog.printf("CUsb::reopen()...\n");
    // The same device again, keeping its lock and name: another free device
    // would be another programmer in the middle of an exchange.
    m_dev.reset();
    if (isAutoScan == 0) {
        g_traceLog.printf(kNoScan);
        return -1;
    }
    if (m_path.empty() || !holdsLock())
        return -1;
    UsbOpenResult r = usbBackend().open(m_path);
    if (!r.device) {
        g_traceLog.printf("Failed to open (%s) = %d\n", (m_path + "/PIPE00").c_str(), r.systemError);
        return -1;
    }
    m_dev = std::move(r.device);
    resetPipes();
    return 0;
}

// ms is half the real time-out: callers give the transfer 2 * ms, and the log line prints the same
// doubled value.
int CUsb::waitResult(const UsbTransfer& t, int ms, bool isWrite)
{
    switch (t.status) {
    case UsbStatus::Ok:
        return t.count > 0 ? t.count : -1;
    case UsbStatus::Timeout:
        if (t.count > 0)
            return t.count;
        g_traceLog.printf("CUsb::wait() timeout!!!  to=%d mS\n", 2 * ms);
        return -1;
    default:
        break;
    }
    int r = usbTransferResult(t);
    if (r == -3) {
        g_traceLog.printf("CUsb::wait GetOverlappedResult err lastErr=%d\n", static_cast<int>(t.status));
        if (isWrite)
            g_traceLog.printf("CUsb::write() err == eusb_reopen\n");
    } else {
        g_traceLog.printf("CUsb::wait err = %d lastErr=%d\n", -1, static_cast<int>(t.status));
    }
    return r;
}

int CUsb::read(unsigned char* buf, int n, int ms)
{
    if (!m_dev && reopen() != 0) {
        g_traceLog.printf("CUsb::read m_hr == INVALID_HANDLE_VALUE\n");
        return -1;
    }
    // A second hard error also reopens the device, but the call then returns -1; the fresh handle
    // serves the next call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int r = waitResult(m_dev->bulkIn(buf, n, 2 * ms), ms, false);
        if (r != -3)
            return r;
        if (reopen() != 0)
            return -1;
    }
    return -1;
}

int CUsb::write(const unsigned char* buf, int n)
{
    if (!m_dev && reopen() != 0)
        return -1;
    const int ms = 100;
    for (int attempt = 0; attempt < 2; ++attempt) {
        UsbTransfer t = m_dev->bulkOut(buf, n, 2 * ms);
        // A short write that completed is an error and is not repeated, since part of the data has
        // already gone out.
        if (t.status == UsbStatus::Ok && t.count < n)
            return -1;
        int r = waitResult(t, ms, true);
        if (r != -3)
            return r;
        if (reopen() != 0)
            return -1;
    }
    return -1;
}

int CUsb::purge()
{
    unsigned char buf[512];
    // read() returns -1 when no data is waiting, which ends the loop. The m_dev test keeps a
    // closed transport from trying to reopen.
    while (m_dev && read(buf, sizeof buf, 1) >= 0) {
    }
    return 0;
}
