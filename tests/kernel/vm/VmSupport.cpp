#include "VmSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vm {

namespace {
constexpr const char* ChildVariable = "BRAMVIK_VM_CHILD";
// The variable's values: "1" the unprivileged child, "root" the other.
constexpr const char* UnprivilegedValue = "1";
constexpr const char* RootValue = "root";
}  // namespace

bool InChildRole()
{
    const char* v = std::getenv(ChildVariable);
    return v && (std::strcmp(v, UnprivilegedValue) == 0 || std::strcmp(v, RootValue) == 0);
}

bool InUnprivilegedRole()
{
    const char* v = std::getenv(ChildVariable);
    return v && std::strcmp(v, UnprivilegedValue) == 0;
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
    f += f.find('-') == std::string::npos ? "-" : ":";
    f += "Unprivileged*:SecondProcess*";
    GTEST_FLAG_SET(filter, f);
}

ChildProcess::ChildProcess(Role role, const std::string& filter, const std::vector<std::string>& env,
                           const std::vector<int>& keepFds)
{
    FOutput = ::memfd_create("bramvik-vm-child", MFD_CLOEXEC);
    if (FOutput < 0) {
        FStartError = std::string("memfd_create: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, FOutput, 1);
    posix_spawn_file_actions_adddup2(&actions, FOutput, 2);
    // A descriptor onto itself loses its close-on-exec flag in the child only.
    for (int fd : keepFds) posix_spawn_file_actions_adddup2(&actions, fd, fd);

    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, ChildVariable, std::strlen(ChildVariable)) != 0) entries.emplace_back(*e);
    entries.push_back(std::string(ChildVariable) + "=" + (role == Role::Unprivileged ? UnprivilegedValue : RootValue));
    for (const std::string& e : env) entries.push_back(e);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::vector<char*> argv{self.data(), filterArg.data(), nullptr};

    const int rc = posix_spawn(&FPid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        FPid = -1;
        FStartError = std::string("posix_spawn: ") + std::strerror(rc);
    }
}

ChildProcess::~ChildProcess()
{
    if (FPid > 0 && !Ended()) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &FStatus, 0);
    }
    if (FOutput >= 0) ::close(FOutput);
}

bool ChildProcess::Ended()
{
    if (FPid <= 0 || FEnded) return true;
    FEnded = ::waitpid(FPid, &FStatus, WNOHANG) == FPid;
    return FEnded;
}

ChildResult ChildProcess::Wait(int timeoutMs)
{
    ChildResult result;
    if (!FStartError.empty()) {
        result.Output = FStartError;
        return result;
    }
    const bool ended = PollUntil([this] { return Ended(); }, timeoutMs);
    if (!ended) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &FStatus, 0);
        FEnded = true;
    }
    char buf[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(FOutput, buf, sizeof buf, at)) > 0; at += n) result.Output.append(buf, static_cast<std::size_t>(n));
    if (!ended) result.Output += "\n(killed after " + std::to_string(timeoutMs) + " ms)\n";
    else if (WIFEXITED(FStatus)) result.ExitCode = WEXITSTATUS(FStatus);
    return result;
}

ChildResult RunUnprivilegedChild(const std::string& filter, int timeoutMs, const std::vector<std::string>& env)
{
    ChildProcess child(ChildProcess::Role::Unprivileged, filter, env);
    return child.Wait(timeoutMs);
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
