/*
 * Turns udev's view of a hidraw node into a HidrawNode made of copies. EnumerateHidrawNodes and
 * FindHidrawNode each obtain a udev device and hand it to DescribeHidrawNode, which climbs to the
 * HID parent for the ids and to a USB parent, if there is one, for the strings, then reads the
 * report descriptor from sysfs for the lengths. A node without a device file or parsable ids is
 * dropped, while a missing string just becomes an empty one.
 */
#include "platform/hid/linux/UdevDevices.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hid/ReportDescriptor.h"

namespace {

// The kernel's limit for a report descriptor is 4 KiB; anything far beyond is
// not a descriptor.
constexpr std::size_t MaxDescriptorFileSize = 64 * 1024;

// Takes one to eight hex digits of either case, so the result fits 32 bits: "1a" gives 1 * 16 + 10
// = 26. A sign, a blank or an "0x" prefix fails, and value may then hold a partial result.
bool ParseHexField(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

// udev returns null for an attribute or property the device lacks, and a string_view must not be
// built from null.
std::string Text(const char* value)
{
    return value ? ValidUtf8(value) : std::string();
}

// Drops the device reference at the end of the scope. The strings udev hands out live inside the
// device, so the reference has to last until DescribeHidrawNode has copied them.
struct UdevDeviceRef {
    udev_device* D;
    ~UdevDeviceRef()
    {
        if (D) udev_device_unref(D);
    }
};

}  // namespace

// In "0003:00001234:0000ABCD" the colons at 4 and 13 give vendor 0x1234 and product 0xABCD. The
// bus must parse too but is then dropped; a third colon lands in the product field and fails
// there. Both outputs stay untouched on failure.
bool ParseHidId(std::string_view text, std::uint16_t& vendorId, std::uint16_t& productId)
{
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    std::uint32_t bus, vendor, product;
    if (!ParseHexField(text.substr(0, first), bus)) return false;
    if (!ParseHexField(text.substr(first + 1, second - first - 1), vendor)) return false;
    if (!ParseHexField(text.substr(second + 1), product)) return false;
    if (vendor > 0xFFFF || product > 0xFFFF) return false;
    vendorId = static_cast<std::uint16_t>(vendor);
    productId = static_cast<std::uint16_t>(product);
    return true;
}

std::uint16_t ParseBcdDevice(std::string_view text)
{
    std::uint32_t value;
    if (!ParseHexField(text, value) || value > 0xFFFF) return 0;
    return static_cast<std::uint16_t>(value);
}

std::string ValidUtf8(std::string_view text)
{
    static const char Replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len;
        // min is the smallest code point that needs this many bytes; anything below it is an
        // overlong form.
        std::uint32_t cp, min;
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            out += Replacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len && i + k < text.size(); ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects cut-off sequences, overlong forms, surrogates and values past U+10FFFF. C3 A9
        // gives 3 * 64 + 0x29 = 0xE9 and passes; C0 80 gives 0, below 0x80, so C0 is replaced, and
        // then 80 too, as a lone continuation byte.
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the bad lead byte; what follows is looked at anew.
            out += Replacement;
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::vector<std::uint8_t> ReadDescriptorFile(const std::string& path)
{
    std::vector<std::uint8_t> data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Half a descriptor could yield wrong lengths, so an error throws away what was read
            // so far.
            data.clear();
            break;
        }
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > MaxDescriptorFileSize) {
            data.clear();
            break;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return data;
}

std::optional<HidrawNode> DescribeHidrawNode(udev_device* hidraw)
{
    if (!hidraw) return std::nullopt;
    const char* devNode = udev_device_get_devnode(hidraw);
    const char* sysPath = udev_device_get_syspath(hidraw);
    if (!devNode || !sysPath) return std::nullopt;
    // Parents belong to the child; they are not unreferenced here.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!hid) return std::nullopt;
    const char* hidId = udev_device_get_property_value(hid, "HID_ID");
    HidrawNode node;
    if (!hidId || !ParseHidId(hidId, node.Info.VendorID, node.Info.ProductID)) return std::nullopt;
    node.Info.Path = sysPath;
    node.DevNode = devNode;

    // The strings as the device reports them: USB's own string descriptors
    // where there are any, else what the HID driver was told (Bluetooth, I2C).
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device")) {
        node.Info.ProductName = Text(udev_device_get_sysattr_value(usb, "product"));
        node.Info.SerialNumber = Text(udev_device_get_sysattr_value(usb, "serial"));
        if (const char* bcd = udev_device_get_sysattr_value(usb, "bcdDevice")) node.Info.VersionNumber = ParseBcdDevice(bcd);
    } else {
        node.Info.ProductName = Text(udev_device_get_property_value(hid, "HID_NAME"));
        node.Info.SerialNumber = Text(udev_device_get_property_value(hid, "HID_UNIQ"));
    }

    if (const char* hidPath = udev_device_get_syspath(hid)) {
        const std::vector<std::uint8_t> descriptor = ReadDescriptorFile(std::string(hidPath) + "/report_descriptor");
        const HidReportLengths lengths = ParseReportDescriptor(descriptor.data(), descriptor.size());
        node.Info.InputReportByteLength = lengths.InputReportByteLength;
        node.Info.OutputReportByteLength = lengths.OutputReportByteLength;
        node.Info.FeatureReportByteLength = lengths.FeatureReportByteLength;
        node.UsesReportIds = lengths.UsesReportIds;
    }
    return node;
}

std::vector<HidrawNode> EnumerateHidrawNodes(udev* context)
{
    std::vector<HidrawNode> nodes;
    if (!context) return nodes;
    udev_enumerate* e = udev_enumerate_new(context);
    if (!e) return nodes;
    if (udev_enumerate_add_match_subsystem(e, "hidraw") >= 0 && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            const char* path = udev_list_entry_get_name(entry);
            if (!path) continue;
            // The node may have gone since the scan; dev.D is then null and DescribeHidrawNode
            // returns nothing.
            UdevDeviceRef dev{udev_device_new_from_syspath(context, path)};
            if (auto node = DescribeHidrawNode(dev.D)) nodes.push_back(std::move(*node));
        }
    }
    // The list entries and their names belong to e, so it is released after the loop.
    udev_enumerate_unref(e);
    return nodes;
}

std::optional<HidrawNode> FindHidrawNode(udev* context, const std::string& sysPath)
{
    if (!context || sysPath.empty()) return std::nullopt;
    UdevDeviceRef dev{udev_device_new_from_syspath(context, sysPath.c_str())};
    if (!dev.D) return std::nullopt;
    const char* subsystem = udev_device_get_subsystem(dev.D);
    // The path could name another kind of device: an input node below the same HID parent also has
    // a device file and would pass DescribeHidrawNode.
    if (!subsystem || std::string_view(subsystem) != "hidraw") return std::nullopt;
    return DescribeHidrawNode(dev.D);
}
