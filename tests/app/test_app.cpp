/*
 * Runs the whole application through AppHarness and checks start-up, exit codes, file opening and
 * the recent list. A test prepares arguments or stored settings, calls start, drains pending
 * messages where it needs them, and then reads what the recording session, script host and store
 * hold. Failing starts share one table and are judged by exit code and captured output. The
 * recent-file tests go from the bare list functions up to a run that reads stored entries at start
 * and writes them back at exit.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include <unistd.h>

#include "app/log_bar.h"
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/recent_files.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"
#include "tests/support/capture.h"

namespace {

class App : public AppTest {};

TEST_F(App, WindowStartShowsTheFrameAndPostsTheChipChange)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_NE(h.app->frame(), nullptr);
    EXPECT_FALSE(g_consoleMode);
    EXPECT_TRUE(h.app->frame()->isVisible());
    EXPECT_EQ(h.session.named("startUp").size(), 1u);
    EXPECT_EQ(h.host->gui, ScriptGui::Window);
    ASSERT_NE(docManager(), nullptr);
    EXPECT_TRUE(docManager()->isAvailable());
    // Messages reach the harness's record when the bridge delivers them, so the queue is drained
    // before seen is asked.
    h.drain();
    std::vector<BridgeMsg> changed = h.seen(UM_CHIP_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, 0u);
    EXPECT_EQ(changed[0].lParam, 1);
    // The first log line of every run.
    EXPECT_TRUE(h.app->frame()->logBar()->currentText().endsWith(QStringLiteral("Start application  : ok")));
    // No script was named: nothing is handed to the host.
    EXPECT_TRUE(h.host->runs.empty());
}

TEST_F(App, GangScriptRunIsHiddenAndHandsTheScriptOver)
{
    TempDir dir;
    const std::string script = dir.write("t.js", "read\n");
    // Mixes switches that take a value with a bare file name: /z sets gang index 2, /s names the
    // script and data.hex becomes the main file name.
    AppHarness h({"/z", "2", "/p", "COM7", "/s", script, "data.hex"});
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(g_consoleMode);
    EXPECT_EQ(g_gangIndex, 2);
    EXPECT_FALSE(h.app->frame()->isVisible());
    EXPECT_EQ(g_scriptFile, script);
    EXPECT_EQ(h.host->gui, ScriptGui::Console);
    // The data file is not loaded; a reload in the script loads it.
    EXPECT_EQ(h.session.named("setMainFileName:data.hex").size(), 1u);
    EXPECT_TRUE(h.session.named("loadFile").empty());
    h.drain();
    // RecordingHost joins path, mode and argument with colons, so this is one run with mode 0 and
    // argument 0.
    EXPECT_EQ(h.host->runs, std::vector<std::string>{script + ":0:0"});
}

// One failing start: the arguments, whether the language base is deleted first, and text the
// output must contain.
struct FailCase {
    const char* name;
    std::vector<std::string> args;
    bool removeLang;
    std::string out;
};

class AppStartFails : public AppTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(AppStartFails, EndsWithCodeOneAndTheText)
{
    const FailCase& c = GetParam();
    AppHarness h(c.args);
    // The harness constructor writes lng.dat, so it can only be deleted after construction, and it
    // must be gone before start.
    if (c.removeLang)
        ::unlink((h.programDir + "lng.dat").c_str());
    StdoutCapture capture;
    EXPECT_FALSE(h.start());
    EXPECT_EQ(h.app->ExitInstance(), 1);
    const std::string out = capture.take();
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_EQ(h.app->frame(), nullptr);
    // Nothing was stored.
    EXPECT_TRUE(h.backend->keys().empty());
}

// One case spells the switch "-s" and the others use a slash, so both forms are covered. The last
// case names a script that the test does not create, yet the expected text is the language error.
INSTANTIATE_TEST_SUITE_P(
    Table, AppStartFails,
    ::testing::Values(FailCase{"GangWithoutScript", {"/z", "3"}, false, "/s is missing for  /z option"},
                      FailCase{"ScriptMissing", {"-s", "nope.js"}, false, "Script not found: nope.js"},
                      FailCase{"NoLanguageBase", {"/s", "t.js"}, true, "Language database loading error"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(App, ExactTextOfTheMissingScriptSwitch)
{
    AppHarness h({"/z", "3"});
    StdoutCapture capture;
    h.start();
    EXPECT_EQ(capture.take(), "/s is missing for  /z option");
}

TEST_F(App, HelpRunsTheWholeStartUpThenEndsWithZero)
{
    // The checks run in a child process and come back as its exit code: 0 only when start returned
    // false, ExitInstance gave 0 and startUp was recorded once. The output is compared in the
    // parent.
    ChildResult child = runInChild([] {
        AppHarness h({"/?"});
        const bool started = h.start();
        const int code = h.app->ExitInstance();
        const bool ranStartUp = h.session.named("startUp").size() == 1;
        return !started && code == 0 && ranStartUp ? 0 : 1;
    });
    ASSERT_TRUE(child.exited) << child.out;
    EXPECT_EQ(child.exitCode, 0) << child.out;
    // rfind with position 0 tests for a prefix, so text may follow. The spelling "Synatax" is part
    // of the expected output and must match the program's.
    EXPECT_EQ(child.out.rfind("Synatax: zel.exe  [options] [filename]\n    options: /p port       - set port\n", 0), 0u)
        << child.out;
}

// --- recent files ---

TEST_F(App, RecentEntriesSplitIntoPathAndFormat)
{
    // "p;1" splits into path p and format 1. "a;b;1" has a second semicolon and stays whole. "q;9"
    // loses its suffix but stores no format, so appending restores ";1" to p alone and q stays
    // bare.
    std::vector<std::string> entries{"p;1", "a;b;1", "q;9", "plain", ""};
    std::map<std::string, int> formats;
    splitRecentEntries(entries, formats);
    EXPECT_EQ(entries, (std::vector<std::string>{"p", "a;b;1", "q", "plain", ""}));
    EXPECT_EQ(formats, (std::map<std::string, int>{{"p", 1}}));
    appendRecentFormats(entries, formats);
    EXPECT_EQ(entries, (std::vector<std::string>{"p;1", "a;b;1", "q", "plain", ""}));
}

TEST_F(App, RecentListMovesToTheFrontWithoutDuplicates)
{
    RecentFileList list;
    // After a to e the list holds e, d, c, b, as it keeps four entries and a drops out. Adding c
    // again moves it to the front and loses nothing.
    for (const char* p : {"a", "b", "c", "d", "e", "c"})
        list.add(p);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"c", "e", "d", "b"}));
}

TEST_F(App, RecentFileReopensWithItsFormatAndExitWritesTheFormats)
{
    AppHarness h;
    // Stored before start, because the entries are expected in the list as soon as start returns.
    h.backend->write(RecentFileList::kSection, "File1", "/data/p.bin;1");
    h.backend->write(RecentFileList::kSection, "File2", "a;b;1");
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.app->recentFiles().entries(), (std::vector<std::string>{"/data/p.bin", "a;b;1"}));
    // 99 matches neither format used here, so the later check for 1 also proves that loadFile was
    // called.
    uint32_t format = 99;
    // Stands in for the session during one load: it notes the format it is given, then reports 2
    // through the range.
    struct Layer : RecordingSession {
        uint32_t* format;
        int loadFile(const std::string&, FileRange& range) override
        {
            *format = range.format;
            range.format = 2;  // what the load found
            return 0;
        }
    } session;
    session.format = &format;
    setProgrammerSession(&session);
    h.app->onCommand(57616);  // File1
    // The local session is destroyed before the harness, so the harness's own one is put back
    // before exit.
    setProgrammerSession(&h.session);
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(h.app->document()->GetPathName(), "/data/p.bin");
    h.app->ExitInstance();
    // The format is now 2, as the load reported, not the 1 read at start. The second entry returns
    // unchanged.
    EXPECT_EQ(h.backend->read(RecentFileList::kSection, "File1"), std::optional<std::string>("/data/p.bin;2"));
    EXPECT_EQ(h.backend->read(RecentFileList::kSection, "File2"), std::optional<std::string>("a;b;1"));
}

TEST_F(App, SecondMemoryLoadKeepsTheDocumentName)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    CZelDoc* doc = h.app->document();
    ASSERT_TRUE(h.app->OpenDocumentFile("/data/main.hex"));
    EXPECT_EQ(doc->GetTitle(), "main.hex");
    // Set between the two loads, so only the second goes to the second memory and must leave title
    // and path alone.
    docManager()->options().memType = FILE_MEM_SECOND;
    ASSERT_TRUE(h.app->OpenDocumentFile("/data/eeprom.bin"));
    EXPECT_EQ(doc->GetTitle(), "main.hex");
    EXPECT_EQ(doc->GetPathName(), "/data/main.hex");
    EXPECT_EQ(g_recentFileFormats.count("/data/eeprom.bin"), 0u);
    // The document's own path is the newest recent entry again.
    EXPECT_EQ(h.app->recentFiles().entries().front(), "/data/main.hex");
}

TEST_F(App, FailedLoadLeavesTheDocumentAsItWas)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.app->OpenDocumentFile("/data/good.hex"));
    // The session returns this value without touching the disk, so neither path has to exist.
    h.session.loadResult = -1;
    EXPECT_FALSE(h.app->OpenDocumentFile("/data/bad.hex"));
    EXPECT_EQ(h.app->document()->GetPathName(), "/data/good.hex");
}

TEST_F(App, HelpTopicsOfCommands)
{
    // Pairs of command id and help topic. Several commands share a topic, and 0 is expected for
    // 32876 and for 1.
    const std::vector<std::pair<int, int>> table{{32786, 4}, {32916, 4}, {32795, 6}, {32828, 6}, {32798, 38},
                                                 {32813, 1}, {57665, 1}, {57609, 1}, {32829, 3}, {59393, 3},
                                                 {32840, 2}, {32875, 46}, {57670, 44}, {32876, 0}, {1, 0}};
    for (const auto& [id, topic] : table)
        EXPECT_EQ(helpTopicForCommand(id), topic) << id;
}

} // namespace
