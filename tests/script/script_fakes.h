#pragma once
// Doubles for the runner's tests: an event log shared by everything a run
// touches, a recording executor, the script objects built on the script
// thread, a gui and a notifier.

#include <QJSValue>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "script/script_execute.h"
#include "script/script_gui.h"
#include "script/script_objects.h"

// Thread-safe list of events in the order they happened.
class EventLog {
public:
    void add(const std::string& event);
    std::vector<std::string> events() const;
    bool contains(const std::string& event) const;
    // Waits until the event was logged; false after timeoutMs.
    bool waitFor(const std::string& event, int timeoutMs = 60000) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// Lets a script member block until the test releases it.
class Gate {
public:
    void enterAndWait();  // logs nothing; marks entered, waits for release
    bool waitEntered(int timeoutMs = 60000);
    void release();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_released = false;
};

class FakeExecutor : public IScriptExecute {
public:
    FakeExecutor(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    bool checkProgrammer(std::string&) override { return false; }
    std::string getChip() override { return "27C256"; }
    void setChip(const std::string& name) override { note("setChip " + name); }
    bool getIsConfig() override { return true; }
    void setIsConfig(bool) override {}
    bool getIsEeprom() override { return true; }
    void setIsEeprom(bool) override {}
    bool getIsMain() override { return true; }
    void setIsMain(bool) override {}
    void program(int from, int to) override;
    void compare(int from, int to) override;
    void reload(int, int) override {}
    void read(int, int) override {}
    void dataFitCheck() override {}
    void blankCheck() override {}
    void load(const std::string&, int, int, int, bool) override {}
    void erase(const QJSValue&) override {}
    void configData(const QJSValue&) override {}
    void programProtect(const QJSValue&) override {}
    void unprotectAll() override {}
    void programSecret(const QJSValue&) override {}
    void deviceParams(const QJSValue&) override {}
    void loadEncryptArray(const std::string&) override {}
    void programEncrypt() override {}
    void endScript() override { note("endScript"); }
    void beginScript() override;
    void checkTest() override {}
    void failRun(const std::string& command) override;
    bool runFailed() const override { return m_failed; }

    // program() of this executor fails the run, as a failing operation does.
    bool failProgram = false;

private:
    void note(const std::string& event) { m_log.add(m_name + " " + event); }
    EventLog& m_log;
    std::string m_name;
    bool m_failed = false;
};

// "tavik" of the tests: forwards to the selected executor, plus two test
// members that block the run and report the filter level.
class FakeTavik : public QObject {
    Q_OBJECT
public:
    FakeTavik(IScriptObjects& owner, EventLog& log, Gate& gate) : m_owner(owner), m_log(log), m_gate(gate) {}
    Q_INVOKABLE void program(int from, int to);
    Q_INVOKABLE void compare(int from, int to);
    Q_INVOKABLE void hold();
    Q_INVOKABLE void mark(const QString& text);
    Q_INVOKABLE int filterLevel() const;

private:
    IScriptObjects& m_owner;
    EventLog& m_log;
    Gate& m_gate;
};

class FakeAdv : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE int check() { return 0; }
};

// The objects: mode 0 selects executor A, mode 1 executor B.
class FakeObjects : public IScriptObjects {
public:
    FakeObjects(EventLog& log, Gate& gate, FakeExecutor& a, FakeExecutor& b);
    QObject* scriptObject() override { return &m_tavik; }
    QObject* progObject() override { return &m_adv; }
    void setExecMode(int mode, quintptr arg) override;
    IScriptExecute* executor() override { return m_executor; }

private:
    EventLog& m_log;
    FakeExecutor& m_a;
    FakeExecutor& m_b;
    IScriptExecute* m_executor;
    FakeTavik m_tavik;
    FakeAdv m_adv;
};

class FakeGui : public IGui {
public:
    explicit FakeGui(EventLog& log) : m_log(log) {}
    int messageBox(const std::string& text, unsigned type, unsigned helpId) override;
    std::vector<std::string> texts() const;

private:
    EventLog& m_log;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

class FakeNotifier : public IScriptNotifier {
public:
    explicit FakeNotifier(EventLog& log) : m_log(log) {}
    void onScriptBegin() override { m_log.add("notifier begin"); }
    void onScriptEnd() override { m_log.add("notifier end"); }

private:
    EventLog& m_log;
};

// Everything a runner test needs; the factory builds FakeObjects on the
// script thread.
struct RunnerWorld {
    EventLog log;
    Gate gate;
    FakeExecutor a{log, "A"};
    FakeExecutor b{log, "B"};
    FakeGui gui{log};
    FakeNotifier notifier{log};

    ScriptObjectsFactory factory();
    // Records posts to the main frame as "post <wParam>".
    void recordBridge();
};
