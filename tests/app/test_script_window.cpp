// The menu's script run (32911) with the scripting layer's host: the chosen
// file runs in the modal "Script" window, which shows the script's echo
// lines sent through the bridge from the script thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/cscript_host.h"
#include "app/file_prompt.h"
#include "common/settings_vars.h"
#include "script/gui/exe_dialog.h"
#include "script/script.h"
#include "script/script_output.h"
#include "tests/app/app_fixture.h"

namespace {

class ScriptWindow : public AppTest {};

TEST_F(ScriptWindow, MenuRunShowsTheScriptInTheScriptWindow)
{
    TempDir dir;
    // No chip is selected: the echo, then the run fails without a box.
    dir.write("s.js", "tavik.program(0,-1);\n");
    const std::string path = dir.path() + "/s.js";

    AppHarness h;
    h.app->setScriptHost(std::make_unique<CScriptHost>());
    ASSERT_TRUE(h.start());
    h.drain();
    std::string asked;
    setFilePromptHook([&](const FilePrompt& prompt, std::string& chosen) {
        asked = prompt.filter;
        chosen = path;
        return true;
    });
    optPrgConf = 1;

    int confDuring = -1;
    bool wasWindow = false;
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<CExeDialog*>(QApplication::activeModalWidget());
        if (!window)
            return;
        wasWindow = true;
        confDuring = optPrgConf;
        shown = window->output()->toPlainText();
        // Closed once the run has ended and its line has arrived.
        if (!CScript::instance().isBusy() && shown.contains(QStringLiteral("program(0,-1)...")) &&
            window->okButton()->isEnabled())
            window->okButton()->click();
    });
    poll.start(10);
    QTimer guard;  // a window that never closes fails the test, not the run
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* window = qobject_cast<CExeDialog*>(QApplication::activeModalWidget()))
            window->done(0);
    });
    guard.start(10000);

    h.app->frame()->onCommand(32911);
    poll.stop();

    EXPECT_EQ(asked, "Script Fiele (*.js)|*.js|All files(*.*)|*.*||");
    ASSERT_TRUE(wasWindow);
    EXPECT_TRUE(shown.contains(QStringLiteral("program(0,-1)...\n"))) << shown.toStdString();
    EXPECT_EQ(confDuring, 0);
    EXPECT_EQ(optPrgConf, 1);
    EXPECT_FALSE(hasScriptOutputWindow());
    EXPECT_FALSE(CScript::instance().lastRunPassed());
}

}  // namespace
