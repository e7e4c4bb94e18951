// The randomized soak: thousands of programming runs in simulation, each drawn
// from its seed (Scenario.h) and checked against the invariants (SoakRun.h).
//
//   BRAMVIK_SOAK_RUNS=n      how many runs (default 3000)
//   BRAMVIK_SOAK_FIRST=s     the first seed (default 1); runs take s, s+1, ...
//   BRAMVIK_SOAK_SEED=s      replay that one seed alone, with its scenario printed
//   BRAMVIK_SOAK_MAX_IMAGE=b the largest raw image in bytes (default 300 KiB)
//   BRAMVIK_SOAK_MAX_FAILURES=n  stop after n failing seeds (default 10)
//
// A failing seed is printed with its scenario and the line that replays it.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Scenario.h"
#include "SoakRun.h"

namespace {

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

// A run that hangs in real time (no virtual time passing at all) is not caught
// by the run's own bound; the alarm names its seed before the test dies.
volatile sig_atomic_t gCurrentSeed = 0;
char gSeedText[32];

void OnAlarm(int)
{
    static const char head[] = "\nsoak: the run hung in real time; replay it with BRAMVIK_SOAK_SEED=";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, gSeedText, std::strlen(gSeedText));
    (void)!::write(2, "\n", 1);
    ::_exit(3);
}

// The rows' files, and the folder where the program puts its unpacked images.
struct TempFolders {
    TempFolders() { ::setenv("XDG_RUNTIME_DIR", Images.Path().c_str(), 1); }
    TempDir Files{"bramvik-soak-files"};
    TempDir Images{"bramvik-soak-run"};
};

}  // namespace

TEST(Soak, RandomRunsKeepTheirInvariants)
{
    const bool single = std::getenv("BRAMVIK_SOAK_SEED") && *std::getenv("BRAMVIK_SOAK_SEED");
    const std::uint64_t first = single ? EnvNumber("BRAMVIK_SOAK_SEED", 1) : EnvNumber("BRAMVIK_SOAK_FIRST", 1);
    const std::uint64_t runs = single ? 1 : EnvNumber("BRAMVIK_SOAK_RUNS", 3000);
    const std::size_t maxImage = static_cast<std::size_t>(EnvNumber("BRAMVIK_SOAK_MAX_IMAGE", 300 * 1024));
    const std::uint64_t maxFailures = EnvNumber("BRAMVIK_SOAK_MAX_FAILURES", 10);
    const unsigned alarmSeconds = static_cast<unsigned>(EnvNumber("BRAMVIK_SOAK_ALARM", 300));

    TempFolders dirs;
    struct sigaction sa{};
    sa.sa_handler = OnAlarm;
    ::sigaction(SIGALRM, &sa, nullptr);

    const auto began = std::chrono::steady_clock::now();
    std::uint64_t failed = 0, done = 0, rows = 0, rowsOk = 0, writes = 0, misstored = 0, virtualMs = 0, clean = 0, slowest = 0,
                  slowestSeed = 0;
    for (std::uint64_t seed = first; seed < first + runs; ++seed) {
        const Scenario s = MakeScenario(seed, maxImage);
        if (single) std::printf("%s", s.Describe().c_str());
        std::snprintf(gSeedText, sizeof gSeedText, "%llu", static_cast<unsigned long long>(seed));
        gCurrentSeed = static_cast<sig_atomic_t>(seed);
        ::alarm(alarmSeconds);
        const SoakResult r = RunScenario(s, dirs.Files, dirs.Images);
        ::alarm(0);
        ++done;
        rows += static_cast<std::uint64_t>(r.Rows);
        rowsOk += static_cast<std::uint64_t>(r.RowsOk);
        writes += r.Writes;
        misstored += r.Misstored;
        virtualMs += r.VirtualMs;
        if (r.VirtualMs > slowest) {
            slowest = r.VirtualMs;
            slowestSeed = seed;
        }
        clean += s.Clean() ? 1 : 0;
        if (r.Violations.empty()) continue;
        ++failed;
        std::string text;
        for (const std::string& v : r.Violations) text += "    " + v + "\n";
        ADD_FAILURE() << s.Describe() << "  broken invariants:\n"
                      << text << "  replay: BRAMVIK_SOAK_SEED=" << seed << " " << ::testing::internal::GetArgvs()[0];
        // A fault tends to show in many seeds; the first few are enough.
        if (failed >= maxFailures && !single) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("soak: %llu runs from seed %llu (%llu without faults), %llu rows (%llu programmed), %llu reports, "
                "%llu blocks misstored by the chip, %.1f virtual hours (longest run %.0f s, seed %llu), %.1f s real time, "
                "%llu failing seeds\n",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(clean), static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(rowsOk), static_cast<unsigned long long>(writes),
                static_cast<unsigned long long>(misstored),
                static_cast<double>(virtualMs) / 3.6e6, static_cast<double>(slowest) / 1000.0, static_cast<unsigned long long>(slowestSeed), seconds,
                static_cast<unsigned long long>(failed));
}
