// zel with a stub script host, for the run-mode tests until the scripting
// layer brings its own: a "script" is a file whose first word names one
// command, "read" or "blankCheck", which runs on the host's own thread.
// Under the gang server the run ends with "ctrl:Script pass" or
// "err:<command> error", then "nvsbl:End process".
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/programmer_session.h"
#include "app/script_host.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"

namespace {

class StubHost : public IScriptHost {
public:
    ~StubHost() override { quit(); }

    bool runFile(const std::string& path, int, int) override
    {
        quit();
        std::ifstream in(path);
        std::string word;
        if (!(in >> word) || (word != "read" && word != "blankCheck")) {
            m_result = 1;
            finish("script", false);
            return false;
        }
        setScriptCommand(word);
        m_running = true;
        m_thread = std::thread([this, word] {
            IProgrammerSession& session = programmerSession();
            if (word == "read")
                session.cmdReadDevice();
            else
                session.cmdBlankCheck();
            const bool passed = session.opResultCode() == 0;
            m_result = passed ? 0 : 1;
            finish(word, passed);
        });
        return true;
    }

    void quit() override
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }
    void stop() override { RequestAbort(); }
    void setGui(ScriptGui) override {}
    bool isRunning() override { return m_running; }
    int runResult() override { return m_result; }

private:
    void finish(const std::string& command, bool passed)
    {
        if (isGangMode() && g_pipe) {
            if (passed)
                g_pipe->sendCtrl("Script pass");
            else
                g_pipe->sendErr(command + " error");
            g_pipe->sendNvsbl("End process");
        }
        m_running = false;
        postFrameCommand(kIdScriptFinished);
    }

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_result{1};
};

} // namespace

int main(int argc, char** argv)
{
    runZel(argc, argv, [] { return std::make_unique<StubHost>(); });
}
