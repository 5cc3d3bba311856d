/*
 * Stands in for the objects a script runner works with and writes what happens to a shared, locked
 * EventLog, so that a test on one thread can follow a script on another. FakeTavik passes script
 * calls to whichever executor FakeObjects has current, and setExecMode() switches between the two.
 * Gate stops a script at a known point until the test releases it. RunnerWorld ties these together
 * through its factory.
 */
#include "tests/script/script_fakes.h"

#include "common/hooks.h"
#include "common/messages.h"

void EventLog::add(const std::string& event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
}

std::vector<std::string> EventLog::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool EventLog::contains(const std::string& event) const
{
    std::lock_guard lock(m_mutex);
    for (const std::string& e : m_events)
        if (e == event)
            return true;
    return false;
}

bool EventLog::waitFor(const std::string& event, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The condition is checked before waiting, so an event logged earlier is found at once. A
    // timeout gives false.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& e : m_events)
            if (e == event)
                return true;
        return false;
    });
}

void Gate::enterAndWait()
{
    std::unique_lock lock(m_mutex);
    // Counted and announced before blocking, so waitEntered() can return while the script is still
    // held.
    ++m_entered;
    m_changed.notify_all();
    // There is no time limit: a test that holds a script must call release(). The flag then stays
    // set, so later entries pass straight through.
    m_changed.wait(lock, [this] { return m_released; });
}

bool Gate::waitEntered(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_entered > 0; });
}

void Gate::release()
{
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

void FakeExecutor::program(int from, int to)
{
    note("program " + std::to_string(from) + " " + std::to_string(to));
    // The failure lasts until the next beginScript() clears it, so it covers the rest of the run.
    if (failProgram)
        m_failed = true;
}

void FakeExecutor::compare(int from, int to)
{
    note("compare " + std::to_string(from) + " " + std::to_string(to));
}

void FakeExecutor::beginScript()
{
    m_failed = false;
    note("beginScript");
}

void FakeExecutor::failRun(const std::string& command)
{
    m_failed = true;
    note("failRun " + command);
}

void FakeTavik::program(int from, int to)
{
    // The executor is asked for on each call, so a mode change takes effect with the next command.
    // With none set, the command is dropped.
    if (IScriptExecute* e = m_owner.executor())
        e->program(from, to);
}

void FakeTavik::compare(int from, int to)
{
    if (IScriptExecute* e = m_owner.executor())
        e->compare(from, to);
}

void FakeTavik::hold()
{
    // Logged before blocking, otherwise the event would appear only after the release.
    m_log.add("hold");
    m_gate.enterAndWait();
}

void FakeTavik::mark(const QString& text)
{
    m_log.add("mark " + text.toStdString());
}

int FakeTavik::filterLevel() const
{
    return g_msgFilterLevel.load();
}

FakeObjects::FakeObjects(EventLog& log, Gate& gate, FakeExecutor& a, FakeExecutor& b)
    : m_log(log), m_a(a), m_b(b), m_executor(&a), m_tavik(*this, log, gate)
{
}

void FakeObjects::setExecMode(int mode, quintptr arg)
{
    m_log.add("setExecMode " + std::to_string(mode) + " " + std::to_string(arg));
    // Any other mode is logged but keeps the current executor.
    if (mode == 0)
        m_executor = &m_a;
    else if (mode == 1)
        m_executor = &m_b;
}

int FakeGui::messageBox(const std::string& text, unsigned type, unsigned)
{
    {
        // The lock covers only the text list and is released before the log takes its own, so the
        // two are not held together.
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    m_log.add("box " + std::to_string(type));
    return 1;
}

std::vector<std::string> FakeGui::texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

ScriptObjectsFactory RunnerWorld::factory()
{
    // Each call builds new objects that start on executor a but share the log, gate and both
    // executors. The RunnerWorld must therefore outlive the factory and all it made.
    return [this] { return std::make_unique<FakeObjects>(log, gate, a, b); };
}

void RunnerWorld::recordBridge()
{
    // The hook is global and keeps this pointer, so it must be reset or replaced before the
    // RunnerWorld goes away.
    hooks().postMainFrame = [this](unsigned code, uintptr_t wParam, intptr_t) -> intptr_t {
        log.add("post " + std::to_string(code) + " " + std::to_string(wParam));
        return 0;
    };
}
