// The test program that runs inside the VM, as root, started by the guest's
// /init. It prints GoogleTest's usual output to the serial console and a
// closing counts line that tests/kernel/run reads.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "VmSupport.h"

namespace {

class CountsPrinter : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        std::printf("BRAMVIK-VM-COUNTS passed=%d failed=%d skipped=%d\n", unit.successful_test_count(),
                    unit.failed_test_count(), unit.skipped_test_count());
        std::fflush(stdout);
    }
};

// Every wait in the tests has its own bound; this one catches a wait that was
// forgotten, and says where the run was.
void StartWatchdog(int seconds)
{
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        std::printf("\nBRAMVIK-VM: watchdog: still running after %d s, in %s.%s\n", seconds,
                    t ? t->test_suite_name() : "(no test)", t ? t->name() : "");
        std::fflush(stdout);
        std::_Exit(3);
    }).detach();
}

// A crash inside the guest leaves nothing else to go by: say where it was.
void OnCrash(int sig)
{
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    char line[256];
    const int n = std::snprintf(line, sizeof line, "\nBRAMVIK-VM: signal %d in %s.%s; backtrace:\n", sig,
                                t ? t->test_suite_name() : "(no test)", t ? t->name() : "");
    if (n > 0) [[maybe_unused]] auto w = ::write(1, line, static_cast<std::size_t>(n));
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 1);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, OnCrash);
    if (vm::InUnprivilegedRole()) vm::DropPrivileges();
    testing::InitGoogleTest(&argc, argv);
    vm::AdjustFilterForRole();
    // The programs' loop is Qt's; no display and no platform plugin needed.
    QCoreApplication app(argc, argv);
    const char* limit = std::getenv("BRAMVIK_VM_TEST_TIMEOUT");
    StartWatchdog(limit ? std::atoi(limit) : 240);
    if (!vm::InChildRole()) testing::UnitTest::GetInstance()->listeners().Append(new CountsPrinter);
    return RUN_ALL_TESTS();
}
