#pragma once
// The "Script" window as the rest of the program sees it.  While it exists
// it is the script output window: the command layer sends it the script's
// echo lines (UM_TEXT_LINE) and operation results (UM_RESULT_LINE).  The
// window registers itself on construction and unregisters on destruction,
// on the UI thread; other threads only ask whether it exists.

#include <cstdint>
#include <string>

class QObject;

// What the window does with the private messages sent to it.
class IScriptOutput {
public:
    virtual ~IScriptOutput() = default;
    virtual intptr_t onMessage(unsigned code, uintptr_t wParam, intptr_t lParam) = 0;
};

void setScriptOutputWindow(QObject* window, IScriptOutput* sink);
// Unregisters only while window is the one registered.
void clearScriptOutputWindow(QObject* window);
bool hasScriptOutputWindow();
QObject* scriptOutputWindow();

// On the UI thread: hands a message to the window.  A UM_TEXT_LINE payload
// (a heap std::string in wParam, owned by the receiver) is freed even when
// no window exists any more.
intptr_t sendToScriptOutput(unsigned code, uintptr_t wParam, intptr_t lParam);

// The line the window appends for a message: UM_TEXT_LINE gives its text
// (and frees the copy), UM_RESULT_LINE "%s %s" of the translated title and
// "err" or "ok"; false for other codes.
bool scriptOutputLine(unsigned code, uintptr_t wParam, intptr_t lParam, std::string& line);

class CScript;
// Installs the script side into the engine's hooks: the script-running
// flag of runner and whether the window exists.  The send to the window
// crosses threads and belongs to the application's bridge, which installs
// engineHooks().sendScriptWindow (its receiver calls sendToScriptOutput);
// until then the installed one delivers only on the UI thread and frees the
// payload otherwise.
void installScriptHooks(CScript& runner);
