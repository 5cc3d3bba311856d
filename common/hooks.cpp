/*
 * Supplies working defaults for the program's hooks, so code can call them before a user interface
 * installs its own. Messages go to the pipe's log in gang mode and otherwise through the conPrint
 * hook, so replacing conPrint redirects them too.
 */
#include "common/hooks.h"

#include <cstdio>
#include <mutex>

#include "common/lang.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"

namespace {

// Keeps a text and its newline together when several threads print.
std::mutex g_conMutex;

void defaultConPrint(const std::string& text)
{
    std::lock_guard lock(g_conMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Without a pipe the text is dropped.
void gangLog(const std::string& text)
{
    if (g_pipe)
        g_pipe->sendLog(text);
}

void defaultStatusLine(const std::string& text, bool translateIt)
{
    // Gang mode logs the text untranslated; outside gang and console mode nothing is shown.
    if (isGangMode())
        gangLog(text);
    else if (g_consoleMode)
        hooks().conPrint(translateIt ? translate(text) : text);
}

int defaultShowMessage(const std::string& title, const std::string& text, unsigned)
{
    if (isGangMode())
        gangLog(title + ": " + text);
    else
        hooks().conPrint(title + ": " + text);
    return 0;
}

void defaultShowBox(const std::string& text, unsigned)
{
    if (isGangMode())
        gangLog(text);
    else
        hooks().conPrint(text);
}

Hooks makeDefaults()
{
    Hooks h;
    h.conPrint = defaultConPrint;
    h.statusLine = defaultStatusLine;
    h.showMessage = defaultShowMessage;
    h.showBox = defaultShowBox;
    // Negative once Ctrl+C was pressed, whatever the progress value.
    h.ReportProgress = [](int) { return g_ctrlCPressed ? -1 : 0; };
    h.abortExchange = [] {};
    h.sendMainFrame = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    h.postMainFrame = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    h.sendToWindow = [](CWnd*, unsigned, uintptr_t, intptr_t) {};
    h.deviceSize = [] { return uint32_t{0}; };
    h.displayRadixFlags = [] { return 1; };
    h.openPortName = [] { return std::string(); };
    h.versionKnown = [] { return false; };
    h.createPrgCommand = [](int) -> IPrgCommand* { return nullptr; };
    h.desktopRect = [] { return DesktopRect{0, 0, 800, 600}; };
    h.selectDevNameTable = [] {};
    return h;
}

Hooks& hookStore()
{
    // Built on the first call, so hooks() also works while other static objects are being
    // initialised.
    static Hooks h = makeDefaults();
    return h;
}

} // namespace

Hooks& hooks() { return hookStore(); }

// Replaces the whole set at once, including hooks installed by others.
void resetHooks() { hookStore() = makeDefaults(); }
