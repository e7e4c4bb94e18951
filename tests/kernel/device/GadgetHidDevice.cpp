#include "GadgetHidDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vmdev {

GadgetHidDevice::GadgetHidDevice(std::string name, DeviceIdentity identity, std::shared_ptr<SimHidDevice> model,
                                 std::vector<ExtraHidInterface> extra)
    : KernelHidDevice(identity, std::move(model)),
      FGadget(std::make_unique<UsbGadget>(std::move(name), identity, std::move(extra)))
{
}

GadgetHidDevice::~GadgetHidDevice()
{
    Unplug();
    FGadget.reset();
}

void GadgetHidDevice::Attach()
{
    FGadget->Bind();
    const std::string path = FGadget->HidgPath();
    // The function's node can come a moment after the bind.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        FFd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (FFd >= 0) return;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string err = std::strerror(errno);
    FGadget->Unbind();
    throw std::runtime_error("open " + (path.empty() ? std::string("the gadget's hidg node") : path) + ": " + err);
}

void GadgetHidDevice::Detach()
{
    // Closed before the unbind: the function goes away under it otherwise.
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FGadget->Unbind();
}

bool GadgetHidDevice::ReadOutput(std::vector<std::uint8_t>& wire, int timeoutMs)
{
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) {
        // Not configured by the host yet, or between reports.
        if (p.revents & (POLLERR | POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    std::uint8_t buf[1024];
    ssize_t n = ::read(FFd, buf, sizeof buf);
    if (n <= 0) return false;
    wire.assign(buf, buf + n);
    return true;
}

std::string GadgetHidDevice::WriteInput(const std::vector<std::uint8_t>& wire)
{
    // The host takes an input report when it polls the endpoint; a host that
    // stopped polling must not hang the device side.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        ssize_t n = ::write(FFd, wire.data(), wire.size());
        if (n == static_cast<ssize_t>(wire.size())) return {};
        if (n >= 0) return "short write of " + std::to_string(n) + " bytes";
        if (errno != EAGAIN) return std::strerror(errno);
        if (std::chrono::steady_clock::now() >= end) return "the host took no input report for 2 s";
        pollfd p{FFd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
}

}  // namespace vmdev
