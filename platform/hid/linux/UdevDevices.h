#pragma once
// The hidraw nodes that udev knows, described from sysfs alone: ids, strings
// and report lengths, all readable without opening the node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/HidBackend.h"

struct udev;
struct udev_device;

struct HidrawNode {
    // Info.Path is the node's sysfs path. It names the HID device instance, so
    // a device plugged in again, or another one that gets the same
    // /dev/hidrawN, counts as a new device.
    HidDeviceInfo Info;
    // The device file, /dev/hidrawN.
    std::string DevNode;
    bool UsesReportIds = false;
};

// Every hidraw node with a device file and a HID parent that names its ids,
// in udev's order.
std::vector<HidrawNode> EnumerateHidrawNodes(udev* context);
// The node at that sysfs path, if it is still there and still identifiable.
std::optional<HidrawNode> FindHidrawNode(udev* context, const std::string& sysPath);
std::optional<HidrawNode> DescribeHidrawNode(udev_device* hidraw);

// HID_ID of a HID device, "bus:vendor:product" in hexadecimal.
bool ParseHidId(std::string_view text, std::uint16_t& vendorId, std::uint16_t& productId);
// USB's bcdDevice attribute, four hexadecimal digits; 0 when unreadable.
std::uint16_t ParseBcdDevice(std::string_view text);
// Device strings are the device's own bytes: what is not valid UTF-8 becomes
// U+FFFD so that the text is always safe to show.
std::string ValidUtf8(std::string_view text);
// The raw bytes of a report descriptor file; empty when it cannot be read or
// is larger than any descriptor can be.
std::vector<std::uint8_t> ReadDescriptorFile(const std::string& path);
