// The link against the simulator's real links, in process: the pty (COM)
// and the stand-in socket (USB).

#include <gtest/gtest.h>

#include <thread>

#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/rules.h"
#include "tests/progsim/sim_server.h"

using namespace linktest;

namespace {

// The host code talks to a simulator server over a real pty or socket, so the waits here take real
// time. A test calls start first; TearDown turns simulator errors it did not declare into
// failures.
class LinkPty : public LinkTest {
protected:
    void start(progsim::LinkKind kind)
    {
        progsim::Config cfg;
        cfg.link = kind;
        cfg.identity.model = 401;
        cfg.identity.serial = 4321;
        cfg.tmMulMs = 5;
        server = std::make_unique<progsim::SimServer>(cfg);
        std::string err;
        if (kind == progsim::LinkKind::Com) {
            ASSERT_TRUE(server->startCom(dir.file("COM7"), &err)) << err;
            // The environment maps COM7 to the path of the pty. The member keeps that setting
            // until the fixture is destroyed, so a port can be opened again within a test.
            ports = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", ("COM7=" + dir.file("COM7")).c_str());
            linkUsbCom = 1;
            linkPort = "COM7";
        } else {
            ASSERT_TRUE(server->startUsb(dir.file("a.usb"), &err)) << err;
            backend = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + dir.path()).c_str());
            linkUsbCom = 0;
            linkPort = "USB0";
        }
        g_link.tm_mul = kLoadSafeTmMul;
        linkDeviceFields().moduleName = "27C256";
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
        initPacketPool();
    }
    void TearDown() override
    {
        // The host lets go of the link before the server stops. After that the log is complete,
        // and its error lines are compared with the declared prefixes.
        resetLinkContext();
        if (server) {
            server->stop();
            for (const std::string& line : progsim::unexpectedErrorsOf(*server, expectedErrors))
                ADD_FAILURE() << "simulator: " << line;
        }
        LinkTest::TearDown();
    }
    void addRule(const std::string& text)
    {
        progsim::Rule r;
        std::string err;
        ASSERT_TRUE(progsim::parseRule(text, &r, &err)) << err;
        server->withCore([&](progsim::Core& c) { c.addRule(r); });
    }
    int logCount(const std::string& prefix)
    {
        int n = 0;
        server->withCore([&](progsim::Core& c) {
            for (const std::string& l : c.log())
                n += l.rfind(prefix, 0) == 0;
        });
        return n;
    }
    int readBlock(uint32_t pa, uint16_t sz, Bytes* data)
    {
        setPktFlags(1);
        ReqPacket* p = getPacket();
        p->flags = getPktFlags();
        p->cm = CM_REA;
        p->pa = pa;
        p->sz = sz;
        int r = sendrq(p);
        ReqPacket* out = nullptr;
        if (r == 0)
            r = readrq(&out);
        if (out) {
            // The data is copied out before the packet returns to the pool, which may hand it out
            // again.
            data->assign(out->data, out->data + sz);
            putPacket(out);
        }
        // Abort runs after a failure too, so the next exchange starts with an empty queue. A
        // packet lost on an error path shows up in the two counts below.
        Abort();
        EXPECT_EQ(queuedPacketCount(), 0);
        EXPECT_EQ(freePacketCount(), 1);
        return r;
    }

    // Declared first and therefore destroyed last: the directory with the pty or socket path
    // outlives the server.
    TempDir dir;
    std::unique_ptr<progsim::SimServer> server;
    std::vector<std::string> expectedErrors;  // prefixes of "ERR" lines the test causes
    std::unique_ptr<ScopedEnv> ports, backend;
};

TEST_F(LinkPty, OpenOnAWorkerThreadThenQueryOnThisOne)
{
    start(progsim::LinkKind::Com);
    linkHooks().RunOperationSync = [](const std::function<int()>& fn) {
        int r = -99;
        std::thread worker([&] { r = fn(); });
        // The join makes the hook synchronous and ensures that r is written before it is returned.
        worker.join();
        return r;
    };
    ASSERT_EQ(openPortInWorker(), 0);
    EXPECT_EQ(Ver(), 1);
    EXPECT_EQ(getSerialNo(), 4321);
    Bytes data;
    EXPECT_EQ(readBlock(0, 256, &data), 0);
    EXPECT_EQ(data, Bytes(256, 0xFF));
    // One query comes from Ver, the other from the first selection, which identifies the
    // programmer for itself.
    EXPECT_EQ(logCount("RX 50"), 2);
}

TEST_F(LinkPty, TimeOutAndChecksumErrorOnTheRealLine)
{
    start(progsim::LinkKind::Com);
    ASSERT_EQ(openPort(-1), 0);
    Bytes data;
    ASSERT_EQ(readBlock(0, 64, &data), 0);
    // Counted after a first read, so the initial identification does not blur the comparisons
    // below.
    const int versions = logCount("RX 50");
    addRule("badcs on=read count=1");
    EXPECT_EQ(readBlock(0, 64, &data), -1);
    EXPECT_EQ(shown.back(), " Communication error \nRetry counter done\nLast error code (0200)\nCheck summ error");
    EXPECT_EQ(readBlock(0, 64, &data), 0);
    EXPECT_EQ(logCount("RX 50"), versions) << "no re-identification after a checksum error";
    addRule("silence on=read count=1");
    EXPECT_EQ(readBlock(0, 64, &data), -1);
    EXPECT_EQ(shown.back(),
              " Communication error \nRetry counter done\nLast error code (FFFFFE00)\nTime-out during waiting data");
    EXPECT_EQ(readBlock(0, 64, &data), 0);
    EXPECT_EQ(logCount("RX 50"), versions + 1) << "re-identified after the time-out";
}

TEST_F(LinkPty, ReopenAfterCloseKeepsWorking)
{
    start(progsim::LinkKind::Com);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(openPort(-1), 0) << i;
        EXPECT_EQ(Ver(), 1) << i;
        g_link.ser->close();
    }
}

TEST_F(LinkPty, UsbStandInTransfers)
{
    start(progsim::LinkKind::Usb);
    ASSERT_EQ(openPort(-1), 0);
    EXPECT_EQ(getOpenPortName(), "USB0");
    EXPECT_EQ(Ver(), 1);
    Bytes data;
    ASSERT_EQ(readBlock(0, 256, &data), 0);
    // These four faults are absorbed below the exchange, and readBlock still returns 0. The first
    // connect plus one reopening each for stall and oversize gives the 3 connects checked at the
    // end.
    for (const char* rule : {"split on=read parts=3 count=1", "zlp on=read count=1", "stall on=read count=1",
                             "oversize on=read count=1"}) {
        addRule(rule);
        EXPECT_EQ(readBlock(0x100, 128, &data), 0) << rule;
    }
    EXPECT_GE(logCount("USB R"), 2) << "stall and oversize reset the pipes";
    EXPECT_EQ(logCount("USB connect"), 3) << "each hard error reopened the same device";
}

TEST_F(LinkPty, UsbDisconnectFailsCleanly)
{
    start(progsim::LinkKind::Usb);
    ASSERT_EQ(openPort(-1), 0);
    Bytes data;
    ASSERT_EQ(readBlock(0, 64, &data), 0);
    addRule("disconnect on=read count=1");
    // The result is left open. What must hold is that neither the failed read nor its Abort leaves
    // a packet queued.
    readBlock(0, 64, &data);
    EXPECT_EQ(queuedPacketCount(), 0);
}

} // namespace
