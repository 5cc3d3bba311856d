/*
 * Defines the process-wide mode variables with their start values and a reset that restores them;
 * g_pipe is nulled without being deleted.
 */
#include "common/run_mode.h"

int g_gangIndex = -1;
bool g_consoleMode = false;
bool g_scanMode = false;
std::atomic<bool> g_ctrlCPressed{false};
CNamedPipe* g_pipe = nullptr;
std::string g_cmdLinePort;
std::string g_scriptFile;

void resetRunMode()
{
    g_gangIndex = -1;
    g_consoleMode = false;
    g_scanMode = false;
    g_ctrlCPressed = false;
    g_pipe = nullptr;
    g_cmdLinePort.clear();
    g_scriptFile.clear();
}
