/*
 * Drives a real CExeDialog and a real CScript runner whose scripts act on recording fakes. Showing
 * the dialog starts its script file on the script thread, while the test body plays the GUI thread
 * and has to process events itself before the dialog can react to the end of the run. Both sides
 * write to one event log, which lets a test compare their order. The gate holds a script inside an
 * operation so that closing the window in the middle of a run can be observed.
 */
#include "script/gui/exe_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

#include "common/lang.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "engine/engine_hooks.h"
#include "engine/status_out.h"
#include "script/script.h"
#include "script/script_output.h"
#include "tests/script/script_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

class ExeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it would wipe the hooks that installScriptHooks() sets for
        // this runner.
        resetEngineHooks();
        world.recordBridge();
        runner = std::make_unique<CScript>(world.factory());
        installScriptHooks(*runner);
    }
    void TearDown() override
    {
        // The gate is opened before the runner goes away, since a script still blocked in hold()
        // could not reach its end. The runner goes before the hooks are reset and before world,
        // whose fakes its script uses.
        world.gate.release();
        runner.reset();
        resetEngineHooks();
    }

    // Processes events until pred holds; false after timeoutMs.
    static bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested before the first event is processed, so one that already holds
        // returns true at once.
        while (!pred()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            // Processing events is what lets the dialog learn of the end of the run; merely
            // sleeping here would keep it open until the timeout.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    RunnerWorld world;
    TempDir dir;
    // Declared last and so destroyed first, ahead of the world it refers to.
    std::unique_ptr<CScript> runner;
};

TEST_F(ExeDialogTest, ShowsTheLinesItIsSentAndRunsItsFileWhenItOpens)
{
    const std::string path = dir.write("prog.js", "tavik.program(0, -1);");
    {
        // The inner scope destroys the dialog, so that the checks after it can see the output
        // window unregistered.
        CExeDialog dialog(nullptr, path, runner.get());
        EXPECT_NE(qobject_cast<CLngEdgeDlg*>(&dialog), nullptr);
        EXPECT_EQ(dialog.property("dialogId").toInt(), 210);
        EXPECT_EQ(scriptOutputWindow(), &dialog);
        EXPECT_TRUE(engineHooks().hasScriptWindow());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Script"));
        EXPECT_EQ(dialog.output()->property("ctrlId").toInt(), 136);
        EXPECT_TRUE(dialog.output()->isReadOnly());
        EXPECT_EQ(dialog.okButton()->property("ctrlId").toInt(), 1);

        dialog.show();
        ASSERT_TRUE(world.log.waitFor("A endScript"));
        EXPECT_TRUE(world.log.contains("setExecMode 0 0")) << "the window runs with the performing executor";
        EXPECT_TRUE(world.log.contains("A program 0 -1"));

        // A text line is a heap string whose ownership goes with the message. The result records
        // below stay on this stack and are only borrowed while the send lasts.
        engineHooks().sendScriptWindow(UM_TEXT_LINE, reinterpret_cast<uintptr_t>(new std::string("program(0,-1)...")), 0);
        ResultLineRecord ok{"Write ROM ", "", 0};
        ResultLineRecord failed{"Compare Rom ", "", -1};
        engineHooks().sendScriptWindow(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&ok), 0);
        engineHooks().sendScriptWindow(UM_RESULT_LINE, reinterpret_cast<uintptr_t>(&failed), -1);
        // The record's third field decides the ending: 0 gives "ok", -1 gives "err". The label
        // already ends in a space, hence the two spaces in "Write ROM  ok".
        EXPECT_EQ(dialog.output()->toPlainText().toStdString(),
                  "program(0,-1)...\nWrite ROM  ok\nCompare Rom  err\n");
    }
    EXPECT_EQ(scriptOutputWindow(), nullptr);
    EXPECT_FALSE(engineHooks().hasScriptWindow());
    // Without a window the line copy is freed, not delivered.
    EXPECT_EQ(sendToScriptOutput(UM_TEXT_LINE, reinterpret_cast<uintptr_t>(new std::string("late")), 0), 0);
}

TEST_F(ExeDialogTest, TextsAreTranslatedOnce)
{
    loadLangDataFromBytes("\"Script\" \"Сценарий\"\n\"OK\" \"ОК\"\n");
    optLang = 1;
    // Capturing starts before the dialog is built. A text translated twice would be looked up in
    // its translated form, which the table lacks, and the trace would report it as an untranslated
    // term.
    TraceCapture trace;
    CExeDialog dialog(nullptr, dir.write("prog.js", "1;"), runner.get());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Сценарий"));
    EXPECT_EQ(dialog.okButton()->text(), QString::fromUtf8("ОК"));
    ASSERT_TRUE(waitUntil([&] { return !runner->isBusy(); }));
    EXPECT_EQ(trace.text().find("untranslated term"), std::string::npos) << trace.text();
}

TEST_F(ExeDialogTest, SendsFromOtherThreadsAreLeftToTheBridge)
{
    // The dialog is never shown, so no run starts and the file need not exist. The join makes sure
    // the send is over before the output is checked.
    CExeDialog dialog(nullptr, dir.file("none.js"), runner.get());
    std::thread([] {
        engineHooks().sendScriptWindow(UM_TEXT_LINE, reinterpret_cast<uintptr_t>(new std::string("x")), 0);
    }).join();
    EXPECT_TRUE(dialog.output()->toPlainText().isEmpty());
}

TEST_F(ExeDialogTest, OkStopsTheRunAndClosesOnlyAfterItsEnd)
{
    // hold() keeps the run inside one operation until the gate opens; program(1, 1) is there to
    // prove that nothing follows the stop.
    const std::string path = dir.write("long.js", "tavik.hold(); tavik.program(1, 1);");
    CExeDialog dialog(nullptr, path, runner.get());
    QObject::connect(&dialog, &QDialog::finished, [this](int result) { world.log.add("closed " + std::to_string(result)); });
    dialog.show();
    ASSERT_TRUE(world.gate.waitEntered());
    EXPECT_TRUE(engineHooks().isScriptRunning());

    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_TRUE(dialog.isClosing());
    // The operation in hand still runs: the window waits for it.
    QTest::qWait(100);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(world.log.contains("A endScript"));

    world.gate.release();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    // One snapshot serves both searches, so the two iterators can be compared to tell which event
    // came first.
    const auto events = world.log.events();
    const auto end = std::find(events.begin(), events.end(), "A endScript");
    const auto closed = std::find(events.begin(), events.end(), "closed 1");
    ASSERT_NE(end, events.end());
    ASSERT_NE(closed, events.end());
    EXPECT_LT(end, closed) << "closed before the run had ended";
    EXPECT_FALSE(world.log.contains("A program 1 1")) << "the stop ends the script after the operation in hand";
    EXPECT_FALSE(engineHooks().isScriptRunning());
}

TEST_F(ExeDialogTest, CloseBoxAlsoStopsAndWaits)
{
    // Here the script spins in its own loop and calls no further operation, so the stop has to
    // interrupt the script code itself. The mark shows that the script has started before the
    // window is closed.
    CExeDialog dialog(nullptr, dir.write("loop.js", "tavik.mark('in'); while (true) {}"), runner.get());
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    ASSERT_TRUE(world.log.waitFor("mark in"));
    dialog.close();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(result, 2) << "the close box";
    EXPECT_TRUE(world.log.contains("A endScript"));
    EXPECT_FALSE(runner->isBusy());
}

TEST_F(ExeDialogTest, OkAfterTheRunClosesAtOnce)
{
    CExeDialog dialog(nullptr, dir.write("prog.js", "tavik.program(2, 3);"), runner.get());
    dialog.show();
    // The runner must be idle before the click, as otherwise OK would stop the run and wait. The
    // checks after the click process no further events, so the close has to happen within it.
    ASSERT_TRUE(waitUntil([&] { return world.log.contains(std::string("post 273 32913")) && !runner->isBusy(); }));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 1) << "OK";
}

TEST_F(ExeDialogTest, Screenshot)
{
    CExeDialog dialog(nullptr, dir.write("prog.js", "1;"), runner.get());
    dialog.show();
    // The lines are appended directly, so the picture does not depend on what the script prints.
    for (const char* line : {"chip = \"27C256\"", "load(\"data.hex\",0x0,0xffffffff,0x0,true)...", "File Load data.hex ok",
                             "program(0,-1)...", "Write ROM  ok", "compare(0,-1)...", "Compare Rom  ok"})
        dialog.appendTextLine(line);
    ASSERT_TRUE(waitUntil([&] { return !runner->isBusy(); }));
    QDir().mkpath(QStringLiteral(ZEL_SHOTS_DIR));
    const QString file = QStringLiteral(ZEL_SHOTS_DIR "/script_window.png");
    ASSERT_TRUE(dialog.grab().save(file));
    EXPECT_TRUE(QFileInfo::exists(file));
}

}  // namespace
