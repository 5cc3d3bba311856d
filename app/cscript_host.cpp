/*
 * Adapts the script runner singleton to the application's host interface and wires its hooks to
 * the user interface. Runs, stops and queries go directly to CScript::instance(), while output
 * travels through the hooks and the bridge to the script window. attach() does the wiring and
 * needs the bridge to exist already, because the window's receiver is registered only at that
 * moment.
 */
#include "app/cscript_host.h"

#include "app/app_state.h"
#include "app/dialog_hooks.h"
#include "app/ui_bridge.h"
#include "common/um_codes.h"
#include "engine/engine_hooks.h"
#include "script/gui/exe_dialog.h"
#include "script/script.h"
#include "script/script_exec_env.h"
#include "script/script_gui.h"
#include "script/script_object_set.h"
#include "script/script_output.h"
#include "ui/ui_helpers.h"

CScriptHost::CScriptHost() { installScriptObjects(); }

void CScriptHost::attach()
{
    // Later calls do nothing, so the hooks and the receiver are installed once per host.
    if (m_attached)
        return;
    m_attached = true;
    installScriptBridge();
}

bool CScriptHost::runFile(const std::string& path, int mode, int arg)
{
    CScript::instance().runFile(path, mode, static_cast<quintptr>(arg));
    // True only says the request was passed on; how the script ended is told by runResult().
    return true;
}

void CScriptHost::quit() { CScript::instance().quit(); }
void CScriptHost::stop() { CScript::instance().stop(); }

void CScriptHost::setGui(ScriptGui gui)
{
    // Both branches are cast because the conditional operator finds no common type for pointers to
    // two different classes.
    CScript::instance().setGui(gui == ScriptGui::Console ? static_cast<IGui*>(&CConsoleGui::instance())
                                                         : static_cast<IGui*>(&CWndGui::instance()));
}

bool CScriptHost::isRunning() { return CScript::instance().isBusy(); }

// Follows the exit code custom: 0 for a passed run, 1 otherwise.
int CScriptHost::runResult() { return CScript::instance().lastRunPassed() ? 0 : 1; }

void installScriptBridge()
{
    installScriptHooks(CScript::instance());
    scriptExecHooks().scriptCommandChanged = [](const std::string& name) { setScriptCommand(name); };
    scriptExecHooks().sendDecomp = [](quintptr, unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        // The bridge is looked up on each call, so the hook keeps no stale pointer and answers 0
        // when there is none.
        UiBridge* bridge = uiBridge();
        return bridge ? bridge->send(Receiver::AutoprogAdv, BridgeMsg{code, wParam, lParam}) : 0;
    };
    engineHooks().hasScriptWindow = [] { return hasScriptOutputWindow(); };
    engineHooks().sendScriptWindow = [](unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        UiBridge* bridge = uiBridge();
        // An undelivered text line has no receiver to free its string, so it is deleted here
        // before returning.
        if (!bridge || bridge->isClosing() || !hasScriptOutputWindow()) {
            if (code == UM_TEXT_LINE)
                delete reinterpret_cast<std::string*>(wParam);  // the receiver owns the copy
            return 0;
        }
        return bridge->send(Receiver::ScriptWindow, BridgeMsg{code, wParam, lParam});
    };
    // The menu's script run: the modal "Script" window, which starts the
    // run when it opens and closes only once the run has ended.
    dialogHooks().scriptWindow = [](QWidget* parent, const std::string& path) {
        // The window lives on the stack and is destroyed once RunModal returns.
        CExeDialog window(parent, path);
        RunModal(window);
    };
    if (UiBridge* bridge = uiBridge())
        bridge->registerReceiver(Receiver::ScriptWindow, [](const BridgeMsg& msg) {
            return sendToScriptOutput(msg.code, msg.wParam, msg.lParam);
        });
}
