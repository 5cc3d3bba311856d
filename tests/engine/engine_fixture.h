/*
 * Runs the engine over the real link code with a simulated device behind it, and records what
 * would reach the user. SetUp resets the global state and installs hooks that append to ui, sent
 * and posted; a test then calls use() to create the port, runs engine code and reads the outcome
 * through requests(), shown() and the tone counters. device() and requests() dereference the port,
 * so use() has to come first. Questions are answered from queues that fall back to yes or OK, so
 * an unprepared prompt does not stop a test. Complaints of the simulator are collected when a port
 * is replaced and again at the end.
 */
#pragma once
// The engine tests' set-up: every layer reset, the engine and the link
// installed, the simulator behind the real link on a virtual clock, and
// the user interface recorded.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/pld_setup.h"
#include "buffers/plm_table.h"
#include "common/draw_list.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/config_desc.h"
#include "devdb/devdb_hooks.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "engine/op_shared.h"
#include "engine/status_out.h"
#include "link/link_context.h"
#include "link/request_queue.h"
#include "tests/engine/device_profiles.h"
#include "tests/engine/sim_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"

namespace enginetest {

// One user-visible action reduced to text; the channel tells the hooks apart and is what shown()
// filters on.
struct UiEvent {
    std::string channel;  // "con", "box", "message", "status", "table", "result"
    std::string text;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below write into the same global link state that it
        // clears.
        resetAll();
        g_traceLog.setFileName("log.log");
        g_traceLog.setDir(tmp.path());
        installLinkHooks();
        installEngineHooks();
        initPacketPool();
        reserveSpare(0);  // the first port opening keeps one packet back
        linkUsbCom = 1;
        g_link.comListBuilt = true;
        g_link.comPorts = {"COM7"};
        optSound = 1;

        Hooks& h = hooks();
        h.conPrint = [this](const std::string& t) { ui.push_back({"con", t}); };
        h.showBox = [this](const std::string& t, unsigned) { ui.push_back({"box", t}); };
        // Title and text are joined with "|", so a test can match both in one string. An empty
        // answer queue means yes; to refuse a question, a test queues another answer beforehand.
        h.showMessage = [this](const std::string& title, const std::string& t, unsigned) {
            ui.push_back({"message", title + "|" + t});
            return messageAnswers.empty() ? IDYES : next(messageAnswers);
        };
        h.sendMainFrame = [this](unsigned code, uintptr_t w, intptr_t l) -> intptr_t { return onSend(code, w, l); };
        // Keeps the code and the last argument only. The 1 reports success, as a posted window
        // message would.
        h.postMainFrame = [this](unsigned code, uintptr_t, intptr_t l) -> intptr_t {
            posted.push_back({code, l});
            return 1;
        };
        // Read at each call, so a test can change mainWindow after SetUp and the engine sees it.
        bufferHooks().hasMainWindow = [this] { return mainWindow; };
    }

    void TearDown() override
    {
        // Collected before the reset, while the port still exists and a failure still counts for
        // this test.
        checkSimulator();
        resetAll();
        // The log lies in tmp, which goes away with the fixture, so logging has to stop here.
        g_traceLog.disable();
        g_traceLog.setFileName("log.log");
    }

    // Called at both ends of a test, so that it neither inherits global state nor leaves any
    // behind.
    static void resetAll()
    {
        resetLinkContext();
        resetBuffersState();
        resetDeviceBlocks();
        resetPldState();
        resetPlmState();
        resetConfigDescState();
        resetEngineContext();
        resetEngineHooks();
        resetFileHelpers();
        resetDevdbHooks();
    }

    // The device of a simulator profile, with the simulator answering for it.
    const progsim::Profile& use(const std::string& id, progsim::LinkKind link = progsim::LinkKind::Com)
    {
        const progsim::Profile* p = selectProfile(id);
        EXPECT_NE(p, nullptr) << id;
        progsim::Config cfg;
        cfg.link = link;
        // Creating the next port destroys the old one together with its unread complaints, so they
        // are taken first.
        checkSimulator();
        port = std::make_unique<SimPort>(cfg);
        if (link == progsim::LinkKind::Usb)
            linkUsbCom = 0;
        // The link gets a bare pointer while the fixture keeps ownership. It must be set again for
        // each new port, or the link would still point at the destroyed one.
        g_link.ser = port.get();
        profile = p;
        return *p;
    }

    // Fails the test on a complaint of the simulator that the test did not
    // expect (SimPort::expectError).
    void checkSimulator()
    {
        // A test that never called use() has no port and nothing to check.
        if (port)
            for (const std::string& line : port->takeUnexpectedErrors())
                ADD_FAILURE() << "simulator: " << line;
    }

    // A live reference into the simulator: tests preset the contents through it and look at them
    // again after a command.
    progsim::DeviceMemory& device() { return port->core.memory(profile->module); }

    std::vector<Request> requests() const { return requestsOf(port->frames()); }
    std::vector<std::string> requestLines() const
    {
        std::vector<std::string> out;
        for (const Request& r : requests())
            out.push_back(r.line());
        return out;
    }
    // The requests with the given sub-code and direction.
    std::vector<Request> requests(bool write, uint8_t sub) const
    {
        std::vector<Request> out;
        for (const Request& r : requests())
            if (r.write == write && r.sub == sub)
                out.push_back(r);
        return out;
    }
    std::vector<std::string> shown(const char* channel) const
    {
        std::vector<std::string> out;
        for (const UiEvent& e : ui)
            if (e.channel == channel)
                out.push_back(e.text);
        return out;
    }
    // One free packet counts as full here, because SetUp has already held one back with
    // reserveSpare.
    bool poolFull() const { return freePacketCount() == 1 && queuedPacketCount() == 0; }
    // Error tones are told from success tones by the first value alone, 400 against 800; each
    // match adds 1 to the sum.
    int errorTones() const
    {
        int n = 0;
        for (const auto& t : tones.tones())
            n += t.first == 400;
        return n;
    }
    int okTones() const
    {
        int n = 0;
        for (const auto& t : tones.tones())
            n += t.first == 800;
        return n;
    }
    // The result lines sent to the main frame: "title:result".
    std::vector<std::string> resultLines() const { return shown("result"); }

    // Logs the code before looking at it, so codes without a case are recorded too and answered
    // with 0. For the two record messages, w carries a pointer to the record.
    intptr_t onSend(unsigned code, uintptr_t w, intptr_t l)
    {
        sent.push_back(code);
        switch (code) {
        case UM_RESULT_LINE: {
            const auto* r = reinterpret_cast<const ResultLineRecord*>(w);
            ui.push_back({"result", r->title + ":" + std::to_string(l)});
            return 0;
        }
        case UM_TABLE_BOX: {
            const auto* r = reinterpret_cast<const TableBoxRecord*>(w);
            std::string text;
            // The list is rendered to text at once, so the event does not depend on the record
            // after the call returns.
            for (const std::string& line : drawListLines(r->title, *r->list))
                text += line + "\n";
            ui.push_back({"table", text});
            tableFlags.push_back(r->flags);
            return tableAnswers.empty() ? IDOK : next(tableAnswers);
        }
        case UM_GET_MEM_AREAS:
            return areaBits;
        default:
            return 0;
        }
    }

    // Takes the oldest answer off the queue. The queue must not be empty; both callers test that
    // first.
    static int next(std::vector<int>& answers)
    {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }

    TempDir tmp;
    ToneRecorder tones;
    std::unique_ptr<SimPort> port;
    const progsim::Profile* profile = nullptr;
    std::vector<UiEvent> ui;
    std::vector<unsigned> sent;
    std::vector<std::pair<unsigned, intptr_t>> posted;
    std::vector<int> messageAnswers;  // showMessage answers in order, then IDYES
    std::vector<int> tableAnswers;    // table box answers in order, then IDOK
    std::vector<unsigned> tableFlags;
    bool mainWindow = true;
    intptr_t areaBits = 7;
};

// Bytes counting up from start and wrapping after FF: ramp(3, 0xFE) gives FE FF 00.
inline Bytes ramp(size_t n, uint8_t start = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(start + i);
    return b;
}

} // namespace enginetest
