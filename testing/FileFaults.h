#pragma once
// Faults put under the program's file work through the os seam: reads of one
// file that fail or end early, a file swapped for a named pipe as it is
// opened, a system without memory files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/os/Os.h"

// The calls in place while the object lives; the system's own afterwards.
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(os::FileCalls calls) { os::SetFileCalls(std::move(calls)); }
    ~ScopedFileCalls() { os::SetFileCalls({}); }
    ScopedFileCalls(const ScopedFileCalls&) = delete;
    ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;
};

// Reads of the file at path deliver its first `after` bytes, then fail with
// error, or with error 0 end there as if the file did; with after past the
// file's end they only count. Other files read as they are. Reads() counts
// the reads of that file, whatever they gave.
class FailingReads {
public:
    FailingReads(const std::string& path, std::size_t after, int error)
        : FState(std::make_shared<State>(State{std::filesystem::weakly_canonical(path).string(), after, error}))
    {
    }
    os::FileCalls Calls() const
    {
        os::FileCalls calls;
        calls.Read = [s = FState](int fd, void* buffer, std::size_t count) -> std::int64_t {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
            if (ec || target.string() != s->Path) return ::read(fd, buffer, count);
            ++s->Reads;
            const std::size_t left = s->After - std::min(s->After, s->Delivered);
            if (left == 0) {
                if (s->Error == 0) return 0;
                errno = s->Error;
                return -1;
            }
            const ssize_t n = ::read(fd, buffer, std::min(count, left));
            if (n > 0) s->Delivered += static_cast<std::size_t>(n);
            return n;
        };
        return calls;
    }
    int Reads() const { return FState->Reads; }
    // The bytes those reads delivered.
    std::size_t Delivered() const { return FState->Delivered; }

private:
    struct State {
        std::string Path;
        std::size_t After;
        int Error;
        std::size_t Delivered = 0;
        int Reads = 0;
    };
    std::shared_ptr<State> FState;
};

// The first opening of the file at path finds a named pipe under its name:
// another program swapped one in after the program looked at the name and
// put the file back after the opening. Other openings go as they are.
inline os::FileCalls PipeAtOpening(const std::string& path)
{
    os::FileCalls calls;
    calls.Open = [path, swapped = std::make_shared<bool>(false)](const char* name, int flags) {
        if (*swapped || name != path) return ::open(name, flags);
        *swapped = true;
        const std::string aside = path + ".aside";
        if (::rename(path.c_str(), aside.c_str()) != 0 || ::mkfifo(path.c_str(), 0600) != 0) return -1;
        const int fd = ::open(name, flags);
        const int error = errno;
        ::unlink(path.c_str());
        ::rename(aside.c_str(), path.c_str());
        errno = error;
        return fd;
    };
    return calls;
}

// A system that makes no memory files (an old kernel, or a sandbox that
// forbids them): the image goes to a file made with O_TMPFILE instead.
inline os::FileCalls NoMemoryFiles()
{
    os::FileCalls calls;
    calls.MemfdCreate = [](const char*, unsigned) {
        errno = ENOSYS;
        return -1;
    };
    return calls;
}
