/*
 * Holds one help callback for the whole program in a function-local static, which is constructed
 * on first use and so is ready at any call.
 */
#include "ui/help.h"

#include "common/trace_log.h"

namespace ui {

namespace {
std::function<void(int)>& helpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void setHelpHandler(std::function<void(int topic)> handler) { helpHandler() = std::move(handler); }

void showHelpTopic(int topic)
{
    if (helpHandler())
        helpHandler()(topic);
    else
        g_traceLog.printf("help topic %d: no handler\n", topic);
}

}  // namespace ui
