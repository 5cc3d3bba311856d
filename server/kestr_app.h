#pragma once
// kestrServer's start: trace log, ini file, pipes, main dialog.

// Runs the gang server; the process exit code.  The QApplication must exist.
int runKestrServer();
