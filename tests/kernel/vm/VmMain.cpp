// The test program that runs inside the VM, as root, started by the guest's
// /init. It prints GoogleTest's usual output to the serial console and a
// closing counts line that tests/kernel/run reads.

#include <gtest/gtest.h>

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

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (vm::InChildRole()) vm::DropPrivileges();
    testing::InitGoogleTest(&argc, argv);
    vm::AdjustFilterForRole();
    const char* limit = std::getenv("BRAMVIK_VM_TEST_TIMEOUT");
    StartWatchdog(limit ? std::atoi(limit) : 240);
    if (!vm::InChildRole()) testing::UnitTest::GetInstance()->listeners().Append(new CountsPrinter);
    return RUN_ALL_TESTS();
}
