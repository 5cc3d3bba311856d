/*
 * Refuses each script run, yet still posts its end to the frame.
 */
#include "app/script_host.h"

#include "app/ui_bridge.h"
#include "common/trace_log.h"

bool NullScriptHost::runFile(const std::string&, int, int)
{
    g_traceLog.printf("no script host\n");
    postFrameCommand(kIdScriptFinished);
    return false;
}
