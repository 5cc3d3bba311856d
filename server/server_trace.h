#pragma once
// The gang server's trace log, kestrServer.log, written by the UI thread and
// the pipe listener.

#include <string>

#include "common/trace_log.h"

// Never destroyed, so the listener may trace while the program ends.
CLogFile& serverTrace();

// Places kestrServer.log in dir, empties it and turns tracing on.
bool openServerTrace(const std::string& dir);
