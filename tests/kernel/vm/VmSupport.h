#pragma once
// Helpers of the VM tests: the unprivileged child run, bounded waits.

#include <chrono>
#include <functional>
#include <string>

namespace vm {

// The uid and gid of the user without access to the devices' nodes.
inline constexpr unsigned UnprivilegedId = 65534;

// This process is the unprivileged child that a test started.
bool InChildRole();
// In the child: become the unprivileged user for good.
void DropPrivileges();
// main's filter: the parent leaves the child's tests (suite names beginning
// with "Unprivileged") to the child.
void AdjustFilterForRole();

struct ChildResult {
    int ExitCode = -1;  // -1: killed at the time-out or by a signal
    std::string Output;
};
// Runs this program again as the unprivileged user with only the tests that
// match filter, and waits at most timeoutMs for it.
ChildResult RunUnprivilegedChild(const std::string& filter, int timeoutMs);

// Polls pred every 10 ms for at most timeoutMs.
bool PollUntil(const std::function<bool()>& pred, int timeoutMs);

}  // namespace vm
