#pragma once
// Plays tones on a worker thread, so that the tone sink's blocking duration
// never stalls the dialog.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class CTonePlayer {
public:
    CTonePlayer() = default;
    // Drops tones not yet played and waits for the one playing.
    ~CTonePlayer();
    CTonePlayer(const CTonePlayer&) = delete;
    CTonePlayer& operator=(const CTonePlayer&) = delete;

    // Queues (hz, ms) pairs, played in order after those already queued.
    void play(const std::vector<std::pair<int, int>>& tones);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::pair<int, int>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};
