/*
 * Checks how errors reach the user: the numbered file errors, the fatal error that ends the
 * process and the text of the last system error. Recorders capture message boxes and tones in the
 * test process. The fatal cases need a child process, whose exit code and output are examined
 * afterwards; in gang mode the message is collected from a pipe instead. Translations are loaded
 * from bytes, so a case controls which text a lookup can find.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "tests/common/ui_recorder.h"
#include "tests/support/capture.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"
#include "tests/support/trace_capture.h"

namespace {

using Calls = std::vector<UiCall>;

TEST(Errors, FileErrorTexts)
{
    const char* const texts[] = {
        "Write TMP file error",   "Read TMP file error",     "Can't open TMP file",
        "Read file error",        "Write file error",        "HEX file format error",
        "Bad Configuration file", "File format is not POF or JeDec", "Bad JeDec file checksum",
        "Bad POF file CRC",
    };
    // The index into texts is the error code itself. The recorders are created anew in each pass,
    // so one box and three tones must come from this call alone.
    for (int code = 0; code < 10; ++code) {
        UiRecorder ui;
        ToneRecorder tones;
        EXPECT_EQ(fileError(code), -1);
        EXPECT_EQ(ui.calls, (Calls{{"box", texts[code], 0, {}}})) << code;
        EXPECT_EQ(tones.tones().size(), 3u) << "error tones for " << code;
    }
}

TEST(Errors, FileErrorShownAsAnError)
{
    // Type 7 still shows at filter level 2, where a warning would not.
    g_msgFilterLevel = 2;
    ToneRecorder tones;
    UiRecorder ui;
    EXPECT_EQ(fileError(3), -1);
    EXPECT_EQ(ui.calls, (Calls{{"box", "Read file error", 0, {}}}));
}

TEST(Errors, FileErrorUnknownCode)
{
    // A code outside 0 to 9 still returns -1 but shows no box; the rejected number can be found in
    // the trace only.
    TraceCapture trace;
    UiRecorder ui;
    EXPECT_EQ(fileError(10), -1);
    EXPECT_EQ(fileError(-1), -1);
    EXPECT_EQ(ui.calls, Calls{});
    EXPECT_NE(trace.text().find("10"), std::string::npos);
}

TEST(Errors, TranslationIsNeverAFormat)
{
    optLang = 1;
    // The translated text contains conversions that the English one lacks. It must arrive in the
    // box unchanged: used as a printf format, it would read arguments that were never passed, and
    // %n would write through one.
    loadLangDataFromBytes("\"Read file error\" \"Ошибка чтения %s%n %d\"\n");
    ToneRecorder tones;
    UiRecorder ui;
    EXPECT_EQ(fileError(3), -1);
    EXPECT_EQ(ui.calls, (Calls{{"box", "Ошибка чтения %s%n %d", 0, {}}}));
}

TEST(Errors, FileErrorTranslatesOnce)
{
    optLang = 1;
    loadLangDataFromBytes("\"Write file error\" \"first\"\n");
    ToneRecorder tones;
    UiRecorder ui;
    fileError(4);
    loadLangDataFromBytes("\"Write file error\" \"second\"\n");
    fileError(4);
    ASSERT_EQ(ui.calls.size(), 2u);
    EXPECT_EQ(ui.calls[0].text, "first");
    // fileError keeps the text of its first lookup, so loading another base between the two calls
    // does not change it.
    EXPECT_EQ(ui.calls[1].text, "first");
}

TEST(Errors, FatalErrorEndsTheProcess)
{
    for (bool console : {true, false}) {
        // The return type is spelled out because the body has no return statement: fatalError does
        // not come back.
        ChildResult r = runInChild([console]() -> int {
            g_consoleMode = console;
            std::fputs("buffered ", stdout);  // must be flushed before the end
            fatalError("Device library is old or invalid");
        });
        ASSERT_TRUE(r.exited) << console;
        EXPECT_EQ(r.exitCode, 1);
        // The text written earlier has to come first and complete, so the order also shows that
        // stdout was flushed before the process ended.
        EXPECT_EQ(r.out, "buffered qm505/qm401Device library is old or invalid\n") << console;
    }
}

TEST(Errors, FatalErrorInGangMode)
{
    TempDir dir;
    ScopedEnv pipes("TAVIK_PIPE_DIR", dir.path().c_str());
    PipeListener listener(dir.path(), 2);
    ASSERT_TRUE(listener.start()) << listener.error();
    ChildResult r = runInChild([]() -> int {
        // The pipe object is created in the child, the process that sends the message; the
        // listener stays in the parent.
        CNamedPipe pipe("TavikPipe2");
        g_gangIndex = 2;
        g_consoleMode = true;
        g_pipe = &pipe;
        std::fputs("buffered", stdout);  // nothing else flushes it in gang mode
        fatalError("No enough memory");
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    // The message itself must not appear here, since in gang mode it goes to the pipe.
    EXPECT_EQ(r.out, "buffered");
    ASSERT_TRUE(listener.waitFor(1, 60000));
    // 4 for "log:", 11 for the code prefix, 16 for the text and 1 for the closing NUL make 32.
    EXPECT_EQ(listener.messages(), std::vector<std::string>{std::string("log:qm505/qm401No enough memory\0", 32)});
}

TEST(Errors, OkBoxText)
{
    UiRecorder ui;
    ShowOkBox();
    EXPECT_EQ(ui.calls, (Calls{{"box", "        OK                     ", MB_ICONINFORMATION, {}}}));
}

TEST(Errors, LastErrorText)
{
    errno = ENOENT;
    EXPECT_EQ(GetLastErrorText(), "No such file or directory");
    // The value has to survive the construction of the recorder, because ShowLastError reads errno
    // only when it is called.
    errno = EACCES;
    UiRecorder ui;
    ShowLastError();
    EXPECT_EQ(ui.calls, (Calls{{"box", "Permission denied", 0, {}}}));
}

} // namespace
