/*
 * Lets a test process running as root start its own executable a second time as an unprivileged
 * user and collect what that run prints. The role travels in an environment variable: the parent
 * sets it for the child, whose main sees it and drops its privileges before any test runs. The
 * parent's filter leaves out the suites meant for the child, while the child keeps the filter it
 * was given.
 */
#include "VmSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace vm {

namespace {
constexpr const char* ChildVariable = "BRAMVIK_VM_CHILD";
}

bool InChildRole()
{
    const char* v = std::getenv(ChildVariable);
    return v && std::strcmp(v, "1") == 0;
}

void DropPrivileges()
{
    // The order matters: once the uid is given up, the process may no longer change its groups or
    // gid.
    if (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedId) != 0 || ::setuid(UnprivilegedId) != 0) {
        std::perror("dropping privileges");
        std::_Exit(2);
    }
    if (::setuid(0) == 0) {
        std::fprintf(stderr, "still able to become root after dropping privileges\n");
        std::_Exit(2);
    }
}

void AdjustFilterForRole()
{
    if (InChildRole()) return;
    std::string f = GTEST_FLAG_GET(filter);
    // Only the first '-' starts the exclusions, later ones are joined by ':'. So "*" becomes
    // "*-Unprivileged*", and "A*-B*" becomes "A*-B*:Unprivileged*".
    f += f.find('-') == std::string::npos ? "-Unprivileged*" : ":Unprivileged*";
    GTEST_FLAG_SET(filter, f);
}

ChildResult RunUnprivilegedChild(const std::string& filter, int timeoutMs)
{
    ChildResult result;
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; only the copies at 1 and 2
    // survive there, so the read ends once those are closed.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.Output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, ChildVariable, std::strlen(ChildVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(ChildVariable) + "=1");
    std::vector<char*> envp;
    // These pointers reach into env's strings, so env must not grow from here on.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::vector<char*> argv{self.data(), filterArg.data(), nullptr};

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        result.Output = std::string("posix_spawn: ") + std::strerror(rc);
        return result;
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check above.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.Output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) {
        ::kill(pid, SIGKILL);
        result.Output += "\n(killed after " + std::to_string(timeoutMs) + " ms)\n";
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Otherwise ExitCode stays -1, as it also does when the pipe or the spawn fails.
    if (!timedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    return result;
}

bool PollUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace vm
