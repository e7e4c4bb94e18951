#pragma once
// A HID device made inside the VM through one of the kernel's interfaces for
// device sides (a USB gadget's /dev/hidgN, /dev/uhid). Its firmware is a
// DeviceModelHost; a thread of its own takes each output report from the
// kernel, records it, hands it to the model and sends the model's answers
// back as input reports. Report-ID framing is undone here, so the model
// always sees its report ID in byte 0; what the kernel delivered that does
// not fit the device's framing is recorded as a framing violation.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "DeviceModelHost.h"
#include "SysfsHid.h"

namespace vmdev {

struct DeviceIdentity {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
    std::vector<std::uint8_t> ReportDescriptor;
    // The report ID of every report; 0 when the descriptor declares none.
    std::uint8_t ReportId = 0;
    // Without report IDs: the ID the model finds in byte 0 all the same.
    std::uint8_t ModelReportId = 0;
    // The longest report, ID included, for the gadget's endpoints.
    int MaxReportLength = 64;
};

struct WireReport {
    bool ToDevice = true;
    std::vector<std::uint8_t> Bytes;
};

class KernelHidDevice {
public:
    // model may be null: the device then only records what it is sent.
    KernelHidDevice(DeviceIdentity identity, std::shared_ptr<SimHidDevice> model);
    virtual ~KernelHidDevice();

    KernelHidDevice(const KernelHidDevice&) = delete;
    KernelHidDevice& operator=(const KernelHidDevice&) = delete;

    // Makes the device appear to the host side; throws std::runtime_error
    // naming what failed.
    void Plug();
    // Makes it disappear; nothing when it is not plugged.
    void Unplug();
    bool Plugged() const { return FPlugged; }

    // For a model's script, on the device thread: the device leaves the bus
    // once the report it is handling is done, without answering it.
    void UnplugFromDevice() { FUnplugRequested = true; }
    // Waits until the device has left by its own doing.
    bool WaitUnpluggedByDevice(int timeoutMs) const;

    const DeviceIdentity& Identity() const { return FIdentity; }

    template <class T, class Fn>
    auto WithModel(Fn fn)
    {
        return FModel->With<T>(fn);
    }

    std::vector<WireReport> Traffic() const;
    void ClearTraffic();
    // Output reports as they reached the device side.
    std::vector<std::vector<std::uint8_t>> OutputReports() const;
    std::vector<std::string> FramingViolations() const;
    // Traffic (the last reports) and violations, for failure messages.
    std::string Describe(std::size_t lastReports = 12) const;

    // The hidraw node the kernel made for the device.
    std::optional<HidrawNode> WaitForNode(int timeoutMs) const;
    bool WaitNodeGone(int timeoutMs) const;

protected:
    // Present the device and open its endpoint (test thread).
    virtual void Attach() = 0;
    // Close the endpoint and remove the device (test or device thread).
    virtual void Detach() = 0;
    // One output report within timeoutMs; false when none came.
    virtual bool ReadOutput(std::vector<std::uint8_t>& wire, int timeoutMs) = 0;
    // One input report; returns an error text, empty when it was taken.
    virtual std::string WriteInput(const std::vector<std::uint8_t>& wire) = 0;
    // Does an output report reach the device side with hidraw's report
    // number byte in front even when the device has no report IDs? uhid
    // passes it through; usbhid drops it on the wire.
    virtual bool OutputKeepsNumberByte() const = 0;

    void Violation(std::string text);

private:
    void Pump(std::stop_token stop);
    std::optional<std::vector<std::uint8_t>> ToModel(const std::vector<std::uint8_t>& wire);
    std::vector<std::uint8_t> ToWire(const std::vector<std::uint8_t>& report);

    DeviceIdentity FIdentity;
    std::shared_ptr<SimHidDevice> FModelDevice;
    std::unique_ptr<DeviceModelHost> FModel;
    std::atomic<bool> FPlugged{false};
    std::atomic<bool> FUnplugRequested{false};
    std::atomic<bool> FUnpluggedByDevice{false};
    std::mutex FAttachMutex;
    std::jthread FThread;

    mutable std::mutex FLogMutex;
    std::vector<WireReport> FTraffic;
    std::vector<std::string> FViolations;
};

}  // namespace vmdev
