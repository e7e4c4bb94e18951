// Figures 2, 3 and 5: the program on the real Qt loop in real time.
//
// 2 and 3 share one window connected to a programmer behind a socket pair
// (the real hidraw reader thread and Synchronize): first a reply wait that
// gets no answer, then replies that come at once. 5 is the whole road of a
// Program click against the simulated programmer answering after 1 ms.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/Benches.h"
#include "bench/Figures.h"
#include "bench/QtWorld.h"
#include "bench/SimWorld.h"
#include "bench/SocketPairProgrammer.h"
#include "platform/qt/QtMessageLoop.h"
#include "programmer/Protocol.h"
#include "testing/SimHidBus.h"
#include "testing/SimKvmProgrammer.h"

namespace {

// Borrowed from main: set by RegisterQtBenches and null again after ReleaseQtBenches, so the
// benchmarks may run only between the two.
QtMessageLoop* qtLoop = nullptr;

// The member order matters: World is given Backend, so Backend is built first and destroyed last.
struct SocketWorld {
    explicit SocketWorld(QtMessageLoop& loop) : Backend(loop), World(loop, Backend) {}
    SocketPairProgrammer Backend;
    QtWorld World;
};
// Lives from one benchmark to the next. It must be emptied while the loop still exists, because
// its members were built on that loop.
std::unique_ptr<SocketWorld> socketWorld;

SocketWorld* ConnectedSocketWorld()
{
    // Built on first use and then reused. A failed connect drops it again, so the caller gets null
    // and a later call starts afresh.
    if (!socketWorld) {
        socketWorld = std::make_unique<SocketWorld>(*qtLoop);
        if (!socketWorld->World.Connect()) socketWorld.reset();
    }
    return socketWorld.get();
}

double Seconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// User and kernel time of the whole process, so work done on another thread still counts.
double CpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest rank: 2000 samples at 0.99 give 0.99 x 1999 + 0.5 = 1979.51, so index
    // 1979; three samples at 0.5 give index 1, the middle one.
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

bool LogHas(const TMainForm& form, const std::string& line)
{
    for (const auto& l : form.HistoryListBox->Lines())
        if (l.Text == line) return true;
    return false;
}

// --- 2: a reply wait that gets no answer

void IdleWait(benchmark::State& state)
{
    SocketWorld* w = ConnectedSocketWorld();
    if (!w) {
        state.SkipWithError("the programmer behind the socket pair was not found");
        return;
    }
    TMainForm& form = *w->World.Form;
    // The backend is silenced first: an answer would end the wait that is being measured.
    w->Backend.StopAnswering();
    const std::string path = Files().Write("idle.bin", BenchFiles::RandomBytes(4096, 41));

    double cpu = 0, wall = 0;
    int result = 0;
    for (auto _ : state) {
        // A whole row run whose enable step never hears back: the wait runs
        // its six ticks with Timer1 and the reader thread going, as in a run.
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        result = form.ProgramFile(form.Image1, path, TargetUsbHost);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = CpuSeconds() - c0;
        state.SetIterationTime(wall);
    }
    // Both the result and the log line must show the time-out; a run that failed early for another
    // reason would give a share over the wrong stretch of time.
    if (result != -2 || !LogHas(form, "KVM Programmer is time out.")) {
        state.SkipWithError("the wait did not run out");
        return;
    }
    // Processor time as a part of wall time: 15 ms over 3 s would be 0.5 %.
    const double share = cpu / wall * 100;
    state.counters["cpu_percent"] = share;
    RecordTarget("2 idle reply wait, CPU of one core", FormatValue(share, 3, "%"), "< 1 %", share < 1.0,
                 FormatValue(cpu * 1000, 1, "ms") + " of process CPU time (getrusage) over " +
                     FormatValue(wall, 2, "s") + " of wall time, the hidraw reader thread included");
}

// --- 3: from a readable report to the reply store

void ReplyLatency(benchmark::State& state)
{
    SocketWorld* w = ConnectedSocketWorld();
    if (!w) {
        state.SkipWithError("the programmer behind the socket pair was not found");
        return;
    }
    TMainForm& form = *w->World.Form;
    TJvHidDevice* dev = form.Device();
    // The window's own handler, with the moment it has stored the reply noted.
    const TJvHidDataEvent own = dev->OnData();
    std::int64_t stored = 0;
    dev->SetOnData(TJvHidDataEvent::Of([&form, &stored](TJvHidDevice* d, std::uint8_t id, const std::uint8_t* data,
                                                          std::uint16_t size) {
        // The reply is stored first and the clock read after, so the figure includes the storing.
        form.ProgrammerData(d, id, data, size);
        stored = SteadyNanos();
    }));
    w->Backend.StartAnswering();

    constexpr int Samples = 2000;
    constexpr int Warmup = 50;
    std::vector<double> toStore, toWaitEnd;
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < Samples + Warmup && !failed; ++i) {
            // Zero marks that no reply has been stored in this round; without the reset a lost
            // reply could pass with the time of the round before.
            stored = 0;
            const int r = form.EnableProgrammer();
            const std::int64_t done = SteadyNanos();
            const std::int64_t readable = w->Backend.LastAnswerWritten();
            if (r != 0 || stored == 0) {
                failed = true;
                break;
            }
            // The first 50 rounds are checked like the rest but leave no sample, so first-use
            // costs stay out of the 2000 that count.
            if (i < Warmup) continue;
            // Nanoseconds to microseconds: 150000 becomes 150. The difference holds only if both
            // moments come from the same clock.
            toStore.push_back(static_cast<double>(stored - readable) / 1e3);
            toWaitEnd.push_back(static_cast<double>(done - readable) / 1e3);
        }
    }
    // Done before the failure check, so on both ways out the shared device is left without a
    // handler that refers to this function's locals.
    w->Backend.StopAnswering();
    dev->SetOnData(own);
    if (failed) {
        state.SkipWithError("a reply did not arrive");
        return;
    }
    const double median = Percentile(toStore, 0.5);
    const double p99 = Percentile(toStore, 0.99);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    RecordTarget("3 reply latency, median", FormatValue(median, 1, "us"), "< 200 us", median < 200.0,
                 "from the device end's write to the reply store, " + std::to_string(toStore.size()) +
                     " replies through the hidraw reader thread and Synchronize");
    RecordInfo("3 reply latency, 99th percentile", FormatValue(p99, 1, "us"));
    RecordInfo("3 reply latency to the wait's end, median", FormatValue(Percentile(toWaitEnd, 0.5), 1, "us"),
               "until the reply wait has seen it and returned");
}

// --- 5: the whole road of a Program click

void WholeRoad(benchmark::State& state)
{
    // One window at a time.
    socketWorld.reset();

    constexpr std::size_t ImageSize = 64 * 1024;
    const auto image = BenchFiles::RandomBytes(ImageSize, 51);
    const std::string path = Files().Write("road.bin", image);
    const int blocks = BlockCount(static_cast<std::int64_t>(ImageSize));

    // Declared before world, which is given the bus, so that world is destroyed first.
    SimHidBus bus(*qtLoop);
    auto kvm = std::make_shared<SimKvmProgrammer>("BENCH03");
    kvm->LatencyMs = 1;
    bus.Plug(kvm);
    QtWorld world(*qtLoop, bus);
    if (!world.Connect()) {
        state.SkipWithError("the simulated programmer was not found");
        return;
    }
    TMainForm& form = *world.Form;
    // Set once outside the loop, so the timed part is the click alone.
    form.ComboBox1->SetText(path);
    form.CheckBox1->SetChecked(true);
    form.CheckBox4->SetChecked(false);

    std::vector<double> walls, cpus;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        // The run has to be finished when Click returns: the clock is read at once and the checks
        // below look at its outcome.
        form.InProgButton->Click();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpus.push_back(CpuSeconds() - c0);
        state.SetIterationTime(wall);
        walls.push_back(wall);
        // The window must show the green picture, the device must hold the exact bytes and it must
        // have noted no violation; a fast but broken run gives no figure.
        if (form.Image1->Picture() != form.Green_Image->Picture() || kvm->Image(TargetUsbHost) != image ||
            !kvm->Violations().empty()) {
            state.SkipWithError("the image did not arrive whole");
            return;
        }
    }
    // Two milliseconds for each block, with a tenth more allowed in the verdict: 1000 blocks would
    // have a bound of 2000 ms and pass up to 2200 ms.
    const double boundMs = 2.0 * blocks;
    const double ms = Percentile(walls, 0.5) * 1000;
    state.counters["wall_ms"] = ms;
    state.counters["bound_ms"] = boundMs;
    RecordTarget("5 whole road, 64 KiB, wall time", FormatValue(ms, 0, "ms"),
                 "<= " + FormatValue(boundMs * 1.1, 0, "ms"), ms <= boundMs * 1.1,
                 "median of " + std::to_string(walls.size()) + " clicks, " + FormatValue(ms / boundMs * 100, 1, "%") + " of the bound 2 ms x " + std::to_string(blocks) +
                     " blocks = " + FormatValue(boundMs, 0, "ms") + "; " + FormatValue(ms * 1000 / blocks, 0, "us") +
                     " per block with the device answering after 1 ms, " +
                     FormatValue(Percentile(cpus, 0.5) * 1e6 / blocks, 0, "us") +
                     " of it process CPU time (the window's drawing included)");
}

}  // namespace

// The order counts: the first two share the socket window, and the third drops it before making
// its own. With UseManualTime the library reports what SetIterationTime was given; ReplyLatency
// does without it, so its time in the library's table covers all 2050 rounds.
void RegisterQtBenches(QtMessageLoop& loop)
{
    qtLoop = &loop;
    benchmark::RegisterBenchmark("IdleReplyWait/6ticks", IdleWait)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReplyLatency/hidraw+Synchronize", ReplyLatency)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WholeRoad/64KiB/1msReplies", WholeRoad)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void ReleaseQtBenches()
{
    // Already empty if WholeRoad ran last; when only the first two were chosen to run, the window
    // goes here.
    socketWorld.reset();
    qtLoop = nullptr;
}
