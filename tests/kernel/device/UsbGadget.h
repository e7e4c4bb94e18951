#pragma once
// A USB gadget in configfs with one HID function, bound to a UDC of
// dummy_hcd: to the host side it is a USB HID device like real hardware, with
// its ids, strings and report descriptor.

#include <string>

namespace vmdev {

struct DeviceIdentity;

class UsbGadget {
public:
    // Builds the gadget's tree under /sys/kernel/config/usb_gadget/<name>;
    // throws std::runtime_error naming the step that failed.
    UsbGadget(std::string name, const DeviceIdentity& identity);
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
    std::string FUdc;
};

}  // namespace vmdev
