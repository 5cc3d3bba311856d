// The gang server's dialog headless, with eight zel instances against eight
// simulated programmers (four on the USB stand-in, four on ptys).  Each row
// programs and compares a 32 KB 27C256 at 115200 baud, with a busy time per
// write, so that one run lasts several seconds.  One row runs alone, then all
// eight together; the ratio of the two wall times (Start to the last "End
// process") shows whether the instances really run side by side.  Exits with
// 1 when the ratio is above 1.25 or a row did not pass.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

CKestrServerDlg* g_dlg = nullptr;
double g_oneRow = 0;
double g_allRows = 0;
bool g_failed = false;

// Starts the rows and waits for their "End process"; the wall time from the
// first Start.  False with error when a row did not pass.
bool runRows(const std::vector<int>& rows, double* seconds, std::string* error)
{
    const double started = monotonicSeconds();
    for (int k : rows)
        g_dlg->startRow(k);
    const bool ended = pumpUntil([&] { return g_dlg->runningCount() == 0; }, kRunTimeoutMs);
    *seconds = monotonicSeconds() - started;
    if (!ended) {
        *error = "the rows did not end";
        return false;
    }
    for (int k : rows) {
        const CGangRow* row = g_dlg->row(k);
        if (row->lastTag() != "ctrl" || row->statusEdit()->text() != QStringLiteral("Script pass")) {
            *error = row->port() + ": " + row->lastTag() + " '" + row->statusEdit()->text().toStdString() + "'";
            return false;
        }
    }
    return true;
}

void measure(benchmark::State& state, const std::vector<int>& rows, double* result)
{
    for (auto _ : state) {
        std::string error;
        if (!runRows(rows, result, &error)) {
            *result = 0;
            g_failed = true;
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_GangOneRow(benchmark::State& state)
{
    measure(state, {0}, &g_oneRow);
}

void BM_GangEightRows(benchmark::State& state)
{
    std::vector<int> rows;
    for (int k = 0; k < kRows; ++k)
        rows.push_back(k);
    measure(state, rows, &g_allRows);
}

BENCHMARK(BM_GangOneRow)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GangEightRows)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    int rc = 0;
    {
        GangRig rig(ZEL_BUILD_DIR, ZEL_SOURCE_DIR, PROGSIM_EXE);
        std::string error;
        std::unique_ptr<CKestrServerDlg> dlg = setUpGang(rig, &error);
        if (!dlg) {
            std::fprintf(stderr, "gang_scale: %s\n", error.c_str());
            return 2;
        }
        g_dlg = dlg.get();
        benchmark::RunSpecifiedBenchmarks();
        g_dlg = nullptr;
        if (g_oneRow > 0 && g_allRows > 0) {
            const double ratio = g_allRows / g_oneRow;
            std::printf("one row %.3f s, eight rows %.3f s, ratio %.3f (at most %.2f)\n", g_oneRow, g_allRows, ratio,
                        kMaxRatio);
            rc = ratio > kMaxRatio ? 1 : 0;
        } else {
            std::printf("ratio not measured\n");
        }
        if (g_failed)
            rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
