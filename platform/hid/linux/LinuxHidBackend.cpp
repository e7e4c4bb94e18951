#include "platform/hid/linux/LinuxHidBackend.h"

#include <fcntl.h>
#include <libudev.h>

#include <cerrno>
#include <string>

#include "platform/hid/linux/ChangeAnnouncer.h"
#include "platform/hid/linux/HidTrace.h"
#include "platform/hid/linux/HidrawHandle.h"
#include "platform/hid/SystemHidBackend.h"
#include "platform/hid/linux/UdevDevices.h"
#include "platform/hid/linux/UdevMonitor.h"
#include "platform/vcl/MessageLoop.h"

LinuxHidBackend::LinuxHidBackend(MessageLoop& loop, const HidTrace* trace, MonitorFactory makeMonitor)
    : FLoop(loop), FTrace(trace), FUdev(udev_new()), FChanges(std::make_unique<ChangeAnnouncer>(loop))
{
    auto announce = [changes = FChanges.get()] { changes->Announce(); };
    FMonitor = makeMonitor ? makeMonitor(announce, trace) : std::make_unique<UdevMonitor>(announce, trace);
    // The window cannot tell: it finds what is plugged in now and waits for
    // the rest for ever.
    if (FUdev && !MonitorRunning())
        WriteStandardError(std::string(program_invocation_short_name) + ": the udev monitor did not start (" +
                           (FMonitor ? FMonitor->Failure() : std::string("none")) +
                           "): devices present now are found, devices plugged in later are not\n");
}

LinuxHidBackend::~LinuxHidBackend()
{
    // The monitor thread announces through FChanges; it ends first.
    FMonitor.reset();
    FChanges.reset();
    if (FUdev) udev_unref(FUdev);
}

std::vector<HidDeviceInfo> LinuxHidBackend::Enumerate()
{
    std::vector<HidDeviceInfo> devices;
    for (HidrawNode& node : EnumerateHidrawNodes(FUdev)) devices.push_back(std::move(node.Info));
    return devices;
}

std::unique_ptr<HidHandle> LinuxHidBackend::Open(const HidDeviceInfo& info)
{
    const std::optional<HidrawNode> node = FindHidrawNode(FUdev, info.Path);
    if (!node) return nullptr;
    // Asked before the attempt: should the node settle right after, the
    // monitor announces it and the next scan opens it anew.
    const bool settling = FMonitor && FMonitor->IsSettling(node->DevNode);
    int fd;
    do {
        fd = ::open(node->DevNode.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    std::unique_ptr<HidrawHandle> handle;
    if (fd >= 0) {
        handle = std::make_unique<HidrawHandle>(FLoop, fd, node->UsesReportIds);
    } else {
        const int err = errno;
        // Just plugged in and udev has not granted access yet: not listed for
        // now, rather than listed for good as a device we may not write to.
        if (settling && (err == EACCES || err == EPERM)) return nullptr;
        // Still listed, so that the user sees in the log why nothing can be sent.
        handle = std::make_unique<HidrawHandle>(FLoop, err);
    }
    handle->SetTrace(FTrace, node->DevNode);
    return handle;
}

void LinuxHidBackend::SetChangeHandler(std::function<void()> onChange)
{
    FChanges->SetHandler(std::move(onChange));
}

bool LinuxHidBackend::MonitorRunning() const
{
    return FMonitor && FMonitor->Running();
}

const char* LinuxHidBackend::MonitorSource() const
{
    return FMonitor ? FMonitor->Source() : "";
}

std::unique_ptr<HidBackend> CreateSystemHidBackend(MessageLoop& loop)
{
    return std::make_unique<LinuxHidBackend>(loop);
}
