#pragma once
// Helpers of the VM tests: child runs of this program, bounded waits.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vm {

// The uid and gid of the user without access to the devices' nodes.
inline constexpr unsigned UnprivilegedId = 65534;

// This process is a child run that a test started (either kind).
bool InChildRole();
// This child run is to become the unprivileged user (the other kind stays
// root: a second program next to the test's own).
bool InUnprivilegedRole();
// In the unprivileged child: become the unprivileged user for good.
void DropPrivileges();
// main's filter: the parent leaves the children's tests (suite names
// beginning with "Unprivileged" or "SecondProcess") to the children.
void AdjustFilterForRole();

struct ChildResult {
    int ExitCode = -1;  // -1: killed at the time-out or by a signal
    std::string Output;
};

// A child run of this program with only the tests that match a filter,
// running beside the test that started it. Its standard output and error go
// to a memory file, read when it has ended.
class ChildProcess {
public:
    enum class Role { Unprivileged, Root };
    // env: further NAME=value entries; keepFds: descriptors of this process
    // that the child inherits under the same numbers.
    ChildProcess(Role role, const std::string& filter, const std::vector<std::string>& env = {},
                 const std::vector<int>& keepFds = {});
    // Kills a child that is still running.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Empty when the child started, else what failed.
    const std::string& StartError() const { return FStartError; }
    // Reaps the child without blocking; true once it has ended.
    bool Ended();
    // Waits at most timeoutMs for its end (killing it after that) and
    // returns its exit code and output.
    ChildResult Wait(int timeoutMs);

private:
    pid_t FPid = -1;
    int FOutput = -1;
    int FStatus = 0;
    bool FEnded = false;
    std::string FStartError;
};

// Runs this program again as the unprivileged user with only the tests that
// match filter, and waits at most timeoutMs for it.
ChildResult RunUnprivilegedChild(const std::string& filter, int timeoutMs, const std::vector<std::string>& env = {});

// Polls pred every 10 ms for at most timeoutMs.
bool PollUntil(const std::function<bool()>& pred, int timeoutMs);

}  // namespace vm
