// The gang server end to end with the real zel: the dialog offscreen, its
// scan, and three rows programming 27C256s on simulated programmers (77 on
// the USB stand-in, 500 on COM3, 1234 on COM7) at 115200 baud.  The one
// behind 500 fails verification.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

#include "server/gang_row.h"
#include "server/kestr_dlg.h"
#include "server/server_trace.h"
#include "server/status_edit.h"
#include "tests/e2e/gang_rig.h"
#include "tests/support/tone_recorder.h"

namespace {

// Bounds every wait for programming progress, so a hung run fails its test instead of blocking it.
constexpr int kRunTimeoutMs = 60000;

// Packs port, serial, last tag, text and colour into one string, so a single comparison covers the
// row and a mismatch prints all of it. snprintf cuts a longer line at 255 characters.
std::string rowLine(const CGangRow& row)
{
    const QColor bk = row.statusEdit()->bkColor();
    char line[256];
    std::snprintf(line, sizeof line, "row%d %s/SN:%u %s '%s' rgb(%d,%d,%d)", row.index(), row.port().c_str(),
                  row.serial(), row.lastTag().c_str(), row.statusEdit()->text().toUtf8().constData(), bk.red(),
                  bk.green(), bk.blue());
    return line;
}

// Percentage of a "program N%" status, or -1.
int programPercent(const CGangRow& row)
{
    // The pattern is anchored at both ends: "program 12%" gives 12, while "program error" gives -1
    // and can't satisfy a wait for a minimum percentage.
    static const QRegularExpression re(QStringLiteral("^program (\\d+)%$"));
    const QRegularExpressionMatch m = re.match(row.statusEdit()->text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class gang_sim : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        rig = std::make_unique<GangRig>(ZEL_BUILD_DIR, ZEL_SOURCE_DIR, PROGSIM_EXE);
        ASSERT_TRUE(rig->prepare(&error)) << error;
        // At ten bits a byte, 115200 baud carries 11520 bytes a second, so 32768 bytes take about
        // 2.8 s: long enough for runs to overlap and for a Stop to land in the middle.
        const std::vector<std::string> paced = {"--baud", "115200"};
        std::vector<std::string> failing = paced;
        // The third data write of the device is acknowledged with a verify mismatch.
        failing.insert(failing.end(), {"--rule", "ackmsg kind=2 on=write name=EPROM27 nth=3"});
        ASSERT_TRUE(rig->addSim(77, "", paced, &error)) << error;
        ASSERT_TRUE(rig->addSim(500, "COM3", failing, &error)) << error;
        ASSERT_TRUE(rig->addSim(1234, "COM7", paced, &error)) << error;
        // Must follow the last addSim and precede the dialog, whose zel instances inherit the
        // environment.
        rig->exportPorts();
        // Serial 9999 has no simulator. It must produce no row, yet its entry must still be in the
        // ini after the dialog exits.
        rig->writeIni({77, 500, 1234}, "entry=9999;old.js\n");
        ASSERT_TRUE(openServerTrace(rig->programDir()));

        dlg = startGangDialog(*rig, 30000, &error);
        ASSERT_TRUE(dlg) << error;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_EQ(dlg->rowCount(), 3);
        const char* rows[] = {"USB0/SN:77", "COM3/SN:500", "COM7/SN:1234"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dlg->row(k)->port() + "/SN:" + std::to_string(dlg->row(k)->serial()), rows[k]);
            ASSERT_TRUE(dlg->row(k)->startButton()->isEnabled()) << "row " << k << " has no script";
        }
    }

    void TearDown() override
    {
        if (::testing::Test::HasFailure() && rig)
            std::printf("kestrServer.log:\n%s\n", readFileBytes(rig->programDir() + "/kestrServer.log").c_str());
        // The dialog goes before the rig, which holds the environment and directories it works in.
        // It also goes while the member "shown" still exists, because a test connects a status
        // field to a lambda that appends to it.
        dlg.reset();
        rig.reset();
    }

    void click(int k) { QTest::mouseClick(dlg->row(k)->startButton(), Qt::LeftButton); }

    std::unique_ptr<GangRig> rig;
    std::unique_ptr<CKestrServerDlg> dlg;
    std::vector<std::pair<double, std::string>> shown;  // a row's status texts, as they changed
};

TEST_F(gang_sim, AllRowsRunTogether)
{
    ToneRecorder tones;
    // Same clock as the simulators' logs, so the lines written during the scan can be told from
    // those of the runs.
    const double started = monotonicSeconds();
    for (int k = 0; k < 3; ++k)
        click(k);
    EXPECT_EQ(dlg->runningCount(), 3);
    EXPECT_FALSE(dlg->exitButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return dlg->runningCount() == 0; }, kRunTimeoutMs));
    // The result is ignored because the exact comparison below reports missing tones. The further
    // 300 ms give a surplus tone time to arrive and break that comparison.
    pumpUntil([&] { return tones.tones().size() >= 3; }, 2000);
    pumpFor(300);

    const char* expected[] = {
        "row0 USB0/SN:77 ctrl 'Script pass' rgb(0,180,0)",
        "row1 COM3/SN:500 err 'program error' rgb(180,0,0)",
        "row2 COM7/SN:1234 ctrl 'Script pass' rgb(0,180,0)",
    };
    for (int k = 0; k < 3; ++k) {
        const std::string line = rowLine(*dlg->row(k));
        std::printf("%s\n", line.c_str());
        EXPECT_EQ(line, expected[k]);
        EXPECT_EQ(dlg->row(k)->startButton()->text(), "Start");
        EXPECT_EQ(dlg->row(k)->statusEdit()->textColor(), QColor(Qt::white));
    }
    EXPECT_EQ(tones.tones(), (ToneRecorder::Tones {{400, 100}, {300, 100}, {200, 100}}));
    std::printf("counter %d, exit %s\n", dlg->runningCount(), dlg->exitButton()->isEnabled() ? "enabled" : "disabled");
    EXPECT_EQ(dlg->runningCount(), 0);
    EXPECT_TRUE(dlg->exitButton()->isEnabled());

    // Each simulator's run: from its first line after the Start clicks to its last.
    double latestBegin = 0;
    // Larger than any real clock value, so the first simulator's end replaces it.
    double earliestEnd = 1e30;
    for (const auto& sim : rig->sims()) {
        std::vector<std::pair<double, std::string>> lines = sim->logLines();
        std::erase_if(lines, [&](const auto& l) { return l.first < started; });
        ASSERT_FALSE(lines.empty()) << "simulator " << sim->serial << " saw no run";
        std::printf("sim %u run %.3f s .. %.3f s\n", sim->serial, lines.front().first - started,
                    lines.back().first - started);
        latestBegin = std::max(latestBegin, lines.front().first);
        earliestEnd = std::min(earliestEnd, lines.back().first);
    }
    // All runs share a moment only if the last to begin does so before the first to end. Runs of
    // 0.1..9, 0.2..3 and 0.3..9 s overlap, since 0.3 < 3.
    EXPECT_LT(latestBegin, earliestEnd) << "the runs did not overlap";

    // Only the two passing rows are compared; the run behind serial 500 was made to fail.
    EXPECT_TRUE(rig->dumpEqualsData(*rig->sims()[0], 60000)) << "SN 77 memory differs from data.hex";
    EXPECT_TRUE(rig->dumpEqualsData(*rig->sims()[2], 60000)) << "SN 1234 memory differs from data.hex";

    QTest::mouseClick(dlg->exitButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(readFileBytes(rig->programDir() + "/kestrServ.ini"),
              "[Entries]\nentry=77;prog.js\nentry=500;prog.js\nentry=1234;prog.js\nentry=9999;old.js\n");
}

TEST_F(gang_sim, StopMidRunAndOutsideKill)
{
    CGangRow* usb = dlg->row(0);
    CGangRow* com = dlg->row(2);
    QObject::connect(usb->statusEdit(), &QLineEdit::textChanged,
                     [&](const QString& text) { shown.emplace_back(monotonicSeconds(), text.toStdString()); });

    click(0);
    click(2);
    // From 5% on the device is really being written, so the Stop interrupts programming and not
    // just the start-up.
    ASSERT_TRUE(pumpUntil([&] { return programPercent(*usb) >= 5; }, kRunTimeoutMs)) << rowLine(*usb);
    ASSERT_TRUE(com->running());

    // Two times bracket the click. The simulator may see the port close while the click is still
    // being handled, so its log is searched from "stopping"; status texts count as late only from
    // "stopped" on.
    const double stopping = monotonicSeconds();
    click(0);
    const double stopped = monotonicSeconds();
    EXPECT_FALSE(usb->running());
    EXPECT_EQ(usb->startButton()->text(), "Start");
    EXPECT_EQ(usb->statusEdit()->text(), "");
    EXPECT_EQ(usb->statusEdit()->bkColor(), QColor(210, 210, 210));
    EXPECT_EQ(usb->statusEdit()->textColor(), QColor(Qt::black));
    EXPECT_EQ(dlg->runningCount(), 1);

    // Also protects the kill below: QProcess reports pid 0 when nothing runs, and kill(0, ...)
    // would signal the test's own process group.
    ASSERT_TRUE(com->running()) << "row 2 ended before the kill: " << rowLine(*com);
    ASSERT_EQ(::kill(static_cast<pid_t>(com->process()->processId()), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return !com->running(); }, 10000));
    std::printf("%s\n", rowLine(*com).c_str());
    EXPECT_EQ(rowLine(*com), "row2 COM7/SN:1234 err 'Process ended (-1)' rgb(180,0,0)");
    EXPECT_EQ(dlg->runningCount(), 0);
    EXPECT_TRUE(dlg->exitButton()->isEnabled());

    // The simulator sees its client go, and nobody opens it again.
    GangSim& sim77 = *rig->sims()[0];
    // Finds the first disconnect since the Stop by reading the log afresh on each call; 0 means
    // none yet. Disconnects from before the Stop are skipped.
    auto closedAt = [&] {
        for (const auto& [t, text] : sim77.logLines())
            if (t >= stopping && text == "USB disconnect")
                return t;
        return 0.0;
    };
    ASSERT_TRUE(pumpUntil([&] { return closedAt() > 0; }, 5000)) << "simulator 77 never saw the port close";
    std::printf("sim 77 port closed %.3f s after Stop\n", closedAt() - stopping);
    // Leaves time for an unwanted reconnect or a late status text to show up before both are ruled
    // out.
    pumpFor(500);
    for (const auto& [t, text] : sim77.logLines())
        EXPECT_FALSE(t > closedAt() && text == "USB connect") << "opened again after Stop";
    for (const auto& [t, text] : shown)
        EXPECT_FALSE(t >= stopped && !text.empty()) << "shown after Stop: " << text;
    EXPECT_EQ(usb->statusEdit()->text(), "");

    // The field is empty here, so the first text recorded from now on comes from the new run.
    const double restarted = monotonicSeconds();
    click(0);
    EXPECT_TRUE(usb->running());
    EXPECT_FALSE(dlg->exitButton()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !usb->running(); }, kRunTimeoutMs));
    pumpFor(200);
    std::printf("%s\n", rowLine(*usb).c_str());
    EXPECT_EQ(rowLine(*usb), "row0 USB0/SN:77 ctrl 'Script pass' rgb(0,180,0)");
    // The restart's first status is its own first line, not a leftover of the stopped run.
    auto first = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first >= restarted; });
    ASSERT_NE(first, shown.end());
    EXPECT_EQ(first->second, "chip = \"27C256\"");
    EXPECT_TRUE(rig->dumpEqualsData(sim77, 60000)) << "SN 77 memory differs from data.hex after the restart";
    EXPECT_EQ(dlg->runningCount(), 0);
    EXPECT_TRUE(dlg->exitButton()->isEnabled());
}

} // namespace
