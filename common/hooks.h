#pragma once
// The few ways the lower layers reach upwards.  Every hook has a default that
// works in console and gang mode; the application installs the window-mode
// ones.  Hooks are set before any worker thread starts and are not changed
// while one runs.

#include <cstdint>
#include <functional>
#include <string>

struct CWnd;
class IPrgCommand;
class IFontFactory;
class IRecentDeviceList;

struct DesktopRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Message-box flags and answers used by showMessage.
enum : unsigned { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4 };
enum : unsigned { MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40 };
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct Hooks {
    // One console line (UTF-8, "\n" added), whole under a lock.
    std::function<void(const std::string& text)> conPrint;
    // A status line: gang -> "log" pipe message, console -> a line, window -> the script window.
    std::function<void(const std::string& text, bool translate)> statusLine;
    // A question box on the UI thread; console and gang print it and answer 0.
    std::function<int(const std::string& title, const std::string& text, unsigned flags)> showMessage;
    // The plain box of Report and friends (icon: MB_ICON* or 0).
    std::function<void(const std::string& text, unsigned icon)> showBox;
    // Shows a percent; -1 when the operation is to stop.
    std::function<int(int percent)> ReportProgress;
    // Ends the running link exchange (the request queue's Abort).
    std::function<void()> abortExchange;
    std::function<intptr_t(unsigned code, uintptr_t wParam, intptr_t lParam)> sendMainFrame;
    std::function<intptr_t(unsigned code, uintptr_t wParam, intptr_t lParam)> postMainFrame;
    // A private message to a window of the UI layer (default: nothing).
    std::function<void(CWnd* window, unsigned code, uintptr_t wParam, intptr_t lParam)> sendToWindow;
    std::function<uint32_t()> deviceSize;
    std::function<int()> displayRadixFlags;  // bit 0: hexadecimal
    std::function<std::string()> openPortName;
    std::function<bool()> versionKnown;
    std::function<IPrgCommand*(int id)> createPrgCommand;
    IRecentDeviceList* recentDevices = nullptr;
    std::function<DesktopRect()> desktopRect;
    IFontFactory* fontFactory = nullptr;
    std::function<void()> selectDevNameTable;
};

Hooks& hooks();
// Every hook back to its default.
void resetHooks();
