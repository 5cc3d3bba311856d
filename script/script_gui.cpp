/*
 * Delivers the runner's messages to the application's message-box hook or, where nobody can
 * answer, to the trace and the gang or console output.
 */
#include "script/script_gui.h"

#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/trace_log.h"

int CWndGui::messageBox(const std::string& text, unsigned type, unsigned helpId)
{
    (void)helpId;
    // An empty title: the box carries the application's own.
    return hooks().showMessage(std::string(), text, type);
}

CWndGui& CWndGui::instance()
{
    static CWndGui gui;
    return gui;
}

int CConsoleGui::messageBox(const std::string& text, unsigned type, unsigned helpId)
{
    (void)type;
    (void)helpId;
    g_traceLog.printf("CConsoleGui::messageBox() %s\n", text.c_str());
    // Gang mode is tested first, so it wins when g_consoleMode is set as well.
    if (isGangMode()) {
        // The text is cut at each newline: "a\nb" sends "a" then "b", and a text ending in a
        // newline sends a last empty line.
        std::string::size_type start = 0;
        for (;;) {
            const std::string::size_type end = text.find('\n', start);
            hooks().statusLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start),
                               false);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    } else if (g_consoleMode) {
        hooks().conPrint(text);
    }
    return IDOK;
}

CConsoleGui& CConsoleGui::instance()
{
    static CConsoleGui gui;
    return gui;
}
