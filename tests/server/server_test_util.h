#pragma once
// Helpers of the gang-server tests: raw pipe clients, waiting with the event
// loop running, the trace log, a recording tone sink.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/tone_sink.h"

// Connects to the socket at path, writes bytes and closes; false when the
// connect failed.
bool sendRaw(const std::string& path, const std::string& bytes);
// Connects and keeps the connection open without writing; -1 on failure.
int connectOnly(const std::string& path);

// Runs the event loop until pred holds or timeoutMs passed; pred's last value.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 60000);

// kestrServer.log in dir.
std::string traceText(const std::string& dir);

// Copies the fakezel binary as dir/zel.
void installFakeZel(const std::string& dir);

class RecordingToneSink : public IToneSink {
public:
    void tone(int hz, int ms) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tones.emplace_back(hz, ms);
    }
    std::vector<std::pair<int, int>> tones() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tones;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<int, int>> m_tones;
};
