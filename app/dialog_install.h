#pragma once
// The dialogs of the window mode: the engine's dialog runner and the
// dialog hooks.  The hidden modes install none of them, so nothing there
// can open a box that no one sees.

// Installs them; called once the run mode is known, before the frame exists.
void installWindowDialogs();
// The engine runner's link test: the operation thread has nothing pending
// or running and no script runs.
bool dialogLinkFree();
