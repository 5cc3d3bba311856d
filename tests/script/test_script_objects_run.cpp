// The script objects under the real runner: the gang end-of-run messages,
// a failing operation stopping the run, and the objects living across the
// fresh engine of every run.
#include "script/script_object_set.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/prg_command.h"
#include "script/decomp_prog.h"
#include "script/prog_exe.h"
#include "script/script.h"
#include "script/script_exec_env.h"
#include "script/script_gui.h"
#include "tests/script/exec_fixture.h"
#include "tests/support/fake_prg_command.h"

namespace {

using exectest::ExecTest;
using exectest::padded;
using Lines = std::vector<std::string>;

// Puts a real CScript with the real script objects on top of the fake engine and device of
// ExecTest. A test sends a script with runText, which returns after the run has ended, and then
// compares the engine calls, the console lines and the pipe messages.
class ObjectsRunTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        runner = std::make_unique<CScript>(scriptObjectSetFactory());
        runner->setGui(&CConsoleGui::instance());
        // A failing operation asks for the stop through this hook. It is counted, so a test can
        // tell a stopped run from one that ended by a script error. The hook uses runner, which
        // therefore has to exist for as long as a script can run.
        scriptExecHooks().stopScript = [this] {
            ++stops;
            runner->stop();
        };
    }
    void TearDown() override
    {
        // The runner goes first, while the fakes and hooks its script objects work with are still
        // in place.
        runner.reset();
        ExecTest::TearDown();
    }

    void runText(const std::string& text)
    {
        const std::uint64_t ticket = runner->runText(text);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The run happens on another thread, so its end is polled for. The 60 second limit turns a
        // hung run into a test failure.
        while (runner->finishedRuns() < ticket && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(runner->finishedRuns(), ticket) << "the run did not end";
    }

    std::unique_ptr<CScript> runner;
};

TEST_F(ObjectsRunTest, GangRunsEndWithTheirResult)
{
    gangMode();
    devCtx().devSize = 0x8000;

    runText("with (tavik) { chip = '27C256'; program(0, -1); }");
    EXPECT_TRUE(runner->lastRunPassed());
    EXPECT_EQ(pipeMessages(4), (Lines{"log:chip = \"27C256\"", "log:program(0,-1)...", "ctrl:Script pass",
                                      "nvsbl:End process"}));

    runText("with (tavik) { chip = 'NOPE'; program(0, -1); }");
    EXPECT_FALSE(runner->lastRunPassed());
    EXPECT_EQ(console, Lines{"Unknown chip name NOPE"});
    // The messages of the first run are still at the front: 4 from it and 3 from this run make 7,
    // and the comparison skips the first 4.
    const Lines second = pipeMessages(7);
    EXPECT_EQ(Lines(second.begin() + 4, second.end()),
              (Lines{"log:chip = \"NOPE\"", "err:set chip error", "nvsbl:End process"}));
    // The one stop belongs to the unknown chip; the passing run before it asked for none.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(engine.calls, Lines{"programDevice 0 -1"}) << "the second program() never ran";
}

TEST_F(ObjectsRunTest, AScriptErrorIsLoggedAndEndsAsScriptError)
{
    gangMode();
    runText("tavik.chip = '27C256';\n\nprogram(100,1ff);\n");
    EXPECT_FALSE(runner->lastRunPassed());
    const Lines messages = pipeMessages(5);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], "log:Script error detected at line 2.");
    EXPECT_EQ(messages[1], "log:Source line: program(100,1ff);");
    // Just the start is compared, which leaves the JavaScript engine free to word the rest of its
    // message.
    EXPECT_EQ(messages[2].rfind("log:Description: SyntaxError", 0), 0u) << messages[2];
    EXPECT_EQ(messages[3], "err:script error");
    EXPECT_EQ(messages[4], "nvsbl:End process");
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ObjectsRunTest, ARefusedArgumentFailsTheRunAsAScriptError)
{
    gangMode();
    runText("tavik.chip = '27C256';\ntavik.program(0, 'end');\ntavik.compare(0, -1);\n");
    EXPECT_FALSE(runner->lastRunPassed());
    // The argument is refused before the operation announces itself: there is a log line for the
    // chip but none for program(). The exception also ends the script, so compare() on the next
    // line is not reached.
    EXPECT_EQ(pipeMessages(6), (Lines{"log:chip = \"27C256\"", "log:Script error detected at line 1.",
                                      "log:Source line: tavik.program(0, 'end');",
                                      "log:Description: TypeError: program: to must be a whole number of 32 "
                                      "bits, not \"end\"",
                                      "err:script error", "nvsbl:End process"}));
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ObjectsRunTest, AFailingOperationStopsTheRunSilently)
{
    consoleMode();
    // Makes the fake engine answer -1 to programDevice, which is what a failed operation looks
    // like to the script object.
    engine.failing["programDevice"] = -1;
    runText("with (tavik) { chip = '27C256'; program(0, -1); compare(0, -1); }");
    EXPECT_FALSE(runner->lastRunPassed());
    EXPECT_EQ(engine.calls, Lines{"programDevice 0 -1"});
    // The announcement of program() is printed before the operation runs, so it appears even
    // though the operation fails. No line for compare() follows.
    EXPECT_EQ(console, (Lines{"chip = \"27C256\"", "program(0,-1)..."})) << "the interruption is not reported";
}

TEST_F(ObjectsRunTest, EveryRunsEngineWalksTheScriptsObjects)
{
    consoleMode();
    // A non-enumerable property is left out only when the walk reaches the
    // run's own engine; do it in two runs, each with its fresh engine.
    const std::string code = "tavik.chip = '27C256'; var a = [7]; "
                             "Object.defineProperty(a, 'hidden', {value: 9, enumerable: false}); tavik.erase(a);";
    runText(code);
    runText(code);
    ASSERT_EQ(engine.data.size(), 2u);
    // The array holds 7 as an element and 9 under the hidden name. Had the walk taken the hidden
    // property too, the 9 would show up in the data sent to the engine.
    EXPECT_EQ(exectest::hexBytes(engine.data[0]), padded({7}));
    EXPECT_EQ(exectest::hexBytes(engine.data[1]), padded({7}));
}

TEST_F(ObjectsRunTest, TheRecordingModeKeepsItsActionsAfterTheRun)
{
    FakePrgCommandFactory factory;
    hooks().createPrgCommand = factory.hook();
    // Mode 1 records the operations as commands in decompProg() and sends nothing to the engine,
    // which the empty call list below confirms.
    runner->setExecMode(1, 0);
    runText("with (tavik) { chip = '27C256'; erase(); program(0, -1); compare(0, -1); }");
    EXPECT_TRUE(runner->lastRunPassed());
    std::vector<int> ids;
    for (IPrgCommand* c : decompProg().actions())
        ids.push_back(c->descriptor()->id);
    // Four statements ran but three commands were kept, and they can still be read after the run
    // has ended.
    EXPECT_EQ(ids, (std::vector<int>{0, 4, 6}));
    EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
