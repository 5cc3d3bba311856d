// The gang server end to end: the real dialog offscreen, its scan and three
// rows, each run by fakezel standing in for zel: one script passes, one
// fails, one exits without its end message.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>

#include "server/gang_row.h"
#include "server/kestr_dlg.h"
#include "server/script_table.h"
#include "server/server_trace.h"
#include "server/status_edit.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Puts all that a user sees of a finished row into one line, so that one string comparison covers
// port, serial number, last message tag, status text and background colour.
std::string rowLine(const CGangRow& row)
{
    const QColor bk = row.statusEdit()->bkColor();
    char line[256];
    std::snprintf(line, sizeof line, "row%d %s/SN:%u %s '%s' rgb(%d,%d,%d)", row.index(), row.port().c_str(),
                  row.serial(), row.lastTag().c_str(), row.statusEdit()->text().toUtf8().constData(), bk.red(),
                  bk.green(), bk.blue());
    return line;
}

} // namespace

TEST(gang_fake, ThreeRowsPassFailAndEarlyExit)
{
    TempDir prog;
    TempDir pipes;
    ScopedEnv pipeDirEnv("TAVIK_PIPE_DIR", pipes.path().c_str());
    // The scan reports COM7, USB0, COM3, but the rows are expected as USB0, COM3, COM7: their
    // order is not that of the scan.
    ScopedEnv scanEnv("FAKEZEL_SCAN", "COM7=1234;USB0=77;COM3=500");
    ASSERT_TRUE(openServerTrace(prog.path()));
    installFakeZel(prog.path());

    const std::string pass = prog.write("pass.js", "log:Load data.hex\nlog:Program 100%\nsleep 200\n"
                                                   "ctrl:Script pass\nnvsbl:End process\n");
    const std::string fail = prog.write("fail.js", "log:Program 40%\nsleep 100\nerr:program error\n"
                                                   "nvsbl:End process\n");
    // Exits with code 3 and never sends "End process", so the row has to build its status from the
    // exit code: 'Process ended (3)'.
    const std::string early = prog.write("early.js", "log:Open port error\nexit 3\n");
    // Serial 9999 is not among the scanned devices. It gets no row, which is why three rows are
    // expected from four entries.
    const std::string ini = prog.write("kestrServ.ini", "[Entries]\nentry=77;" + pass + "\nentry=500;" + fail +
                                                            "\nentry=1234;" + early + "\nentry=9999;old.js\n");
    ScriptTable scripts;
    ASSERT_EQ(readScriptTable(ini, scripts), 0);

    CKestrServerDlg dlg(QString::fromStdString(prog.path()), scripts);
    std::string error;
    ASSERT_TRUE(dlg.start(&error)) << error;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(waitUntil([&] { return dlg.rowsBuilt(); })) << "the scan never ended";
    ASSERT_EQ(dlg.rowCount(), 3);

    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(dlg.row(k)->startButton()->isEnabled());
        QTest::mouseClick(dlg.row(k)->startButton(), Qt::LeftButton);
    }
    // No wait lies between the clicks and this check, so all three rows count as running together,
    // even the one whose script exits almost at once.
    EXPECT_EQ(dlg.runningCount(), 3);
    // The exit button stays disabled while rows are running and is checked again once the count is
    // back to 0.
    EXPECT_FALSE(dlg.exitButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return dlg.runningCount() == 0; }));

    const char* expected[] = {
        "row0 USB0/SN:77 ctrl 'Script pass' rgb(0,180,0)",
        "row1 COM3/SN:500 err 'program error' rgb(180,0,0)",
        "row2 COM7/SN:1234 err 'Process ended (3)' rgb(180,0,0)",
    };
    // The last messages of an instance may still be on their way.
    waitUntil([&] {
        for (int k = 0; k < 3; ++k)
            if (rowLine(*dlg.row(k)) != expected[k])
                return false;
        return true;
    });
    // The result of the wait above is not tested. If a row never reaches its text, the comparison
    // here fails and shows the line it had instead.
    for (int k = 0; k < 3; ++k) {
        const std::string line = rowLine(*dlg.row(k));
        std::printf("%s\n", line.c_str());
        EXPECT_EQ(line, expected[k]);
        EXPECT_EQ(dlg.row(k)->startButton()->text(), "Start");
    }
    std::printf("counter %d, exit %s\n", dlg.runningCount(), dlg.exitButton()->isEnabled() ? "enabled" : "disabled");
    std::fflush(stdout);
    EXPECT_EQ(dlg.runningCount(), 0);
    EXPECT_TRUE(dlg.exitButton()->isEnabled());
    EXPECT_EQ(dlg.row(1)->statusEdit()->textColor(), QColor(Qt::white));

    // Saving an image does not create missing directories, so the path is made first.
    ASSERT_TRUE(QDir().mkpath(ZEL_SHOTS_DIR));
    EXPECT_TRUE(dlg.grab().toImage().save(QString(ZEL_SHOTS_DIR) + "/gang_fake.png"));

    QTest::mouseClick(dlg.exitButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    // The whole file is compared: neither the run nor closing the dialog may rewrite it, and the
    // entry without a device must still be there.
    EXPECT_EQ(readFileBytes(ini), "[Entries]\nentry=77;" + pass + "\nentry=500;" + fail + "\nentry=1234;" + early +
                                      "\nentry=9999;old.js\n");
}
