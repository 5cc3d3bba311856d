#pragma once
// How the script runner's messages reach the user, and who is told when a
// run begins and ends.

#include <string>

class IGui {
public:
    virtual ~IGui() = default;
    // Shows text with a message-box style (MB_ICONWARNING for script
    // errors) and answers the button pressed.
    virtual int messageBox(const std::string& text, unsigned type, unsigned helpId) = 0;
};

// Window mode: a box on the UI thread through the application's showMessage
// hook; called from the script thread, it waits for the answer.
class CWndGui : public IGui {
public:
    int messageBox(const std::string& text, unsigned type, unsigned helpId) override;
    static CWndGui& instance();
};

// Console and gang mode: nobody can press a button.  The text is printed in
// console mode and sent line by line as "log" status lines in gang mode, so
// a script error is not lost; it is always traced.  Answers IDOK.
class CConsoleGui : public IGui {
public:
    int messageBox(const std::string& text, unsigned type, unsigned helpId) override;
    static CConsoleGui& instance();
};

// Told on the script thread before and after every run.  onScriptEnd may
// clear the runner's notifier.
class IScriptNotifier {
public:
    virtual ~IScriptNotifier() = default;
    virtual void onScriptBegin() = 0;
    virtual void onScriptEnd() = 0;
};
