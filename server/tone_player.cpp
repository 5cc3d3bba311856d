/*
 * Plays queued tones on one worker thread, which the first play call starts. play and the
 * destructor change the shared state under m_lock, then wake run, which takes one tone at a time.
 */
#include "server/tone_player.h"

#include "common/messages.h"

CTonePlayer::~CTonePlayer()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CTonePlayer::play(const std::vector<std::pair<int, int>>& tones)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.insert(m_queue.end(), tones.begin(), tones.end());
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void CTonePlayer::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::pair<int, int> tone = m_queue.front();
        m_queue.pop_front();
        // Tone runs without the lock, so play can queue more while a tone sounds.
        lock.unlock();
        Tone(tone.first, tone.second);
        lock.lock();
    }
}
