// The COM transport over termios: a raw byte path through a pty, the open
// failures through the system-call seam, and the exclusive open across
// processes.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ioctl.h>
#include <thread>

#include "link/serial.h"
#include "platform/named_mutex.h"
#include "platform/tty_port.h"
#include "tests/link/link_test_util.h"
#include "tests/link/pty_pair.h"
#include "tests/support/capture.h"

using namespace linktest;

namespace {

// Each test gets a fresh pty whose slave side is mapped to COM7 through ZEL_COM_PORTS. CSerial
// opens it by that name, and the test plays the device on the other end with pty.read and
// pty.write. No other name is mapped, which is what makes COM9 fail to open.
class Serial : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // A fatal failure here also skips the test body, so no test runs with an empty slave path.
        ASSERT_TRUE(pty.ok());
        ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", ("COM7=" + pty.slavePath).c_str());
    }

    PtyPair pty;
    std::unique_ptr<ScopedEnv> ports;
};

TEST_F(Serial, AllByteValuesPassUnchangedBothWays)
{
    CSerial s;
    ASSERT_EQ(s.open("COM7", 115200, 8, 0), 0);
    EXPECT_TRUE(traced("CSerial::open port=COM7\n"));
    EXPECT_TRUE(traced("CSerial::open( COM7 )-ok\n"));
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // CR, LF, XON/XOFF, ^C and the like: any cooking would change them.
    ASSERT_EQ(s.write(all.data(), 256), 0);
    // Output cooking would show up as extra bytes: LF sent as CR LF would already make 257.
    EXPECT_EQ(pty.read(256, 1000), all);

    // The way back has its own traps: line mode would hold bytes until a newline, and signal
    // handling would swallow 0x03.
    pty.write(all);
    Bytes got(256);
    ASSERT_EQ(s.read(got.data(), 256, 1000), 256);
    EXPECT_EQ(got, all);
    // B115200 is a termios speed code, so this checks that the plain number given to open was
    // translated and set on the line.
    EXPECT_EQ(pty.speed(), static_cast<speed_t>(B115200));
}

TEST_F(Serial, ShortReadIsAFailureAfterTheTimeOut)
{
    CSerial s;
    ASSERT_EQ(s.open("COM7", 9600, 8, 0), 0);
    // Two of the four bytes arrive, so the read has to wait for the rest and then gives -1, not
    // the partial count 2.
    pty.write({1, 2});
    unsigned char buf[4];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.read(buf, 4, 50), -1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // The lower bound leaves 10 ms of slack under the 50 asked for. The upper one only catches a
    // hanging read, so a loaded machine still passes.
    EXPECT_GE(ms, 40);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(s.timeOut(), 50) << "the time-out is stored, not set on the line per read";
}

TEST_F(Serial, FlushDrainsPendingInput)
{
    CSerial s;
    ASSERT_EQ(s.open("COM7", 115200, 8, 0), 0);
    pty.write({1, 2, 3, 4, 5});
    // Bytes written to the master reach the slave's queue with a delay. Without this wait the
    // purge could meet an empty queue and the read below would then find the late bytes.
    ASSERT_TRUE(pty.waitSlaveInput(5));
    EXPECT_EQ(s.purge(), 0);
    EXPECT_TRUE(traced("flush()\n"));
    unsigned char b;
    EXPECT_EQ(s.read(&b, 1, 5), -1);
}

TEST_F(Serial, ClosedPortTable)
{
    CSerial s;
    unsigned char b = 0;
    // -2 stands for a port that is not open, apart from the -1 of a failed transfer on an open
    // one.
    EXPECT_EQ(s.read(&b, 1, 1), -2);
    EXPECT_EQ(s.write(&b, 1), -2);
    EXPECT_EQ(s.setTimeOut(5), -2);
    EXPECT_TRUE(traced("CSerial::read() BAD HANDLE\n"));
    EXPECT_TRUE(traced("CSerial::write() BAD HANDLE\n"));
    EXPECT_TRUE(traced("CSerial::setTimeOut BAD HANDLE\n"));
}

TEST_F(Serial, OpenByNumberTracesItsArguments)
{
    CSerial s;
    EXPECT_EQ(s.open(7, 57600, 8, 0), 0);
    // Both lines are matched as one text: the open by number traces its arguments and goes
    // straight on to the open by name, with COM7 built from 7.
    EXPECT_TRUE(traced("CSerial::open port=7,boudRate=57600,byteSize=8,parity=0\nCSerial::open port=COM7\n"));
    EXPECT_EQ(pty.speed(), static_cast<speed_t>(B57600));
    EXPECT_EQ(s.open(9, 57600, 8, 0), 0) << "an open handle is reused";
    s.close();
    EXPECT_EQ(s.open(9, 57600, 8, 0), -1) << "COM9 is not mapped";
    EXPECT_TRUE(traced("CSerial::open CreateFile() port=COM9\n"));
}

TEST_F(Serial, CloseKeepsTheLockUntilTheNextName)
{
    CSerial s;
    ASSERT_EQ(s.open("COM7", 115200, 8, 0), 0);
    s.close();
    EXPECT_TRUE(NamedMutex::exists("COM7"));
    // close() gives up the handle but keeps the named lock. Changing the name moves the lock, and
    // COM8 is locked although it was never opened.
    s.setName("COM8");
    EXPECT_FALSE(NamedMutex::exists("COM7"));
    EXPECT_TRUE(NamedMutex::exists("COM8"));
}

// Forwards to the system; the flags make single calls fail.
class FaultyTty : public ITtyOps {
public:
    // The comma expression sets errno and yields -1, the way a failing system call reports.
    int open(const char* p, int f) override { return failOpen ? (errno = ENOENT, -1) : posixTtyOps().open(p, f); }
    int close(int fd) override
    {
        ++closes;
        return posixTtyOps().close(fd);
    }
    // Modem status is answered here, so a test can raise or drop CTS without real modem lines;
    // other requests reach the pty.
    int ioctl(int fd, unsigned long req, void* arg) override
    {
        if (req == TIOCMGET) {
            if (ctsMode == 0)
                return errno = ENOTTY, -1;
            *static_cast<int*>(arg) = ctsMode == 1 ? TIOCM_CTS : 0;
            return 0;
        }
        return posixTtyOps().ioctl(fd, req, arg);
    }
    int flock(int fd, int op) override { return posixTtyOps().flock(fd, op); }
    int tcgetattr(int fd, termios* t) override { return posixTtyOps().tcgetattr(fd, t); }
    int tcsetattr(int fd, int a, const termios* t) override
    {
        return failSetAttr ? (errno = EIO, -1) : posixTtyOps().tcsetattr(fd, a, t);
    }
    int tcdrain(int fd) override { return posixTtyOps().tcdrain(fd); }
    int poll(int fd, short ev, int ms) override { return posixTtyOps().poll(fd, ev, ms); }
    long read(int fd, void* b, unsigned long n) override { return posixTtyOps().read(fd, b, n); }
    long write(int fd, const void* b, unsigned long n) override { return posixTtyOps().write(fd, b, n); }

    bool failOpen = false;
    bool failSetAttr = false;
    int ctsMode = 0;  // 0 TIOCMGET fails, 1 CTS on, 2 CTS off
    int closes = 0;
};

TEST_F(Serial, OpenFailureTable)
{
    // closes shows whether a descriptor is given back: 0 if none was obtained, 1 if a later step
    // failed, 0 if the port stays open. The lock is free only after a failed system open; later
    // failures leave it with the object.
    struct Row {
        const char* what;
        bool failOpen, failSetAttr;
        int ctsMode;
        int result;
        const char* traceLine;
        bool lockHeld;
        int closes;
    } rows[] = {
        {"open fails", true, false, 0, -1, "CSerial::open CreateFile() port=COM7\n", false, 0},
        {"tcsetattr fails", false, true, 0, -1, "CSerial::open SetCommState()\n", true, 1},
        {"CTS low", false, false, 2, -1, "CSerial::open() err: no cable\n", true, 1},
        {"CTS high", false, false, 1, 0, "CSerial::open( COM7 )-ok\n", true, 0},
        {"no modem status", false, false, 0, 0, "CSerial::open( COM7 )-ok\n", true, 0},
    };
    for (const Row& r : rows) {
        FaultyTty ops;
        ops.failOpen = r.failOpen;
        ops.failSetAttr = r.failSetAttr;
        ops.ctsMode = r.ctsMode;
        setTtyOps(&ops);
        {
            // The inner block ends the CSerial while ops is still installed and alive, so calls
            // from its destructor have a valid target.
            CSerial s;
            EXPECT_EQ(s.open("COM7", 115200, 8, 0), r.result) << r.what;
            EXPECT_TRUE(traced(r.traceLine)) << r.what;
            EXPECT_EQ(s.isOpen(), r.result == 0) << r.what;
            EXPECT_EQ(NamedMutex::exists("COM7"), r.lockHeld) << r.what;
            EXPECT_EQ(ops.closes, r.closes) << r.what;
        }
        setTtyOps(nullptr);
    }
}

TEST_F(Serial, WriteWithCtsLowFails)
{
    FaultyTty ops;
    // CTS must be on for the open, which fails on a low CTS too; it drops only afterwards.
    ops.ctsMode = 1;
    setTtyOps(&ops);
    CSerial s;
    ASSERT_EQ(s.open("COM7", 115200, 8, 0), 0);
    ops.ctsMode = 2;
    const unsigned char b = 0x55;
    EXPECT_EQ(s.write(&b, 1), -1);
    EXPECT_TRUE(traced("CSerial::write() err: no cable\n"));
    EXPECT_TRUE(pty.read(1, 50).empty()) << "nothing is written without CTS";
    ops.ctsMode = 0;
    EXPECT_EQ(s.write(&b, 1), 0) << "an unreadable modem status skips the check";
    setTtyOps(nullptr);
}

TEST_F(Serial, SecondOpenerIsKeptOutEvenAsRootAndUntilTheHolderDies)
{
    // Starts at 1, which is neither success nor the expected -1, so a callback that never ran
    // fails the test.
    int second = 1;
    ChildOptions opts;
    opts.whileRunning = [&](int pid) {
        // Waits up to 30000 steps of 1 ms for the child's lock; trying earlier, the parent could
        // win the port itself.
        for (int i = 0; i < 30000 && !NamedMutex::exists("COM7"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CSerial s;
        second = s.open("COM7", 115200, 8, 0);
        // SIGKILL runs no destructor in the child, so the port can only be freed by the system.
        kill(pid, SIGKILL);
    };
    runInChild(
        [] {
            CSerial s;
            if (s.open("COM7", 115200, 8, 0) != 0)
                return 1;
            pause();
            return 0;
        },
        opts);
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(traced("CSerial::open CreateFile() port=COM7\n"));
    CSerial s;
    EXPECT_EQ(s.open("COM7", 115200, 8, 0), 0) << "the holder's death frees the port";
}

} // namespace
