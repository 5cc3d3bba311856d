// The host link stack from the request queue down to the file descriptor,
// against the simulator in another process (rom512k, busy time 0, seeded
// random data, no faults).  Each case is one exchange: the first-packet
// selection, 2048 requests of 256 bytes, and Abort.
//
// Paced COM (115200 baud, 8N1): floor = wire bytes of both directions as the
// simulator counts them (stuffing included) x 10 / 115200 s; ratio = wall
// time / floor (target: at most 1.05), the median of three runs.  Unpaced
// COM and USB: the host process's CPU microseconds per KiB moved, and the
// wall time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/link_host_driver.h"

namespace {

constexpr int kBlocks = 2048;
constexpr int kBlockSize = 256;
constexpr int kPacedBaud = 115200;

std::vector<uint8_t> randomImage()
{
    std::mt19937 rng(20240511);
    std::vector<uint8_t> image(static_cast<size_t>(kBlocks) * kBlockSize);
    for (auto& b : image)
        b = static_cast<uint8_t>(rng());
    return image;
}

void runCase(benchmark::State& state, bool usb, bool write, int baud)
{
    const std::vector<uint8_t> image = randomImage();
    for (auto _ : state) {
        linkbench::SimOptions opt;
        opt.usb = usb;
        opt.baud = baud;
        if (!write)
            opt.mainImage = image;
        linkbench::SimProcess sim;
        std::string error;
        if (!sim.start(linkbench::simulatorPath(), opt, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (linkbench::openHostLink(sim, "27C040") != 0) {
            state.SkipWithError("the link did not open");
            return;
        }
        std::vector<uint8_t> data = write ? image : std::vector<uint8_t>();
        const linkbench::ExchangeResult r = linkbench::runExchange(write, kBlocks, kBlockSize, data);
        linkbench::closeHostLink();
        const linkbench::SimStats stats = sim.stop();
        if (r.rc != 0) {
            state.SkipWithError("the exchange failed");
            return;
        }
        if (!write && data != image) {
            state.SkipWithError("the data read differ from the device");
            return;
        }
        state.SetIterationTime(r.wallSeconds);
        const double kib = static_cast<double>(r.bytesMoved) / 1024.0;
        state.counters["wall_s"] = r.wallSeconds;
        state.counters["cpu_us_per_KiB"] = r.cpuMicros / kib;
        state.counters["wire_bytes"] = static_cast<double>(stats.wireBytes());
        if (baud > 0) {
            const double floor = static_cast<double>(stats.wireBytes()) * 10.0 / baud;
            state.counters["floor_s"] = floor;
            state.counters["ratio"] = r.wallSeconds / floor;
        }
    }
}

void BM_PacedComRead(benchmark::State& s) { runCase(s, false, false, kPacedBaud); }
void BM_PacedComProgram(benchmark::State& s) { runCase(s, false, true, kPacedBaud); }
void BM_ComRead(benchmark::State& s) { runCase(s, false, false, 0); }
void BM_ComProgram(benchmark::State& s) { runCase(s, false, true, 0); }
void BM_UsbRead(benchmark::State& s) { runCase(s, true, false, 0); }
void BM_UsbProgram(benchmark::State& s) { runCase(s, true, true, 0); }

} // namespace

// Three runs each; the median row is the result.
BENCHMARK(BM_PacedComRead)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PacedComProgram)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ComRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsbRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsbProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
