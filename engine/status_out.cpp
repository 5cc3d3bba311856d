/*
 * Reports the start, results and status lines of device operations to the front end in use. Status
 * lines test gang mode first, then console mode, and otherwise go to the script window; results
 * have no gang branch. Result and status calls pick their route from the global mode at that
 * moment.
 */
#include "engine/status_out.h"

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "engine/engine_hooks.h"

void notifyOpStart() { hooks().sendMainFrame(UM_OPERATION_BEGIN, 0, 0); }

void opResult(const std::string& title, int result, const std::string& detail)
{
    if (g_consoleMode) {
        const bool aborted = g_abortFlag.load() != 0 || g_ctrlCPressed.load();
        const std::string verdict = aborted ? translate("Aborted") : (result == 0 ? "ok" : "err");
        hooks().conPrint(translate(title) + " " + detail + " " + verdict);
        return;
    }
    // Lives on this stack frame, so a receiver must finish with the pointer before its send call
    // returns.
    ResultLineRecord record{title, detail, result};
    hooks().sendMainFrame(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&record), result);
    if (engineHooks().hasScriptWindow())
        engineHooks().sendScriptWindow(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&record), result);
}

void statusLine(const std::string& text, bool translateIt)
{
    if (isGangMode()) {
        if (g_pipe)
            g_pipe->sendLog(text);
        return;
    }
    if (g_consoleMode) {
        hooks().conPrint(translateIt ? translate(text) : text);
        return;
    }
    // The script window takes the copy and frees it.
    if (engineHooks().hasScriptWindow())
        engineHooks().sendScriptWindow(UM_TEXT_LINE, reinterpret_cast<uintptr_t>(new std::string(text)), 0);
}
