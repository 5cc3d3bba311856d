#pragma once
// A tone sink that records every tone and returns at once.  Installed for its
// lifetime; the default sink comes back when it goes.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/tone_sink.h"

class ToneRecorder : public IToneSink {
public:
    using Tones = std::vector<std::pair<int, int>>;  // (Hz, ms)

    ToneRecorder() { setToneSink(this); }
    ~ToneRecorder() override { setToneSink(nullptr); }
    ToneRecorder(const ToneRecorder&) = delete;
    ToneRecorder& operator=(const ToneRecorder&) = delete;

    void tone(int hz, int ms) override
    {
        std::lock_guard lock(m_mutex);
        m_tones.emplace_back(hz, ms);
    }

    Tones tones() const
    {
        std::lock_guard lock(m_mutex);
        return m_tones;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_tones.clear();
    }

private:
    mutable std::mutex m_mutex;
    Tones m_tones;
};
