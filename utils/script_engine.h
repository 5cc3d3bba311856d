#pragma once
// CScriptEngine: the program's JavaScript host, over QJSEngine.
//
// The host creates an engine, publishes named objects into it, keeps the text
// to run, runs it synchronously and reports script errors.  What names resolve
// to and how messages reach the user is left to the derived class (the script
// runner) through the virtual operations.  The host knows nothing of devices.
//
// Lifecycle, as the runner drives it (all on the script thread):
//     createEngine();                 // a fresh engine for this run
//     addNamedItem("tavik", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
//     parseScriptText(text);          // kept; nothing is executed yet
//     run();                          // S_OK, or E_FAIL after a reported error
//     reset();                        // the engine is destroyed
// Every run therefore starts from a clean global object: globals, functions
// and vars of one run never reach the next.
//
// Threads: createEngine, releaseEngine, addNamedItem, parseScriptText, run
// and reset are called on the script thread only, which owns the engine and
// the objects it publishes.  interrupt and clearInterrupt may be called from
// any thread; they reach the engine under a mutex, and QJSEngine's
// setInterrupted is the only engine call made from another thread.
//
// Without an engine (before createEngine, after a failed one, after reset)
// every operation answers E_NOINTERFACE and does nothing.

#include <QJSValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QJSEngine;
class QObject;

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);

// addNamedItem flags.  The item is always published as a visible global;
// the flags are accepted for the callers' sake.  Persistence means nothing
// here since no engine outlives its run.
enum : unsigned {
    SCRIPTITEM_ISVISIBLE = 0x02,
    SCRIPTITEM_ISSOURCE = 0x04,
    SCRIPTITEM_GLOBALMEMBERS = 0x08,
    SCRIPTITEM_ISPERSISTENT = 0x40,
};

// GetItemInfo return mask.
enum : unsigned { SCRIPTINFO_IUNKNOWN = 0x01, SCRIPTINFO_ITYPEINFO = 0x02 };

// One uncaught script error: a syntax error, a run-time error, a thrown value
// of any type, or the interruption of a run.
struct ScriptError {
    int line = 0;            // as the engine counts: the parse's starting line is the first
    int column = 0;          // 1-based; 0 when the engine gives none (run-time errors)
    bool hasSourceLine = false;
    QString sourceLine;      // that line of the parsed text, without its line end
    QString description;     // the thrown value's toString(), e.g. "ReferenceError: x is not defined"
    QJSValue value;          // the thrown value itself
};

class CScriptEngine {
public:
    // The steps of engine creation, each with its own failure text.
    enum class CreationStep { Create, SetSite, QueryParser, InitNew };
    // Answers whether a creation step succeeds.  A QJSEngine cannot fail to
    // construct; this seam lets tests reach every creation failure.
    using CreationCheck = std::function<bool(CreationStep step)>;

    CScriptEngine();
    virtual ~CScriptEngine();
    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    // Releases any engine, then creates a fresh one on the calling thread.
    // A failure is reported through reportMessage(text, 0, 0) with the text
    // of its step and leaves no engine.  An interrupt requested while there
    // was no engine is applied to the new engine at once.
    bool createEngine();
    // Destroys the engine and the kept text; a requested interrupt stays.
    void releaseEngine();

    // Asks GetItemInfo(name, SCRIPTINFO_IUNKNOWN) for the object and
    // publishes it as the global property `name` (exact case).  The object
    // keeps C++ ownership: the engine never deletes it.  A failing
    // GetItemInfo answer is passed back; a null object publishes nothing.
    HRESULT addNamedItem(const QString& name, unsigned flags);
    // Keeps the text for the next run; JavaScript parses a text whole when it
    // runs, so syntax errors are reported by run.  startingLine is the number
    // the first line gets in error reports (0 for the runner); sourceName
    // names the text in the engine's stack traces.  Several texts run in the
    // order they were given.
    HRESULT parseScriptText(const QString& code, const QString& sourceName = QString(), int startingLine = 0);
    // Clears errorState, then executes the kept texts on the calling thread
    // until one raises an uncaught error (reported through OnScriptError;
    // later texts do not run).  Each text runs once.  Answers errorState.
    HRESULT run();
    // Ends the run's engine: destroys it with everything the scripts defined
    // and drops a requested interrupt.  The next run calls createEngine.
    HRESULT reset();
    // Stops the running script (any thread).  Without an engine the request
    // is kept and applied by the next createEngine; the answer is then
    // E_NOINTERFACE.  reset and clearInterrupt drop a kept request.
    HRESULT interrupt();
    // Drops a kept interrupt request (any thread); the runner calls it when a
    // run begins so that a late stop of the previous run cannot reach it.
    void clearInterrupt();

    bool hasEngine() const;
    // Set while no run is in progress; an empty check lets every step succeed.
    void setCreationCheck(CreationCheck check);

    // The report text of an error:
    // "Script error detected at line %d." [+ "\nSource line: %s"] [+ "\nDescription: %s"].
    static std::string errorText(const ScriptError& error);

protected:
    // Resolves a named item.  Answers E_NOTIMPL here; the runner overrides it.
    // `object` is null on entry.
    virtual HRESULT GetItemInfo(const QString& name, unsigned returnMask, QObject** object);
    // Reports errorText(error) with reportMessage(text, MB_ICONWARNING, 0)
    // and sets errorState to E_FAIL.
    virtual void OnScriptError(const ScriptError& error);
    // How a message reaches the user (type: message-box style; help id 0).
    virtual int reportMessage(const std::string& text, unsigned type, unsigned helpId) = 0;

    // The engine of the current run, or null; script thread only.
    QJSEngine* scriptEngine() const { return m_engine.get(); }

    HRESULT errorState = S_OK;  // S_OK, or E_FAIL once an error was reported in this run

private:
    struct Text {
        QString code;
        QString sourceName;
        int startingLine = 0;
    };

    bool creationStepSucceeds(CreationStep step) const;
    void dropEngine(bool dropInterrupt);
    ScriptError describeError(const Text& text, const QJSValue& value, const QStringList& stack) const;

    // Written on the script thread under m_mutex; read there without it.
    std::unique_ptr<QJSEngine> m_engine;
    mutable std::mutex m_mutex;
    bool m_interruptRequested = false;  // guarded by m_mutex
    std::vector<Text> m_texts;
    CreationCheck m_creationCheck;
};
