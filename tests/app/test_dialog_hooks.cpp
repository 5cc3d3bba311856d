// Which dialogs the start-up installs in each run mode.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "app/dialog_hooks.h"
#include "app/main_frame.h"
#include "app/zel_app.h"
#include "autoprog/autoprog_device.h"
#include "common/prg_command.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "engine/engine_hooks.h"
#include "tests/app/app_fixture.h"

namespace {

class DialogHooks : public AppTest {};

TEST_F(DialogHooks, WindowModeInstallsTheRunnerAndTheDialogs)
{
    AppHarness h;
    // The hooks are examined after start(), because the run mode decides which of them get
    // installed.
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(g_consoleMode);
    EXPECT_NE(engineHooks().dialogRunner, nullptr);
    EXPECT_TRUE(dialogHooks().paramsDialog);
    EXPECT_TRUE(dialogHooks().chipDialog);
    EXPECT_TRUE(dialogHooks().autoprogDialog);
    EXPECT_TRUE(dialogHooks().autoprogAdvDialog);
    EXPECT_TRUE(dialogHooks().optionSnapshotSave);
    EXPECT_TRUE(dialogHooks().optionSnapshotRestore);
    ASSERT_TRUE(dialogHooks().abortDialog);
    // The hook is a factory that hands back a raw pointer. With a null parent no Qt object owns
    // the dialog, so the unique_ptr deletes it.
    std::unique_ptr<QDialog> abort(dialogHooks().abortDialog(nullptr));
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->property("dialogId").toInt(), 228);
}

// The scripting editors open their dialogs: each is answered with Cancel.
TEST_F(DialogHooks, WindowModeEditorsOpenTheirDialogs)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    struct Case {
        int dialogId;
        std::function<bool()> edit;
    };
    // The editors work on these strings directly, so the final comparison with "12a.enc" shows
    // that a cancelled dialog changed none of them.
    std::string from = "1", to = "2", path = "a.enc";
    const Case cases[] = {
        {212, [&] { return autoprogHooks().editReadParams("Read params", from, to); }},
        {215, [&] { return autoprogHooks().editEncryptFile(path); }},
    };
    for (const Case& c : cases) {
        int shown = 0;
        // The timer has to be queued before edit() is called, since edit() blocks in the modal
        // dialog's event loop and that loop is what fires it. Queued afterwards, it would leave
        // the dialog unanswered and the test hanging. If no dialog is active, shown stays 0 and
        // the id check fails.
        QTimer::singleShot(0, [&] {
            if (QDialog* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = dlg->property("dialogId").toInt();
                dlg->done(2);
            }
        });
        EXPECT_FALSE(c.edit());
        EXPECT_EQ(shown, c.dialogId);
    }
    EXPECT_EQ(from + to + path, "12a.enc");
}

// The stored list loads as actions and is written back unchanged at exit.
void expectAdvancedListRoundTrip(const std::vector<std::string>& args)
{
    // The backend is filled between building the harness and start(), because the stored list is
    // read during start-up.
    AppHarness h(args);
    h.backend->write("", "RegVersion", "1");
    h.backend->write("", "aprgAdvList", "0,4,6");
    ASSERT_TRUE(h.start());
    ASSERT_NE(h.app->frame(), nullptr);
    std::vector<int> ids;
    for (IPrgCommand* a : h.app->frame()->options().getAprgAdvList())
        ids.push_back(a->descriptor()->id);
    // Comparing vectors checks the order of the actions as well as their ids.
    EXPECT_EQ(ids, (std::vector<int>{0, 4, 6}));
    // Destroying the frame is the exit step after which the stored list is compared.
    h.app->destroyFrame();
    EXPECT_EQ(h.backend->read("", "aprgAdvList"), std::optional<std::string>("0,4,6"));
}

TEST_F(DialogHooks, AdvancedListRoundTripsInWindowMode) { expectAdvancedListRoundTrip({}); }

// The /s script is what makes this a console run; the list must survive there too, although no
// dialogs are installed.
TEST_F(DialogHooks, AdvancedListRoundTripsInConsoleMode)
{
    TempDir dir;
    expectAdvancedListRoundTrip({"/s", dir.write("t.js", "read\n")});
}

// A void function because ASSERT_ macros return from the function they stand in. A failed ASSERT
// here therefore ends this helper, not the calling test.
void expectNoDialogs(const std::vector<std::string>& args)
{
    AppHarness h(args);
    ASSERT_TRUE(h.start());
    // Holds for the gang start as well: /z together with a script also runs in console mode.
    ASSERT_TRUE(g_consoleMode);
    EXPECT_EQ(engineHooks().dialogRunner, nullptr);
    EXPECT_FALSE(dialogHooks().abortDialog);
    EXPECT_FALSE(dialogHooks().paramsDialog);
    EXPECT_FALSE(dialogHooks().chipDialog);
    EXPECT_FALSE(dialogHooks().autoprogDialog);
    EXPECT_FALSE(dialogHooks().autoprogAdvDialog);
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
