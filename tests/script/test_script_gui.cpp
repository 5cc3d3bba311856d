/*
 * Checks how a script message reaches the user through two message-box objects. The console one
 * chooses its output from g_consoleMode and g_gangIndex: the print hook, the status-line hook or
 * neither, and it answers IDOK in each mode tried here. The window one hands the text to the
 * showMessage hook and returns the button that hook answers. Outputs replaces both output hooks
 * with recorders, so a test has to create it before calling messageBox.
 */
#include "script/script_gui.h"

#include <gtest/gtest.h>

#include "common/hooks.h"
#include "common/run_mode.h"
#include "tests/support/trace_capture.h"

namespace {

const std::string kError = "Script error detected at line 2.\nSource line: program(100,1ff);\nDescription: SyntaxError";

struct Outputs {
    std::vector<std::string> console;
    std::vector<std::string> status;
    Outputs()
    {
        hooks().conPrint = [this](const std::string& text) { console.push_back(text); };
        hooks().statusLine = [this](const std::string& text, bool translate) {
            status.push_back(text + (translate ? " (translated)" : ""));
        };
    }
};

TEST(ConsoleGui, ConsoleModePrintsTheTextAndTracesIt)
{
    TraceCapture trace;
    Outputs out;
    g_consoleMode = true;
    EXPECT_EQ(CConsoleGui::instance().messageBox(kError, MB_ICONWARNING, 0), IDOK);
    EXPECT_EQ(out.console, std::vector<std::string>{kError});
    EXPECT_TRUE(out.status.empty());
    EXPECT_NE(trace.text().find(kError), std::string::npos);
}

TEST(ConsoleGui, GangModeSendsEachLineAsALogLine)
{
    Outputs out;
    g_consoleMode = true;
    // Console mode is on as well, so the empty console below proves that the gang index takes
    // precedence over it.
    g_gangIndex = 2;
    EXPECT_EQ(CConsoleGui::instance().messageBox(kError, MB_ICONWARNING, 0), IDOK);
    // The text is cut at its newlines: three lines give three status calls, none of them asking
    // for translation.
    EXPECT_EQ(out.status, (std::vector<std::string>{"Script error detected at line 2.",
                                                    "Source line: program(100,1ff);",
                                                    "Description: SyntaxError"}));
    EXPECT_TRUE(out.console.empty());
}

TEST(ConsoleGui, OtherModesShowNothing)
{
    TraceCapture trace;
    Outputs out;
    EXPECT_EQ(CConsoleGui::instance().messageBox("Failed to create script engine.", 0, 0), IDOK);
    EXPECT_TRUE(out.console.empty());
    EXPECT_TRUE(out.status.empty());
    EXPECT_NE(trace.text().find("Failed to create script engine."), std::string::npos);
}

TEST(WndGui, AsksTheUiAndAnswersItsButton)
{
    std::vector<std::string> asked;
    hooks().showMessage = [&](const std::string& title, const std::string& text, unsigned flags) {
        asked.push_back(title + "|" + text + "|" + std::to_string(flags));
        return IDCANCEL;
    };
    EXPECT_EQ(CWndGui::instance().messageBox(kError, MB_ICONWARNING, 0), IDCANCEL);
    // The title arrives empty, and 48 is MB_ICONWARNING (0x30) passed on unchanged.
    EXPECT_EQ(asked, std::vector<std::string>{"|" + kError + "|48"});
}

}  // namespace
