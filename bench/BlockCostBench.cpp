// Figure 1: the host's cost of one block. A 1 MiB image goes through the row
// run against the simulated programmer that answers at once, in virtual time,
// so the run never waits: its processor time is the program's work plus the
// simulated device's, and the device's is timed apart and taken off.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/Benches.h"
#include "bench/Figures.h"
#include "bench/InstructionCounter.h"
#include "bench/MeteredProgrammer.h"
#include "bench/SimWorld.h"
#include "programmer/Protocol.h"

namespace {

constexpr std::size_t ImageSize = 1 << 20;
// One output and one input report, one per 1 ms frame each, on a full-speed
// interrupt endpoint: the least time one block takes on the device's side.
constexpr double UsbBlockUs = 2000.0;
constexpr double TargetUs = 5.0;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const std::vector<std::uint8_t>& Image()
{
    static const std::vector<std::uint8_t> image = BenchFiles::RandomBytes(ImageSize, 11);
    return image;
}

const std::string& ImagePath()
{
    static const std::string path = Files().Write("block-cost.bin", Image());
    return path;
}

void HostCostPerBlock(benchmark::State& state)
{
    InstructionCounter counter;
    auto kvm = std::make_shared<MeteredKvmProgrammer>(counter.Available() ? &counter : nullptr);
    kvm->LatencyMs = 0;
    SimWorld world(kvm);
    if (!world.Connect()) {
        state.SkipWithError("the simulated programmer was not found");
        return;
    }
    const int blocks = BlockCount(static_cast<std::int64_t>(Image().size()));
    const std::string& path = ImagePath();

    std::vector<double> hostUs, deviceUs, hostInstructions;
    for (auto _ : state) {
        kvm->ResetMeter();
        const std::uint64_t i0 = counter.Read();
        const double c0 = ProcessCpuSeconds();
        const int result = world.Form->ProgramFile(world.Form->Image1, path, TargetUsbHost);
        const double c1 = ProcessCpuSeconds();
        const std::uint64_t i1 = counter.Read();

        state.PauseTiming();
        if (result != 0 || kvm->Image(TargetUsbHost) != Image() || !kvm->Violations().empty()) {
            state.SkipWithError("the image did not arrive whole");
            break;
        }
        const double device = std::chrono::duration<double>(kvm->DeviceTime).count();
        hostUs.push_back((c1 - c0 - device) * 1e6 / blocks);
        deviceUs.push_back(device * 1e6 / blocks);
        if (counter.Available())
            hostInstructions.push_back(static_cast<double>(i1 - i0 - kvm->DeviceInstructions) / blocks);
        // The wait timer's dropped ticks stay scheduled a second ahead; let
        // them go so that runs do not pile them up.
        world.Loop.RunFor(2000);
        state.ResumeTiming();
    }
    if (hostUs.empty()) return;

    const double host = Median(hostUs);
    state.counters["blocks"] = blocks;
    state.counters["host_us_per_block"] = host;
    state.counters["device_us_per_block"] = Median(deviceUs);
    RecordTarget("1 host CPU time per block", FormatValue(host, 2, "us"), "< 5 us", host < TargetUs,
                 "median of " + std::to_string(hostUs.size()) + " runs of " + std::to_string(blocks) +
                     " blocks; simulated device's own " + FormatValue(Median(deviceUs), 2, "us") +
                     " per block taken off; " + FormatValue(host / UsbBlockUs * 100, 3, "%") +
                     " of the 2 ms a block takes on full-speed USB");
    if (!hostInstructions.empty())
        RecordInfo("1 host instructions per block", FormatValue(Median(hostInstructions), 0, ""),
                   "user-space instructions from perf_event_open, the device's taken off");
    else
        RecordNotAvailable("1 host instructions per block",
                           counter.Why() + "; bench/run counts them with valgrind --tool=callgrind instead");
}

}  // namespace

void RegisterBlockCostBench()
{
    benchmark::RegisterBenchmark("HostCostPerBlock/1MiB", HostCostPerBlock)
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
}

int RunBlockProbe()
{
    // One run under callgrind: collection is on inside ProgramFile and off
    // inside the device's Write, so the count is the host's alone.
    auto kvm = std::make_shared<SimKvmProgrammer>("BENCH01");
    kvm->LatencyMs = 0;
    SimWorld world(kvm);
    if (!world.Connect()) {
        std::fprintf(stderr, "the simulated programmer was not found\n");
        return 1;
    }
    const int result = world.Form->ProgramFile(world.Form->Image1, ImagePath(), TargetUsbHost);
    if (result != 0 || kvm->Image(TargetUsbHost) != Image()) {
        std::fprintf(stderr, "the image did not arrive whole (result %d)\n", result);
        return 1;
    }
    std::printf("blocks %d\n", BlockCount(static_cast<std::int64_t>(Image().size())));
    return 0;
}
