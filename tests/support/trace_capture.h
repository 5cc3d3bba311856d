#pragma once
// Points g_traceLog at a fresh file for a scope and turns it on; the old path
// and state come back afterwards.

#include <string>

#include "common/trace_log.h"
#include "tests/support/temp_dir.h"

class TraceCapture {
public:
    TraceCapture() : m_oldPath(g_traceLog.getPath()), m_wasOn(g_traceLog.isOn())
    {
        g_traceLog.setFileName(m_dir.file("trace.log"));
        g_traceLog.enable();
    }
    ~TraceCapture()
    {
        g_traceLog.setFileName(m_oldPath);
        if (m_wasOn)
            g_traceLog.enable();
        else
            g_traceLog.disable();
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every record written so far.
    std::string text() const { return readFileBytes(m_dir.file("trace.log")); }

private:
    TempDir m_dir;
    std::string m_oldPath;
    bool m_wasOn;
};
