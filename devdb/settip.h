#pragma once
// Chip selection: makes the device in devIndex the current device.

// full: also resize and blank-fill the main buffer and reset the main file
// range when the chip changed.
void settip(bool full);

// Library reload support.  Before the old library goes: the current chip's
// areas are stored and the device base freed.  After the new one is loaded
// and the chip looked up again (j, or -1 when it is gone): the chip is
// selected without touching the buffers, keeping the second memory when it
// was found.
void reloadBegin();
void reloadSelect(int j);
