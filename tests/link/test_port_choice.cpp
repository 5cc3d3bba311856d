// The COM port map, the choice of the packet port and the baud table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/framing.h"
#include "link/link_control.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "platform/com_port_map.h"
#include "platform/named_mutex.h"
#include "tests/link/link_test_util.h"
#include "tests/link/pty_pair.h"
#include "tests/link/usb_stand_in.h"
#include "common/run_mode.h"

using namespace linktest;

namespace {

TEST(PortMap, ParseTable)
{
    // Rejected entries go to malformed as written, while an empty piece between semicolons goes to
    // neither list. In the last row COM5 comes twice: the first path, /z, is kept and COM5=/w is
    // reported.
    struct Row {
        const char* portsText;
        std::vector<std::string> ports;  // "NAME=path"
        std::vector<std::string> malformed;
    } rows[] = {
        {"COM7=/path;COM3=/dev/ttyUSB0", {"COM7=/path", "COM3=/dev/ttyUSB0"}, {}},
        {"", {}, {}},
        {" COM1 = /a ;;COM2=/b;", {"COM1=/a", "COM2=/b"}, {}},
        {"COM7;=x;LPT1=/x;COM7=;COMx=/y;COM5=/z;COM5=/w",
         {"COM5=/z"},
         {"COM7", "=x", "LPT1=/x", "COM7=", "COMx=/y", "COM5=/w"}},
    };
    for (const Row& r : rows) {
        ComPortMap m = parseComPortsSpec(r.portsText);
        std::vector<std::string> got;
        for (const auto& e : m.ports)
            got.push_back(e.name + "=" + e.path);
        EXPECT_EQ(got, r.ports) << r.portsText;
        EXPECT_EQ(m.malformed, r.malformed) << r.portsText;
    }
}

TEST(PortMap, FakeTtyClassTree)
{
    TempDir root;
    namespace fs = std::filesystem;
    // The device link points nowhere, so its presence alone is what the scan can go by; a null
    // type leaves that file out.
    auto entry = [&](const std::string& name, bool device, const char* type) {
        fs::create_directories(root.file(name));
        if (device)
            fs::create_directory_symlink("/nonexistent", root.file(name + "/device"));
        if (type)
            root.write(name + "/type", type);
    };
    entry("ttyACM1", true, nullptr);
    entry("ttyUSB0", true, nullptr);
    entry("ttyS1", true, "0\n");  // no UART behind it
    entry("ttyS0", true, "4\n");
    entry("ttyS2", false, "4\n");
    entry("tty0", true, nullptr);
    entry("ttyS10", true, "4\n");
    ComPortMap m = scanTtyClass(root.path());
    std::vector<std::string> got;
    for (const auto& e : m.ports)
        got.push_back(e.name + "=" + e.path);
    // ttyS numbers move up by one, so ttyS10 gives COM11, and the order is by number: sorted as
    // text, COM101 would come before COM11. ttyS1, ttyS2 and tty0 drop out for type 0, a lacking
    // device link and a name that is not a serial one.
    EXPECT_EQ(got, (std::vector<std::string>{"COM1=/dev/ttyS0", "COM11=/dev/ttyS10", "COM101=/dev/ttyUSB0",
                                             "COM202=/dev/ttyACM1"}));
}

class PortChoice : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        ASSERT_TRUE(pty.ok());
        setPorts("COM12=" + pty.slavePath + ";COM3=/nonexistent/tty");
        initPacketPool();
        usbEnv = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + usbDir.path()).c_str());
    }
    // Assigning a new guard directly would build it before the old one is destroyed, and the old
    // one's restore would then overwrite the new value. The cached map and list are dropped too,
    // so that the next query reads the variable again.
    void setPorts(const std::string& portsText)
    {
        ports.reset();  // restore before setting again
        ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", portsText.c_str());
        resetComPortMap();
        g_link.comListBuilt = false;
    }

    PtyPair pty;
    TempDir usbDir;
    std::unique_ptr<ScopedEnv> ports;
    std::unique_ptr<ScopedEnv> usbEnv;
};

TEST_F(PortChoice, ComListAndPortName)
{
    EXPECT_EQ(getComPortList(), (std::vector<std::string>{"COM12", "COM3"}));
    EXPECT_EQ(getPortName(), "COM12") << "an empty linkPort becomes the first COM port";
    EXPECT_EQ(getPortIndex(), 0);
    selectComPort(1);
    EXPECT_EQ(linkPort, "COM3");
    // Two names have the indexes 0 and 1, so 2 is out of range and leaves linkPort as it was.
    selectComPort(2);
    EXPECT_EQ(linkPort, "COM3");
    linkPort = "com3";
    EXPECT_EQ(getPortIndex(), -1) << "case matters";
}

TEST_F(PortChoice, MalformedMapEntriesAreTracedAndSkipped)
{
    setPorts("COM12=" + pty.slavePath + ";bogus");
    EXPECT_EQ(getComPortList(), std::vector<std::string>{"COM12"});
    EXPECT_TRUE(traced("ZEL_COM_PORTS: bad entry \"bogus\" skipped\n"));
}

TEST_F(PortChoice, OpenPortTable)
{
    // The number in a USB name is an index into these two devices: USB1 opens, while the 12 taken
    // from COM12 is past the end.
    auto usb0 = std::make_unique<StandInDevice>(usbDir.file("a.usb"));
    auto usb1 = std::make_unique<StandInDevice>(usbDir.file("b.usb"));
    struct Row {
        int usbCom;
        const char* port;
        int result;
        const char* openName;  // the open port's name after success
        const char* traceLine;
    } rows[] = {
        {1, "COM12", 0, "COM12", "CSerial::open port=12,boudRate=115200,byteSize=8,parity=0\n"},
        {1, "COMx", -1, nullptr, "CSerial::open CreateFile() port=COM0\n"},
        {1, "COM3", -1, nullptr, "CSerial::open CreateFile() port=COM3\n"},
        {1, "", 0, "COM12", "CSerial::open( COM12 )-ok\n"},
        {1, "/dev/", -1, nullptr, "CSerial::open CreateFile() port=/dev/\n"},
        {0, "USB1", 0, "USB1", "CUsb::open( port = 1) isAutoScan=1...\n"},
        // An empty name becomes the first COM name, whose number picks the device.
        {0, "", -1, nullptr, "CUsb::openFile err: port=12 s_nameList.size()=2\n"},
    };
    for (const Row& r : rows) {
        linkUsbCom = r.usbCom;
        linkPort = r.port;
        EXPECT_EQ(openPort(-1), r.result) << r.port;
        EXPECT_EQ(g_link.linkState, r.result < 0 ? 1 : 0) << r.port;
        EXPECT_TRUE(traced(r.traceLine)) << r.port;
        if (r.openName) {
            EXPECT_EQ(getOpenPortName(), r.openName) << r.port;
        }
        EXPECT_EQ(g_link.ser == g_link.com.get(), r.usbCom == 1) << r.port;
    }
    EXPECT_EQ(freePacketCount(), 1) << "the first open took the spare";
}

TEST_F(PortChoice, VerbatimDevicePath)
{
    setPorts("");
    EXPECT_TRUE(getComPortList().empty());
    linkUsbCom = 1;
    linkPort = pty.slavePath;
    // A path in linkPort counts as COM even though the map is empty; with linkPort empty as well,
    // the next test gets USB.
    EXPECT_TRUE(isCom());
    ASSERT_EQ(openPort(-1), 0);
    EXPECT_EQ(getOpenPortName(), pty.slavePath);
    EXPECT_TRUE(NamedMutex::exists(pty.slavePath)) << "the lock is named by the path";
}

TEST_F(PortChoice, NoComPortsMeansUsbWithoutStuffing)
{
    setPorts("");
    linkUsbCom = 1;
    linkPort = "";
    EXPECT_FALSE(isCom());
    auto usb0 = std::make_unique<StandInDevice>(usbDir.file("a.usb"));
    ASSERT_EQ(openPort(-1), 0);
    EXPECT_EQ(g_link.ser, g_link.usb.get());
    const uint8_t data[] = {0x7F};
    ASSERT_EQ(sendPacket(0x40, data, 1, nullptr, 0), 0);
    // Five bytes in all, as the third one says. The sum 7F+40+05+7F is 143, and BC is the inverse
    // of its low byte 43.
    EXPECT_TRUE(usb0->waitLogged("O 7F 40 05 7F BC")) << "0x7F goes once over USB";
}

TEST_F(PortChoice, CommandLinePortClearsAutoScan)
{
    g_cmdLinePort = "USB0";
    linkUsbCom = 0;
    linkPort = "USB0";
    auto usb0 = std::make_unique<StandInDevice>(usbDir.file("a.usb"));
    ASSERT_EQ(openPort(-1), 0);
    EXPECT_EQ(g_link.usb->usb.isAutoScan, 0);
}

TEST_F(PortChoice, BaudRates)
{
    EXPECT_EQ(getBaudRate(), 115200);
    linkPort = "COM12";
    ASSERT_EQ(openPort(-1), 0);
    // 38400 is not in the table, which goes from 57600 at index 1 to 19200 at index 2, so the call
    // is refused before the port is touched.
    EXPECT_EQ(setBaudRate(38400), -1);
    EXPECT_EQ(getLinkSpeed(), 0);
    EXPECT_EQ(pty.speed(), static_cast<speed_t>(B115200)) << "nothing changed";
    EXPECT_EQ(setBaudRate(57600), 0);
    EXPECT_EQ(getLinkSpeed(), 1);
    EXPECT_EQ(getBaudRate(), 57600);
    EXPECT_EQ(pty.speed(), static_cast<speed_t>(B57600)) << "reopened at the new rate";
    EXPECT_EQ(setBaudRate(9600), 0);
    EXPECT_EQ(pty.speed(), static_cast<speed_t>(B9600));
    EXPECT_EQ(baudOfIndex(2), 19200);
}

TEST_F(PortChoice, FailedOpenSendsNothing)
{
    linkPort = "COM3";
    EXPECT_EQ(openPort(-1), -1);
    EXPECT_EQ(Ver(), -1);
    // The pseudo-terminal is COM12 in the map, so a Ver() that fell back to the first port would
    // show up here.
    EXPECT_TRUE(pty.read(1, 20).empty());
}

} // namespace
