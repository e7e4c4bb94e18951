#pragma once
// What the kernel shows of its hidraw nodes in sysfs, read directly: the
// facts the backend builds on, checked without going through it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmdev {

struct UsbDeviceAttributes {
    std::string IdVendor;
    std::string IdProduct;
    std::string Manufacturer;
    std::string Product;
    std::string Serial;
};

struct HidrawNode {
    std::string Name;     // hidraw0
    std::string DevNode;  // /dev/hidraw0
    // The parent HID device's uevent values.
    std::string HidId;    // 0003:00005E3A:0000FF03
    std::string HidName;
    std::string HidUniq;
    std::vector<std::uint8_t> ReportDescriptor;
    // Present when the HID device sits on a USB interface.
    std::optional<UsbDeviceAttributes> Usb;
};

std::vector<HidrawNode> ListHidrawNodes();

// HID_ID as the kernel writes it.
std::string HidIdText(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product);

// The node whose HID device has these ids and this unique id (the USB serial,
// or uhid's uniq); nullopt when there is none.
std::optional<HidrawNode> FindHidrawNode(std::uint16_t vendor, std::uint16_t product, const std::string& uniq);

// Polls sysfs every 20 ms until the node is there (or gone), at most timeoutMs.
std::optional<HidrawNode> WaitForHidrawNode(std::uint16_t vendor, std::uint16_t product, const std::string& uniq,
                                            int timeoutMs);
bool WaitHidrawNodeGone(std::uint16_t vendor, std::uint16_t product, const std::string& uniq, int timeoutMs);

// Every node, one line each, for failure messages.
std::string DescribeHidrawNodes();

// Small file helpers shared by the device side.
std::string ReadTextFile(const std::string& path);  // trailing newline removed; "" when unreadable
std::vector<std::uint8_t> ReadBinaryFile(const std::string& path);
std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t max = 80);

}  // namespace vmdev
