#pragma once
// What the HID controller needs of the system: the present devices, opening
// one, writing a report, input reports, and word that the set of devices
// changed. Linux has one (hidraw + libudev), the tests another (SimHidBus).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HidDeviceInfo {
    // Identifies the device while it is present (on Linux the hidraw node's
    // sysfs path, which a device plugged in again does not share).
    std::string Path;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t VersionNumber = 0;
    // UTF-8; empty when the device has none.
    std::string ProductName;
    std::string SerialNumber;
    // Longest report of each kind in bytes, report ID byte included; 0 when none.
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
};

// One opening of a device.
class HidHandle {
public:
    using ReportHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;

    virtual ~HidHandle() = default;

    // Opened for reading and writing (else writes fail and nothing is read).
    virtual bool HasReadWriteAccess() const = 0;

    // Writes one output report whose byte 0 is the report ID. On failure
    // returns false with the system's error code in err.
    virtual bool Write(const std::uint8_t* data, std::size_t size, int& err) = 0;

    // Starts delivering input reports (byte 0 the report ID) to onReport on
    // the GUI thread, one at a time and in the order read.
    virtual void StartReading(ReportHandler onReport) = 0;
    // Stops the deliveries; none is made once it returns. Safe while a
    // delivery is pending.
    virtual void StopReading() = 0;

    // Claims the device for this opening alone, without waiting: one command
    // that writes to the device holds the claim from its first report to its
    // end, so that no other opening (of this program or another) writes in
    // between. False when another opening holds it. An opening that cannot
    // write, or a system that refuses the claim for any other reason, gives
    // true: nothing is held and the writes go on as they would. The claim
    // ends with Unlock or with the handle.
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // The devices present now, in the system's order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;

    // Opens a listed device. Null when it cannot be opened or identified at
    // all; a device that may not be opened for writing gives a handle without
    // read-write access.
    virtual std::unique_ptr<HidHandle> Open(const HidDeviceInfo& info) = 0;

    // onChange runs on the GUI thread whenever the system announces that its
    // set of devices changed.
    virtual void SetChangeHandler(std::function<void()> onChange) = 0;
};

// A backend that lists nothing, for a system without HID services.
class NullHidBackend : public HidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override { return {}; }
    std::unique_ptr<HidHandle> Open(const HidDeviceInfo&) override { return nullptr; }
    void SetChangeHandler(std::function<void()>) override {}
};
