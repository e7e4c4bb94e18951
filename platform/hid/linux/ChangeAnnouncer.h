#pragma once
// Turns word from the system that devices changed into scans on the GUI
// thread: one scan for a burst of announcements, since a scan always looks at
// everything present. Announce from any thread; the rest on the GUI thread.

#include <atomic>
#include <functional>
#include <memory>

class MessageLoop;

class ChangeAnnouncer {
public:
    explicit ChangeAnnouncer(MessageLoop& loop);
    // A scan still queued on the loop then does nothing.
    ~ChangeAnnouncer();

    ChangeAnnouncer(const ChangeAnnouncer&) = delete;
    ChangeAnnouncer& operator=(const ChangeAnnouncer&) = delete;

    void SetHandler(std::function<void()> onChange);
    void Announce();

private:
    struct State {
        std::function<void()> Handler;  // GUI thread only
        std::atomic<bool> ScanQueued{false};
    };

    MessageLoop& FLoop;
    std::shared_ptr<State> FState;
};
