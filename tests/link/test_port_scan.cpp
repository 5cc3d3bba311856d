// The port scan and the first-run auto-detection against simulated
// programmers on a pseudo-terminal (COM7) and the USB stand-in.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "link/link_control.h"
#include "link/port_choice.h"
#include "link/port_scan.h"
#include "link/request_queue.h"
#include "platform/named_mutex.h"
#include "platform/tty_port.h"
#include "tests/link/startup_fixture.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/sim_server.h"
#include "tests/support/pipe_listener.h"

using namespace linktest;
using namespace starttest;

namespace {

// Runs scanPorts and autoDetect against simulated programmers. The fixture starts the simulators
// in one temporary directory, points the USB backend at it and gathers printed lines in a vector.
// A test starts its simulators, sets the port map to their paths, calls the function and compares
// the output or the port globals. At the end the link is reset before the simulators stop, and an
// unexpected error in their logs fails the test.
class PortScan : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        g_link.tm_mul = kLoadSafeTmMul;
        g_consoleMode = true;
        hooks().conPrint = [this](const std::string& t) { printed.push_back(t); };
        usbEnv = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + dir.path()).c_str());
        linkPort.clear();
    }
    void TearDown() override
    {
        resetLinkContext();
        for (auto& s : servers) {
            s->stop();
            for (const std::string& line : progsim::unexpectedErrorsOf(*s, {}))
                ADD_FAILURE() << "simulator: " << line;
        }
        // A test that makes a pipe leaves it in this global for the fixture to free; in the others
        // the pointer is null and delete does nothing.
        delete g_pipe;
        g_pipe = nullptr;
        resetRunMode();
        StartTest::TearDown();
    }
    progsim::Config config(progsim::LinkKind kind, uint16_t serial)
    {
        progsim::Config cfg;
        cfg.link = kind;
        cfg.identity.model = 401;
        cfg.identity.serial = serial;
        cfg.tmMulMs = 5;
        return cfg;
    }
    // The server joins the list before it starts, so TearDown stops it even if the start fails. A
    // failed assertion returns from this helper, not from the test, which goes on with the failure
    // on record.
    void com(const std::string& name, uint16_t serial)
    {
        servers.push_back(std::make_unique<progsim::SimServer>(config(progsim::LinkKind::Com, serial)));
        std::string err;
        ASSERT_TRUE(servers.back()->startCom(dir.file(name), &err)) << err;
    }
    // A COM port nobody answers on.
    void deadCom(const std::string& name) { ASSERT_EQ(::symlink("/dev/null", dir.file(name).c_str()), 0); }
    void usb(const std::string& file, uint16_t serial)
    {
        servers.push_back(std::make_unique<progsim::SimServer>(config(progsim::LinkKind::Usb, serial)));
        std::string err;
        ASSERT_TRUE(servers.back()->startUsb(dir.file(file), &err)) << err;
    }
    // One test calls this several times, so the old guard has to go first, or its restore would
    // overwrite the new value.
    void portMap(const std::string& portsText)
    {
        ports.reset();
        ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", portsText.c_str());
    }

    TempDir dir;
    std::vector<std::unique_ptr<progsim::SimServer>> servers;
    std::unique_ptr<ScopedEnv> usbEnv, ports;
    std::vector<std::string> printed;
};

TEST_F(PortScan, ListsComThenUsbWithSerials)
{
    com("COM7", 1234);
    usb("a.usb", 77);
    portMap("COM7=" + dir.file("COM7"));
    scanPorts();
    // Comparing the whole vector also shows that the console gets no closing line, unlike the
    // pipe.
    EXPECT_EQ(printed, (std::vector<std::string>{"COM7 SN: 1234", "USB0 SN: 77"}));
    EXPECT_TRUE(traced("Scan com port: COM7\n"));
    EXPECT_TRUE(traced("Scan com port: open ok put Ver()...\n"));
}

TEST_F(PortScan, GangModeSendsLogMessagesAndTheEnd)
{
    com("COM7", 1234);
    usb("a.usb", 77);
    portMap("COM7=" + dir.file("COM7"));
    ScopedEnv pipeDir("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 0);
    ASSERT_TRUE(listener.start()) << listener.error();
    g_gangIndex = 0;
    g_pipe = new CNamedPipe("TavikPipe0");
    scanPorts();
    ASSERT_TRUE(listener.waitFor(3, 60000));
    // The lengths are given because each message includes its closing zero byte, which a plain C
    // string would lose: "log:USB0 SN: 77" has 15 characters, hence 16.
    EXPECT_EQ(listener.messages(), (std::vector<std::string>{std::string("log:COM7 SN: 1234\0", 18),
                                                             std::string("log:USB0 SN: 77\0", 16),
                                                             std::string("log:Scan end\0", 13)}));
    // g_consoleMode is still true from SetUp, yet the pipe takes the output.
    EXPECT_TRUE(printed.empty());
}

TEST_F(PortScan, PortsHeldByAnotherProcessAreNotListed)
{
    com("COM7", 1234);
    com("COM8", 1235);
    usb("a.usb", 77);
    usb("b.usb", 78);
    portMap("COM7=" + dir.file("COM7") + ";COM8=" + dir.file("COM8"));
    // Both holders live to the end of the test, so the port and the lock stay taken during the
    // scan.
    TtyPort comHolder;
    ASSERT_EQ(comHolder.openExclusive(dir.file("COM7")), 0);
    NamedMutex usbLock;
    ASSERT_TRUE(usbLock.create("zel_mutex_USB0"));
    scanPorts();
    EXPECT_EQ(printed, (std::vector<std::string>{"COM8 SN: 1235", "USB1 SN: 78"}));
}

TEST_F(PortScan, WithoutComPortsOnlyUsbIsListed)
{
    usb("a.usb", 77);
    portMap("");
    scanPorts();
    EXPECT_EQ(printed, (std::vector<std::string>{"USB0 SN: 77"}));
}

using AutoDetect = PortScan;

TEST_F(AutoDetect, FindsOneProgrammer)
{
    struct Case {
        bool usbAnswers;
        bool comAnswers;
        int result;
        int usbCom;
        const char* port;
    };
    const Case cases[] = {
        {true, true, 0, 0, "USB0"},    // USB0 even with COM ports present
        {false, true, 0, 1, "COM7"},
        {false, false, -1, 1, "COM8"},  // the last COM port tried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        resetLinkContext();
        for (auto& s : servers) {
            s->stop();
            for (const std::string& line : progsim::unexpectedErrorsOf(*s, {}))
                ADD_FAILURE() << "simulator: " << line;
        }
        // The cases share one directory, and symlink fails if the name exists, so the old COM
        // entries are removed before new ones are made.
        servers.clear();
        ::unlink(dir.file("COM7").c_str());
        ::unlink(dir.file("COM8").c_str());
        if (c.usbAnswers)
            usb("a.usb", 77);
        if (c.comAnswers)
            com("COM7", 1234);
        else
            deadCom("COM7");
        deadCom("COM8");
        portMap("COM7=" + dir.file("COM7") + ";COM8=" + dir.file("COM8"));
        linkPort.clear();
        // Starting from COM, the first case shows that autoDetect itself switches to USB.
        linkUsbCom = 1;
        EXPECT_EQ(autoDetect(), c.result);
        EXPECT_EQ(linkUsbCom, c.usbCom);
        EXPECT_EQ(linkPort, c.port);
        if (c.result == 0) {
            // The serial tells which simulator answered: 77 is the USB one, which wins over COM7's
            // 1234 when both are there.
            EXPECT_EQ(getSerialNo(), c.usbAnswers ? 77 : 1234);
            // The start-up opens the same programmer again (once the
            // stand-in has seen the first connection go).
            g_link.ser->close();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // linkPort and linkUsbCom are still as autoDetect left them, so this shows that they
            // are enough to open the port again.
            ASSERT_EQ(openPort(-1), 0);
            EXPECT_EQ(Ver(), 1);
            EXPECT_EQ(getSerialNo(), c.usbAnswers ? 77 : 1234);
        }
    }
}

} // namespace
