#pragma once
// Word from udev that hidraw nodes came or went, on a small thread of its own
// (the message loop has no way to watch a file descriptor, and the thread
// keeps the GUI thread free of any waiting).
//
// It also keeps track of nodes that have just arrived. Their permissions are
// set by udev's rules a moment after the node appears, so a node that refuses
// read-write access during its first second is "settling": the monitor checks
// it every 200 ms and announces a change once it may be opened or the second
// is over, and the backend leaves a settling node unlisted rather than
// settling on read-only too early.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

class UdevMonitor {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds SettleTime{1000};
    static constexpr std::chrono::milliseconds SettleCheckInterval{200};

    // onChange runs on the monitor thread, once per burst of events.
    explicit UdevMonitor(std::function<void()> onChange);
    ~UdevMonitor();

    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // The monitor could be set up; without it no change is ever announced.
    bool Running() const { return FThread.joinable(); }
    // "udev" when the udev daemon runs (its events come after its rules have
    // been applied), else "kernel".
    const char* Source() const { return FSource; }

    // The node arrived less than SettleTime ago and has not yet been seen to
    // allow read-write access. Thread-safe.
    bool IsSettling(const std::string& devNode) const;

private:
    struct Settling {
        Clock::time_point Deadline;
        Clock::time_point NextCheck;
    };

    void Loop(std::stop_token stop);
    // Receives every queued event; true when any arrived.
    bool ReceiveEvents(Clock::time_point now);
    // Drops nodes that became accessible or ran out of time; true when any did.
    bool CheckSettling(Clock::time_point now);
    int PollTimeout(Clock::time_point now) const;

    std::function<void()> FOnChange;
    const char* FSource = "kernel";
    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    int FWakeFd = -1;
    mutable std::mutex FMutex;
    std::map<std::string, Settling> FSettling;
    std::jthread FThread;
};
