// The gang server's dialog headless, with eight zel instances against eight
// simulated programmers (four on the USB stand-in, four on ptys).  Each row
// programs and compares a 32 KB 27C256 at 115200 baud, with a busy time per
// write, so that one run lasts several seconds.  All eight rows together and
// one row alone run in alternating pairs; the median ratio of their wall
// times (Start to the last "End process") shows whether the instances really
// run side by side.  Exits with 1 when that ratio is above 1.25 or a row did
// not pass.

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "server/gang_row.h"
#include "server/kestr_dlg.h"
#include "server/server_trace.h"
#include "server/status_edit.h"
#include "tests/e2e/gang_rig.h"

namespace {

constexpr int kRows = 8;
constexpr int kBusyUs = 10000;
constexpr int kRunTimeoutMs = 120000;
constexpr double kMaxRatio = 1.25;
constexpr int kPairs = 3;

CKestrServerDlg* g_dlg = nullptr;

// Starts the rows and waits for their "End process"; false, with the reason
// on stderr, when a row did not pass.
bool runRows(const std::vector<int>& rows)
{
    for (int k : rows)
        g_dlg->startRow(k);
    if (!pumpUntil([&] { return g_dlg->runningCount() == 0; }, kRunTimeoutMs)) {
        std::fprintf(stderr, "gang_scale: the rows did not end\n");
        return false;
    }
    for (int k : rows) {
        const CGangRow* row = g_dlg->row(k);
        if (row->lastTag() != "ctrl" || row->statusEdit()->text() != QStringLiteral("Script pass")) {
            std::fprintf(stderr, "gang_scale: %s: %s '%s'\n", row->port().c_str(), row->lastTag().c_str(),
                         row->statusEdit()->text().toStdString().c_str());
            return false;
        }
    }
    return true;
}

// The rig, the eight simulators and the dialog with its rows built.
std::unique_ptr<CKestrServerDlg> setUpGang(GangRig& rig, std::string* error)
{
    if (!rig.prepare(error))
        return nullptr;
    const std::string profile = rig.writeBusyProfile(kBusyUs, error);
    const std::string fw = rig.monitorVersion();
    if (profile.empty() || fw.empty()) {
        if (error->empty())
            *error = "no monitor version in the manifest";
        return nullptr;
    }
    // Firmware at the library's monitor version: no upload, every run the same.
    const std::vector<std::string> extra = {"--baud", "115200", "--fw", fw, "--profile", profile};
    std::vector<unsigned> serials;
    for (int k = 0; k < kRows; ++k) {
        const unsigned serial = 101 + static_cast<unsigned>(k);
        const std::string com = k < kRows / 2 ? std::string() : "COM" + std::to_string(k - kRows / 2 + 1);
        if (!rig.addSim(serial, com, extra, error))
            return nullptr;
        serials.push_back(serial);
    }
    rig.exportPorts();
    rig.writeIni(serials, "");
    openServerTrace(rig.programDir());
    std::unique_ptr<CKestrServerDlg> dlg = startGangDialog(rig, 30000, error);
    if (dlg && dlg->rowCount() != kRows) {
        *error = "the scan found " + std::to_string(dlg->rowCount()) + " programmers";
        return nullptr;
    }
    return dlg;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    GangRig rig(ZEL_BUILD_DIR, ZEL_SOURCE_DIR, PROGSIM_EXE);
    std::string error;
    std::unique_ptr<CKestrServerDlg> dlg = setUpGang(rig, &error);
    if (!dlg) {
        std::fprintf(stderr, "gang_scale: %s\n", error.c_str());
        return 2;
    }
    g_dlg = dlg.get();
    std::vector<int> all;
    for (int k = 0; k < kRows; ++k)
        all.push_back(k);
    const paired::Result r = paired::run(
        kPairs, [&] { return runRows(all); }, [] { return runRows({0}); });
    g_dlg = nullptr;
    std::printf("one row %.3f s, eight rows %.3f s, ratio %.3f (at most %.2f) %s\n", r.medianB, r.medianA, r.ratio,
                kMaxRatio, paired::spread(r).c_str());
    if (!r.ok) {
        std::printf("a row did not pass\n");
        return 1;
    }
    return r.ratio > kMaxRatio ? 1 : 0;
}
