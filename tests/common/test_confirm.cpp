/*
 * Drives confirm() through console, gang and window modes and checks both the answer and what is
 * shown. Console cases run in a child process with a prepared stdin, and the answer comes back as
 * the exit code while the prompt is read from the captured output. Gang and window cases run in
 * the test process, with a recorder or a pipe listener standing in for the display. Globals such
 * as g_consoleMode, g_gangIndex and optPrgConf select the path, so a case sets them before it
 * asks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <thread>

#include "common/lang.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "platform/console_signals.h"
#include "tests/common/ui_recorder.h"
#include "tests/support/capture.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// The exit code of a child: 0 yes, 1 no.
int code(int answer) { return answer == 0 ? 0 : answer == -1 ? 1 : 2; }

// Asks in console mode in a child whose stdin holds input.
ChildResult askConsole(const std::string& input, const std::function<int()>& ask)
{
    ChildOptions options;
    options.stdinText = input;
    return runInChild(
        [&] {
            // Set inside the child, ahead of the question, so that confirm reads stdin instead of
            // going to the UI.
            g_consoleMode = true;
            return ask();
        },
        options);
}

TEST(Confirm, ConsoleAnswers)
{
    struct Case {
        const char* input;
        int answer;
        // What follows the prompt: an empty line counts as yes and prints Y with a line end, while
        // a typed answer adds nothing.
        const char* echo;
    };
    const Case cases[] = {
        {"\n", 0, "Y\n"},
        {"\r\n", 0, "Y\n"},
        {"y\n", 0, ""},
        {"Yes\n", 0, ""},
        {"Y\r\n", 0, ""},
        {"n\n", -1, ""},
        {"x\n", -1, ""},
        {" y\n", -1, ""},
        {"\r\r\n", -1, ""},  // only the CR before the LF goes
        {"", -1, ""},        // EOF
        {"y", -1, ""},       // EOF before the line ends
    };
    for (const Case& c : cases) {
        ChildResult r = askConsole(c.input, [] { return code(confirm("Erase the device?")); });
        ASSERT_TRUE(r.exited) << c.input;
        // The expected answer goes through code() as well, because a child cannot exit with -1: no
        // becomes 1 on both sides.
        EXPECT_EQ(r.exitCode, code(c.answer)) << '"' << c.input << '"';
        EXPECT_EQ(r.out, std::string("Erase the device? [Y]/N: ") + c.echo) << '"' << c.input << '"';
    }
}

TEST(Confirm, LongLineIsDroppedUpToItsEnd)
{
    // The tail of a long "no" line must not answer the next question.
    ChildResult r = askConsole(std::string(300, 'n') + "\ny\n", [] {
        int first = confirm("A");
        int second = confirm("B");
        // Packs both answers into one exit code: no then yes is 1 * 10 + 0 = 10. If the rest of
        // the 300 characters stayed in the input, the second question would read an n and give 11.
        return code(first) * 10 + code(second);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.out, "A [Y]/N: B [Y]/N: ");
}

TEST(Confirm, ConfirmationsSwitchedOff)
{
    // Without 0x80 nothing is asked and nothing read: the next question gets "n".
    ChildResult r = askConsole("n\n", [] {
        optPrgConf = 0;
        int unasked = confirm("A");
        int asked = confirm("B", 0x80);
        // The unasked question counts as yes and the asked one reads the n, so the code is 0 * 10
        // + 1 = 1. Had the first call consumed the line, the second would not show that it was the
        // one to read it.
        return code(unasked) * 10 + code(asked);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "B [Y]/N: ");

    r = askConsole("n\n", [] {
        optPrgConf = 0;
        // 0x7F sets all seven bits below 0x80, so one call covers them together; the empty output
        // shows that no prompt was printed.
        return code(confirm("C", 0x7F));  // no other flag asks
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Confirm, GangModeSendsTheQuestionAndSaysNo)
{
    for (int conf : {0, 1})
        for (int flags : {0, 0x80}) {
            // Console mode is on as well, which shows that the gang index takes precedence. The
            // recorder would answer IDYES, yet the result has to be -1.
            g_gangIndex = 1;
            g_consoleMode = true;
            optPrgConf = conf;
            UiRecorder ui(IDYES);
            EXPECT_EQ(confirm("Erase the device?", flags), -1);
            EXPECT_EQ(ui.calls, (std::vector<UiCall>{{"status", "Erase the device?", 1, {}}}))
                << "optPrgConf " << conf << " flags " << flags;
        }
}

TEST(Confirm, GangModeQuestionReachesTheServer)
{
    TempDir dir;
    ScopedEnv pipes("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 5);
    ASSERT_TRUE(listener.start()) << listener.error();
    CNamedPipe pipe("TavikPipe5");
    g_gangIndex = 5;
    g_consoleMode = true;
    g_pipe = &pipe;
    EXPECT_EQ(confirm("Erase the device?", 0x80), -1);
    // The message arrives through another endpoint, so the test waits for it before it reads the
    // list.
    ASSERT_TRUE(listener.waitFor(1, 60000));
    // The explicit length keeps the closing NUL in the comparison: 4 for "log:", 17 for the
    // question and 1 for the NUL make 22.
    EXPECT_EQ(listener.messages(), std::vector<std::string>{std::string("log:Erase the device?\0", 22)});
}

TEST(Confirm, WindowModeAsksTheUi)
{
    optLang = 1;
    loadLangDataFromBytes("\"Confirmation\" \"Подтверждение\"\n");
    struct Case {
        int button;
        int answer;
    };
    // Only IDYES gives 0. The last value, 0, is none of the buttons and still has to mean no.
    for (Case c : {Case{IDYES, 0}, Case{IDNO, -1}, Case{IDCANCEL, -1}, Case{0, -1}}) {
        UiRecorder ui(c.button);
        EXPECT_EQ(confirm("Erase the device?"), c.answer) << c.button;
        // Only the caption has an entry in the loaded base, so the question itself stays in
        // English.
        EXPECT_EQ(ui.calls, (std::vector<UiCall>{{"message", "Erase the device?", MB_YESNO, "Подтверждение"}}));
    }
}

TEST(Confirm, NoAfterCtrlC)
{
    ChildResult r = askConsole("y\n", [] {
        // The flag is up before the question, so the y waiting on stdin must not turn into a yes.
        g_ctrlCPressed = true;
        return code(confirm("A"));
    });
    EXPECT_EQ(r.exitCode, 1);
}

TEST(Confirm, SigintEndsAWaitingQuestion)
{
    TempDir dir;
    const std::string ready = dir.file("ready");
    ChildOptions options;
    options.closeStdin = false;  // the question waits for input that never comes
    options.whileRunning = [&](int pid) {
        // The child writes this file after it has installed its handlers. A SIGINT sent sooner
        // would meet the default action and kill the child.
        while (!std::filesystem::exists(ready))
            std::this_thread::yield();
        waitBlockedInRead(pid);  // the question waits on stdin
        kill(pid, SIGINT);
    };
    const auto start = std::chrono::steady_clock::now();
    ChildResult r = runInChild(
        [&] {
            installConsoleSignals(&g_ctrlCPressed, &g_abortFlag);
            g_consoleMode = true;
            dir.write("ready", "");
            int answer = confirm("Erase?");
            // A no gives 1 and the raised flag adds 10, so 11 proves both that the question ended
            // and that the handler ran.
            return code(answer) + (g_ctrlCPressed ? 10 : 0);
        },
        options);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_EQ(r.out, "Erase? [Y]/N: ^C\n");
    EXPECT_LT(elapsed, std::chrono::seconds(30)) << "the signal ends the wait, not the child's time-out";
}

} // namespace
