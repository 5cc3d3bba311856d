// Operations over the real transports: the simulator on a pseudo-terminal
// (with data full of 0x7F, which the COM link doubles) and on the USB stand-in.

#include "engine/device_ops.h"
#include "engine/transfers.h"

#include "link/port_choice.h"
#include "platform/com_port_map.h"
#include "platform/usb_backend.h"
#include "tests/engine/engine_fixture.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/sim_server.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Fixture for tests that run the engine's ordinary commands through an opened port instead of a
// scripted one. A test selects its device profile, calls startCom or startUsb to start the
// simulator and open the port, then runs the device operations and compares the simulator's memory
// with the main buffer.
class RealLinks : public EngineTest {
protected:
    // The port is closed and forgotten before the server stops, so the engine's end of the link
    // goes first. The error log is read after the stop, and the base class finishes its own
    // clean-up last but for the port map.
    void TearDown() override
    {
        if (g_link.ser)
            g_link.ser->close();
        g_link.ser = nullptr;
        if (server) {
            server->stop();
            for (const std::string& line : progsim::unexpectedErrorsOf(*server, expectedErrors))
                ADD_FAILURE() << "simulator: " << line;
        }
        EngineTest::TearDown();
        resetComPortMap();
    }

    // Failures are both reported and returned as false, so a test wraps the call in ASSERT_TRUE to
    // stop there.
    bool startCom()
    {
        progsim::Config cfg;
        cfg.link = progsim::LinkKind::Com;
        server = std::make_unique<progsim::SimServer>(cfg);
        std::string error;
        const std::string path = tmp.file("com7");
        if (!server->startCom(path, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        env = std::make_unique<ScopedEnv>("ZEL_COM_PORTS", ("COM7=" + path).c_str());
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", tmp.path().c_str());
        // The map and the list flag are reset after the variable is set, so COM7 is looked up with
        // the new entry when the port opens.
        resetComPortMap();
        g_link.comListBuilt = false;
        linkUsbCom = 1;
        linkPort = "COM7";
        return openPort(-1) == 0;
    }

    bool startUsb()
    {
        progsim::Config cfg;
        cfg.link = progsim::LinkKind::Usb;
        server = std::make_unique<progsim::SimServer>(cfg);
        std::string error;
        if (!server->startUsb(tmp.file("prog0.usb"), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        // The backend is given the directory, while the server got the path of one file inside it.
        env = std::make_unique<ScopedEnv>("ZEL_USB_BACKEND", ("sim:" + tmp.path()).c_str());
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", tmp.path().c_str());
        setUsbBackend(nullptr);
        linkUsbCom = 0;
        linkPort = "USB0";
        return openPort(-1) == 0;
    }

    // The bytes are copied inside the callback, so the result stays valid after withCore has
    // returned.
    std::vector<uint8_t> deviceMain(const std::string& module)
    {
        std::vector<uint8_t> out;
        server->withCore([&](progsim::Core& core) { out = core.memory(module).main; });
        return out;
    }

    std::unique_ptr<progsim::SimServer> server;
    std::vector<std::string> expectedErrors;  // prefixes of "ERR" lines the test causes
    // Held as members so that the settings outlast the start function and last through TearDown.
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<ScopedEnv> runtime;  // port locks of this test alone
};

// Offsets divisible by 3 carry the low byte of their offset and the rest are 0x7F: 00 7F 7F 03 7F
// 7F 06. The changing bytes make a lost or doubled 0x7F show up as a shift.
Bytes sevenFs(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = i % 3 ? 0x7F : static_cast<uint8_t>(i);
    return b;
}

TEST_F(RealLinks, ProgramAndReadBackOverThePty)
{
    const progsim::Profile* p = selectProfile("rom32k");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(startCom());
    ASSERT_TRUE(isCom());
    optPrgConf = 0;
    const Bytes data = sevenFs(0x8000);
    std::copy(data.begin(), data.end(), devCtx().mainBuf.begin());
    ASSERT_EQ(programDevice(0, 0x8000), 0);
    EXPECT_EQ(deviceMain(p->module), data);
    // The buffer is wiped first, so equal data afterwards must have come from the device.
    std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0);
    ASSERT_EQ(readDevice(-1, -1), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), devCtx().mainBuf.begin()));
    EXPECT_EQ(compareDevice(-1, -1), 0);
    EXPECT_EQ(resultLines(), (Lines{"Write ROM:0", "Read ROM:0", "Compare Rom:0"}));
    EXPECT_TRUE(poolFull());
}

TEST_F(RealLinks, ProgramAndReadBackOverTheUsbStandIn)
{
    const progsim::Profile* p = selectProfile("word64k");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(startUsb());
    ASSERT_FALSE(isCom());
    optPrgConf = 0;
    // The ramp starts at 0x7E and wraps at byte size, so 0x7F comes round once in every 256 bytes.
    const Bytes data = ramp(0x10000, 0x7E);
    std::copy(data.begin(), data.end(), devCtx().mainBuf.begin());
    ASSERT_EQ(programDevice(0, 0x10000), 0);
    EXPECT_EQ(deviceMain(p->module), data);
    std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0);
    ASSERT_EQ(readDevice(-1, -1), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), devCtx().mainBuf.begin()));
    EXPECT_TRUE(poolFull());
}

} // namespace
