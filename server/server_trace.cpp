/*
 * Keeps one process-wide log object, created on first use, and places it in a directory on
 * request.
 */
#include "server/server_trace.h"

CLogFile& serverTrace()
{
    static CLogFile& log = *new CLogFile("kestrServer.log", 1);
    return log;
}

bool openServerTrace(const std::string& dir)
{
    CLogFile& log = serverTrace();
    log.setFileName("kestrServer.log");
    if (!log.setDir(dir))
        return false;
    log.clear();
    return true;
}
