/*
 * Plays a hidraw device over a packet socket pair: Open wraps one end in a HidrawHandle and keeps
 * the other for the device's side. StartAnswering serves the latest opening from a thread that
 * replies to each packet with READY, and does nothing if Open has not succeeded before. FMutex
 * guards the list of device ends, while the time of the last answer crosses threads in an atomic.
 */
#include "bench/SocketPairProgrammer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/hid/linux/HidrawHandle.h"
#include "programmer/DeviceProfile.h"
#include "testing/SimKvmProgrammer.h"

std::int64_t SteadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SocketPairProgrammer::SocketPairProgrammer(MessageLoop& loop) : FLoop(loop) {}

SocketPairProgrammer::~SocketPairProgrammer()
{
    // The thread must be joined before the descriptors it polls are closed.
    StopAnswering();
    for (int fd : FDeviceFds) ::close(fd);
}

std::vector<HidDeviceInfo> SocketPairProgrammer::Enumerate()
{
    HidDeviceInfo info;
    info.Path = "socketpair:kvm";
    info.VendorID = ProgrammerVendorId;
    info.ProductID = ProgrammerProductId;
    info.ProductName = "KVM Switch Programmer";
    info.SerialNumber = "BENCH02";
    info.InputReportByteLength = 8;
    info.OutputReportByteLength = 64;
    return {info};
}

std::unique_ptr<HidHandle> SocketPairProgrammer::Open(const HidDeviceInfo&)
{
    // Packets keep the reports apart, as a hidraw node does.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    std::lock_guard lock(FMutex);
    FDeviceFds.push_back(fds[1]);
    return std::make_unique<HidrawHandle>(FLoop, fds[0], true);
}

void SocketPairProgrammer::StartAnswering()
{
    StopAnswering();
    int fd;
    {
        std::lock_guard lock(FMutex);
        if (FDeviceFds.empty()) return;
        fd = FDeviceFds.back();
    }
    // Emptied before the thread starts, so that reports left from the silent period get no late
    // answer.
    Drain(fd);
    FDevice = std::jthread([this, fd](std::stop_token stop) { Answer(stop, fd); });
}

void SocketPairProgrammer::StopAnswering()
{
    if (FDevice.joinable()) {
        FDevice.request_stop();
        FDevice.join();
    }
    FDevice = std::jthread();
}

void SocketPairProgrammer::Drain(int fd)
{
    std::uint8_t buffer[256];
    // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop instead of
    // blocking.
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

void SocketPairProgrammer::Answer(std::stop_token stop, int fd)
{
    // The programmer's input reports are 8 bytes.
    const std::vector<std::uint8_t> ready = SimKvmProgrammer::StatusReport(KvmStatus::Ready, 8);
    std::uint8_t buffer[256];
    while (!stop.stop_requested()) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit lets the loop notice a stop request while no reports come, and so bounds
        // the wait in StopAnswering's join.
        if (::poll(&p, 1, 50) <= 0) continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) continue;
        // Stored before the send, so whoever receives the answer already finds its time.
        FLastAnswer.store(SteadyNanos());
        [[maybe_unused]] ssize_t n = ::send(fd, ready.data(), ready.size(), 0);
    }
}
