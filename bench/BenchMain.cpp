// The benchmarks of the host's costs against the device's limits. Prints
// Google Benchmark's table, then every figure with its target.
//
//     bramvik_bench [benchmark options]   every benchmark, then the figures
//     bramvik_bench --block-probe         one 1 MiB run for callgrind (bench/run)

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "bench/Benches.h"
#include "bench/Figures.h"
#include "platform/qt/QtMessageLoop.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--block-probe") == 0) return RunBlockProbe();

    benchmark::Initialize(&argc, argv);
    // No display needed: the window is drawn offscreen unless told otherwise.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    {
        QtMessageLoop loop;
        RegisterBlockCostBench();
        RegisterFileWorkBench();
        RegisterQtBenches(loop);
        benchmark::RunSpecifiedBenchmarks();
        ReleaseQtBenches();
    }
    benchmark::Shutdown();
    PrintFigures(stdout);
    for (const Figure& f : Figures())
        if (f.Outcome == Figure::Verdict::Miss) return 3;
    return 0;
}
