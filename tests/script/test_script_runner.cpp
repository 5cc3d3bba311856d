/*
 * Drives CScript, which executes scripts on a thread of its own, against fakes that log what
 * reaches them. A request made with runFile or runText returns a ticket, and its run is over once
 * finishedRuns() has reached that ticket. Tests that need a run in progress let the script call
 * tavik.hold(), wait for world.gate to be entered, act, and then release the gate. The tests
 * outside RunnerTest build their own runner to check shutdown, waiting and the lookup of object
 * names.
 */
#include "script/script.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/messages.h"
#include "tests/script/script_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

using Events = std::vector<std::string>;

// Logged near the end of a run, after endScript and before the notifier's end, for failed runs as
// well as good ones.
const std::string kFinished = "post 273 32913";

// A runner over the fakes, with the recording bridge, gui and notifier.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.recordBridge();
        runner = std::make_unique<CScript>(world.factory());
        runner->setGui(&world.gui);
        runner->setNotifier(&world.notifier);
    }
    // Ends the runner while world, which supplies its objects, gui and notifier, is still alive.
    void TearDown() override { runner.reset(); }

    // Runs and waits for the end of that run.
    void runAndWait(const std::string& path)
    {
        const std::uint64_t ticket = runner->runFile(path, 0, 0);
        waitForRun(ticket);
    }
    void waitForRun(std::uint64_t ticket)
    {
        // Polls with a limit so that a hung run fails the test instead of blocking it. The ASSERT
        // below leaves just this helper: the calling test goes on with its own checks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (runner->finishedRuns() < ticket && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(runner->finishedRuns(), ticket) << "the run did not end";
    }

    RunnerWorld world;
    TempDir dir;
    std::unique_ptr<CScript> runner;
};

TEST_F(RunnerTest, RunGoesThroughItsStepsInOrder)
{
    const std::string path = dir.write("prog.js", "tavik.program(0, 255);\ntavik.mark('level ' + tavik.filterLevel());\n");
    runAndWait(path);

    // The script sees filter level 1 while it runs, and the check below finds it back at 0 once
    // the run is over.
    EXPECT_EQ(world.log.events(), (Events{"notifier begin", "setExecMode 0 0", "A beginScript", "A program 0 255",
                                          "mark level 1", "A endScript", kFinished, "notifier end"}));
    EXPECT_TRUE(runner->lastRunPassed());
    EXPECT_EQ(g_msgFilterLevel.load(), 0);
    EXPECT_TRUE(world.gui.texts().empty());
}

TEST_F(RunnerTest, UnreadableFileIsAFailedRunThatStillEnds)
{
    // dir.file() merely names a path and nothing is written there, so reading the script fails.
    // The run is marked as failed between beginScript and endScript, and the closing events still
    // follow.
    runAndWait(dir.file("missing.js"));

    EXPECT_EQ(world.log.events(), (Events{"notifier begin", "setExecMode 0 0", "A beginScript", "A failRun script",
                                          "A endScript", kFinished, "notifier end"}));
    EXPECT_FALSE(runner->lastRunPassed());
    EXPECT_TRUE(world.gui.texts().empty()) << "an unreadable script is not reported";
}

TEST_F(RunnerTest, FailedOperationFailsTheRun)
{
    // Makes program() of executor A fail. The run is then reported as failed without a failRun
    // from the runner, which is kept for errors of the script itself.
    world.a.failProgram = true;
    runAndWait(dir.write("prog.js", "tavik.program(1, 2);"));
    EXPECT_FALSE(runner->lastRunPassed());
    EXPECT_FALSE(world.log.contains("A failRun script")) << "the operation's failure is the executor's";

    world.a.failProgram = false;
    runAndWait(dir.write("prog.js", "tavik.program(1, 2);"));
    EXPECT_TRUE(runner->lastRunPassed()) << "beginScript clears an earlier run's failure";
}

TEST_F(RunnerTest, ScriptErrorsAreReportedAndFailTheRun)
{
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"tavik.program(0,0);\nTavik.program(0,0);",
         "Script error detected at line 1.\nSource line: Tavik.program(0,0);\n"
         "Description: ReferenceError: Tavik is not defined"},
        {"tavikAdv.check();",
         "Script error detected at line 0.\nSource line: tavikAdv.check();\n"
         "Description: ReferenceError: tavikAdv is not defined"},
        {"throw 5;", "Script error detected at line 0.\nSource line: throw 5;\nDescription: 5"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        runAndWait(dir.write("bad.js", c.script));
        ++runs;
        // Reports pile up over the loop, so after run n there must be exactly n of them: one for
        // each failing script.
        ASSERT_EQ(world.gui.texts().size(), std::size_t(runs)) << c.script;
        EXPECT_EQ(world.gui.texts().back(), c.text);
        EXPECT_FALSE(runner->lastRunPassed()) << c.script;
    }
    EXPECT_TRUE(world.log.contains("box 48")) << "script errors carry the warning icon";
    EXPECT_TRUE(world.log.contains("A failRun script"));
}

TEST_F(RunnerTest, SyntaxErrorExecutesNothingAndEndsTheRun)
{
    // The whole text is parsed before anything executes, so the error on the second line also
    // keeps the valid first line from running.
    runAndWait(dir.write("bad.js", "tavik.mark('x');\nprogram(100,1ff);\n"));
    EXPECT_FALSE(world.log.contains("mark x"));
    EXPECT_TRUE(world.log.contains("A failRun script"));
    EXPECT_TRUE(world.log.contains(kFinished));
    ASSERT_EQ(world.gui.texts().size(), 1u);
    // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
    // The engine's own wording after SyntaxError stays open.
    EXPECT_EQ(world.gui.texts()[0].rfind("Script error detected at line 1.\nSource line: program(100,1ff);\n"
                                         "Description: SyntaxError",
                                         0),
              0u)
        << world.gui.texts()[0];
}

TEST_F(RunnerTest, FileIsDecodedAsUtf8ElseAsWindows1251)
{
    // "Тест" in UTF-8, then the same word in Windows-1251 (not valid UTF-8).
    runAndWait(dir.write("utf8.js", "tavik.mark('\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82');"));
    // Here D2 announces a two-byte UTF-8 sequence, but E5 is not a continuation byte, so decoding
    // as UTF-8 fails and Windows-1251 is used.
    runAndWait(dir.write("cp1251.js", "tavik.mark('\xD2\xE5\xF1\xF2');"));
    const Events events = world.log.events();
    // Both files must log the same word, which the log holds as UTF-8, hence a count of 2.
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"), 2);
}

TEST_F(RunnerTest, RequestsDuringARunRunNextWithTheirOwnExecutor)
{
    const std::string first = dir.write("first.js", "tavik.hold(); tavik.program(1, 1);");
    const std::string second = dir.write("second.js", "tavik.program(2, 2);");
    runner->runFile(first, 0, 0);
    // From here until the release the first script is known to be inside hold(), so the next two
    // requests certainly arrive during its run.
    ASSERT_TRUE(world.gate.waitEntered());

    // Switching executors mid-run must not reach the running script.
    runner->runText("tavik.program(9, 9);");
    // Takes the place of the runText request above, as there is room for one pending request. Mode
    // 1 selects executor B, but its setExecMode is logged after the first run has completely
    // ended.
    const std::uint64_t ticket = runner->runFile(second, 1, 77);
    world.gate.release();
    waitForRun(ticket);

    const Events events = world.log.events();
    EXPECT_EQ(events, (Events{"notifier begin", "setExecMode 0 0", "A beginScript", "hold", "A program 1 1",
                              "A endScript", kFinished, "notifier end", "notifier begin", "setExecMode 1 77",
                              "B beginScript", "B program 2 2", "B endScript", kFinished, "notifier end"}));
    // Three requests led to two runs, and waiting for the last ticket succeeded with the counter
    // at 2: an overwritten request adds no run to wait for.
    EXPECT_EQ(runner->finishedRuns(), 2u) << "the overwritten request does not run";
}

TEST_F(RunnerTest, TextGivenDuringARunRunsInsteadOfThePath)
{
    const std::string first = dir.write("first.js", "tavik.hold();");
    // Mode 1 puts executor B in charge, so the check at the end can tell that runText kept it and
    // did not fall back to A.
    runner->runFile(first, 1, 5);
    ASSERT_TRUE(world.gate.waitEntered());
    runner->runText("tavik.mark('one');");
    const std::uint64_t ticket = runner->runText("tavik.mark('two');");
    world.gate.release();
    waitForRun(ticket);

    EXPECT_FALSE(world.log.contains("mark one")) << "a later request overwrites a pending one";
    EXPECT_TRUE(world.log.contains("mark two"));
    const Events events = world.log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "hold"), 1) << "the path did not run again";
    EXPECT_EQ(std::count(events.begin(), events.end(), "B beginScript"), 2) << "runText keeps the executor";
}

TEST_F(RunnerTest, EmptyTextRunsTheFileOfTheLastRunFile)
{
    runAndWait(dir.write("prog.js", "tavik.mark('file');"));
    // An empty text is not run as an empty script: the runner goes back to the path of the last
    // runFile and reads that file again.
    const std::uint64_t ticket = runner->runText("");
    waitForRun(ticket);
    const Events events = world.log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark file"), 2);
}

TEST_F(RunnerTest, AByteOrderMarkChoosesTheEncoding)
{
    // Two lines, the second calling with "Тест"; a mark of UTF-8, UTF-16 LE
    // or UTF-16 BE decodes the rest and is not part of the text.
    const std::u16string text = u"tavik.mark('a');\r\ntavik.mark('\u0422\u0435\u0441\u0442');\r\n";
    // The mark FF FE stands for low byte first and FE FF for high byte first. The letter U+0422
    // therefore becomes 22 04 in the first string and 04 22 in the second.
    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    for (char16_t c : text) {
        le += {char(c & 0xFF), char(c >> 8)};
        be += {char(c >> 8), char(c & 0xFF)};
    }
    // The escape \xBF ends where it does because t is not a hexadecimal digit. A script text
    // starting with a digit or a letter from a to f would need a separate literal after the mark.
    const std::string utf8 = "\xEF\xBB\xBFtavik.mark('a');\r\ntavik.mark('\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82');\r\n";
    for (const auto& [name, bytes] : {std::pair{"utf8.js", utf8}, {"le.js", le}, {"be.js", be}}) {
        runAndWait(dir.write(name, bytes));
        EXPECT_TRUE(runner->lastRunPassed()) << name;
        // The message is built when the check fails, which is when there is a first text to show.
        EXPECT_TRUE(world.gui.texts().empty()) << name << ": " << world.gui.texts().front();
    }
    const Events events = world.log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark a"), 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "mark \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"), 3);
}

TEST_F(RunnerTest, StopFromAnotherThreadEndsAnEndlessLoopSilently)
{
    const std::uint64_t ticket = runner->runFile(dir.write("loop.js", "tavik.mark('in'); while (true) {}"), 0, 0);
    // The mark is logged just before the endless loop, so the script is known to be executing when
    // the stop comes.
    ASSERT_TRUE(world.log.waitFor("mark in"));
    ASSERT_TRUE(runner->isRunning());

    const auto start = std::chrono::steady_clock::now();
    // The stop is given from a thread that is neither the test's nor the script's; the join makes
    // sure it has been given before the wait begins.
    std::thread([this] { runner->stop(); }).join();
    waitForRun(ticket);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // The limit is well below the 60 seconds of waitForRun, and the loop has no end of its own.
    EXPECT_LT(elapsed, std::chrono::seconds(20)) << "the stop ends the loop, not a time-out";
    EXPECT_TRUE(world.gui.texts().empty()) << "the interruption is not shown";
    EXPECT_FALSE(world.log.contains("A failRun script")) << "a stop is not a script error";
    EXPECT_TRUE(world.log.contains("A endScript"));
    EXPECT_FALSE(runner->isRunning());
}

TEST_F(RunnerTest, AnInterruptEndsAnEndlessLoopAsAScriptError)
{
    const std::uint64_t ticket =
        runner->runFile(dir.write("loop.js", "tavik.mark('in');\nwhile (true) {}\n"), 0, 0);
    ASSERT_TRUE(world.log.waitFor("mark in"));
    // Unlike stop(), an interrupt is treated as an error of the script: it is shown in the gui and
    // marks the run as failed.
    std::thread([this] { runner->interruptRun(); }).join();
    waitForRun(ticket);

    EXPECT_FALSE(runner->lastRunPassed());
    EXPECT_TRUE(world.log.contains("A failRun script"));
    ASSERT_EQ(world.gui.texts().size(), 1u);
    const std::string text = world.gui.texts()[0];
    // The line number is left out of the comparison, since the interrupt can arrive at different
    // points of the script.
    EXPECT_EQ(text.rfind("Script error detected at line ", 0), 0u) << text;
    EXPECT_NE(text.find("\nDescription: Error: Interrupted"), std::string::npos) << text;

    // Between runs it does nothing: the next run is not interrupted.
    runner->interruptRun();
    runAndWait(dir.write("prog.js", "tavik.mark('next');"));
    EXPECT_TRUE(world.log.contains("mark next"));
    EXPECT_TRUE(runner->lastRunPassed());
}

TEST_F(RunnerTest, StopWhileReadingExecutesNothing)
{
    const std::string fifo = dir.file("slow.js");
    // A named pipe holds the runner in the middle of its reading: the end of the file is not seen
    // until the writing side is closed.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::uint64_t ticket = runner->runFile(fifo, 0, 0);
    // The open returns once the runner has opened the file: it is reading.
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Comes after the runner has opened the script and before a single byte of it exists, so the
    // stop falls into the reading step.
    runner->stop();
    // Executing this would leave a trace either way, through the program event or through the
    // error shown for the throw.
    const std::string text = "tavik.program(1, 2); throw 1;";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    // Gives the reader its end of file; without it the run could not finish and the wait below
    // would time out.
    close(fd);
    waitForRun(ticket);

    EXPECT_FALSE(world.log.contains("A program 1 2"));
    EXPECT_TRUE(world.gui.texts().empty());
    EXPECT_TRUE(world.log.contains("A endScript"));
    EXPECT_TRUE(world.log.contains(kFinished));
}

TEST_F(RunnerTest, StopWithoutARunDoesNothing)
{
    // No run is in progress, so there is nothing to stop, and the request must not be remembered
    // for the run that follows.
    runner->stop();
    runAndWait(dir.write("prog.js", "tavik.program(3, 4);"));
    EXPECT_TRUE(world.log.contains("A program 3 4")) << "an idle stop must not reach the next run";
}

TEST_F(RunnerTest, ScriptRunsAfterAFailedEngineCreationEndCleanly)
{
    // The check answers false for the Create step and true for the others, so the engine fails to
    // come up at that one step.
    runner->setCreationCheck([](CScriptEngine::CreationStep step) { return step != CScriptEngine::CreationStep::Create; });
    runAndWait(dir.write("prog.js", "tavik.program(1, 1);"));
    // The second run shows that a failed creation leaves the runner able to take requests and to
    // close each run with its usual events.
    runAndWait(dir.write("prog.js", "tavik.program(1, 1);"));

    EXPECT_FALSE(world.log.contains("A program 1 1"));
    const Events events = world.log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kFinished), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "A endScript"), 2);
    EXPECT_EQ(world.gui.texts(), (std::vector<std::string>{"Failed to create script engine.",
                                                          "Failed to create script engine."}));
    EXPECT_FALSE(runner->lastRunPassed());
}

TEST_F(RunnerTest, GlobalsOfOneRunDoNotReachTheNext)
{
    // typeof gives "undefined" for an unknown name instead of throwing, so the second script
    // reports the missing variable and does not fail on it.
    runAndWait(dir.write("a.js", "var x = 1; tavik.mark(typeof x);"));
    runAndWait(dir.write("b.js", "tavik.mark(typeof x);"));
    EXPECT_TRUE(world.log.contains("mark number"));
    EXPECT_TRUE(world.log.contains("mark undefined"));
}

TEST_F(RunnerTest, MessagesAreNotShownWithoutAGui)
{
    // Without a gui the error text is dropped, but the run still counts as failed.
    runner->setGui(nullptr);
    runAndWait(dir.write("bad.js", "nothing();"));
    EXPECT_TRUE(world.gui.texts().empty());
    EXPECT_FALSE(runner->lastRunPassed());
}

TEST(RunnerLifecycle, QuitLetsAPendingRunFinishFirst)
{
    RunnerWorld world;
    world.recordBridge();
    TempDir dir;
    CScript runner(world.factory());
    runner.runFile(dir.write("first.js", "tavik.hold();"), 0, 0);
    ASSERT_TRUE(world.gate.waitEntered());
    runner.runText("tavik.mark('after');");
    // Asked for while one run is held and another is pending; both must still complete before the
    // thread ends.
    runner.quit();
    // The held run ends only once the join serves, so it is known to wait.
    int served = 0;
    // The callback is served while join() waits and opens the gate the first time. If join()
    // blocked without serving it, the held script would have no way to end.
    runner.join([&] {
        if (++served == 1)
            world.gate.release();
    });
    EXPECT_TRUE(world.log.contains("mark after")) << "run wins over quit";
    EXPECT_GT(served, 0) << "the join serves its caller while it waits";
}

TEST(RunnerLifecycle, WaitIdleServesUntilTheRunEnds)
{
    RunnerWorld world;
    world.recordBridge();
    TempDir dir;
    CScript runner(world.factory());
    runner.runFile(dir.write("first.js", "tavik.hold();"), 0, 0);
    ASSERT_TRUE(world.gate.waitEntered());
    EXPECT_TRUE(runner.isBusy());
    // No callback and a limit of 30: the run is still held at the gate, so the wait gives up and
    // answers false.
    EXPECT_FALSE(runner.waitIdle({}, 30));
    int served = 0;
    // Without a limit the wait lasts until the runner is idle. Opening the gate at the third call
    // shows that the callback is served repeatedly, not just once.
    EXPECT_TRUE(runner.waitIdle([&] {
        if (++served == 3)
            world.gate.release();
    }));
    EXPECT_FALSE(runner.isBusy());
}

// GetItemInfo as the engine asks it.
class ItemRunner : public CScript {
public:
    using CScript::CScript;
    using CScript::GetItemInfo;
};

TEST(RunnerItems, NamesResolveWithoutRegardToCase)
{
    RunnerWorld world;
    ItemRunner runner(world.factory());
    // Let the script thread build the objects: a run uses them.
    runner.runText("1;");
    // The lookups below use the objects directly, so the run that caused them to be built has to
    // be over first.
    ASSERT_TRUE(runner.waitIdle({}, 60000));

    // A known name gives its object whatever the case of its letters. An unknown name still
    // answers S_OK, with a null object. Asking for type information is refused even when the
    // object is requested along with it.
    struct Case {
        const char* name;
        unsigned mask;
        HRESULT answer;
        const char* objectClass;  // null: no object
    };
    const Case cases[] = {
        {"tavik", SCRIPTINFO_IUNKNOWN, S_OK, "FakeTavik"},
        {"TAVIK", SCRIPTINFO_IUNKNOWN, S_OK, "FakeTavik"},
        {"TavikAdv", SCRIPTINFO_IUNKNOWN, S_OK, "FakeAdv"},
        {"other", SCRIPTINFO_IUNKNOWN, S_OK, nullptr},
        {"tavik", SCRIPTINFO_ITYPEINFO, TYPE_E_ELEMENTNOTFOUND, nullptr},
        {"tavik", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, TYPE_E_ELEMENTNOTFOUND, nullptr},
    };
    for (const Case& c : cases) {
        // The start value is a pointer that is not null, so a lookup that left the result
        // untouched would fail the null checks below.
        QObject* object = reinterpret_cast<QObject*>(&runner);  // must be overwritten
        EXPECT_EQ(runner.GetItemInfo(QString::fromLatin1(c.name), c.mask, &object), c.answer) << c.name;
        if (c.objectClass) {
            ASSERT_NE(object, nullptr) << c.name;
            // The class name tells the two objects apart, so a lookup that returned the wrong one
            // would be noticed.
            EXPECT_STREQ(object->metaObject()->className(), c.objectClass) << c.name;
        } else {
            EXPECT_EQ(object, nullptr) << c.name;
        }
    }
}

TEST(RunnerItems, WithoutObjectsTavikIsUndefined)
{
    RunnerWorld world;
    world.recordBridge();
    // An empty factory supplies no script objects. The script then meets an undefined name, and
    // the run ends like any other script error, with its report and its closing event.
    CScript runner(ScriptObjectsFactory{});
    runner.setGui(&world.gui);
    runner.runText("tavik.program(0,0);");
    ASSERT_TRUE(runner.waitIdle({}, 60000));
    ASSERT_EQ(world.gui.texts().size(), 1u);
    EXPECT_NE(world.gui.texts()[0].find("ReferenceError: tavik is not defined"), std::string::npos);
    EXPECT_FALSE(runner.lastRunPassed());
    EXPECT_TRUE(world.log.contains(kFinished));
}

}  // namespace
