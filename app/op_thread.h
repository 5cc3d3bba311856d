#pragma once
// The operation thread: one device operation at a time, handed over through
// two slots (a void one for posted operations, an int one for operations
// whose result a caller waits for).  There is no queue: a post replaces a
// void operation that has not been picked up yet.  The slot lock is never
// held while an operation runs, so a post never waits for one.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// How a thread that must keep serving others waits (the UI thread serves
// the bridge's mailbox while it waits for the operation thread).
class IThreadWaiter {
public:
    virtual ~IThreadWaiter() = default;
    // Whether the calling thread must serve while it waits.
    virtual bool mustServe() = 0;
    // Returns once done() is true, serving meanwhile.  done is called under
    // the waiter's own lock; wake() makes it look again.
    virtual void waitServing(const std::function<bool()>& done) = 0;
    virtual void wake() = 0;
};

class OperationThread {
public:
    OperationThread() = default;
    ~OperationThread();  // stop()
    OperationThread(const OperationThread&) = delete;
    OperationThread& operator=(const OperationThread&) = delete;

    void setWaiter(IThreadWaiter* waiter) { m_waiter = waiter; }
    // Called on the worker after every operation, outside the lock.
    void setOnIdle(std::function<void()> fn) { m_onIdle = std::move(fn); }

    void start();
    // Finishes the operation in hand and ends the worker; operations that
    // were not picked up are dropped, and a waiting caller gets -1.
    void stop();
    bool isRunning() const;

    // Never blocks.
    void post(std::function<void()> fn);
    // Runs fn on the worker and returns its result; -1 when the worker is
    // not running or stopped before fn ran.
    int runSync(std::function<int()> fn);
    // Stores fn; done(result) runs on the worker when it has ended.
    // Returns false (nothing stored) when the worker is not running.
    bool postInt(std::function<int()> fn, std::function<void(int)> done);

    // Nothing pending and nothing running.
    bool isIdle() const;
    // An int operation waits to be picked up.
    bool intPending() const;
    // The thread of the worker (tests, assertions).
    std::thread::id workerId() const;

private:
    void run();
    void waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    uint64_t storeInt(std::function<int()> fn, std::function<void(int)> done);
    void afterOperation();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;  // slots filled or stop asked (worker side)
    std::condition_variable m_doneCv;  // an int operation ended (caller side)
    std::function<void()> m_voidSlot;
    std::function<int()> m_intSlot;
    std::function<void(int)> m_notify;  // the int slot's notice target
    uint64_t m_intTicket = 0;    // ticket of the operation in the int slot
    uint64_t m_nextTicket = 1;
    std::map<uint64_t, int> m_results;  // ended tickets whose caller waits
    bool m_running = false;     // the worker loops while set
    bool m_busy = false;        // an operation runs now
    bool m_intWaits = false;    // the int slot's caller waits for the result
    bool m_exited = false;      // the worker has left its loop
    std::thread::id m_workerId;
    std::thread m_thread;
    IThreadWaiter* m_waiter = nullptr;
    std::function<void()> m_onIdle;
};

// The program's operation thread.
OperationThread& operationThread();

void StartOperationThread();
void StopOperationThread();
void PostOperation(std::function<void()> fn);
int RunOperationSync(std::function<int()> fn);
