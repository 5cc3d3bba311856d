#pragma once
// The UI toolkit's part of the common hooks.

namespace ui {

// Installs the font factory, the desktop rectangle and the window messages
// into hooks().  Needs a QGuiApplication.
void installUiHooks();

}  // namespace ui
