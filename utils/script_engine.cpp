/*
 * Queues script texts, evaluates them in a QJSEngine and turns uncaught throws into error reports.
 * The order is createEngine, then addNamedItem and parseScriptText, then run; creating or
 * resetting an engine discards the queued texts. m_mutex covers the engine pointer and the pending
 * interrupt flag, so interrupt may come from another thread while run evaluates. run and the
 * queueing methods read the pointer without the lock, so they belong on the thread that creates
 * and drops the engine.
 */
#include "utils/script_engine.h"

#include "common/hooks.h"

#include <QJSEngine>
#include <QObject>
#include <QRegularExpression>

namespace {

// The text's lines as the engine counts them: LF, CR, CR LF, LS and PS all
// end a line, so a reported line number indexes this list.
QStringList scriptLines(const QString& code)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = code.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = code.at(i);
        if (c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029))
            continue;
        lines.append(code.mid(start, i - start));
        // CR LF is consumed as one ending; counting it twice would shift every later index.
        if (c == u'\r' && i + 1 < size && code.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // The rest is added even when empty, so "a\n" gives two lines and an empty text one.
    lines.append(code.mid(start));
    return lines;
}

struct StackFrame {
    int line = 0;
    int column = -1;
};

// An entry of QJSEngine's exception stack trace: "function:line:column:file".
bool parseFrame(const QString& entry, StackFrame& frame)
{
    static const QRegularExpression pattern(QStringLiteral("^.*?:(-?\\d+):(-?\\d+):"));
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch())
        return false;
    bool lineOk = false;
    bool columnOk = false;
    frame.line = match.captured(1).toInt(&lineOk);
    frame.column = match.captured(2).toInt(&columnOk);
    // A number too large for int fails here with the frame already written, so the frame counts
    // only when the result is true.
    return lineOk && columnOk;
}

}  // namespace

CScriptEngine::CScriptEngine() = default;

CScriptEngine::~CScriptEngine()
{
    releaseEngine();
}

bool CScriptEngine::creationStepSucceeds(CreationStep step) const
{
    // With no check installed, each step succeeds.
    return !m_creationCheck || m_creationCheck(step);
}

bool CScriptEngine::createEngine()
{
    // The old engine goes first, so a failed creation leaves none. An interrupt requested
    // beforehand survives this.
    releaseEngine();

    if (!creationStepSucceeds(CreationStep::Create)) {
        reportMessage("Failed to create script engine.", 0, 0);
        return false;
    }
    // Not visible to interrupt until every step has succeeded; a failure
    // below destroys it here.
    auto engine = std::make_unique<QJSEngine>();
    if (!creationStepSucceeds(CreationStep::SetSite)) {
        reportMessage("Failed to set script engine's site.", 0, 0);
        return false;
    }
    if (!creationStepSucceeds(CreationStep::QueryParser)) {
        reportMessage("Failed to obtain script engine's IActiveScriptParse interface.", 0, 0);
        return false;
    }
    if (!creationStepSucceeds(CreationStep::InitNew)) {
        reportMessage("Failed to initialize script engine.", 0, 0);
        return false;
    }

    // Publishing the engine and consuming the pending request share one lock: an interrupt either
    // finds the engine or leaves a flag that is seen here, so none is lost between the two.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine = std::move(engine);
    if (m_interruptRequested) {
        m_engine->setInterrupted(true);
        m_interruptRequested = false;
    }
    return true;
}

// Passing false keeps a pending interrupt for the next engine, as createEngine needs; reset passes
// true to forget it.
void CScriptEngine::dropEngine(bool dropInterrupt)
{
    std::unique_ptr<QJSEngine> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_engine);
        if (dropInterrupt)
            m_interruptRequested = false;
    }
    m_texts.clear();
    // Destroyed outside the lock: interrupt can no longer reach it.
    old.reset();
}

void CScriptEngine::releaseEngine()
{
    dropEngine(false);
}

HRESULT CScriptEngine::addNamedItem(const QString& name, unsigned flags)
{
    (void)flags;
    if (!m_engine)
        return E_NOINTERFACE;
    QObject* object = nullptr;
    const HRESULT hr = GetItemInfo(name, SCRIPTINFO_IUNKNOWN, &object);
    if (hr < 0)
        return hr;
    // Success without an object adds no global, yet is not an error.
    if (!object)
        return S_OK;
    // Without this the engine would take an unparented object as its own and
    // delete it with the run's garbage.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    m_engine->globalObject().setProperty(name, m_engine->newQObject(object));
    return S_OK;
}

HRESULT CScriptEngine::parseScriptText(const QString& code, const QString& sourceName, int startingLine)
{
    if (!m_engine)
        return E_NOINTERFACE;
    // Nothing is compiled yet, so a syntax error shows up in run and not here.
    m_texts.push_back(Text{code, sourceName, startingLine});
    return S_OK;
}

HRESULT CScriptEngine::run()
{
    if (!m_engine)
        return E_NOINTERFACE;
    errorState = S_OK;
    // The queue is emptied before evaluation, so a text runs once at most; those behind a failing
    // text are dropped, not kept for the next run. A text queued during evaluation waits for the
    // next run.
    const std::vector<Text> texts = std::move(m_texts);
    m_texts.clear();
    for (const Text& text : texts) {
        QStringList stack;
        const QJSValue result = m_engine->evaluate(text.code, text.sourceName, text.startingLine, &stack);
        // evaluate answers a thrown value like a completion value.  An uncaught
        // throw always leaves a stack trace, whatever the value's type; only
        // the interruption comes without one.  An Error that is merely the
        // last expression's value is no error.
        const bool thrown = !stack.isEmpty() || (result.isError() && m_engine->isInterrupted());
        if (thrown) {
            OnScriptError(describeError(text, result, stack));
            // Set here as well, so the result does not depend on what OnScriptError does.
            errorState = E_FAIL;
            break;
        }
    }
    return errorState;
}

HRESULT CScriptEngine::reset()
{
    if (!m_engine) {
        // Even without an engine, a request still waiting for the next one is withdrawn.
        clearInterrupt();
        return E_NOINTERFACE;
    }
    dropEngine(true);
    return S_OK;
}

HRESULT CScriptEngine::interrupt()
{
    // Held across setInterrupted too, so dropEngine cannot take the engine away between the test
    // and the call.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_engine) {
        m_engine->setInterrupted(true);
        return S_OK;
    }
    // The request is remembered although the answer is a failure code; createEngine applies it to
    // the next engine.
    m_interruptRequested = true;
    return E_NOINTERFACE;
}

void CScriptEngine::clearInterrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interruptRequested = false;
}

bool CScriptEngine::hasEngine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_engine != nullptr;
}

void CScriptEngine::setCreationCheck(CreationCheck check)
{
    m_creationCheck = std::move(check);
}

ScriptError CScriptEngine::describeError(const Text& text, const QJSValue& value, const QStringList& stack) const
{
    ScriptError error;
    error.value = value;
    StackFrame frame;
    // The first entry is the innermost frame. Without a usable one, as after an interruption, the
    // error's own lineNumber serves if it has one. A column of -1 is reported as 0.
    if (!stack.isEmpty() && parseFrame(stack.first(), frame)) {
        error.line = frame.line;
        error.column = frame.column > 0 ? frame.column : 0;
    } else if (value.isError() && value.property(QStringLiteral("lineNumber")).isNumber()) {
        error.line = value.property(QStringLiteral("lineNumber")).toInt();
    }
    const QStringList lines = scriptLines(text.code);
    const qsizetype index = qsizetype(error.line) - text.startingLine;
    if (index >= 0 && index < lines.size()) {
        error.hasSourceLine = true;
        error.sourceLine = lines.at(index);
    }
    error.description = value.toString();
    return error;
}

std::string CScriptEngine::errorText(const ScriptError& error)
{
    std::string text = "Script error detected at line " + std::to_string(error.line) + ".";
    // Source line and description are added when present, each on a line of its own.
    if (error.hasSourceLine)
        text += "\nSource line: " + error.sourceLine.toStdString();
    if (!error.description.isEmpty())
        text += "\nDescription: " + error.description.toStdString();
    return text;
}

HRESULT CScriptEngine::GetItemInfo(const QString& name, unsigned returnMask, QObject** object)
{
    (void)name;
    (void)returnMask;
    (void)object;
    // This default makes addNamedItem fail with the same code, so named items need an override
    // that supplies the object.
    return E_NOTIMPL;
}

void CScriptEngine::OnScriptError(const ScriptError& error)
{
    reportMessage(errorText(error), MB_ICONWARNING, 0);
    errorState = E_FAIL;
}
