#pragma once
// Word from udev that hidraw nodes came or went, on a small thread of its own:
// the message loop has no way to watch a file descriptor, and the thread keeps
// every wait off the GUI thread.
//
// It also follows the nodes that have just arrived (SettlingNodes): it looks
// at them again every 200 ms and announces a change once one may be opened
// or its second is over, so that the next scan lists it for good.

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hid/linux/SettlingNodes.h"

class HidTrace;
struct udev;
struct udev_monitor;

class UdevMonitor {
public:
    using Clock = SettlingNodes::Clock;

    // The calls of the start-up that answer with a number (libudev's: the
    // error negated), for tests that make one fail. An empty member is
    // libudev's own.
    struct StartCalls {
        std::function<int(udev_monitor*, const char* subsystem, const char* devtype)> AddMatch;
        std::function<int(udev_monitor*)> EnableReceiving;
    };

    // onChange runs on the monitor thread, once per burst of events. Every
    // event goes to trace when there is one. source is the netlink source to
    // listen to, "udev" or "kernel"; by default "udev" while the daemon runs.
    explicit UdevMonitor(std::function<void()> onChange, const HidTrace* trace = nullptr, const char* source = nullptr,
                         const StartCalls& calls = {});
    ~UdevMonitor();

    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // The monitor could be set up; without it no change is ever announced.
    bool Running() const { return FThread.joinable(); }
    // Why it could not: the step that failed and the system's text.
    const std::string& Failure() const { return FFailure; }
    // "udev" when the udev daemon runs (its events come after its rules have
    // been applied), else "kernel".
    const char* Source() const { return FSource; }

    // The node arrived a moment ago and has not yet been seen to allow
    // read-write access. Thread-safe.
    bool IsSettling(const std::string& devNode) const;

private:
    void Loop(std::stop_token stop);
    // Takes every queued event; true when any arrived.
    bool ReceiveEvents(Clock::time_point now);
    int PollTimeout(Clock::time_point now) const;

    std::function<void()> FOnChange;
    const HidTrace* FTrace = nullptr;
    const char* FSource = "kernel";
    std::string FFailure;
    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    int FWakeFd = -1;
    mutable std::mutex FMutex;
    SettlingNodes FSettling;
    std::jthread FThread;
};
