/*
 * Carries messages from any thread to handlers that run on the UI thread. post and send put an
 * item into the mailbox through enqueue, which schedules drain on the UI thread; serveOne takes
 * items out, dispatch calls the handler, and answer wakes a waiting sender. m_mutex guards the
 * mailbox, the receivers, the closing flag and the replies. It is not recursive, so it is released
 * before handlers run and before answer is called. The free functions at the end reach the current
 * bridge through g_bridge.
 */
#include "app/ui_bridge.h"

#include "app/progress.h"

#include <QMetaObject>

#include <chrono>

#include "common/hooks.h"
#include "common/um_codes.h"
#include "engine/op_shared.h"

namespace {

UiBridge* g_bridge = nullptr;

// wParam holds the address of a record whose type depends on the code, so the code must be matched
// before the cast.
unsigned boxFlags(unsigned code, uintptr_t wParam)
{
    if (wParam == 0)
        return 0;
    if (code == UM_QUESTION_BOX || code == APP_SHOW_MESSAGE)
        return reinterpret_cast<const QuestionBoxRecord*>(wParam)->flags;
    if (code == UM_TABLE_BOX)
        return reinterpret_cast<const TableBoxRecord*>(wParam)->flags;
    return 0;
}

} // namespace

intptr_t absentBoxAnswer(unsigned code, uintptr_t wParam, intptr_t)
{
    if (code != UM_QUESTION_BOX && code != UM_TABLE_BOX && code != APP_SHOW_MESSAGE)
        return 0;
    // The low four bits select the button set and the rest, such as the icon, is dropped: with the
    // Windows values, 0x24 leaves 4, MB_YESNO, and the answer is IDNO.
    switch (boxFlags(code, wParam) & 0xF) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return 0;
    }
}

UiBridge::UiBridge(QObject* parent) : QObject(parent), m_uiThread(std::this_thread::get_id()) {}

UiBridge::~UiBridge()
{
    // Closing first releases the senders whose items are still queued, since no later drain would
    // reach them.
    setClosing(true);
    if (g_bridge == this)
        g_bridge = nullptr;
}

void UiBridge::registerReceiver(Receiver receiver, BridgeHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier handler of the same receiver. The shared pointer lets a call already
    // running keep its handler alive when it is replaced or unregistered.
    m_receivers[receiver] = std::make_shared<BridgeHandler>(std::move(handler));
}

void UiBridge::unregisterReceiver(Receiver receiver)
{
    std::lock_guard lock(m_mutex);
    m_receivers.erase(receiver);
}

bool UiBridge::hasReceiver(Receiver receiver) const
{
    std::lock_guard lock(m_mutex);
    return m_receivers.count(receiver) != 0;
}

void UiBridge::setClosing(bool closing)
{
    std::deque<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closing = closing;
        // The queue is taken out under the lock and answered after it, because answer locks
        // m_mutex again. An item already being handled is no longer in the queue and gets its real
        // result.
        if (closing)
            dropped.swap(m_mailbox);
    }
    // Queued sends are answered as if nobody were there.
    for (const Item& item : dropped)
        if (item.reply)
            answer(item, absentBoxAnswer(item.msg.code, item.msg.wParam, item.msg.lParam));
    m_uiCv.notify_all();
}

bool UiBridge::isClosing() const
{
    std::lock_guard lock(m_mutex);
    return m_closing;
}

intptr_t UiBridge::dispatch(Receiver receiver, const BridgeMsg& msg)
{
    std::shared_ptr<BridgeHandler> handler;
    // The observer also sees messages that no receiver will get.
    if (m_observer)
        m_observer(receiver, msg);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_receivers.find(receiver);
        if (m_closing || it == m_receivers.end())
            return absentBoxAnswer(msg.code, msg.wParam, msg.lParam);
        handler = it->second;
    }
    // Called without the lock, so a handler may post, send or unregister itself.
    return (*handler)(msg);
}

// A null reply marks a post. Pointers in wParam or lParam are copied as plain numbers, so what
// they point to must last until the handler has run.
void UiBridge::post(Receiver receiver, BridgeMsg msg) { enqueue(Item{receiver, std::move(msg), nullptr}); }

intptr_t UiBridge::send(Receiver receiver, BridgeMsg msg)
{
    // Queueing here would block the very thread that serves the mailbox. The direct call therefore
    // runs ahead of items still queued.
    if (onUiThread())
        return dispatch(receiver, msg);
    auto reply = std::make_shared<Reply>();
    {
        std::lock_guard lock(m_mutex);
        if (m_closing || m_receivers.count(receiver) == 0)
            return absentBoxAnswer(msg.code, msg.wParam, msg.lParam);
    }
    enqueue(Item{receiver, std::move(msg), reply});
    std::unique_lock lock(m_mutex);
    // m_replyCv is shared by all senders, so each one tests its own reply; an answer given before
    // the wait begins is seen as well.
    m_replyCv.wait(lock, [&reply] { return reply->done; });
    return reply->result;
}

void UiBridge::enqueue(Item item)
{
    bool schedule = false;
    std::shared_ptr<Reply> refused;
    {
        std::lock_guard lock(m_mutex);
        // Closing may have begun since send made its check, so it is tested again under the lock
        // that guards the push.
        if (m_closing) {
            refused = item.reply;  // a post is dropped, a send answered at once
        } else {
            m_mailbox.push_back(std::move(item));
            // One queued drain serves a whole burst: three quick posts push three items but
            // schedule a single call.
            schedule = !m_drainScheduled;
            m_drainScheduled = true;
        }
    }
    if (refused) {
        answer(Item{item.receiver, item.msg, refused}, absentBoxAnswer(item.msg.code, item.msg.wParam, item.msg.lParam));
        return;
    }
    // Wakes a UI thread blocked in waitServing, where the event loop is not running and the queued
    // drain cannot start.
    m_uiCv.notify_all();
    if (schedule)
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void UiBridge::answer(const Item& item, intptr_t result)
{
    {
        std::lock_guard lock(m_mutex);
        item.reply->result = result;
        item.reply->done = true;
    }
    m_replyCv.notify_all();
}

bool UiBridge::serveOne()
{
    Item item;
    {
        std::lock_guard lock(m_mutex);
        if (m_mailbox.empty())
            return false;
        // Removed before dispatch, so a nested loop inside the handler continues with the next
        // item and does not repeat this one.
        item = std::move(m_mailbox.front());
        m_mailbox.pop_front();
    }
    const intptr_t result = dispatch(item.receiver, item.msg);
    if (item.reply)
        answer(item, result);
    return true;
}

void UiBridge::drain()
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the loop: an item pushed just after the last empty check then schedules
        // its own drain. Clearing it afterwards could leave that item stranded.
        m_drainScheduled = false;
    }
    // One item at a time: a handler may run a nested loop that serves the
    // items after it.
    while (serveOne()) {
    }
}

void UiBridge::setObserver(std::function<void(Receiver, const BridgeMsg&)> observer)
{
    // dispatch reads m_observer without the lock, so set it on the UI thread or before messages
    // flow.
    m_observer = std::move(observer);
}

std::size_t UiBridge::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_mailbox.size();
}

void UiBridge::waitServing(const std::function<bool()>& done)
{
    std::unique_lock lock(m_mutex);
    // done runs with m_mutex held, so it must not call bridge methods that lock, such as pending
    // or post. Once it is true the wait ends, even with items left in the mailbox.
    while (!done()) {
        if (!m_mailbox.empty()) {
            lock.unlock();
            serveOne();
            lock.lock();
            continue;
        }
        // The timeout only guards against a waker that forgot to wake.
        m_uiCv.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void UiBridge::wake()
{
    { std::lock_guard lock(m_mutex); }
    m_uiCv.notify_all();
}

UiBridge* uiBridge() { return g_bridge; }
void setUiBridge(UiBridge* bridge) { g_bridge = bridge; }

void postFrame(unsigned code, uintptr_t wParam, intptr_t lParam)
{
    // Without a bridge the message is dropped; sendFrame gives the absent answer instead.
    if (UiBridge* b = uiBridge())
        b->post(Receiver::Frame, BridgeMsg{code, wParam, lParam, {}, 0});
}

intptr_t sendFrame(unsigned code, uintptr_t wParam, intptr_t lParam)
{
    if (UiBridge* b = uiBridge())
        return b->send(Receiver::Frame, BridgeMsg{code, wParam, lParam, {}, 0});
    return absentBoxAnswer(code, wParam, lParam);
}

void postFrameCommand(int id) { postFrame(WM_COMMAND_CODE, static_cast<uintptr_t>(id), 0); }

void installBridgeHooks()
{
    // The hooks look up the bridge at each call, so they may be installed before it is set.
    hooks().sendMainFrame = [](unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        return sendFrame(code, wParam, lParam);
    };
    hooks().postMainFrame = [](unsigned code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        // The end of an operation scope ends its progress generation now,
        // before the close reaches the dialog.
        if (code == UM_PROGRESS_SHOW && wParam == 0)
            progressState().endGeneration();
        postFrame(code, wParam, lParam);
        return 0;
    };
}
