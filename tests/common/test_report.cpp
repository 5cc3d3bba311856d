/*
 * Checks that Report formats a message, keeps it for GetReportText, returns its first argument and
 * picks one way out: message box, console or, for a gang instance, the status call or the pipe.
 * The filter level and the silent mark decide only whether the text is shown, while sound and gang
 * mode decide whether the beeps play. Mode, sound, filter and pipe are global variables, so tests
 * set what they need before the call and recorders collect what comes out.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "tests/common/ui_recorder.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"
#include "tests/support/trace_capture.h"

namespace {

using Tones = ToneRecorder::Tones;
const Tones kOk = {{500, 100}, {800, 100}};
const Tones kError = {{400, 100}, {300, 100}, {200, 100}};

enum class Mode { Window, Console, Gang };

// Gang mode leaves both variables set, so the table also shows that the gang check wins over the
// console one.
void enterMode(Mode mode)
{
    g_gangIndex = mode == Mode::Gang ? 0 : -1;
    g_consoleMode = mode != Mode::Window;  // a gang instance runs with console mode set
}

TEST(Report, Table)
{
    struct Type {
        int type;
        Tones tones;   // with sound on, outside gang mode
        // The text is shown while the filter is below this number: type 6 with 1 appears at filter
        // 0 alone, type 7 with 3 at 0, 1 and 2, and a 0 here hides it at each level.
        int hiddenAt;  // the lowest filter level that hides it
    };
    const Type types[] = {
        {5, kError, 2},
        {6, kOk, 1},
        {7, kError, 3},
        {9, {}, 2},           // other types: no tones, filtered like warnings
        {0x105, kError, 0},   // silent mark: never shown
    };
    struct Channel {
        Mode mode;
        UiCall call;  // text filled in below
    };
    const Channel channels[] = {
        {Mode::Window, {"box", "", 0, {}}},
        {Mode::Console, {"con", "", 0, {}}},
        {Mode::Gang, {"status", "", 1, {}}},
    };

    for (const Type& t : types)
        for (const Channel& ch : channels)
            for (int filter = 0; filter <= 3; ++filter)
                for (int sound : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "type " << t.type << " mode " << static_cast<int>(ch.mode)
                                                    << " filter " << filter << " sound " << sound);
                    // Runs 120 times, for 5 types, 3 channels, 4 filters and 2 sound settings. The
                    // reset comes before the mode, sound and filter are set, so that it cannot
                    // undo them.
                    resetMessagesState();
                    enterMode(ch.mode);
                    optSound = sound;
                    g_msgFilterLevel = filter;
                    ToneRecorder tones;
                    UiRecorder ui;

                    EXPECT_EQ(Report(-42, t.type, "%s %d: %s", "value", 17, "done"), -42);

                    const std::string text = "value 17: done";
                    EXPECT_EQ(GetReportText(), text);
                    const bool shown = t.hiddenAt != 0 && filter < t.hiddenAt;
                    std::vector<UiCall> expected;
                    if (shown) {
                        expected.push_back(ch.call);
                        expected.back().text = text;
                    }
                    EXPECT_EQ(ui.calls, expected);
                    // Tones do not depend on shown: the silent type 0x105 is not displayed at any
                    // filter level and still plays the error tones.
                    EXPECT_EQ(tones.tones(), sound && ch.mode != Mode::Gang ? t.tones : Tones{});
                }
}

TEST(Report, GangModeSendsALogLine)
{
    TempDir dir;
    ScopedEnv pipes("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 0);
    ASSERT_TRUE(listener.start()) << listener.error();
    CNamedPipe pipe("TavikPipe0");
    g_gangIndex = 0;
    g_consoleMode = true;
    g_pipe = &pipe;
    ToneRecorder tones;

    EXPECT_EQ(Report(3, REPORT_ERROR, "Bad file %s", "a.hex"), 3);
    ASSERT_TRUE(listener.waitFor(1, 60000));
    // An error report still travels under the log tag. The 19 bytes are 4 of tag and colon, 14 of
    // text and the NUL.
    EXPECT_EQ(listener.messages(), std::vector<std::string>{std::string("log:Bad file a.hex\0", 19)});
    EXPECT_EQ(tones.tones(), Tones{});
}

TEST(Report, LongMessageComesThroughWhole)
{
    g_consoleMode = true;
    ToneRecorder tones;
    UiRecorder ui;
    std::string big;
    // Starting at 100 keeps each number at three digits, so the 100 lines make exactly 1000 bytes.
    // The brackets around %s below show that neither end is cut.
    for (int i = 0; i < 100; ++i)
        big += "line " + std::to_string(100 + i) + " \n";  // 10 bytes each
    ASSERT_EQ(big.size(), 1000u);

    Report(0, REPORT_WARNING, "[%s]", big.c_str());
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "[" + big + "]");
    EXPECT_EQ(GetReportText(), "[" + big + "]");
}

TEST(Report, SilentReportKeepsTheText)
{
    UiRecorder ui;
    ToneRecorder tones;
    Report(0, REPORT_INFO, "first");
    Report(0, REPORT_WARNING | REPORT_SILENT, " Warning \n %s ", "bad line");
    EXPECT_EQ(GetReportText(), " Warning \n bad line ");
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "first");
    EXPECT_EQ(tones.tones().size(), kOk.size() + kError.size());
}

TEST(Report, BeepsCallTheSinkDirectly)
{
    ToneRecorder tones;
    OkBeep();
    EXPECT_EQ(tones.tones(), kOk);
    tones.clear();
    ErrorBeep();
    EXPECT_EQ(tones.tones(), kError);
    tones.clear();
    Tone(1234, 56);
    EXPECT_EQ(tones.tones(), (Tones{{1234, 56}}));

    tones.clear();
    g_msgFilterLevel = 3;  // the filter never silences tones
    OkBeep();
    EXPECT_EQ(tones.tones(), kOk);

    // Each round leaves one reason for silence: gang mode with sound on, then sound off outside
    // gang mode.
    for (bool gang : {true, false}) {
        tones.clear();
        g_gangIndex = gang ? 2 : -1;
        optSound = gang ? 1 : 0;
        OkBeep();
        ErrorBeep();
        EXPECT_EQ(tones.tones(), Tones{}) << (gang ? "gang" : "sound off");
    }
}

TEST(Report, DefaultSinkTracesAndBlocks)
{
    TraceCapture trace;
    const auto start = std::chrono::steady_clock::now();
    Tone(440, 60);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // No recorder is installed here, so the call reaches the default sink. Only a lower bound is
    // checked, as a sleep may overrun.
    EXPECT_GE(elapsed, std::chrono::milliseconds(60));
    EXPECT_EQ(trace.text(), "tone 440 Hz 60 ms\n");
}

} // namespace
