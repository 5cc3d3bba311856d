#pragma once
// The programmer's own messages and the texts of link error codes.

#include <cstdint>
#include <string>

// Formats a programmer message (kind in bytes 0-1) from the length bytes
// actually received; every read stays inside them.
std::string formatPrgMessage(const uint8_t* message, int length);

// Shows a programmer message: mode 0 error, 1 question, 2 information.
// -768 for modes 0 and 2; mode 1 gives -4096 (yes), -768 (no) or -1 (gang
// server or console break).
int prgMessage(const uint8_t* message, int length, int mode);

// The text of a link error code ("" for the already-shown class).
std::string linkErrorText(int code);
// Whether the code's class makes the next selection identify again.
bool isSevereLinkError(int code);
// Shows the error, forgets the identity for severe classes, empties the queue.
void linkError(int code, int retriesDone);
