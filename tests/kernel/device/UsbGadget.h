#pragma once
// A USB gadget in configfs with one HID function, bound to a UDC of
// dummy_hcd: to the host side it is a USB HID device like real hardware, with
// its ids, strings and report descriptor.

#include <cstdint>
#include <string>
#include <vector>

namespace vmdev {

struct DeviceIdentity;

// A further HID interface of the same USB device, such as the boot keyboard
// of a composite device. Nothing serves it; it only has to be there.
struct ExtraHidInterface {
    std::string Name;  // unique within the gadget
    std::vector<std::uint8_t> ReportDescriptor;
    int ReportLength = 8;
    // The interface's subclass and protocol: 1 and 1 for a boot keyboard,
    // 1 and 2 for a boot mouse.
    int Subclass = 0;
    int Protocol = 0;
};

class UsbGadget {
public:
    // Builds the gadget's tree under /sys/kernel/config/usb_gadget/<name>;
    // throws std::runtime_error naming the step that failed. The extra
    // interfaces come first, the identity's own HID interface last.
    UsbGadget(std::string name, const DeviceIdentity& identity, std::vector<ExtraHidInterface> extra = {});
    // Unbinds and removes the tree.
    ~UsbGadget();

    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Binds to the first UDC that no other gadget holds (the plug).
    void Bind();
    // Unbinds (the unplug).
    void Unbind();
    bool Bound() const { return !FUdc.empty(); }

    // The device side's node of the HID function, /dev/hidgN.
    std::string HidgPath() const;

private:
    void Remove();

    std::string FName;
    std::string FDir;
    std::string FFunction;
    std::vector<std::string> FExtraFunctions;
    std::string FUdc;
};

}  // namespace vmdev
