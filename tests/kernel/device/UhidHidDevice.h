#pragma once
// A virtual HID device through /dev/uhid: no USB parent, only the HID
// device's own ids, name and unique id. Output reports reach the device side
// exactly as hidraw was given them, report number byte included.

#include <memory>
#include <string>

#include "KernelHidDevice.h"

namespace vmdev {

class UhidHidDevice : public KernelHidDevice {
public:
    // identity.Product becomes HID_NAME, identity.Serial HID_UNIQ.
    UhidHidDevice(DeviceIdentity identity, std::shared_ptr<SimHidDevice> model);
    ~UhidHidDevice() override;

protected:
    void Attach() override;
    void Detach() override;
    bool ReadOutput(std::vector<std::uint8_t>& wire, int timeoutMs) override;
    std::string WriteInput(const std::vector<std::uint8_t>& wire) override;
    bool OutputKeepsNumberByte() const override { return true; }

private:
    int FFd = -1;
};

}  // namespace vmdev
