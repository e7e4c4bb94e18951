#include "platform/hid/linux/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/hid/linux/HidTrace.h"

namespace {

// udevd's control socket: present while the daemon runs.
constexpr const char* UdevControlPath = "/run/udev/control";
// Events taken per round, so that a flood still lets the thread check for a stop.
constexpr int MaxEventsPerRound = 256;

void WakeUp(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace

UdevMonitor::UdevMonitor(std::function<void()> onChange, const HidTrace* trace, const char* source,
                         const StartCalls& calls)
    : FOnChange(std::move(onChange)), FTrace(trace)
{
    const auto addMatch = calls.AddMatch ? calls.AddMatch : udev_monitor_filter_add_match_subsystem_devtype;
    const auto enableReceiving = calls.EnableReceiving ? calls.EnableReceiving : udev_monitor_enable_receiving;
    FSource = source ? source : ::access(UdevControlPath, F_OK) == 0 ? "udev" : "kernel";
    auto fail = [this](const char* step, int err) { FFailure = std::string(step) + ": " + std::strerror(err); };
    FUdev = udev_new();
    if (!FUdev) {
        fail("udev_new", errno);
        return;
    }
    FMonitor = udev_monitor_new_from_netlink(FUdev, FSource);
    if (!FMonitor) {
        fail("udev_monitor_new_from_netlink", errno);
        return;
    }
    // libudev's calls that return a number return the error negated.
    if (const int r = addMatch(FMonitor, "hidraw", nullptr); r < 0) {
        fail("udev_monitor_filter_add_match_subsystem_devtype", -r);
        return;
    }
    if (const int r = enableReceiving(FMonitor); r < 0) {
        fail("udev_monitor_enable_receiving", -r);
        return;
    }
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeFd < 0) {
        fail("eventfd", errno);
        return;
    }
    try {
        FThread = std::jthread([this](std::stop_token stop) { Loop(stop); });
    } catch (const std::system_error& e) {
        fail("thread", e.code().value());
    }
}

UdevMonitor::~UdevMonitor()
{
    // The thread uses the eventfd and the monitor, so it must have ended before they are released.
    if (FThread.joinable()) {
        FThread.request_stop();
        FThread.join();
    }
    if (FWakeFd >= 0) ::close(FWakeFd);
    if (FMonitor) udev_monitor_unref(FMonitor);
    if (FUdev) udev_unref(FUdev);
}

bool UdevMonitor::IsSettling(const std::string& devNode) const
{
    std::lock_guard lock(FMutex);
    return FSettling.Contains(devNode);
}

void UdevMonitor::Loop(std::stop_token stop)
{
    // request_stop() runs this on the stopping thread. Loop does not read the eventfd, so it stays
    // readable, and a poll that starts after the request returns at once as well.
    std::stop_callback wake(stop, [fd = FWakeFd] { WakeUp(fd); });
    const int monitorFd = udev_monitor_get_fd(FMonitor);
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{monitorFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, PollTimeout(Clock::now()));
        if (stop.stop_requested()) break;
        if (ready < 0 && errno != EINTR) {
            // Nothing sensible to do but try again a little later.
            pollfd w{FWakeFd, POLLIN, 0};
            ::poll(&w, 1, 100);
            continue;
        }
        const Clock::time_point now = Clock::now();
        bool changed = false;
        if (ready > 0 && fds[0].revents != 0) {
            changed = ReceiveEvents(now);
            // An error on the socket means events were lost (a full receive
            // buffer): a scan finds out what changed meanwhile.
            if (fds[0].revents & (POLLERR | POLLHUP)) changed = true;
        }
        {
            std::lock_guard lock(FMutex);
            // access() honours the ACL that udev's uaccess rule adds for the user.
            auto mayAccess = [](const std::string& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; };
            if (FSettling.Check(now, mayAccess)) changed = true;
        }
        // Called with FMutex released, so a handler that ends up in IsSettling does not deadlock.
        if (changed) FOnChange();
    }
}

bool UdevMonitor::ReceiveEvents(Clock::time_point now)
{
    bool any = false;
    for (int i = 0; i < MaxEventsPerRound; ++i) {
        udev_device* dev = udev_monitor_receive_device(FMonitor);
        if (!dev) break;
        any = true;
        const char* action = udev_device_get_action(dev);
        const char* devNode = udev_device_get_devnode(dev);
        if (FTrace) FTrace->UdevEvent(action, devNode, udev_device_get_syspath(dev));
        if (action && devNode) {
            std::lock_guard lock(FMutex);
            if (std::string_view(action) == "add")
                FSettling.Added(devNode, now);
            else if (std::string_view(action) == "remove")
                FSettling.Removed(devNode);
        }
        udev_device_unref(dev);
    }
    return any;
}

int UdevMonitor::PollTimeout(Clock::time_point now) const
{
    std::lock_guard lock(FMutex);
    const auto next = FSettling.NextCheckIn(now);
    if (!next) return -1;
    // Rounded up: 0.4 ms cut to 0 would make poll return at once, again and again, until the look
    // is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next).count());
}
