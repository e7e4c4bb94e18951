// Figure 4: the file work of a run on a 3.5 MB file, its speed and the heap
// it holds during the call. The image sum streams through a fixed buffer; the
// unpacker holds the container and its output and nothing more.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/Benches.h"
#include "bench/Figures.h"
#include "bench/HeapMeter.h"
#include "bench/SimWorld.h"
#include "programmer/Container.h"
#include "programmer/Protocol.h"

namespace {

constexpr std::size_t FileSize = 3500000;
// What a call may hold beyond its data: names, stream objects, the file
// system's bookkeeping.
constexpr std::int64_t Slack = 64 * 1024;

// The vector comes by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: of four, the one at index 2. No values give 0.
double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string KiB(std::int64_t bytes)
{
    return FormatValue(static_cast<double>(bytes) / 1024.0, 1, "KiB");
}

void FileChecksumBench(benchmark::State& state)
{
    const auto image = BenchFiles::RandomBytes(FileSize, 21);
    const std::string path = Files().Write("checksum.bin", image);
    unsigned expected = 0;
    // The sum is kept modulo 65536; masking at each step gives the same result as masking once at
    // the end.
    for (std::uint8_t b : image) expected = (expected + b) & 0xFFFF;
    // The file work needs no programmer, so none is passed and Connect is not called.
    SimWorld world(nullptr);

    std::vector<double> mbps;
    std::int64_t peak = 0;
    for (auto _ : state) {
        // Counting goes on before the mark is reset and the baseline read, so that Peak() less
        // before is what this call alone added.
        heap::Count(true);
        heap::ResetPeak();
        const std::int64_t before = heap::Held();
        const auto t0 = std::chrono::steady_clock::now();
        const int sum = world.Form->FileChecksum(path);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Keeps the worst call of the run, not the typical one: the limit has to hold for every
        // call.
        peak = std::max(peak, heap::Peak() - before);
        // Off again before push_back, so the growth of the results vector is not counted. The
        // baseline is read anew in each round, so what happens in between does not shift it.
        heap::Count(false);
        // A negative result turns into a large unsigned value and cannot match the 16-bit sum.
        if (static_cast<unsigned>(sum) != expected) {
            state.SkipWithError("wrong sum");
            return;
        }
        // Decimal megabytes: 3,500,000 bytes in 0.001 s come to 3500 MB/s.
        mbps.push_back(static_cast<double>(FileSize) / s / 1e6);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
    RecordInfo("4 FileChecksum throughput", FormatValue(Median(mbps), 0, "MB/s"),
               "3.5 MB file from the page cache, median of " + std::to_string(mbps.size()) + " calls");
    RecordTarget("4 FileChecksum heap held", KiB(peak), "< 64 KiB (constant)", peak < Slack,
                 "most held at once during a call above what was held before; the 16 KiB read buffer is on the stack");
}

void UnpackContainerBench(benchmark::State& state)
{
    // The image is shorter by the header, so the container file is exactly FileSize bytes and both
    // throughputs are based on the same file size.
    const auto image = BenchFiles::RandomBytes(FileSize - ContainerHeader::Size, 31);
    const auto container = BenchFiles::Container(image);
    const std::string path = Files().Write("firmware.usb", container);
    SimWorld world(nullptr);

    std::vector<double> mbps;
    std::int64_t peak = 0;
    for (auto _ : state) {
        heap::Count(true);
        heap::ResetPeak();
        const std::int64_t before = heap::Held();
        const auto t0 = std::chrono::steady_clock::now();
        const int result = world.Form->UnpackContainer(TargetUsbHost, path);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, heap::Peak() - before);
        heap::Count(false);
        if (result != 0) {
            state.SkipWithError("the container was refused");
            return;
        }
        mbps.push_back(static_cast<double>(FileSize) / s / 1e6);
    }
    // Once, after the timing: the image that was written is the one packed.
    std::ifstream in(world.Form->TempImageFile(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (written != image) {
        state.SkipWithError("the unpacked image differs from the one packed");
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));

    // Both copies may be held at the same time. With a 16-byte header that is 3,500,000 +
    // 3,499,984 = 6,999,984 bytes, and with Slack the limit is 7,065,520 bytes, shown as 6899.9
    // KiB.
    const auto data = static_cast<std::int64_t>(container.size() + image.size());
    RecordInfo("4 UnpackContainer throughput", FormatValue(Median(mbps), 0, "MB/s"),
               "3.5 MB container read, unscrambled and written to a new unnamed file, median of " +
                   std::to_string(mbps.size()) + " calls");
    RecordTarget("4 UnpackContainer heap held", KiB(peak), "< " + KiB(data + Slack), peak < data + Slack,
                 "container " + KiB(static_cast<std::int64_t>(container.size())) + " + output " +
                     KiB(static_cast<std::int64_t>(image.size())) + " + 64 KiB; " + KiB(peak - data) +
                     " beyond the two copies");
}

}  // namespace

// No iteration count is set, so the library picks one and may call each function several times
// while it settles. Figures recorded by a later call replace the earlier ones of the same name.
void RegisterFileWorkBench()
{
    benchmark::RegisterBenchmark("FileChecksum/3.5MB", FileChecksumBench)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UnpackContainer/3.5MB", UnpackContainerBench)->Unit(benchmark::kMillisecond);
}
