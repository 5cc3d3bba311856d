#pragma once
// Whether the window system that Qt will open can be reached, asked before
// any Qt object exists: Qt aborts the process when its platform plugin
// cannot connect.

#include <string>

// The reason the display cannot be opened, or empty when it can or when the
// platform is not one this probe knows (Qt then decides).  platforms is the
// value of QT_QPA_PLATFORM (null or empty: Qt's default, xcb); display is the
// X display to use (null or empty: $DISPLAY).
std::string displayProblem(const char* platforms, const char* display);
