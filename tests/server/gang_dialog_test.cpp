// The gang server's dialog: scan evaluation, rows, status colours, process
// counting, zel instances and the ini file written at exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "server/gang_row.h"
#include "server/instance.h"
#include "server/kestr_dlg.h"
#include "server/pipe_listener.h"
#include "server/server_trace.h"
#include "server/status_edit.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Drives the dialog mostly by handing it pipe messages directly, so a test decides their order and
// timing. Row k belongs to pipe k, and pipe 0 also carries the scan that comes before the rows
// exist.
class GangDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(openServerTrace(prog.path())); }
    // The failing step is static state of the writer, so it is cleared here even when a test stops
    // early, or the next test's writes would fail.
    void TearDown() override { AtomicFileWriter::failStep(AtomicFileWriter::Step::None); }

    // Takes the scripts by serial number, as read from an ini file. An ASSERT in here leaves only
    // this helper, so the calling test goes on after a failed start.
    void makeDialog(ScriptTable scripts = {})
    {
        dlg = std::make_unique<CKestrServerDlg>(q(prog.path()), std::move(scripts));
        std::string error;
        ASSERT_TRUE(dlg->startListener(&error)) << error;
    }

    // What a scan reports on pipe 0, "Scan end" included.
    void scan(const std::vector<std::pair<std::string, unsigned>>& found)
    {
        // The pair COM3 and 1234 becomes "log:COM3 SN: 1234". The rows are built only when the
        // closing "Scan end" arrives.
        for (const auto& [port, serial] : found)
            inject(0, "log:" + port + " SN: " + std::to_string(serial));
        inject(0, "log:Scan end");
    }

    // Uses the pipe's current generation, so the message counts as one from the present run. Tests
    // of stale messages call handlePipeMessage themselves with an older number.
    void inject(int pipe, const std::string& text)
    {
        dlg->handlePipeMessage(pipe, dlg->generation(pipe), QByteArray::fromStdString(text));
    }

    std::string script(const std::string& name, const std::string& lines) { return prog.write(name, lines); }

    std::string trace() const { return traceText(prog.path()); }

    TempDir prog;
    TempDir pipes;
    // Must follow pipes, whose path it uses, and be set before a dialog starts its listener. As
    // members are destroyed in reverse order, the dialog goes first, then the environment setting,
    // then the directories.
    ScopedEnv pipeDirEnv {"TAVIK_PIPE_DIR", pipes.path().c_str()};
    RecordingToneSink tones;
    std::unique_ptr<CKestrServerDlg> dlg;
};

} // namespace

TEST_F(GangDialogTest, RowsFollowSerialOrderWithPresetScripts)
{
    // Serial 77 will be found and 9999 will not. The path mixes both kinds of separator, and the
    // file field must still show just a.js.
    makeDialog({{77, "/x/scripts\\a.js"}, {9999, "old.js"}});
    inject(0, "log:Scanning ports");
    // Neither this line, whose serial is not a number, nor the LPT1 line may produce a row.
    inject(0, "log:COM9 SN: x");
    inject(0, "log:LPT1 SN: 5");
    scan({{"COM3", 1234}, {"USB0", 77}});
    ASSERT_TRUE(dlg->rowsBuilt());
    ASSERT_EQ(dlg->rowCount(), 2);

    CGangRow* first = dlg->row(0);
    CGangRow* second = dlg->row(1);
    EXPECT_EQ(first->label()->text(), "USB0/SN:77");
    EXPECT_EQ(second->label()->text(), "COM3/SN:1234");
    EXPECT_EQ(first->fileEdit()->text(), "a.js");
    EXPECT_TRUE(first->startButton()->isEnabled());
    EXPECT_TRUE(second->fileEdit()->text().isEmpty());
    EXPECT_FALSE(second->startButton()->isEnabled());
    // The scan adds an empty entry for 1234, which had no script, and keeps the one for the absent
    // 9999.
    EXPECT_EQ(dlg->scripts(), (ScriptTable{{77, "/x/scripts\\a.js"}, {1234, ""}, {9999, "old.js"}}));

    // The layout's positions, moved right by what the widest label needs
    // beyond its column (fonts differ between machines).
    const QFont& bold = dlg->boldFont();
    const int widest = std::max(CGangRow::labelTextWidth(bold, "USB0/SN:77"),
                                CGangRow::labelTextWidth(bold, "COM3/SN:1234"));
    // The label column is 128 wide. If the widest label and its gap need 140, the shift is 12: the
    // file field moves from 161 to 173 and the row grows from 515 to 527.
    const int shift = std::max(0, widest + CGangRow::kLabelGap - 128);
    EXPECT_EQ(second->geometry(), QRect(0, 40, 515 + shift, 40));
    EXPECT_EQ(second->browseButton()->geometry(), QRect(5, 10, 20, 25));
    EXPECT_EQ(second->label()->geometry(), QRect(33, 14, CGangRow::labelTextWidth(bold, "COM3/SN:1234"), 22));
    EXPECT_EQ(second->fileEdit()->geometry(), QRect(161 + shift, 10, 100, 25));
    EXPECT_EQ(second->statusEdit()->geometry(), QRect(264 + shift, 10, 200, 25));
    EXPECT_EQ(second->startButton()->geometry(), QRect(467 + shift, 10, 40, 25));
    EXPECT_TRUE(first->label()->font().bold());
    EXPECT_EQ(first->label()->font().pixelSize(), 17);
    EXPECT_EQ(dlg->size(), QSize(515 + shift, 2 * 40 + 41));
    EXPECT_EQ(dlg->windowTitle(), "kestrServer");
    ASSERT_EQ(dlg->actions().size(), 1);
    EXPECT_EQ(dlg->actions()[0]->text(), "&About kestrServer...");
}

TEST_F(GangDialogTest, EveryLabelShowsItsWholeText)
{
    makeDialog();
    // The largest 32-bit serial gives a very wide label, which forces the columns to move.
    scan({{"COM3", 500}, {"COM7", 123}, {"USB0", 4294967295u}});
    ASSERT_EQ(dlg->rowCount(), 3);
    for (int k = 0; k < 3; ++k) {
        const CGangRow* row = dlg->row(k);
        const QLabel* label = row->label();
        const std::string text = label->text().toStdString();
        EXPECT_GE(label->contentsRect().width(), QFontMetrics(label->font()).horizontalAdvance(label->text())) << text;
        // Adjacent widgets may touch but not overlap, so the label's last pixel must lie left of
        // the field's first.
        EXPECT_LT(label->geometry().right(), row->fileEdit()->geometry().left()) << text << ": under the file name";
        EXPECT_EQ(row->fileEdit()->x(), dlg->row(0)->fileEdit()->x()) << text << ": the columns line up";
        // QRect::right() is left plus width minus one. Without a shift that is 467 + 40 - 1 = 506,
        // which equals 515 - 9.
        EXPECT_EQ(row->startButton()->geometry().right(), row->width() - 9) << text;
        EXPECT_EQ(row->width(), dlg->width()) << text;
    }
}

TEST_F(GangDialogTest, NineFoundGiveEightRows)
{
    makeDialog();
    std::vector<std::pair<std::string, unsigned>> found;
    // Reported in falling order, 90 down to 10, so the test shows that sorting comes before the
    // cut to eight: 90 is dropped although it arrived first. It is still named in the trace.
    for (unsigned s = 9; s >= 1; --s)
        found.emplace_back("COM" + std::to_string(s), s * 10);
    scan(found);
    ASSERT_EQ(dlg->rowCount(), 8);
    EXPECT_EQ(dlg->row(0)->serial(), 10u);
    EXPECT_EQ(dlg->row(7)->serial(), 80u);
    EXPECT_NE(trace().find("COM9/SN:90"), std::string::npos);
}

TEST_F(GangDialogTest, DuplicateSerialIsOneRow)
{
    makeDialog();
    scan({{"COM3", 77}, {"USB0", 77}, {"COM4", 5}});
    ASSERT_EQ(dlg->rowCount(), 2);
    // The port reported first wins, so the row keeps COM3. It is row 1 because serial 5 sorts
    // ahead of 77.
    EXPECT_EQ(dlg->row(1)->label()->text(), "COM3/SN:77");
    EXPECT_NE(trace().find("SN:77 found on COM3 and USB0"), std::string::npos);
}

TEST_F(GangDialogTest, NothingFoundShowsNoConnectionsAndKeepsTheIni)
{
    // The trailing comment line shows whether the file was rewritten: an exit without rows must
    // leave it byte for byte as it was.
    const std::string ini = prog.write("kestrServ.ini", "[Entries]\nentry=5;x.js\n; kept as is\n");
    makeDialog({{5, "x.js"}});
    scan({});
    ASSERT_NE(dlg->noConnectionsLabel(), nullptr);
    EXPECT_EQ(dlg->noConnectionsLabel()->text(), "No connections");
    EXPECT_EQ(dlg->noConnectionsLabel()->geometry(), QRect(10, 10, 190, 20));
    EXPECT_TRUE(dlg->noConnectionsLabel()->font().bold());
    dlg->done(QDialog::Accepted);
    EXPECT_EQ(readFileBytes(ini), "[Entries]\nentry=5;x.js\n; kept as is\n");
}

TEST_F(GangDialogTest, ScanThatDiesBuildsRowsFromWhatArrived)
{
    prog.write("zel", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(prog.file("zel"), std::filesystem::perms::owner_all);
    makeDialog();
    inject(0, "log:COM3 SN: 1234");
    dlg->startScan();
    // The end of the process is noticed through the event loop, so the test has to wait for the
    // rows.
    ASSERT_TRUE(waitUntil([&] { return dlg->rowsBuilt(); }));
    ASSERT_EQ(dlg->rowCount(), 1);
    EXPECT_EQ(dlg->row(0)->serial(), 1234u);
}

TEST_F(GangDialogTest, ColorrefIsBlueGreenRed)
{
    // The lowest byte is red, so 0x0000B4 is red 180. QColor's own integer constructor reads the
    // same number as blue, which the next check rules out.
    EXPECT_EQ(colorFromColorref(0x0000B4), QColor(180, 0, 0));
    EXPECT_NE(colorFromColorref(0x0000B4), QColor(0x0000B4));
    EXPECT_EQ(colorFromColorref(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST_F(GangDialogTest, StatusFollowsTheColourTable)
{
    installFakeZel(prog.path());
    // The long sleep keeps the instance alive and quiet, so the status changes come from the
    // injected messages alone.
    const std::string sleeper = script("sleep.js", "sleep 60000\n");
    setToneSink(&tones);
    makeDialog({{77, sleeper}, {500, sleeper}});
    scan({{"USB0", 77}, {"COM3", 500}});
    dlg->startRow(1);
    ASSERT_TRUE(dlg->row(1)->running());

    struct Case {
        const char* message;
        QColor bk, fg;
        const char* text;
    };
    // The cases build on each other: the last two messages must leave the colour and text of
    // "Script pass" in place.
    const Case cases[] = {
        {"err:program error", QColor(180, 0, 0), Qt::white, "program error"},
        {"log:Reading: 50%", QColor(210, 210, 210), Qt::black, "Reading: 50%"},
        {"ctrl:Script pass", QColor(0, 180, 0), Qt::white, "Script pass"},
        {"sn: 500", QColor(0, 180, 0), Qt::white, "Script pass"},
        {"nvsbl:Starting", QColor(0, 180, 0), Qt::white, "Script pass"},
    };
    CStatusEdit* status = dlg->row(1)->statusEdit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        inject(1, c.message);
        // Both the stored colour and the palette are checked, since the palette is what the widget
        // is painted with.
        EXPECT_EQ(status->bkColor(), c.bk);
        EXPECT_EQ(status->palette().color(QPalette::Base), c.bk);
        EXPECT_EQ(status->textColor(), c.fg);
        EXPECT_EQ(status->palette().color(QPalette::Text), c.fg);
        EXPECT_EQ(status->text(), c.text);
    }
    EXPECT_TRUE(status->isReadOnly());
    const std::vector<std::pair<int, int>> once = {{400, 100}, {300, 100}, {200, 100}};
    ASSERT_TRUE(waitUntil([&] { return tones.tones().size() >= 3; }));
    // Waiting on after the third tone gives a second series time to show up; the whole table may
    // sound just one.
    QTest::qWait(350);
    EXPECT_EQ(tones.tones(), once);

    // Row 0 runs nothing: a status for it is stale and changes nothing.
    const QColor before = dlg->row(0)->statusEdit()->bkColor();
    inject(0, "err:late");
    EXPECT_EQ(dlg->row(0)->statusEdit()->bkColor(), before);
    EXPECT_TRUE(dlg->row(0)->statusEdit()->text().isEmpty());
}

TEST_F(GangDialogTest, ExitWaitsForEveryRunningRow)
{
    installFakeZel(prog.path());
    const std::string sleeper = script("sleep.js", "sleep 60000\n");
    makeDialog({{77, sleeper}, {500, sleeper}});
    scan({{"USB0", 77}, {"COM3", 500}});
    // The window has to be really visible, or the later checks that it stays open would prove
    // nothing.
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_TRUE(dlg->exitButton()->isEnabled());
    QTest::mouseClick(dlg->row(0)->startButton(), Qt::LeftButton);
    QTest::mouseClick(dlg->row(1)->startButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->runningCount(), 2);
    EXPECT_FALSE(dlg->exitButton()->isEnabled());
    EXPECT_EQ(dlg->row(0)->startButton()->text(), "Stop");
    EXPECT_NE(trace().find("MSG_START_PROCESS m_cntProcesses=2"), std::string::npos);

    // With two rows running, neither Escape nor a close request may end the dialog.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());

    // The end message alone frees the row, even though its script is still asleep. The exit button
    // comes back only when the count falls from 1 to 0.
    inject(0, "nvsbl:End process");
    EXPECT_EQ(dlg->runningCount(), 1);
    EXPECT_FALSE(dlg->exitButton()->isEnabled());
    inject(1, "nvsbl:End process");
    EXPECT_EQ(dlg->runningCount(), 0);
    EXPECT_TRUE(dlg->exitButton()->isEnabled());
    EXPECT_EQ(dlg->row(1)->startButton()->text(), "Start");
    EXPECT_TRUE(dlg->row(1)->startButton()->isEnabled());

    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(GangDialogTest, LateEndAfterStopChangesNothing)
{
    installFakeZel(prog.path());
    const std::string sleeper = script("sleep.js", "sleep 60000\n");
    makeDialog({{77, sleeper}, {500, sleeper}});
    scan({{"USB0", 77}, {"COM3", 500}});
    dlg->startRow(0);
    dlg->startRow(1);
    QProcess* killed = dlg->row(0)->process();
    ASSERT_NE(killed, nullptr);
    // Taken before the stop, because the process object may not outlive it.
    const qint64 pid = killed->processId();

    dlg->stopRow(0);
    // Signal 0 only asks whether the process exists. A killed child that nobody had waited for
    // would still answer 0, so -1 shows it was reaped too.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1) << "the instance was reaped";
    EXPECT_EQ(dlg->runningCount(), 1);
    EXPECT_EQ(dlg->row(0)->statusEdit()->bkColor(), QColor(210, 210, 210));
    EXPECT_TRUE(dlg->row(0)->statusEdit()->text().isEmpty());
    // Stopping moves the pipe from generation 0 to 1, which is how messages of the killed run are
    // told apart. The listener takes over the new number a little later, hence the wait.
    EXPECT_EQ(dlg->generation(0), 1u);
    ASSERT_TRUE(waitUntil([&] { return dlg->listener()->generation(0) == 1u; }));

    // This one carries the current generation but meets a row that is no longer running, while the
    // next carries the old generation. Either one, if counted, would drop the count to 0 and
    // enable exit with row 1 still running.
    inject(0, "nvsbl:End process");                                         // a duplicate end
    dlg->handlePipeMessage(0, 0, QByteArray("nvsbl:End process"));          // the killed run's, late
    EXPECT_EQ(dlg->runningCount(), 1);
    EXPECT_FALSE(dlg->exitButton()->isEnabled());

    // Now the row is running again, so only the generation can reject the old messages: they carry
    // 0 while the pipe is at 1.
    dlg->startRow(0);
    dlg->handlePipeMessage(0, 0, QByteArray("nvsbl:End process"));
    dlg->handlePipeMessage(0, 0, QByteArray("err:killed run"));
    EXPECT_TRUE(dlg->row(0)->running()) << "an old run's end does not free the restarted row";
    EXPECT_TRUE(dlg->row(0)->statusEdit()->text().isEmpty());
    EXPECT_EQ(dlg->runningCount(), 2);
}

TEST_F(GangDialogTest, FailedStartCountsNothing)
{
    // No fake zel is installed here, so the program directory holds nothing to start. The row must
    // fall back to its idle state with the count still at 0.
    makeDialog({{77, "/s/a.js"}});
    scan({{"USB0", 77}});
    dlg->startRow(0);
    CGangRow* r = dlg->row(0);
    EXPECT_FALSE(r->running());
    EXPECT_EQ(r->statusEdit()->text(), "zel start error");
    EXPECT_EQ(r->statusEdit()->bkColor(), QColor(180, 0, 0));
    EXPECT_EQ(r->startButton()->text(), "Start");
    EXPECT_EQ(dlg->runningCount(), 0);
    EXPECT_TRUE(dlg->exitButton()->isEnabled());
    EXPECT_NE(trace().find("zel start error"), std::string::npos);
}

TEST_F(GangDialogTest, InstanceEndingWithoutEndMessage)
{
    struct Case {
        const char* lines;
        const char* status;
    };
    // Without an end message even exit code 0 counts as an error, and the status replaces whatever
    // the instance logged last. A crash has no exit code of its own and shows as -1.
    const Case cases[] = {
        {"log:Open port error\nexit 3\n", "Process ended (3)"},
        {"log:working\ncrash\n", "Process ended (-1)"},
        {"log:done\n", "Process ended (0)"},
    };
    installFakeZel(prog.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Destroys the old dialog first: make_unique builds the new one before the assignment
        // frees the old, so two listeners would exist at once on the same pipes.
        dlg.reset();
        makeDialog({{77, script("s.js", c.lines)}});
        scan({{"USB0", 77}});
        dlg->startRow(0);
        ASSERT_TRUE(waitUntil([&] { return !dlg->row(0)->running(); }));
        EXPECT_EQ(dlg->row(0)->statusEdit()->text(), c.status);
        EXPECT_EQ(dlg->row(0)->statusEdit()->bkColor(), QColor(180, 0, 0));
        EXPECT_EQ(dlg->row(0)->lastTag(), "err");
        EXPECT_EQ(dlg->runningCount(), 0);
        EXPECT_TRUE(dlg->exitButton()->isEnabled());
    }
}

TEST_F(GangDialogTest, EndMessageBeforeExitKeepsTheLastStatus)
{
    installFakeZel(prog.path());
    // The end message frees the row first, and the process exits only afterwards, so the exit
    // finds a row that no longer runs.
    makeDialog({{77, script("s.js", "log:x\nctrl:Script pass\nnvsbl:End process\n")}});
    scan({{"USB0", 77}});
    dlg->startRow(0);
    ASSERT_TRUE(waitUntil([&] { return !dlg->row(0)->running(); }));
    EXPECT_EQ(dlg->row(0)->statusEdit()->text(), "Script pass");
    // The instance's own end arrives afterwards and must not turn the row red.
    QTest::qWait(300);
    EXPECT_EQ(dlg->row(0)->statusEdit()->text(), "Script pass");
}

TEST_F(GangDialogTest, ScriptPathReachesZelAsOneArgument)
{
    installFakeZel(prog.path());
    std::filesystem::create_directory(prog.file("my scripts"));
    // A space and both kinds of quote in the path would split or change the argument if a shell
    // ever parsed it.
    const std::string path = prog.write("my scripts/a \"q\" 'b.js", "argv\nsleep 60000\n");
    makeDialog({{77, path}});
    std::vector<std::string> seen;
    QObject::connect(dlg->listener(), &CPipeListener::messageReceived, dlg.get(),
                     [&](int, quint32, const QByteArray& text) { seen.push_back(text.toStdString()); });
    scan({{"USB0", 77}});
    dlg->startRow(0);
    // Seven messages are one from the scripted start of the instance plus its six arguments, so
    // the comparison below skips the first.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 7; }));
    const std::vector<std::string> argv = {"log:/z", "log:0", "log:/p", "log:USB0", "log:/s", "log:" + path};
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), argv);
    EXPECT_EQ(dlg->row(0)->statusEdit()->text(), q(path));
    // The trace holds a form that can be pasted into a shell: each single quote closes the
    // quoting, adds an escaped quote and opens it again.
    EXPECT_NE(trace().find("cmd=" + prog.path() + "/zel /z 0 /p USB0 /s '" + prog.path() +
                           "/my scripts/a \"q\" '\\''b.js'"),
              std::string::npos);
}

TEST_F(GangDialogTest, ShellQuoting)
{
    // An empty word becomes a pair of quotes so that it still counts as an argument, and a plain
    // path stays unquoted.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/zel", "/usr/bin/zel"}, {"", "''"}, {"a b", "'a b'"}, {"it's", "'it'\\''s'"}, {"x\"y", "'x\"y'"},
    };
    for (const auto& [word, quoted] : cases)
        EXPECT_EQ(shellQuote(word), quoted);
}

TEST(FileFilter, MfcFilterBecomesQtFilter)
{
    // The input alternates names and patterns, separated by bars. The pattern is added in brackets
    // only where the name lacks it: Data gets (*.hex *.bin), with the semicolon turned into a
    // space, while All (*.*) stays as it is.
    EXPECT_EQ(qtFileFilter("Script Files (*.js)|*.js||"), "Script Files (*.js)");
    EXPECT_EQ(qtFileFilter("Data|*.hex;*.bin|All (*.*)|*.*||"), "Data (*.hex *.bin);;All (*.*)");
}

TEST_F(GangDialogTest, ExitKeepsEntriesOfAbsentProgrammersAndRowsOverride)
{
    const std::string ini = prog.write("kestrServ.ini", "[Entries]\nentry=77;a.js\nentry=9999;old.js\n");
    makeDialog({{77, "a.js"}, {9999, "old.js"}});
    scan({{"USB0", 77}, {"COM3", 500}});
    // The script set in a row replaces the preset one, and 500 is new. The file comes out in
    // serial order, so 500 lands between 77 and 9999.
    dlg->row(0)->setScript("/new/a2.js");
    dlg->row(1)->setScript("/new/b.js");
    dlg->done(QDialog::Accepted);
    EXPECT_EQ(readFileBytes(ini), "[Entries]\nentry=77;/new/a2.js\nentry=500;/new/b.js\nentry=9999;old.js\n");
}

TEST_F(GangDialogTest, FailedIniWriteLeavesTheOldFile)
{
    const std::string old = "[Entries]\nentry=77;a.js\n;  a comment\n";
    const std::string ini = prog.write("kestrServ.ini", old);
    makeDialog({{77, "a.js"}});
    scan({{"USB0", 77}});
    dlg->row(0)->setScript("/new/a2.js");
    // Failing at the rename means the new content has not yet taken the old file's place, so the
    // old bytes must survive, comment line included.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    dlg->done(QDialog::Accepted);
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
    EXPECT_EQ(readFileBytes(ini), old);
    EXPECT_NE(trace().find("kestrServ.ini not written"), std::string::npos);
    // Counts everything except the trace log, so the ini file should be the only one left.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(prog.path()))
        files += entry.path().filename() == "kestrServer.log" ? 0 : 1;
    EXPECT_EQ(files, 1) << "no temporary file stays behind";
}
