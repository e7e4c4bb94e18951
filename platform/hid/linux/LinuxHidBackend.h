#pragma once
// HID devices through the kernel's hidraw nodes: libudev lists them and
// announces changes, each opening is a HidrawHandle.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hid/HidBackend.h"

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
    // What the posted scans share with the backend: they may still be queued
    // on the loop when the backend is gone.
    struct ChangeState {
        std::function<void()> Handler;  // GUI thread only
        std::atomic<bool> ScanPosted{false};
    };

    void SystemChanged();

    MessageLoop& FLoop;
    // Used on the GUI thread only; the monitor has its own.
    udev* FUdev = nullptr;
    std::shared_ptr<ChangeState> FChange;
    std::unique_ptr<UdevMonitor> FMonitor;
};
