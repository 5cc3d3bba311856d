/*
 * Runs operations one after another on a single worker thread, fed through a void slot and an int
 * slot that m_mutex guards. Callers fill a slot and signal m_cv; run() empties the slot, releases
 * the lock, calls the operation and then announces its end. Callers that must block do so in
 * waitFor(), which either sleeps on m_doneCv or lets the waiter serve. start() has to come first:
 * while the worker is not running, post() drops its operation, postInt() returns false and
 * runSync() returns -1.
 */
#include "app/op_thread.h"

#include <utility>

OperationThread::~OperationThread() { stop(); }

void OperationThread::start()
{
    std::lock_guard lock(m_mutex);
    // A thread that is still joinable blocks a second start, because assigning to a joinable
    // std::thread terminates the program.
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_exited = false;
    m_thread = std::thread([this] { run(); });
}

void OperationThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the lock so that the worker can't miss the change between testing its
        // condition and going to sleep.
        m_running = false;
    }
    m_cv.notify_all();
    if (!m_thread.joinable())
        return;
    if (std::this_thread::get_id() == m_thread.get_id()) {
        m_thread.detach();  // stopping itself: it ends after this operation
        return;
    }
    // The worker may need the UI thread to finish its operation, so the
    // UI thread serves while it waits for the end.
    std::unique_lock lock(m_mutex);
    waitFor(lock, [this] { return !m_thread.joinable() || m_exited; });
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

bool OperationThread::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void OperationThread::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // The newest post wins: if A and then B are posted while another operation runs, only B is
        // run.
        m_voidSlot = std::move(fn);
    }
    m_cv.notify_all();
}

uint64_t OperationThread::storeInt(std::function<int()> fn, std::function<void(int)> done)
{
    const uint64_t ticket = m_nextTicket++;
    m_intSlot = std::move(fn);
    m_notify = std::move(done);
    m_intTicket = ticket;
    return ticket;
}

bool OperationThread::postInt(std::function<int()> fn, std::function<void(int)> done)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_running)
            return false;
        // The int slot holds one operation; a second one waits for it to be
        // picked up instead of replacing it, since its caller waits.
        waitFor(lock, [this] { return !m_intSlot || !m_running; });
        // waitFor() gives up the lock while it waits, so the worker may have been stopped in the
        // meantime.
        if (!m_running)
            return false;
        storeInt(std::move(fn), std::move(done));
        // Set under the same lock as the slot, so the worker sees the operation and its flag
        // together.
        m_intWaits = false;
    }
    m_cv.notify_all();
    return true;
}

int OperationThread::runSync(std::function<int()> fn)
{
    if (std::this_thread::get_id() == workerId())
        return fn();  // already on the worker: waiting for itself would never end
    uint64_t ticket;
    {
        std::unique_lock lock(m_mutex);
        if (!m_running)
            return -1;
        waitFor(lock, [this] { return !m_intSlot || !m_running; });
        if (!m_running)
            return -1;
        ticket = storeInt(std::move(fn), nullptr);
        m_intWaits = true;
    }
    m_cv.notify_all();
    std::unique_lock lock(m_mutex);
    // The lock was released after storing, yet a quick result isn't missed: it stays in m_results
    // under its ticket until this caller erases it.
    waitFor(lock, [this, ticket] { return m_results.count(ticket) != 0; });
    const int result = m_results[ticket];
    m_results.erase(ticket);
    return result;
}

bool OperationThread::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy && !m_voidSlot && !m_intSlot;
}

bool OperationThread::intPending() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_intSlot);
}

std::thread::id OperationThread::workerId() const
{
    std::lock_guard lock(m_mutex);
    return m_workerId;
}

// Called with the lock held and returns with it held again; done is evaluated under m_mutex on
// either path.
void OperationThread::waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    if (done())
        return;
    if (m_waiter && m_waiter->mustServe()) {
        // The lock must not be held while the waiter serves: a served call
        // may post an operation.
        lock.unlock();
        // Here done takes m_mutex inside the waiter's own lock, which is why run() calls wake()
        // only after unlocking: the opposite order could deadlock.
        m_waiter->waitServing([this, &done] {
            std::lock_guard inner(m_mutex);
            return done();
        });
        lock.lock();
        return;
    }
    m_doneCv.wait(lock, done);
}

void OperationThread::afterOperation()
{
    m_doneCv.notify_all();
    if (m_waiter)
        m_waiter->wake();
    if (m_onIdle)
        m_onIdle();
}

void OperationThread::run()
{
    std::unique_lock lock(m_mutex);
    m_workerId = std::this_thread::get_id();
    for (;;) {
        m_cv.wait(lock, [this] { return !m_running || m_voidSlot || m_intSlot; });
        if (!m_running)
            break;
        if (m_voidSlot) {
            std::function<void()> fn = std::move(m_voidSlot);
            // A moved-from std::function has no specified content, so the slot is cleared
            // explicitly; its emptiness is what the waits test.
            m_voidSlot = nullptr;
            m_busy = true;
            lock.unlock();
            fn();
            lock.lock();
            m_busy = false;
            lock.unlock();
            afterOperation();
            lock.lock();
            // A stop during the void operation must not start the pending int one; it is dropped
            // below.
            if (!m_running)
                break;
        }
        if (m_intSlot) {
            std::function<int()> fn = std::move(m_intSlot);
            std::function<void(int)> notify = std::move(m_notify);
            m_intSlot = nullptr;
            m_notify = nullptr;
            const uint64_t ticket = m_intTicket;
            const bool waits = m_intWaits;
            m_busy = true;
            lock.unlock();
            const int result = fn();
            lock.lock();
            m_busy = false;
            // Stored only for a runSync() caller, since nobody else would erase the entry.
            if (waits)
                m_results[ticket] = result;
            lock.unlock();
            if (notify)
                notify(result);
            afterOperation();
            lock.lock();
        }
    }
    // Operations that were not picked up are dropped; their callers are
    // released with -1.
    m_voidSlot = nullptr;
    std::function<void(int)> notify = std::move(m_notify);
    if (m_intSlot) {
        if (m_intWaits)
            m_results[m_intTicket] = -1;
        m_intSlot = nullptr;
    } else {
        notify = nullptr;
    }
    m_notify = nullptr;
    m_exited = true;
    lock.unlock();
    if (notify)
        notify(-1);
    m_doneCv.notify_all();
    if (m_waiter)
        m_waiter->wake();
}

OperationThread& operationThread()
{
    // Never destroyed: a static destructor must not join a thread at exit.
    static OperationThread* thread = new OperationThread;
    return *thread;
}

void StartOperationThread() { operationThread().start(); }
void StopOperationThread() { operationThread().stop(); }
void PostOperation(std::function<void()> fn) { operationThread().post(std::move(fn)); }
int RunOperationSync(std::function<int()> fn) { return operationThread().runSync(std::move(fn)); }
