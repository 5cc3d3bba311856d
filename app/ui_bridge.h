#pragma once
// The bridge between the worker threads and the UI thread: the private
// messages (UM_ codes) to the main frame and the windows that receive them.
//
// post copies the message and returns at once.  send returns the handler's
// result: a direct call on the UI thread; from another thread the call goes
// into the mailbox and the sender waits.  Posts and sends of one thread are
// handled in the order it made them.  The UI thread serves the mailbox from
// its event loop, from nested modal loops and from inside waitServing, so a
// worker's send never deadlocks against a UI thread that waits for it.
//
// A send to an absent receiver, or while closing, answers at once: a box
// with its no or cancel answer, anything else 0.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/op_thread.h"

constexpr unsigned WM_COMMAND_CODE = 0x0111;
// Box requests of the message hooks (showBox, showMessage); private to the bridge.
constexpr unsigned APP_SHOW_BOX = 0x2001;
constexpr unsigned APP_SHOW_MESSAGE = 0x2002;

enum class Receiver { App, Frame, ScriptWindow, MainView, AutoprogAdv, ModalDialog };

struct BridgeMsg {
    BridgeMsg() = default;
    BridgeMsg(unsigned c, uintptr_t w = 0, intptr_t l = 0, std::string t = {}, uint64_t g = 0)
        : code(c), wParam(w), lParam(l), text(std::move(t)), tag(g)
    {
    }

    unsigned code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::string text;  // a copied text (progress caption and title, posted boxes)
    uint64_t tag = 0;  // the progress generation of UM_PROGRESS_SHOW
};

using BridgeHandler = std::function<intptr_t(const BridgeMsg& msg)>;

// The records that box sends point to.
struct MessageBoxRecord {  // UM_MESSAGE_BOX, lParam
    std::string text;
    int mode = 0;
    int kind = 0;
};
struct QuestionBoxRecord {  // UM_QUESTION_BOX, wParam
    std::string caption;
    std::string text;
    unsigned flags = 0;
};

// The answer of a box that nobody can show: no or cancel when it has such a
// button, else 0.
intptr_t absentBoxAnswer(unsigned code, uintptr_t wParam, intptr_t lParam);

class UiBridge : public QObject, public IThreadWaiter {
    Q_OBJECT
public:
    // The constructing thread is the UI thread.
    explicit UiBridge(QObject* parent = nullptr);
    ~UiBridge() override;

    void registerReceiver(Receiver receiver, BridgeHandler handler);
    void unregisterReceiver(Receiver receiver);
    bool hasReceiver(Receiver receiver) const;

    void post(Receiver receiver, BridgeMsg msg);
    intptr_t send(Receiver receiver, BridgeMsg msg);

    // While closing every send answers at once and posts are dropped.
    void setClosing(bool closing);
    bool isClosing() const;

    bool onUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    // IThreadWaiter: the UI thread serves the mailbox while it waits.
    bool mustServe() override { return onUiThread(); }
    void waitServing(const std::function<bool()>& done) override;
    void wake() override;

    // Handles everything in the mailbox now (UI thread).
    void drain();
    std::size_t pending() const;

    // Sees every message before its receiver does (tests).
    void setObserver(std::function<void(Receiver receiver, const BridgeMsg& msg)> observer);

private:
    struct Reply {
        bool done = false;
        intptr_t result = 0;
    };
    struct Item {
        Receiver receiver;
        BridgeMsg msg;
        std::shared_ptr<Reply> reply;  // null for a post
    };

    intptr_t dispatch(Receiver receiver, const BridgeMsg& msg);
    void enqueue(Item item);
    bool serveOne();
    void answer(const Item& item, intptr_t result);

    std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_uiCv;     // the UI thread's waits
    std::condition_variable m_replyCv;  // senders waiting for their answer
    std::deque<Item> m_mailbox;
    bool m_drainScheduled = false;
    bool m_closing = false;
    std::map<Receiver, std::shared_ptr<BridgeHandler>> m_receivers;
    std::function<void(Receiver, const BridgeMsg&)> m_observer;
};

// The program's bridge, or null before the application made it.
UiBridge* uiBridge();
void setUiBridge(UiBridge* bridge);

// Shortcuts to the main frame.
void postFrame(unsigned code, uintptr_t wParam = 0, intptr_t lParam = 0);
intptr_t sendFrame(unsigned code, uintptr_t wParam = 0, intptr_t lParam = 0);
// A command to the frame's routing, queued.
void postFrameCommand(int id);

// Installs the bridge in the common hooks (sendMainFrame, postMainFrame).
void installBridgeHooks();
