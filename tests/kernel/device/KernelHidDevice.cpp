/*
 * Runs the device side of a HID device on a thread of its own and logs what crosses it. Plug
 * attaches the device and starts Pump, which reads output reports, reframes them with ToModel,
 * feeds the model and sends its answers out through ToWire. The subclass supplies the transport.
 * FAttachMutex orders Plug and Unplug, while FLogMutex guards the traffic and violation lists,
 * which tests may read while Pump writes them.
 */
#include "KernelHidDevice.h"

#include <chrono>

namespace vmdev {

KernelHidDevice::KernelHidDevice(DeviceIdentity identity, std::shared_ptr<SimHidDevice> model)
    : FIdentity(std::move(identity)), FModelDevice(std::move(model))
{
    if (FModelDevice) FModel = std::make_unique<DeviceModelHost>(FModelDevice);
}

// A subclass has to call Unplug in its own destructor: by the time this one runs, the overrides
// that Pump and Unplug call are gone.
KernelHidDevice::~KernelHidDevice() = default;

void KernelHidDevice::Plug()
{
    std::lock_guard lock(FAttachMutex);
    if (FPlugged) return;
    // The join comes before the flags are reset, because the old thread sets FUnpluggedByDevice
    // after clearing FPlugged and could otherwise overwrite the reset.
    if (FThread.joinable()) FThread.join();  // left by its own doing before
    FUnplugRequested = false;
    FUnpluggedByDevice = false;
    Attach();
    // Set before the thread starts, so that Pump's own false is not overwritten when the device
    // leaves at once.
    FPlugged = true;
    FThread = std::jthread([this](std::stop_token stop) { Pump(stop); });
}

void KernelHidDevice::Unplug()
{
    std::lock_guard lock(FAttachMutex);
    if (FThread.joinable()) {
        FThread.request_stop();
        FThread.join();
    }
    // A device that left by itself was already detached by Pump; only its thread had to be joined.
    if (!FPlugged) return;
    Detach();
    FPlugged = false;
}

bool KernelHidDevice::WaitUnpluggedByDevice(int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!FUnpluggedByDevice) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void KernelHidDevice::Pump(std::stop_token stop)
{
    std::vector<std::uint8_t> wire;
    while (!stop.stop_requested()) {
        // The time limit brings an idle thread back to the stop request, so Unplug need not wait
        // for a report.
        if (!ReadOutput(wire, 50)) continue;
        {
            std::lock_guard lock(FLogMutex);
            FTraffic.push_back({true, wire});
        }
        if (!FModel) continue;
        auto report = ToModel(wire);
        if (!report) continue;
        auto answers = FModel->Feed(*report);
        // A script run by Feed may have called UnplugFromDevice. FAttachMutex is not taken here:
        // Unplug holds it while joining this thread, so that would deadlock.
        if (FUnplugRequested) {
            // The device goes away in the middle of the command: no answer.
            Detach();
            FPlugged = false;
            FUnpluggedByDevice = true;
            return;
        }
        for (const auto& a : answers) {
            auto out = ToWire(a);
            std::string err = WriteInput(out);
            std::lock_guard lock(FLogMutex);
            FTraffic.push_back({false, out});
            if (!err.empty()) FViolations.push_back("input report " + HexBytes(out, 8) + " not taken: " + err);
        }
    }
}

std::optional<std::vector<std::uint8_t>> KernelHidDevice::ToModel(const std::vector<std::uint8_t>& wire)
{
    const std::uint8_t id = FIdentity.ReportId;
    if (id != 0) {
        if (wire.empty() || wire[0] != id) {
            Violation("output report " + HexBytes(wire, 8) + " does not begin with report ID " + std::to_string(id));
            return std::nullopt;
        }
        return wire;
    }
    // Without report IDs the model still gets an ID byte in front (its own).
    std::vector<std::uint8_t> report{FIdentity.ModelReportId};
    // With ModelReportId 4, wire bytes 00 11 22 become 04 11 22 here; in the other branch 11 22
    // gives the same result.
    if (OutputKeepsNumberByte()) {
        if (wire.empty() || wire[0] != 0) {
            Violation("output report " + HexBytes(wire, 8) + " of a device without report IDs does not begin with the 0 byte");
            return std::nullopt;
        }
        report.insert(report.end(), wire.begin() + 1, wire.end());
    } else {
        report.insert(report.end(), wire.begin(), wire.end());
    }
    return report;
}

std::vector<std::uint8_t> KernelHidDevice::ToWire(const std::vector<std::uint8_t>& report)
{
    // Reverses ToModel for devices without report IDs: 04 11 22 goes out as 11 22. An empty report
    // has no first byte to drop.
    if (FIdentity.ReportId != 0 || report.empty()) return report;
    return std::vector<std::uint8_t>(report.begin() + 1, report.end());
}

// Takes FLogMutex itself, so a caller must not already hold it.
void KernelHidDevice::Violation(std::string text)
{
    std::lock_guard lock(FLogMutex);
    FViolations.push_back(std::move(text));
}

std::vector<WireReport> KernelHidDevice::Traffic() const
{
    std::lock_guard lock(FLogMutex);
    return FTraffic;
}

void KernelHidDevice::ClearTraffic()
{
    std::lock_guard lock(FLogMutex);
    FTraffic.clear();
}

std::vector<std::vector<std::uint8_t>> KernelHidDevice::OutputReports() const
{
    std::lock_guard lock(FLogMutex);
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : FTraffic)
        if (r.ToDevice) out.push_back(r.Bytes);
    return out;
}

std::vector<std::string> KernelHidDevice::FramingViolations() const
{
    std::lock_guard lock(FLogMutex);
    return FViolations;
}

std::string KernelHidDevice::Describe(std::size_t lastReports) const
{
    std::lock_guard lock(FLogMutex);
    std::string out = FIdentity.Product + " (" + FIdentity.Serial + "): " + std::to_string(FTraffic.size()) +
                      " reports\n";
    // With 20 reports and lastReports 12 the listing starts at index 8; with fewer it starts at 0
    // rather than wrapping below zero.
    const std::size_t from = FTraffic.size() > lastReports ? FTraffic.size() - lastReports : 0;
    for (std::size_t i = from; i < FTraffic.size(); ++i)
        out += std::string(FTraffic[i].ToDevice ? "  out " : "  in  ") + HexBytes(FTraffic[i].Bytes, 16) + "\n";
    for (const auto& v : FViolations) out += "  framing: " + v + "\n";
    return out;
}

std::optional<HidrawNode> KernelHidDevice::WaitForNode(int timeoutMs) const
{
    return WaitForHidrawNode(FIdentity.VendorId, FIdentity.ProductId, FIdentity.Serial, timeoutMs);
}

bool KernelHidDevice::WaitNodeGone(int timeoutMs) const
{
    return WaitHidrawNodeGone(FIdentity.VendorId, FIdentity.ProductId, FIdentity.Serial, timeoutMs);
}

}  // namespace vmdev
