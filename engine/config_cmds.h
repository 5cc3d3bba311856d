#pragma once
// The key and encrypt-array load and the configuration command.

// Asks for a security-key file (class 2) or an encrypt-array file and loads
// it into the second memory; 0 or -1.  UI thread.
int cmdLoadKeys();
// Runs the configuration editor of the device ("Device Code" editor for
// descriptor flag bit 2); on OK its rows go into the configuration buffer,
// on Cancel the buffer gets its old contents back.  0.
int cmdConfiguration();
// The configuration write (miscellaneous write 6).
int programConfig(bool interactive);
