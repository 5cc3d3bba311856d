/*
 * Checks the script engine wrapper through a host that answers its questions and records what it
 * reports. Most tests follow one path: create an engine, publish a named object, hand over script
 * text, run it, then compare the result code, the recorded calls and the reported messages. A
 * script leaves its traces through the published recorder object, so an empty call list proves
 * that nothing ran. The tests also cover engine replacement, failed creation, calls made without
 * an engine, and interrupts from another thread.
 */
#include "utils/script_engine.h"

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

// The object the scripts see. The flag is atomic so that another thread can wait for the first
// call without touching the vector, which belongs to the script's thread while it runs.
class Recorder : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void record(const QString& text)
    {
        // The text is stored before the flag is raised, so a thread that sees the flag set knows
        // the entry is already there.
        calls.push_back(text.toStdString());
        recorded = true;
    }
    // Takes two arguments so that a script can call it with too few and provoke the engine's
    // argument error.
    Q_INVOKABLE int add(int a, int b) { return a + b; }
    std::vector<std::string> calls;
    std::atomic<bool> recorded{false};
};

struct Message {
    std::string text;
    unsigned type;
    unsigned helpId;
};

// Supplies the two hooks the engine wrapper calls and keeps every request and message for later
// checks. It also opens the error state and the raw engine to the tests through public accessors.
class TestHost : public CScriptEngine {
public:
    std::map<QString, QObject*> items;
    // Returned for every name, found or not, so a test can refuse an item even though its object
    // is listed.
    HRESULT itemAnswer = S_OK;
    std::vector<std::pair<QString, unsigned>> itemRequests;
    std::vector<Message> messages;

    HRESULT state() const { return errorState; }
    QJSEngine* engine() const { return scriptEngine(); }

protected:
    HRESULT GetItemInfo(const QString& name, unsigned returnMask, QObject** object) override
    {
        itemRequests.emplace_back(name, returnMask);
        auto it = items.find(name);
        // An unknown name leaves the caller's pointer as it was, while the answer may still be
        // S_OK; that is how a test produces a successful lookup without an object.
        if (it != items.end())
            *object = it->second;
        return itemAnswer;
    }
    int reportMessage(const std::string& text, unsigned type, unsigned helpId) override
    {
        // Kept instead of shown, so a failing script cannot block the test run on a dialog.
        messages.push_back({text, type, helpId});
        return 1;
    }
};

class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The object must be listed before addNamedItem, because the lookup through GetItemInfo
        // happens inside that call.
        host.items["tavik"] = &recorder;
        ASSERT_TRUE(host.createEngine());
        ASSERT_EQ(host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
    }

    HRESULT runText(const QString& code, int startingLine = 0)
    {
        // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be
        // used in a function that returns an HRESULT.
        EXPECT_EQ(host.parseScriptText(code, QString(), startingLine), S_OK);
        return host.run();
    }

    // Declared before the host so that it is destroyed after it: the engine never holds a pointer
    // to a recorder that is already gone.
    Recorder recorder;
    TestHost host;
};

TEST_F(ScriptEngineTest, SyntaxErrorIsReportedWithZeroBasedLineAndExecutesNothing)
{
    EXPECT_EQ(runText("tavik.record('first');\nprogram(100,1ff);\n"), E_FAIL);

    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string prefix = "Script error detected at line 1.\nSource line: program(100,1ff);\nDescription: SyntaxError";
    EXPECT_EQ(host.messages[0].text.substr(0, prefix.size()), prefix) << host.messages[0].text;
    // Only the start of the description is fixed; the engine's own wording after it may vary but
    // must not be empty.
    EXPECT_GT(host.messages[0].text.size(), prefix.size());
    EXPECT_EQ(host.messages[0].type, 0x30u);
    EXPECT_EQ(host.messages[0].helpId, 0u);
    EXPECT_EQ(host.state(), E_FAIL);
}

// One failing script and the exact message it must give. The name becomes part of the test name,
// so it has to be unique and made of letters and digits.
struct ErrorCase {
    const char* name;
    const char* code;
    int startingLine;
    const char* text;
};

class ScriptErrorText : public ScriptEngineTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrorText, IsReportedExactly)
{
    const ErrorCase& c = GetParam();
    EXPECT_EQ(runText(QString::fromUtf8(c.code), c.startingLine), E_FAIL);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, c.text);
    EXPECT_EQ(host.messages[0].type, 0x30u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrorText,
    ::testing::Values(
        ErrorCase{"UndefinedName", "x.y;", 0,
                  "Script error detected at line 0.\nSource line: x.y;\nDescription: ReferenceError: x is not defined"},
        ErrorCase{"NamesAreCaseSensitive", "Tavik.add(0,0);", 0,
                  "Script error detected at line 0.\nSource line: Tavik.add(0,0);\n"
                  "Description: ReferenceError: Tavik is not defined"},
        ErrorCase{"ThrownNumber", "var a=1;\n\nthrow 5", 0,
                  "Script error detected at line 2.\nSource line: throw 5\nDescription: 5"},
        ErrorCase{"ThrowInsideFunctionGivesItsLine", "function f(){\n  throw 'abc';\n}\nf();", 0,
                  "Script error detected at line 1.\nSource line:   throw 'abc';\nDescription: abc"},
        ErrorCase{"EmptyDescriptionIsLeftOut", "throw ''", 0, "Script error detected at line 0.\nSource line: throw ''"},
        ErrorCase{"MissingArgument", "tavik.record('a');\ntavik.add()", 0,
                  "Script error detected at line 1.\nSource line: tavik.add()\nDescription: Error: Insufficient arguments"},
        ErrorCase{"LineEndsAsTheEngineCountsThem", "a=1;\r\nb=2;\rc();\xE2\x80\xA8""d=4;\n", 0,
                  "Script error detected at line 2.\nSource line: c();\nDescription: ReferenceError: c is not defined"},
        ErrorCase{"StartingLineOffsetsTheNumber", "var ok=1;\nnope();", 5,
                  "Script error detected at line 6.\nSource line: nope();\nDescription: ReferenceError: nope is not defined"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptEngineTest, TextsWithoutUncaughtErrorAnswerOkAndReportNothing)
{
    // An empty text, an error object that is created but not thrown, and a throw that the script
    // catches itself: none of them is an uncaught error.
    for (const char* code : {"", "new Error('only a value')", "try { throw 1; } catch (e) {} tavik.record('ran')"}) {
        EXPECT_EQ(runText(code), S_OK) << code;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"ran"});
}

TEST(ScriptEngineErrors, SyntaxErrorGivesColumnRunTimeErrorNone)
{
    // Keeps the structured error and then passes it to the base class, so the normal reporting
    // still takes place.
    struct Seen : TestHost {
        std::vector<ScriptError> errors;
        void OnScriptError(const ScriptError& error) override
        {
            errors.push_back(error);
            CScriptEngine::OnScriptError(error);
        }
    } seen;
    ASSERT_TRUE(seen.createEngine());
    seen.parseScriptText("1;\n  var x = ;");
    EXPECT_EQ(seen.run(), E_FAIL);
    seen.parseScriptText("\nundefinedName;");
    EXPECT_EQ(seen.run(), E_FAIL);

    ASSERT_EQ(seen.errors.size(), 2u);
    EXPECT_EQ(seen.errors[0].line, 1);
    EXPECT_GT(seen.errors[0].column, 0);
    EXPECT_EQ(seen.errors[1].line, 1);
    EXPECT_EQ(seen.errors[1].column, 0);
    EXPECT_TRUE(seen.errors[1].value.isError());
}

TEST_F(ScriptEngineTest, RunClearsTheErrorOfTheLastRun)
{
    EXPECT_EQ(runText("throw 1"), E_FAIL);
    EXPECT_EQ(runText("tavik.record('next')"), S_OK);
    EXPECT_EQ(host.state(), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"next"});
}

// The second run succeeds without recording anything. The failed run has therefore emptied the
// queue, including the text behind the failing one, which is dropped and not kept for later.
TEST_F(ScriptEngineTest, TextsRunOnceInOrderUntilTheFirstError)
{
    host.parseScriptText("tavik.record('a')");
    host.parseScriptText("throw 2");
    host.parseScriptText("tavik.record('c')");
    EXPECT_EQ(host.run(), E_FAIL);
    EXPECT_EQ(host.run(), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"a"});
}

TEST_F(ScriptEngineTest, EveryRunStartsWithAFreshEngine)
{
    // Covers three ways to make a global: var, a function declaration and an assignment without
    // declaration. None may survive the reset.
    EXPECT_EQ(runText("var x = 1; function f() {} y = 2;"), S_OK);
    EXPECT_EQ(host.reset(), S_OK);
    EXPECT_FALSE(host.hasEngine());

    ASSERT_TRUE(host.createEngine());
    ASSERT_EQ(host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE), S_OK);
    EXPECT_EQ(runText("tavik.record(typeof x + ',' + typeof f + ',' + typeof y)"), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"undefined,undefined,undefined"});
}

// Creating again without a reset must drop both the queued texts and the published names, so the
// item is added anew before the run. The run right after it has nothing to execute and still
// answers S_OK.
TEST_F(ScriptEngineTest, SecondCreateReleasesTheFirstEngineAndItsText)
{
    QJSEngine* first = host.engine();
    host.parseScriptText("tavik.record('stale')");
    host.parseScriptText("var x = 1;");
    ASSERT_TRUE(host.createEngine());
    EXPECT_NE(host.engine(), first);
    ASSERT_EQ(host.addNamedItem("tavik", 0), S_OK);
    EXPECT_EQ(host.run(), S_OK);
    EXPECT_EQ(runText("tavik.record(typeof x)"), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"undefined"});
}

TEST_F(ScriptEngineTest, PublishedObjectOutlivesTheEngine)
{
    auto* loose = new Recorder;  // no parent: the engine would own it by default
    QPointer<Recorder> watch(loose);
    host.items["loose"] = loose;
    ASSERT_EQ(host.addNamedItem("loose", SCRIPTITEM_ISVISIBLE), S_OK);
    // Setting the name to null removes the script's reference, so the collection below could
    // delete the object if the engine owned it. The QPointer would then turn null.
    EXPECT_EQ(runText("loose.record('x'); loose = null;"), S_OK);
    host.engine()->collectGarbage();
    host.reset();
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(loose->calls, std::vector<std::string>{"x"});
    delete loose;
}

TEST_F(ScriptEngineTest, NamedItemIsResolvedThroughGetItemInfo)
{
    // The last request is the one made by SetUp, and it asks for the object only.
    EXPECT_EQ(host.itemRequests.back(), std::make_pair(QString("tavik"), unsigned(SCRIPTINFO_IUNKNOWN)));

    EXPECT_EQ(host.addNamedItem("nothing", SCRIPTITEM_ISVISIBLE), S_OK);  // null object: not published
    // From here the lookup fails although the object is listed: the host's code must come back
    // unchanged and the name must stay unpublished.
    host.itemAnswer = TYPE_E_ELEMENTNOTFOUND;
    host.items["refused"] = &recorder;
    EXPECT_EQ(host.addNamedItem("refused", SCRIPTITEM_ISVISIBLE), TYPE_E_ELEMENTNOTFOUND);

    // typeof gives 'undefined' for a name that does not exist instead of throwing, so both names
    // can be tested in one script.
    EXPECT_EQ(runText("tavik.record(typeof nothing + ',' + typeof refused)"), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"undefined,undefined"});
}

// Overrides only the message hook, so the answer comes from the base class's own GetItemInfo.
TEST(ScriptEngineBase, GetItemInfoIsNotImplemented)
{
    struct Bare : CScriptEngine {
        int reportMessage(const std::string&, unsigned, unsigned) override { return 1; }
    } bare;
    ASSERT_TRUE(bare.createEngine());
    EXPECT_EQ(bare.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE), E_NOTIMPL);
}

// Every operation that needs an engine, with its answer.
void expectNoEngine(TestHost& host)
{
    EXPECT_FALSE(host.hasEngine());
    EXPECT_EQ(host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE), E_NOINTERFACE);
    EXPECT_EQ(host.parseScriptText("tavik.record('x')"), E_NOINTERFACE);
    EXPECT_EQ(host.run(), E_NOINTERFACE);
    // The request is kept even without an engine. The reset has to come after it, or the next
    // engine a caller creates would be stopped by it.
    EXPECT_EQ(host.interrupt(), E_NOINTERFACE);
    EXPECT_EQ(host.reset(), E_NOINTERFACE);  // also drops the interrupt request
    host.releaseEngine();
}

// Runs the checks twice, before the first engine and after a reset, because both states must
// behave alike. No lookup and no message may result from them.
TEST(ScriptEngineNoEngine, EveryOperationAnswersNoInterface)
{
    TestHost host;
    expectNoEngine(host);
    ASSERT_TRUE(host.createEngine());
    EXPECT_EQ(host.reset(), S_OK);
    expectNoEngine(host);
    EXPECT_TRUE(host.itemRequests.empty());
    EXPECT_TRUE(host.messages.empty());
}

struct CreationCase {
    CScriptEngine::CreationStep step;
    const char* text;
};

class ScriptEngineCreation : public ::testing::TestWithParam<CreationCase> {};

// A working engine exists before the failing attempt, so the test also shows that a failed
// creation does not leave the old engine in place.
TEST_P(ScriptEngineCreation, FailedStepIsReportedOnceAndLeavesNoEngine)
{
    TestHost host;
    Recorder recorder;
    host.items["tavik"] = &recorder;
    ASSERT_TRUE(host.createEngine());
    // Returns false for the step under test only, so the steps before it pass and exactly this one
    // fails.
    host.setCreationCheck([&](CScriptEngine::CreationStep step) { return step != GetParam().step; });

    EXPECT_FALSE(host.createEngine());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, GetParam().text);
    EXPECT_EQ(host.messages[0].type, 0u);
    EXPECT_EQ(host.messages[0].helpId, 0u);
    expectNoEngine(host);
    EXPECT_EQ(host.messages.size(), 1u);

    // An empty function removes the check, after which the same host must be fully usable again.
    host.setCreationCheck({});
    ASSERT_TRUE(host.createEngine());
    ASSERT_EQ(host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE), S_OK);
    host.parseScriptText("tavik.record('after')");
    EXPECT_EQ(host.run(), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"after"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptEngineCreation,
    ::testing::Values(CreationCase{CScriptEngine::CreationStep::Create, "Failed to create script engine."},
                      CreationCase{CScriptEngine::CreationStep::SetSite, "Failed to set script engine's site."},
                      CreationCase{CScriptEngine::CreationStep::QueryParser,
                                   "Failed to obtain script engine's IActiveScriptParse interface."},
                      CreationCase{CScriptEngine::CreationStep::InitNew, "Failed to initialize script engine."}));

// The runner's arrangement: a script thread owns the engine and its objects,
// another thread interrupts.
TEST(ScriptEngineInterrupt, EndlessLoopStopsWhenInterruptedFromAnotherThread)
{
    TestHost host;
    std::atomic<Recorder*> published{nullptr};
    // Written by the script thread and read here only after the join, so it needs no lock.
    HRESULT answer = S_OK;
    // The engine and the recorder are created, used and released on this thread, since a QObject
    // belongs to the thread that creates it. The other thread only reads the atomics and calls
    // interrupt while the script runs.
    std::thread scriptThread([&] {
        Recorder recorder;
        host.items["tavik"] = &recorder;
        published = &recorder;
        EXPECT_TRUE(host.createEngine());
        host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE);
        host.parseScriptText("tavik.record('start');\nwhile (true) {}\ntavik.record('end');");
        answer = host.run();
        host.reset();
        EXPECT_EQ(recorder.calls, std::vector<std::string>{"start"});
        published = nullptr;
    });
    while (!published.load())
        std::this_thread::yield();
    // The limit keeps a script that never reaches its first call from holding the test in this
    // loop.
    const auto waitFrom = std::chrono::steady_clock::now();
    while (!published.load()->recorded && std::chrono::steady_clock::now() - waitFrom < std::chrono::seconds(60))
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well inside the loop
    const auto stopAt = std::chrono::steady_clock::now();
    EXPECT_EQ(host.interrupt(), S_OK);
    // After the join the messages and the answer can be read without a race.
    scriptThread.join();

    EXPECT_EQ(answer, E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(20)) << "the interrupt ends the loop";
    ASSERT_EQ(host.messages.size(), 1u);  // the runner swallows it while stopping
    EXPECT_NE(host.messages[0].text.find("Interrupted"), std::string::npos) << host.messages[0].text;
}

// An interrupt that arrives before the engine exists answers E_NOINTERFACE but is remembered and
// applied to the next engine's run.
TEST(ScriptEngineInterrupt, RequestWithoutEngineStopsTheNextEngine)
{
    TestHost host;
    Recorder recorder;
    host.items["tavik"] = &recorder;
    EXPECT_EQ(host.interrupt(), E_NOINTERFACE);
    ASSERT_TRUE(host.createEngine());
    host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE);
    // The record call comes first to show that not even the first statement runs; the endless loop
    // would hang the test if the request were lost.
    host.parseScriptText("tavik.record('ran'); while (true) {}");
    EXPECT_EQ(host.run(), E_FAIL);
    EXPECT_TRUE(recorder.calls.empty());

    // Applied once: the engine after it runs normally.
    host.reset();
    ASSERT_TRUE(host.createEngine());
    host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE);
    host.parseScriptText("tavik.record('ran')");
    EXPECT_EQ(host.run(), S_OK);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"ran"});
}

TEST(ScriptEngineInterrupt, DroppedRequestDoesNotReachTheNextRun)
{
    // Both ways of withdrawing a request are tried with a new host each time, so one pass cannot
    // influence the other.
    for (bool byReset : {false, true}) {
        TestHost host;
        Recorder recorder;
        host.items["tavik"] = &recorder;
        host.interrupt();
        if (byReset)
            host.reset();
        else
            host.clearInterrupt();
        ASSERT_TRUE(host.createEngine());
        host.addNamedItem("tavik", SCRIPTITEM_ISVISIBLE);
        host.parseScriptText("tavik.record('ran')");
        EXPECT_EQ(host.run(), S_OK) << byReset;
        EXPECT_EQ(recorder.calls, std::vector<std::string>{"ran"}) << byReset;
    }
}

}  // namespace

#include "test_script_engine.moc"
