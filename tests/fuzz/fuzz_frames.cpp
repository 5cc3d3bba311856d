// Arbitrary bytes as what the programmer sends: one exchange as the engine
// runs it (selection, request, answer, Abort), an upload block, a boot
// selection, a version query and a bare frame, all reading one stream from a
// scripted port.  Byte 0 chooses the link (COM with stuffing, or USB), the
// tries, the request's direction, the device class and the answer to a
// question; byte 1 the request's size.  An empty port is a time-out at once
// and the clock is fake, so every wait ends without costing time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/module_upload.h"
#include "link/packet_port.h"
#include "link/request_queue.h"

namespace {

class ScriptedPort : public IISerial {
public:
    ScriptedPort(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    void resetRx() override {}
    int open() override { return 0; }
    int open(int) override { return 0; }
    int close() override { return 0; }
    int writePacket(const std::vector<unsigned char>&) override { return 0; }
    int readByte(int) override { return m_pos < m_size ? m_data[m_pos++] : S_TMO; }
    int purge() override { return 0; }
    int drain() override { return 0; }
    int resetPipes() override { return 0; }
    std::string getName() override { return "COM7"; }
    void setAutoScan(int) override {}

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

int64_t g_fakeMs = 0;

void setUp(uint8_t mode, ScriptedPort& port)
{
    resetLinkContext();
    Hooks& h = hooks();
    h.showBox = [](const std::string&, unsigned) {};
    h.conPrint = [](const std::string&) {};
    h.statusLine = [](const std::string&, bool) {};
    const int answer = mode & 0x20 ? IDYES : IDNO;
    h.showMessage = [answer](const std::string&, const std::string&, unsigned) { return answer; };
    h.ReportProgress = [](int) { return 0; };
    h.sendMainFrame = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    h.postMainFrame = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    h.deviceSize = [] { return 0x8000u; };
    linkHooks().nowMs = [] { return g_fakeMs += 500; };
    // The other model's library is not there: a model change only switches.
    linkServiceDoubles().reloadLibrary = [](int model) {
        g_link.g_programmerModel = model;
        return 0;
    };

    linkUsbCom = mode & 1 ? 0 : 1;
    linkPort = mode & 1 ? "USB0" : "COM7";
    g_link.comListBuilt = true;
    g_link.comPorts = {"COM7"};
    linkRetry = 1 + ((mode >> 1) & 3);
    optSound = 0;  // an error tone would sleep
    prefVerify = 0;
    prefCheckIdents = 1;
    prefCheckDevPresence = 1;

    LinkDeviceFields& f = linkDeviceFields();
    f.moduleName = "27C256";
    f.size = 0x8000;
    f.hasIdentDescr = true;
    f.idents = {0x1E, 0x8C};
    f.deviceClass = mode & 0x10 ? kPlmClass : 0;
    f.paramText = "Vpp=12.5,Tpw=100";

    // The pool as an operation finds it: one packet held back by the open port.
    initPacketPool();
    reserveSpare(0);
    g_link.ser = &port;
}

void exchange(uint8_t mode, uint16_t size)
{
    setPktFlags(1);
    ReqPacket* p = getPacket();
    if (!p)
        return;
    p->flags = getPktFlags();
    p->cm = mode & 0x08 ? CM_WR : CM_REA;
    p->sub = 0;
    p->pa = 0x000100;
    p->sz = size;
    for (uint16_t i = 0; i < size; ++i)
        p->data[i] = static_cast<uint8_t>(i);
    ReqPacket* out = nullptr;
    if (sendrq(p) == 0 && readrq(&out) == 0)
        putPacket(out);
    Abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const uint16_t requestSize = static_cast<uint16_t>(data[1] + 1);
    ScriptedPort port(data + 2, size - 2);
    setUp(mode, port);

    exchange(mode, requestSize);
    const uint8_t block[16] = {0};
    upldpk(0x0100, block, sizeof block);
    SelBootTp("system    ");
    Ver();
    gtpkt(0);
    waitStart(1);

    resetLinkContext();
    return 0;
}
