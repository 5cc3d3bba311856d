#pragma once
// The script host of the program: the scripting layer's runner CScript
// behind the application's IScriptHost.

#include "app/script_host.h"

class CScriptHost : public IScriptHost {
public:
    // Installs the script objects and the runner's hooks; the runner and
    // its thread start with the first call that needs them.
    CScriptHost();

    // Makes the runner and connects its outputs to the bridge.
    void attach() override;

    bool runFile(const std::string& path, int mode, int arg) override;
    void quit() override;
    void stop() override;
    void interrupt() override;
    void setGui(ScriptGui gui) override;
    bool isRunning() override;
    int runResult() override;

private:
    bool m_attached = false;
};

// Connects the scripting layer's outputs to the bridge: the script
// command's name for the progress lines, the script output window and the
// recording executor's notices.
void installScriptBridge();
