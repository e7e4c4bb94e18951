#pragma once
// HID devices through the kernel's hidraw nodes: libudev lists them and
// announces changes, each opening is a HidrawHandle.

#include <functional>
#include <memory>
#include <vector>

#include "platform/hid/HidBackend.h"

class ChangeAnnouncer;
class MessageLoop;
class UdevMonitor;
struct udev;

class LinuxHidBackend : public HidBackend {
public:
    explicit LinuxHidBackend(MessageLoop& loop);
    ~LinuxHidBackend() override;

    LinuxHidBackend(const LinuxHidBackend&) = delete;
    LinuxHidBackend& operator=(const LinuxHidBackend&) = delete;

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidHandle> Open(const HidDeviceInfo& info) override;
    void SetChangeHandler(std::function<void()> onChange) override;

    // Whether change announcements work, and from which source.
    bool MonitorRunning() const;
    const char* MonitorSource() const;

private:
    MessageLoop& FLoop;
    // Used on the GUI thread only; the monitor has its own.
    udev* FUdev = nullptr;
    std::unique_ptr<ChangeAnnouncer> FChanges;
    std::unique_ptr<UdevMonitor> FMonitor;
};
