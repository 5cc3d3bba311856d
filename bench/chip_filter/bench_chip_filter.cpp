// The chip dialog's type-ahead over a large library, as the user sees it:
// one key event through the dialog's key filter, the refills it causes, the
// pending events and a synchronous repaint of the device list and the panel,
// for each keystroke of "28C64" and the five Backspaces back to the full
// list.  Each keystroke is paired with the bare findDevices of the same text
// (paired.h: dialog, bare, dialog, bare ...); the state before a keystroke is
// set up untimed.  Median of 200 runs against one 16 ms frame (target: at
// most 0.5) and the median ratio dialog / bare.
//
//   mkdevlib.py --devices 20000 --out DIR && bench_chip_filter --lib DIR
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_library.h"
#include "bench/paired.h"
#include "buffers/device_context.h"
#include "devdb/dev_library.h"
#include "devdb/device_list.h"
#include "devdb/gui/chip_list.h"
#include "devdb/gui/select_chip.h"
#include "devdb/settip.h"

namespace {

constexpr double kFrameSeconds = 0.016;
constexpr int kRuns = 200;

bool loadLibrary(const std::string& dir)
{
    if (!loadBenchLibrary(dir))
        return false;
    devCtx().devIndex = 0;
    settip(true);
    return true;
}

// One key on the focused device list, then what the user waits for.
void press(CSelectChipAdv& dlg, char c)
{
    QWidget* list = dlg.deviceList();
    const int key = c == 8 ? Qt::Key_Backspace : static_cast<int>(c);
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, c == 8 ? QString() : QString(QChar(c)));
    QApplication::sendEvent(list, &event);
    QApplication::processEvents();
    dlg.deviceList()->viewport()->repaint();
    dlg.panel()->repaint();
}

struct Stroke {
    std::string label;  // the filter after the key
    char key;
    char undo;  // the key that puts the state back
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string lib = ".";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--lib") == 0 && i + 1 < argc)
            lib = argv[++i];
    int qargc = 1;
    QApplication app(qargc, argv);
    if (!loadLibrary(lib))
        return 1;

    std::vector<Stroke> strokes;
    const std::string word = "28C64";
    for (std::size_t n = 1; n <= word.size(); ++n)
        strokes.push_back({word.substr(0, n), word[n - 1], 8});
    for (std::size_t n = word.size(); n > 0; --n)
        strokes.push_back({word.substr(0, n - 1), 8, word[n - 1]});

    CSelectChipAdv dlg;
    dlg.show();
    QApplication::processEvents();
    dlg.deviceList()->setFocus();

    bool met = true;
    for (const Stroke& s : strokes) {
        std::vector<double> dialog, bare;
        int hits = 0;
        for (int run = 0; run <= kRuns; ++run) {
            const double t0 = paired::now(paired::Clock::Wall);
            press(dlg, s.key);
            const double t1 = paired::now(paired::Clock::Wall);
            hits = dlg.deviceList()->getItemCount();
            std::vector<DeviceHit> found;
            const double t2 = paired::now(paired::Clock::Wall);
            findDevices(found, s.label.c_str());
            benchmark::DoNotOptimize(found.data());
            const double t3 = paired::now(paired::Clock::Wall);
            if (run > 0) {  // the first pair warms up
                dialog.push_back(t1 - t0);
                bare.push_back(t3 - t2);
            }
            if (run < kRuns)
                press(dlg, s.undo);  // untimed: the state before the keystroke
        }
        const paired::Result r = paired::summarize(dialog, bare);
        const double frame = r.medianA / kFrameSeconds;
        met = met && frame <= 0.5;
        std::printf("key %-9s filter \"%s\" hits=%6d median=%9.1f us frame ratio=%.4f dialog/bare: %.2f %s\n",
                    s.key == 8 ? "Backspace" : std::string(1, s.key).c_str(), s.label.c_str(), hits,
                    r.medianA * 1e6, frame, r.ratio, paired::spread(r).c_str());
    }
    std::printf("target (every frame ratio <= 0.5): %s\n", met ? "met" : "missed");
    return 0;
}
