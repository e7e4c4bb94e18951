#pragma once
// The reader tests run real threads. This loop lets the test thread, which is
// the GUI thread here, block until a reader has handed something over instead
// of sleeping: every post is counted and wakes the waiter. All waits are
// bounded, so a fault shows as a failure, not a hang.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/vcl/MessageLoop.h"

template <class Base>
class WatchedLoop : public Base {
public:
    static constexpr std::chrono::milliseconds Patience{5000};

    void Post(MessageLoop::Handler fn) override
    {
        Base::Post(std::move(fn));
        {
            std::lock_guard lock(FMutex);
            ++FPosts;
        }
        FCv.notify_all();
    }

    int Posts() const
    {
        std::lock_guard lock(FMutex);
        return FPosts;
    }

    // Blocks until there have been more than seen posts; false on running out
    // of patience.
    bool WaitForPostsAbove(int seen, std::chrono::milliseconds limit = Patience)
    {
        std::unique_lock lock(FMutex);
        return FCv.wait_for(lock, limit, [&] { return FPosts > seen; });
    }

    // Dispatches until pred holds, waiting for the next post between passes.
    bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = Patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const int seen = Posts();
            this->ProcessMessages();
            if (pred()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !WaitForPostsAbove(seen, left)) {
                this->ProcessMessages();
                return pred();
            }
        }
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FCv;
    int FPosts = 0;
};

// A pair of connected sockets standing in for a hidraw node: like hidraw,
// SOCK_SEQPACKET keeps each report a message of its own.
struct NodePair {
    int Node = -1;  // given to the handle, which closes it
    int Device = -1;

    NodePair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            Node = fds[0];
            Device = fds[1];
        }
    }
    ~NodePair()
    {
        if (Device >= 0) ::close(Device);
    }
    NodePair(const NodePair&) = delete;
    NodePair& operator=(const NodePair&) = delete;
};
