#pragma once
// A device behind a USB gadget on dummy_hcd: plugging binds the gadget to
// the UDC, unplugging unbinds it. The device side reads output reports from
// /dev/hidgN and writes input reports to it.

#include <memory>
#include <string>

#include "KernelHidDevice.h"
#include "UsbGadget.h"

namespace vmdev {

class GadgetHidDevice : public KernelHidDevice {
public:
    // name: the gadget's name in configfs, unique among live gadgets. The
    // model serves the identity's interface; extra interfaces come before it.
    GadgetHidDevice(std::string name, DeviceIdentity identity, std::shared_ptr<SimHidDevice> model,
                    std::vector<ExtraHidInterface> extra = {});
    ~GadgetHidDevice() override;

protected:
    void Attach() override;
    void Detach() override;
    bool ReadOutput(std::vector<std::uint8_t>& wire, int timeoutMs) override;
    std::string WriteInput(const std::vector<std::uint8_t>& wire) override;
    bool OutputKeepsNumberByte() const override { return false; }

private:
    std::unique_ptr<UsbGadget> FGadget;
    int FFd = -1;
};

}  // namespace vmdev
