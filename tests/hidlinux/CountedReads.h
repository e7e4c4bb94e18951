#pragma once
// read(2) as a HidrawHandle's reader calls it, counted, so that a test can
// wait for the reader's next read or see that none comes (the socket-pair
// tests and the VM test's unplug).

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "platform/hid/linux/HidrawHandle.h"

class CountedReads {
public:
    HidrawHandle::ReadFunction Fn(std::function<ssize_t(int, void*, std::size_t)> inner = {})
    {
        if (!inner) inner = [](int fd, void* buf, std::size_t size) { return ::read(fd, buf, size); };
        return [this, inner](int fd, void* buf, std::size_t size) {
            const ssize_t n = inner(fd, buf, size);
            const int err = errno;
            {
                std::lock_guard lock(FMutex);
                ++FReads;
            }
            FCv.notify_all();
            errno = err;
            return n;
        };
    }
    int Count() const
    {
        std::lock_guard lock(FMutex);
        return FReads;
    }
    bool WaitAbove(int seen, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(FMutex);
        return FCv.wait_for(lock, limit, [&] { return FReads > seen; });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FCv;
    int FReads = 0;
};
