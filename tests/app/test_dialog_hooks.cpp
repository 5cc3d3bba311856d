// Which dialogs the start-up installs in each run mode.
#include <gtest/gtest.h>

#include <memory>

#include <QDialog>

#include "app/dialog_hooks.h"
#include "app/zel_app.h"
#include "autoprog/autoprog_device.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "engine/engine_hooks.h"
#include "tests/app/app_fixture.h"

namespace {

class DialogHooks : public AppTest {};

TEST_F(DialogHooks, WindowModeInstallsTheRunnerAndTheDialogs)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(g_consoleMode);
    EXPECT_NE(engineHooks().dialogRunner, nullptr);
    EXPECT_TRUE(dialogHooks().paramsDialog);
    EXPECT_TRUE(dialogHooks().chipDialog);
    EXPECT_TRUE(dialogHooks().autoprogDialog);
    EXPECT_TRUE(dialogHooks().optionSnapshotSave);
    EXPECT_TRUE(dialogHooks().optionSnapshotRestore);
    ASSERT_TRUE(dialogHooks().abortDialog);
    std::unique_ptr<QDialog> abort(dialogHooks().abortDialog(nullptr));
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->property("dialogId").toInt(), 228);
}

void expectNoDialogs(const std::vector<std::string>& args)
{
    AppHarness h(args);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(g_consoleMode);
    EXPECT_EQ(engineHooks().dialogRunner, nullptr);
    EXPECT_FALSE(dialogHooks().abortDialog);
    EXPECT_FALSE(dialogHooks().paramsDialog);
    EXPECT_FALSE(dialogHooks().chipDialog);
    EXPECT_FALSE(dialogHooks().autoprogDialog);
    EXPECT_FALSE(dialogHooks().optionSnapshotRestore);
    EXPECT_TRUE(hooks().createPrgCommand);  // the advanced list loads in every mode
    EXPECT_TRUE(autoprogHooks().advancedList);
}

TEST_F(DialogHooks, ConsoleModeInstallsNone)
{
    TempDir dir;
    expectNoDialogs({"/s", dir.write("t.js", "read\n")});
}

TEST_F(DialogHooks, GangModeInstallsNone)
{
    TempDir dir;
    expectNoDialogs({"/z", "2", "/p", "COM7", "/s", dir.write("t.js", "read\n")});
}

} // namespace
