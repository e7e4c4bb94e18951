#pragma once
// A HID bus in simulation: tests plug and unplug devices; a plug or unplug
// announces a change as the system would, with a message on the loop.
// Simulated devices answer writes with reports scheduled in virtual time.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hid/HidBackend.h"

class MessageLoop;
class SimHidBus;

class SimHidDevice : public std::enable_shared_from_this<SimHidDevice> {
public:
    explicit SimHidDevice(HidDeviceInfo info);
    virtual ~SimHidDevice();

    HidDeviceInfo Info;
    // May the device be opened for reading and writing?
    bool ReadWrite = true;
    // Can it be opened at all? An unopenable device is never listed.
    bool Openable = true;

    // Every output report written to the device, as written.
    std::vector<std::vector<std::uint8_t>> Written;

    // An input report (byte 0 the report ID) to the host after delayMs.
    void SendReport(std::vector<std::uint8_t> report, std::uint32_t delayMs = 0);

    bool Plugged() const { return FBus != nullptr; }
    // Whether an opening holds the device's claim (HidHandle::TryLock).
    bool Claimed() const { return FLockHolder != nullptr; }
    SimHidBus* Bus() const { return FBus; }
    MessageLoop* Loop() const;

    // A write reaching the device. Records it and returns true; devices with a
    // protocol override OnReport, and err carries a refusal.
    virtual bool Write(const std::uint8_t* data, std::size_t size, int& err);

protected:
    virtual void OnReport(const std::vector<std::uint8_t>& report);

private:
    friend class SimHidBus;
    SimHidBus* FBus = nullptr;
    std::uint64_t FPlugId = 0;
    const void* FLockHolder = nullptr;
};

class SimHidBus : public HidBackend {
public:
    explicit SimHidBus(MessageLoop& loop);
    ~SimHidBus() override;

    MessageLoop& Loop() const { return FLoop; }

    // Plugs the device in (at the end of the system's order) and announces it.
    void Plug(std::shared_ptr<SimHidDevice> dev);
    void Unplug(SimHidDevice& dev);
    // Several changes announced once, as a burst from the system would be.
    void PlugQuietly(std::shared_ptr<SimHidDevice> dev);
    void UnplugQuietly(SimHidDevice& dev);
    void Announce();

    // A report from the device reaches every open handle that reads.
    void Deliver(SimHidDevice& dev, std::vector<std::uint8_t> report);

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidHandle> Open(const HidDeviceInfo& info) override;
    void SetChangeHandler(std::function<void()> onChange) override;

    // Handles opened and not yet closed.
    int OpenHandles() const;
    // Handles that are reading now.
    int ReadingHandles() const;

private:
    class Handle;
    friend class Handle;

    MessageLoop& FLoop;
    std::vector<std::shared_ptr<SimHidDevice>> FDevices;
    std::vector<Handle*> FHandles;
    std::function<void()> FOnChange;
    std::uint64_t FNextPlugId = 1;
    std::shared_ptr<bool> FAlive;
};

// A device description with the usual fields.
HidDeviceInfo MakeHidInfo(std::uint16_t vid, std::uint16_t pid, std::string product, std::string serial,
                          std::uint16_t inputLen = 8, std::uint16_t outputLen = 64);
