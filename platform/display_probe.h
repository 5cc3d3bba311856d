#pragma once
// Whether the window system that Qt will open can be reached, asked before
// any Qt object exists: Qt aborts the process when its platform plugin
// cannot connect.

#include <string>

// The reason the display cannot be opened, or empty when it can or when Qt
// may open something other than an X display (Qt then decides).  platforms
// is the value of QT_QPA_PLATFORM: xcb entries only ("xcb", "xcb:opts;xcb")
// are probed; null or empty is Qt's default, xcb, except in a Wayland session
// (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set), where Qt may choose
// Wayland.  display is the X display to use (null or empty: $DISPLAY).
std::string displayProblem(const char* platforms, const char* display);
