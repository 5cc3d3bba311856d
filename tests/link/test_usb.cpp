// The USB transport and its packet port on the socket stand-in; the libusb
// backend on its no-device path and its error mapping.

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "link/framing.h"
#include "link/packet_port.h"
#include "link/usb.h"
#include "platform/named_mutex.h"
#include "platform/usb_backend.h"
#include "platform/usb_libusb.h"
#include "tests/link/link_test_util.h"
#include "tests/link/usb_stand_in.h"
#include "tests/support/capture.h"

#include <libusb-1.0/libusb.h>

using namespace linktest;

namespace {

// Exercises device listing, locking, reopening, time-outs and buffering with devices that exist as
// sockets in a temporary directory. An environment variable points the transport at that
// directory, and devices get their index from the sorted file names. Some tests drive the raw
// transport directly; the derived fixture installs an open packet port as the link's port, so that
// frames are read through the normal receive path. Two further groups need no device and check the
// error mapping and the parsing of the id table.
class Usb : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // Has to be set before the first scan of a test, since it decides where devices are looked
        // for.
        backendEnv = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + dir.path()).c_str());
        linkUsbCom = 0;
    }
    void TearDown() override
    {
        resetLinkContext();  // closes the transports before the devices go
        LinkTest::TearDown();
    }

    std::unique_ptr<StandInDevice> device(const std::string& name, bool listen = true)
    {
        return std::make_unique<StandInDevice>(dir.file(name), listen);
    }

    TempDir dir;
    // Declared after dir and therefore destroyed before it, so the variable does not outlast the
    // directory it names.
    std::unique_ptr<ScopedEnv> backendEnv;
};

TEST_F(Usb, DevicesAreListedInNameOrderAndDeadSocketsSkipped)
{
    // Created in reverse order, so that a list in order of creation would fail the test.
    auto b = device("b.usb");
    auto a = device("a.usb");
    // Sorts before the other two; if it were not skipped, it would take the name USB0.
    auto dead = device("0.usb", false);
    CUsb::scan();
    EXPECT_EQ(CUsb::getNameList(), (std::vector<std::string>{"USB0", "USB1"}));
    EXPECT_EQ(g_link.usbPaths, (std::vector<std::string>{dir.file("a.usb"), dir.file("b.usb")}));
    EXPECT_TRUE(traced("CUsb devName=" + dir.file("a.usb") + "\n"));
}

TEST_F(Usb, OpenResetsThePipesAndTakesTheLock)
{
    auto a = device("a.usb");
    // The first letter of a message tells its kind: O is followed by the bytes the host wrote, and
    // R is a pipe reset. Only writes are answered here.
    a->setResponder([](const Bytes& m) {
        return m[0] == 'O' ? std::vector<Bytes>{StandInDevice::data({0x11, 0x22})} : std::vector<Bytes>{};
    });
    CUsb u;
    ASSERT_EQ(u.open(0), 0);
    EXPECT_TRUE(traced("CUsb::open( port = 0) isAutoScan=1...\n"));
    EXPECT_EQ(u.getName(), "USB0");
    EXPECT_TRUE(NamedMutex::exists("zel_mutex_USB0"));
    const unsigned char frame[] = {0x7F, 0x50, 0x04, 0x2D};
    EXPECT_EQ(u.write(frame, 4), 4);
    unsigned char buf[512];
    // The read returns with the two bytes that arrived and does not wait for the buffer to fill.
    EXPECT_EQ(u.read(buf, 512, 100), 2);
    // The reset comes once and ahead of the first write, so leftovers of an earlier session cannot
    // be mixed into the new one.
    EXPECT_EQ(a->log(), (std::vector<std::string>{"R", "O 7F 50 04 2D"}));
    u.close();
    EXPECT_FALSE(NamedMutex::exists("zel_mutex_USB0")) << "a USB close releases the lock";
}

TEST_F(Usb, OpenOutsideTheList)
{
    auto a = device("a.usb");
    CUsb u;
    EXPECT_EQ(u.open(3), -1);
    EXPECT_TRUE(traced("CUsb::openFile err: port=3 s_nameList.size()=1\nCUsb::open() outPipe err\n"));
    // An index outside the list must not leave a lock behind under a name that no device has.
    EXPECT_FALSE(NamedMutex::exists("zel_mutex_USB3"));
}

TEST_F(Usb, BusyListMasksTheOwnDevice)
{
    auto a = device("a.usb");
    auto b = device("b.usb");
    CUsb mine;
    ASSERT_EQ(mine.open(1), 0);
    // An object does not count its own lock, so the list is {0, 0} for the holder of USB1 and {0,
    // 1} for any other object.
    EXPECT_EQ(mine.getBusyList(), (std::vector<uint8_t>{0, 0}));
    CUsb other;
    EXPECT_EQ(other.getBusyList(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(other.openFirstFree(), 0);
    EXPECT_EQ(other.getName(), "USB0") << "the busy device is skipped";
    // By now mine holds USB1 and other holds USB0, so neither way of opening may succeed.
    CUsb third;
    EXPECT_EQ(third.openFirstFree(), -1) << "none is free";
    EXPECT_EQ(third.open(1), -1) << "open by index respects busy";
    EXPECT_TRUE(traced("CUsb::open( port = 1) busy\n"));
}

TEST_F(Usb, NoAutoScanRefusesOpenFirstFree)
{
    auto a = device("a.usb");
    CUsb u;
    // The device is free, so the refusal comes from the flag alone.
    u.isAutoScan = 0;
    EXPECT_EQ(u.openFirstFree(), -1);
    EXPECT_TRUE(traced("CUsb::open() err isNoScanMode=true, scanning is forbidden\n"));
}

TEST_F(Usb, DeviceWithAnotherClientIsBusy)
{
    auto a = device("a.usb");
    CUsb::scan();
    // Opens the device below the transport, without a named lock. That leaves the refused
    // connection as the only sign that it is busy.
    std::unique_ptr<IUsbBackend> raw = makeUsbBackend("");
    UsbOpenResult first = raw->open(dir.file("a.usb"));  // a client that holds no lock
    ASSERT_TRUE(first.device);
    CUsb u;
    EXPECT_EQ(u.open(0), -1);
    EXPECT_GE(a->refused(), 1);
    EXPECT_FALSE(NamedMutex::exists("zel_mutex_USB0")) << "a failed open keeps no lock";
}

TEST_F(Usb, HardErrorsReopenTheSameDeviceOnce)
{
    struct Row {
        const char* what;
        // A stall, and a transfer of 600 bytes that does not fit the 512-byte buffer. Both must
        // lead to the same recovery.
        Bytes bad;
    } rows[] = {{"stall", {'S'}}, {"oversize", StandInDevice::data(Bytes(600, 0x33))}};
    for (const Row& r : rows) {
        auto a = device("a.usb");
        auto b = device("b.usb");
        int resets = 0;
        a->setResponder([&](const Bytes& m) {
            if (m[0] == 'O')
                return std::vector<Bytes>{r.bad};
            // The second reset can only come from the reopen. Its answer 0x55 is returned by the
            // same read call that met the error, so the caller notices nothing.
            if (m[0] == 'R' && ++resets == 2)
                return std::vector<Bytes>{StandInDevice::data({0x55})};
            return std::vector<Bytes>{};
        });
        // Cleared for each row, because exactly one tone is expected per reopen.
        tones.tones.clear();
        {
            CUsb u;
            ASSERT_EQ(u.open(0), 0);
            const unsigned char f[] = {0x7F, 0x50, 0x04, 0x2D};
            ASSERT_EQ(u.write(f, 4), 4);
            unsigned char buf[512];
            EXPECT_EQ(u.read(buf, 512, 200), 1) << r.what;
            EXPECT_EQ(buf[0], 0x55);
            EXPECT_EQ(a->count("R"), 2) << r.what;
            EXPECT_LE(b->connections(), 1) << "at most the scan's probe: no other programmer";
            EXPECT_EQ(u.getName(), "USB0");
            EXPECT_TRUE(NamedMutex::exists("zel_mutex_USB0")) << "the lock is kept through the reopen";
            EXPECT_EQ(tones.tones, (std::vector<std::pair<int, int>>{{1000, 100}}));
        }
        EXPECT_TRUE(traced("CUsb::reopen()...\n"));
        resetLinkContext();
    }
}

TEST_F(Usb, CommandLinePortDoesNotReopen)
{
    auto a = device("a.usb");
    a->setResponder([](const Bytes& m) { return m[0] == 'O' ? std::vector<Bytes>{{'S'}} : std::vector<Bytes>{}; });
    CUsb u;
    // Opening by index stays allowed with this flag off; what it forbids is the reopen, so the
    // stall reaches the caller as -1.
    u.isAutoScan = 0;
    ASSERT_EQ(u.open(0), 0);
    const unsigned char f[] = {0x7F, 0x50, 0x04, 0x2D};
    ASSERT_EQ(u.write(f, 4), 4);
    unsigned char buf[512];
    EXPECT_EQ(u.read(buf, 512, 100), -1);
    EXPECT_EQ(a->connections(), 1) << "the one open, no reopen";
    EXPECT_TRUE(traced("CUsb::open() err isNoScanMode=true, scanning is forbidden\n"));
}

TEST_F(Usb, VanishedDeviceFailsAndCloseReleasesTheLock)
{
    auto a = device("a.usb");
    CUsb u;
    ASSERT_EQ(u.open(0), 0);
    a.reset();  // unplugged: the socket is gone
    unsigned char buf[512];
    // The read tries to reopen, finds no device and fails. The lock is still kept, because it is
    // given up by close and not by an error.
    EXPECT_EQ(u.read(buf, 512, 50), -1);
    EXPECT_TRUE(traced("Failed to open ("));
    EXPECT_TRUE(NamedMutex::exists("zel_mutex_USB0"));
    const unsigned char f[] = {0x7F, 0x50, 0x04, 0x2D};
    EXPECT_EQ(u.write(f, 4), -1);
    u.close();
    EXPECT_FALSE(NamedMutex::exists("zel_mutex_USB0"));
}

TEST_F(Usb, ZeroLengthTransferIsATimeOutWithoutASecondRead)
{
    auto a = device("a.usb");
    CCUsb port;
    ASSERT_EQ(port.open(0), 0);
    // Z makes the device send a transfer without data.
    a->push({'Z'});
    // Waiting for delivery ensures that the read meets the empty transfer and not a silent line.
    ASSERT_TRUE(a->waitDelivered());
    g_link.tm_mul = 5;
    EXPECT_EQ(port.readByte(16), S_TMO);
    EXPECT_TRUE(traced("readPacket() ser->read()<0\n"));
    // A real wait would last 16 * 5 * 2 = 160 ms and leave this trace.
    EXPECT_FALSE(traced("timeout!!!  to=160 mS")) << "no second read waited";
}

TEST_F(Usb, PurgeReadsUntilAReadFails)
{
    auto a = device("a.usb");
    CUsb u;
    ASSERT_EQ(u.open(0), 0);
    // Three full transfers, so a purge that read just once would leave two of them behind.
    for (int i = 0; i < 3; ++i)
        a->push(StandInDevice::data(Bytes(512, static_cast<uint8_t>(i))));
    ASSERT_TRUE(a->waitDelivered());
    // The failing read is the normal end of a purge, which is why the result is 0.
    EXPECT_EQ(u.purge(), 0);
    unsigned char buf[512];
    EXPECT_EQ(u.read(buf, 512, 20), -1) << "everything pending was read";
}

TEST_F(Usb, BusyAcrossProcessesUntilTheHolderDies)
{
    auto a = device("a.usb");
    auto b = device("b.usb");
    std::vector<uint8_t> busy;
    // Starts at a value the test does not expect, so the -1 checked below shows that the callback
    // ran.
    int openHeld = 1;
    std::string firstFree;
    ChildOptions opts;
    opts.timeoutMs = 60000;
    opts.whileRunning = [&](int pid) {
        // Waits up to 30000 steps of 1 ms for the child to take its lock; the child's own limit of
        // 60 s leaves room for that.
        for (int i = 0; i < 30000 && !NamedMutex::exists("zel_mutex_USB0"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CUsb u;
        busy = u.getBusyList();
        openHeld = u.open(0);
        CUsb v;
        v.openFirstFree();
        firstFree = v.getName();
        // SIGKILL runs no destructors in the child, so its lock and connection have to go with the
        // process itself.
        kill(pid, SIGKILL);
    };
    runInChild(
        [] {
            CUsb u;
            if (u.open(0) != 0)
                return 1;
            // Keeps the device open and locked until the signal arrives. Returning here would
            // release both before the parent has looked.
            pause();
            return 0;
        },
        opts);
    EXPECT_EQ(busy, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(openHeld, -1);
    // The refused open of USB0 took nothing, so the search passes over it and lands on the second
    // device.
    EXPECT_EQ(firstFree, "USB1");
    // The child is reaped: its descriptors and its lock are gone.
    CUsb u;
    EXPECT_EQ(u.open(0), 0) << "the holder's death frees the device";
}

class UsbPort : public Usb {
protected:
    void SetUp() override
    {
        Usb::SetUp();
        dev = device("a.usb");
        ASSERT_EQ(port.open(0), 0);
        // The receive functions read from this pointer, so it is set once the port is open.
        g_link.ser = &port;
        g_link.tm_mul = kLoadSafeTmMul;
    }
    void TearDown() override
    {
        // The pointer is taken back before the port closes, so the link does not keep a closed
        // port while the base class resets the context.
        g_link.ser = nullptr;
        port.close();
        Usb::TearDown();
    }

    std::unique_ptr<StandInDevice> dev;
    CCUsb port;
};

TEST_F(UsbPort, SplitFrameAndTwoFramesInOneTransfer)
{
    const Bytes f1 = progFrame(0x20, 1, 0x0C0B0A, {1, 2, 3, 0}, false);
    const Bytes f2 = progFrame(0x20, 7, 0, {0, 0, 'o', 'k', 0}, false);
    // The first frame arrives in two transfers, cut after five bytes. The third transfer then
    // holds a copy of it followed by the second frame.
    dev->push(StandInDevice::data(Bytes(f1.begin(), f1.begin() + 5)));
    dev->push(StandInDevice::data(Bytes(f1.begin() + 5, f1.end())));
    Bytes both = f1;
    both.insert(both.end(), f2.begin(), f2.end());
    dev->push(StandInDevice::data(both));
    EXPECT_EQ(gtpkt(0), SS_OK);
    EXPECT_EQ(g_link.pkh.fn, 1);
    EXPECT_EQ(gtpkt(0), SS_OK);
    EXPECT_EQ(g_link.pkh.fn, 1);
    // Exactly one whole frame is left over from the double transfer. The next gtpkt must be served
    // from it, as the device sends nothing more.
    EXPECT_EQ(port.bufferedBytes(), static_cast<int>(f2.size()));
    EXPECT_EQ(gtpkt(0), SS_OK);
    EXPECT_EQ(g_link.pkh.fn, 7);
    EXPECT_TRUE(traced("readPacket(): size=5\n"));
    EXPECT_TRUE(traced("readPacket(): size=" + std::to_string(both.size()) + "\n"));
}

TEST_F(UsbPort, PurgeAndDrainForgetBufferedBytes)
{
    const Bytes f = progFrame(0x20, 1, 0, {1, 2, 3, 0}, false);
    // The first round discards with purge and the second with drain; both have to empty the
    // buffer.
    for (int round = 0; round < 2; ++round) {
        Bytes two = f;
        two.insert(two.end(), f.begin(), f.end());
        dev->push(StandInDevice::data(two));
        ASSERT_EQ(gtpkt(0), SS_OK);
        // Makes sure that the second frame really is buffered, or the check for zero below would
        // prove nothing.
        ASSERT_GT(port.bufferedBytes(), 0);
        if (round == 0)
            port.purge();
        else
            port.drain();
        EXPECT_EQ(port.bufferedBytes(), 0);
        EXPECT_EQ(gtpkt(0), S_TMO) << "the stale frame is gone";
    }
}

// A device whose reads record the time-out they are given.
class RecordingBackend : public IUsbBackend {
public:
    class Device : public IUsbDevice {
    public:
        // The time-outs go into a list owned by the backend, so they stay readable when the device
        // is closed. The backend must outlive its devices for this.
        explicit Device(std::vector<int>* ms) : m_ms(ms) {}
        UsbTransfer bulkIn(unsigned char*, int, int ms) override
        {
            m_ms->push_back(ms);
            // Ends at once without sleeping, so waits of seconds can be checked in no time.
            return {UsbStatus::Timeout, 0};
        }
        UsbTransfer bulkOut(const unsigned char*, int n, int) override { return {UsbStatus::Ok, n}; }
        void resetPipes() override {}

    private:
        std::vector<int>* m_ms;
    };
    // One entry is enough to make index 0 valid for the open.
    std::vector<UsbScanEntry> scan(std::vector<std::string>&) override { return {{"fake", true}}; }
    UsbOpenResult open(const std::string&) override
    {
        UsbOpenResult r;
        r.device = std::make_unique<Device>(&ms);
        return r;
    }
    std::vector<int> ms;
};

TEST_F(Usb, WaitsLastTwiceTheTimeOut)
{
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move, because ownership passes to the transport and the test still needs to
    // read the list.
    RecordingBackend* rec = backend.get();
    setUsbBackend(std::move(backend));
    CCUsb port;
    ASSERT_EQ(port.open(0), 0);
    // Forgets reads made while opening, so the list holds those of the three calls below.
    rec->ms.clear();
    g_link.tm_mul = 80;
    EXPECT_EQ(port.readByte(16), S_TMO);
    EXPECT_EQ(port.readByte(18), S_TMO);
    g_link.tm_mul = 10;
    EXPECT_EQ(port.readByte(16), S_TMO);
    // The wait is the argument times tm_mul times two: 16 * 80 * 2 = 2560, 18 * 80 * 2 = 2880 and
    // 16 * 10 * 2 = 320.
    EXPECT_EQ(rec->ms, (std::vector<int>{2560, 2880, 320}));
    EXPECT_TRUE(traced("CUsb::wait() timeout!!!  to=2560 mS\n"));
}

TEST(UsbErrors, LibusbCodesMapToTransportResults)
{
    // Bytes that came before a time-out still count, so 7 stays 7, while an empty time-out gives
    // -1. Pipe, I/O, lost device and overflow give -3, and an overflow drops the 3 bytes it
    // reported. The other errors give -1.
    struct Row {
        int libusbError;
        int count;
        UsbStatus status;
        int result;
    } rows[] = {
        {LIBUSB_SUCCESS, 12, UsbStatus::Ok, 12},
        {LIBUSB_ERROR_TIMEOUT, 7, UsbStatus::Timeout, 7},
        {LIBUSB_ERROR_TIMEOUT, 0, UsbStatus::Timeout, -1},
        {LIBUSB_ERROR_PIPE, 0, UsbStatus::Pipe, -3},
        {LIBUSB_ERROR_IO, 0, UsbStatus::Io, -3},
        {LIBUSB_ERROR_NO_DEVICE, 0, UsbStatus::NoDevice, -3},
        {LIBUSB_ERROR_OVERFLOW, 3, UsbStatus::Overflow, -3},
        {LIBUSB_ERROR_BUSY, 0, UsbStatus::Busy, -1},
        {LIBUSB_ERROR_ACCESS, 0, UsbStatus::Access, -1},
        {LIBUSB_ERROR_INTERRUPTED, 0, UsbStatus::Other, -1},
        {LIBUSB_ERROR_NO_MEM, 0, UsbStatus::Other, -1},
    };
    for (const Row& r : rows) {
        const UsbStatus s = usbStatusFromLibusb(r.libusbError);
        EXPECT_EQ(s, r.status) << r.libusbError;
        EXPECT_EQ(usbTransferResult({s, r.count}), r.result) << r.libusbError;
    }
}

TEST(UsbIds, ParseTable)
{
    std::vector<std::string> bad;
    // Blanks around an entry are ignored, and so is the empty entry between two commas. After the
    // @ comes the interface alone or interface/out/in, and two numbers such as 2/1 are refused. A
    // group of five digits is refused too.
    auto ids = parseUsbIds("04b4:8613, 1234:ABCD@1 ,x:1,12345:1,0403:6001@0/1/3,,dead:beef@2/1", &bad);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0].vendor, 0x04B4u);
    EXPECT_EQ(ids[0].product, 0x8613u);
    EXPECT_EQ(ids[0].interfaceNumber, 0);
    // Without an @ part the values are interface 0, out index 0 and in index 2.
    EXPECT_EQ(ids[0].outIndex, 0);
    EXPECT_EQ(ids[0].inIndex, 2);
    EXPECT_EQ(ids[1].product, 0xABCDu);
    EXPECT_EQ(ids[1].interfaceNumber, 1);
    EXPECT_EQ(ids[2].outIndex, 1);
    EXPECT_EQ(ids[2].inIndex, 3);
    // Bad entries are returned in their original order and do not stop the parsing: the valid
    // 0403:6001 comes after two of them.
    EXPECT_EQ(bad, (std::vector<std::string>{"x:1", "12345:1", "dead:beef@2/1"}));
}

class UsbLibusb : public LinkTest {};

TEST_F(UsbLibusb, NoDeviceLeavesTheListsEmpty)
{
    // Runs with an empty id list and with an id pair that no attached device is expected to have.
    for (const char* ids : {"", "ffff:fffe"}) {
        // Starts the second pass without the device lists of the first.
        resetLinkContext();
        ScopedEnv noSim("ZEL_USB_BACKEND", nullptr);
        ScopedEnv list("ZEL_USB_IDS", ids);
        CUsb u;
        EXPECT_TRUE(CUsb::getNameList().empty()) << ids;
        EXPECT_TRUE(u.getBusyList().empty());
        // An empty list is handled like an index out of range: the open returns -1 and traces a
        // size of 0.
        EXPECT_EQ(u.open(0), -1);
        EXPECT_TRUE(traced("CUsb::openFile err: port=0 s_nameList.size()=0\n"));
        EXPECT_EQ(u.openFirstFree(), -1);
    }
}

} // namespace
