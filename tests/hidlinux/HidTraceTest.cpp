// BRAMVIK_HID_TRACE: the lines it writes for reports and udev events, the
// reports of a handle as they go to and come from the node, silence when it
// is not asked for, and the one line about a change monitor that cannot start,
// whichever step of its start-up fails.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/hid/linux/HidTrace.h"
#include "platform/hid/linux/HidrawHandle.h"
#include "platform/hid/linux/LinuxHidBackend.h"
#include "platform/hid/linux/UdevMonitor.h"
#include "testing/SimMessageLoop.h"
#include "tests/hidlinux/WatchedLoop.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The trace's lines, kept; its clock is whatever the test sets.
struct Recorded {
    HidTrace Trace{[this](const std::string& line) {
                       std::lock_guard lock(Mutex);
                       Lines.push_back(line);
                   },
                   [this] { return Now; }};

    std::vector<std::string> Taken()
    {
        std::lock_guard lock(Mutex);
        return Lines;
    }

    std::chrono::steady_clock::duration Now{};
    std::mutex Mutex;
    std::vector<std::string> Lines;
};

TEST(HidTrace, LinesForReportsAndUdevEvents)
{
    Recorded r;
    const Bytes command{0x04, 0x00, 0x02, 0x00, 0xAB};
    const Bytes reply{0x04, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};

    r.Now = 3012ms;
    r.Trace.Report(HidTrace::Direction::Out, "/dev/hidraw0", command.data(), command.size());
    r.Now = 3015ms;
    r.Trace.Report(HidTrace::Direction::In, "/dev/hidraw0", reply.data(), reply.size());
    r.Now = 12345678ms;
    r.Trace.Report(HidTrace::Direction::Out, "/dev/hidraw1", command.data(), 3);
    r.Trace.WriteFailed("/dev/hidraw1", EACCES);
    r.Now = 0ms;
    r.Trace.UdevEvent("add", "/dev/hidraw0", "/sys/devices/virtual/misc/uhid/0006:5E3A:FF03.0001/hidraw/hidraw0");
    r.Trace.UdevEvent("remove", nullptr, nullptr);

    EXPECT_EQ(r.Taken(), (std::vector<std::string>{
                             "hid     3.012 out /dev/hidraw0 04 00 02 00 AB\n",
                             "hid     3.015 in  /dev/hidraw0 04 01 02 00 00 00 00 00\n",
                             "hid 12345.678 out /dev/hidraw1 04 00 02\n",
                             "hid 12345.678 out /dev/hidraw1 failed: Permission denied (D)\n",
                             "hid     0.000 udev add /dev/hidraw0 "
                             "/sys/devices/virtual/misc/uhid/0006:5E3A:FF03.0001/hidraw/hidraw0\n",
                             "hid     0.000 udev remove - -\n",
                         }));
}

// The trace shows the bytes the node took and gave: a device without report
// IDs gets the 0 number byte in front and answers without an ID, unlike what
// the logic sees. A write that the node refuses is traced, then its refusal.
TEST(HidTrace, AHandleTracesWhatTheNodeTakesAndGives)
{
    WatchedLoop<SimMessageLoop> loop;
    Recorded r;
    NodePair pair;
    HidrawHandle handle(loop, pair.Node, false);
    pair.Node = -1;
    handle.SetTrace(&r.Trace, "/dev/hidraw7");
    std::vector<Bytes> got;
    handle.StartReading([&](const std::uint8_t* d, std::size_t n) { got.emplace_back(d, d + n); });

    const Bytes command{0x04, 0x00, 0x02, 0x00};
    int err = 0;
    ASSERT_TRUE(handle.Write(command.data(), command.size(), err));
    const Bytes answer{0x01, 0x02, 0x00};
    ASSERT_EQ(::send(pair.Device, answer.data(), answer.size(), MSG_NOSIGNAL), 3);
    ASSERT_TRUE(loop.PumpUntil([&] { return !got.empty(); }));
    handle.StopReading();

    HidrawHandle locked(loop, EACCES);
    locked.SetTrace(&r.Trace, "/dev/hidraw8");
    EXPECT_FALSE(locked.Write(command.data(), command.size(), err));

    EXPECT_EQ(r.Taken(), (std::vector<std::string>{
                             "hid     0.000 out /dev/hidraw7 00 00 02 00\n",
                             "hid     0.000 in  /dev/hidraw7 01 02 00\n",
                             "hid     0.000 out /dev/hidraw8 04 00 02 00\n",
                             "hid     0.000 out /dev/hidraw8 failed: Permission denied (D)\n",
                         }));
}

// Only BRAMVIK_HID_TRACE=1 asks for the trace; without one a handle writes
// nothing anywhere, whatever goes through it.
TEST(HidTrace, SilentUnlessAskedFor)
{
    const struct {
        const char* Value;
        bool Wanted;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"yes", false}, {"1 ", false}, {"11", false}, {"1", true}};
    for (const auto& c : cases) EXPECT_EQ(HidTrace::WantedBy(c.Value), c.Wanted) << (c.Value ? c.Value : "(unset)");

    WatchedLoop<SimMessageLoop> loop;
    NodePair pair;
    testing::internal::CaptureStderr();
    {
        HidrawHandle handle(loop, pair.Node, true);
        pair.Node = -1;
        bool got = false;
        handle.StartReading([&](const std::uint8_t*, std::size_t) { got = true; });
        const Bytes report{0x04, 0x01, 0x02, 0x00};
        int err = 0;
        EXPECT_TRUE(handle.Write(report.data(), report.size(), err));
        ASSERT_EQ(::send(pair.Device, report.data(), report.size(), MSG_NOSIGNAL), 4);
        EXPECT_TRUE(loop.PumpUntil([&] { return got; }));
        HidrawHandle locked(loop, EACCES);
        EXPECT_FALSE(locked.Write(report.data(), report.size(), err));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A monitor that cannot start leaves the window finding what is present now
// and nothing later; one line on standard error says so. Listing still works.
TEST(MonitorFailure, SaidInOneLineAndDevicesAreStillListed)
{
    SimMessageLoop loop;
    // netlink knows no such source, so the monitor fails as it would without
    // netlink; no udev daemon is involved.
    auto failing = [](std::function<void()> onChange, const HidTrace* trace) {
        return std::make_unique<UdevMonitor>(std::move(onChange), trace, "no-such-source");
    };
    testing::internal::CaptureStderr();
    std::size_t listed = 0;
    {
        LinuxHidBackend backend(loop, nullptr, failing);
        EXPECT_FALSE(backend.MonitorRunning());
        listed = backend.Enumerate().size();
        backend.SetChangeHandler([] {});
        loop.ProcessMessages();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(program_invocation_short_name) +
                       ": the udev monitor did not start (udev_monitor_new_from_netlink: Invalid argument): devices "
                       "present now are found, devices plugged in later are not\n");

    // What the listing finds does not depend on the monitor.
    LinuxHidBackend usual(loop, nullptr);
    EXPECT_EQ(listed, usual.Enumerate().size());
}

// A libudev call of the start-up that answers with an error (its number
// negated) is said with the step and the system's text for that error.
struct StartFailure {
    const char* Step;
    bool AddMatchFails;  // else enabling the reception fails
    int Error;
    const char* Text;
};

void PrintTo(const StartFailure& c, std::ostream* os)
{
    *os << c.Step << " answers -" << c.Error;
}

class MonitorStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(MonitorStartFailure, SaysTheStepAndTheSystemsText)
{
    const StartFailure& c = GetParam();
    if (!UdevMonitor([] {}, nullptr, "kernel").Running()) GTEST_SKIP() << "no kernel uevent socket on this machine";
    UdevMonitor::StartCalls calls;
    if (c.AddMatchFails)
        calls.AddMatch = [e = c.Error](udev_monitor*, const char*, const char*) { return -e; };
    else
        calls.EnableReceiving = [e = c.Error](udev_monitor*) { return -e; };
    auto failing = [&calls](std::function<void()> onChange, const HidTrace* trace) {
        return std::make_unique<UdevMonitor>(std::move(onChange), trace, "kernel", calls);
    };
    SimMessageLoop loop;
    testing::internal::CaptureStderr();
    {
        LinuxHidBackend backend(loop, nullptr, failing);
        EXPECT_FALSE(backend.MonitorRunning());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": the udev monitor did not start (" + c.Step + ": " + c.Text +
                  "): devices present now are found, devices plugged in later are not\n");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MonitorStartFailure,
    ::testing::Values(StartFailure{"udev_monitor_filter_add_match_subsystem_devtype", true, EINVAL, "Invalid argument"},
                      StartFailure{"udev_monitor_filter_add_match_subsystem_devtype", true, ENOMEM,
                                   "Cannot allocate memory"},
                      StartFailure{"udev_monitor_enable_receiving", false, EINVAL, "Invalid argument"},
                      StartFailure{"udev_monitor_enable_receiving", false, EPERM, "Operation not permitted"}));

// And a monitor that starts says nothing.
TEST(MonitorFailure, NothingSaidWhenTheMonitorStarts)
{
    SimMessageLoop loop;
    testing::internal::CaptureStderr();
    const bool running = LinuxHidBackend(loop, nullptr).MonitorRunning();
    const std::string err = testing::internal::GetCapturedStderr();
    if (!running) GTEST_SKIP() << "no udev monitor on this machine: " << err;
    EXPECT_EQ(err, "");
}

}  // namespace
