// The buffer editor on the offscreen platform, a 1024 x 768 viewport over the
// main buffer: one full paint and Ctrl+End from the top, at 64 KiB and at
// 64 MiB.  Neither may cost more on the larger buffer; the ratio lines at the
// end compare the two sizes pair by pair.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <cstdio>
#include <memory>

#include "bench/paired.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/gui/hex_wnd.h"

namespace {
constexpr uint32_t kSmall = 64u << 10;
constexpr uint32_t kLarge = 64u << 20;

class Rig {
public:
    Rig()
    {
        QApplication::setCursorFlashTime(0);
        devCtx().reset();
        devCtx().devClass = 1;
        devCtx().devSize = kLarge;
        devCtx().reallocMainBuf();
        for (uint32_t i = 0; i < kLarge; ++i)
            devCtx().mainBuf[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        editor = std::make_unique<CHexWnd>(getExch(0), &getMainStyles());
        editor->resize(1024, 768);
        editor->show();
        QSize missing = QSize(1024, 768) - editor->viewport()->size();
        editor->resize(editor->size() + missing);
        editor->setFocus();
        settle();
    }

    // The view shows the first `size` bytes of the buffer, from the top.
    void use(uint32_t size)
    {
        devCtx().devSize = size;
        editor->refresh(0);
        home();
    }
    void home()
    {
        key(Qt::Key_Home);
        settle();
    }
    // One synchronous paint of the whole viewport.
    void paint() { editor->viewport()->repaint(); }
    // Ctrl+End and the events it leaves; the number of paints it took.
    int ctrlEnd()
    {
        int before = editor->paintCount();
        key(Qt::Key_End);
        settle();
        return editor->paintCount() - before;
    }

private:
    void key(int qtKey)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::ControlModifier);
        QApplication::sendEvent(editor.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::ControlModifier);
        QApplication::sendEvent(editor.get(), &release);
    }
    static void settle()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    std::unique_ptr<CHexWnd> editor;
};

Rig* g_rig = nullptr;

void BM_PaintScreen(benchmark::State& state)
{
    g_rig->use(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        g_rig->paint();
}
BENCHMARK(BM_PaintScreen)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_CtrlEnd(benchmark::State& state)
{
    g_rig->use(static_cast<uint32_t>(state.range(0)));
    int64_t paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_rig->home();
        state.ResumeTiming();
        paints += g_rig->ctrlEnd();
    }
    state.counters["repaints"] =
        benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CtrlEnd)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// Seconds of thread CPU time for `calls` runs of f at the given size, the
// setup before each run left out.
template <class Setup, class F>
double timed(uint32_t size, int calls, Setup setup, F f)
{
    g_rig->use(size);
    double total = 0;
    for (int i = 0; i < calls; ++i) {
        setup();
        double start = paired::now(paired::Clock::ThreadCpu);
        f();
        total += paired::now(paired::Clock::ThreadCpu) - start;
    }
    return total;
}

// A run of the large view, then one of the small, for each pair.
template <class Setup, class F>
void ratioLine(const char* name, Setup setup, F f)
{
    constexpr int kPairs = 15;
    constexpr int kCalls = 40;
    timed(kLarge, kCalls, setup, f);
    timed(kSmall, kCalls, setup, f);
    std::vector<double> large, small;
    for (int i = 0; i < kPairs; ++i) {
        large.push_back(timed(kLarge, kCalls, setup, f));
        small.push_back(timed(kSmall, kCalls, setup, f));
    }
    paired::Result r = paired::summarize(large, small);
    std::printf("%s 64MiB/64KiB = %.3f %s\n", name, r.ratio, paired::spread(r).c_str());
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Rig rig;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    ratioLine("paint", [] {}, [] { g_rig->paint(); });
    ratioLine("ctrl_end", [] { g_rig->home(); }, [] { g_rig->ctrlEnd(); });
    std::fflush(stdout);
    benchmark::Shutdown();
    g_rig = nullptr;
    return 0;
}
