/*
 * Finds hidraw nodes by reading sysfs and turns raw attributes into text that tests can compare or
 * print. ListHidrawNodes gathers one record per node from the uevent, descriptor and USB parent
 * files; FindHidrawNode filters those records, and the two wait functions repeat that search until
 * a deadline. Nothing is cached, so each search sees the current state. Unreadable attributes come
 * back empty, which lets a vanishing device simply stop matching.
 */
#include "SysfsHid.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vmdev {

namespace fs = std::filesystem;

// An empty result can mean an empty file as well as one that could not be opened or read.
std::vector<std::uint8_t> ReadBinaryFile(const std::string& path)
{
    // Plain reads: a device's attributes fail with ENODEV while it goes away,
    // and that must read as "gone", not throw.
    std::vector<std::uint8_t> data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal only interrupted the read, so it is tried again instead of being taken for a
        // lost device.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Drops what was read so far, so that a caller does not get half an attribute.
            data.clear();
            break;
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return data;
}

std::string ReadTextFile(const std::string& path)
{
    const std::vector<std::uint8_t> data = ReadBinaryFile(path);
    std::string s(data.begin(), data.end());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Bytes 0A FF 10 with max 2 give "0A FF ... (3 bytes)"; the count is the full length, not the part
// shown.
std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t max)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    if (bytes.size() > max) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

std::string HidIdText(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X:%08X:%08X", bus, vendor, product);
    return buf;
}

namespace {

// The "=" is part of the prefix compared, so a longer key that starts with the same letters does
// not match. A missing key and an empty value both give an empty string.
std::string UeventValue(const std::string& uevent, const std::string& key)
{
    std::istringstream in(uevent);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// Climbs from dir towards the root and takes the nearest usb_device, so a USB interface is passed
// over and a hub further up is not reached. Leaving /sys/devices without a match means there is no
// USB parent.
std::optional<UsbDeviceAttributes> UsbParent(fs::path dir)
{
    std::error_code ec;
    for (; !dir.empty() && dir.string().rfind("/sys/devices", 0) == 0 && dir != dir.parent_path();
         dir = dir.parent_path()) {
        if (UeventValue(ReadTextFile((dir / "uevent").string()), "DEVTYPE") != "usb_device") continue;
        UsbDeviceAttributes a;
        a.IdVendor = ReadTextFile((dir / "idVendor").string());
        a.IdProduct = ReadTextFile((dir / "idProduct").string());
        a.Manufacturer = ReadTextFile((dir / "manufacturer").string());
        a.Product = ReadTextFile((dir / "product").string());
        a.Serial = ReadTextFile((dir / "serial").string());
        return a;
    }
    return std::nullopt;
}

bool Matches(const HidrawNode& n, std::uint16_t vendor, std::uint16_t product, const std::string& uniq)
{
    // The bus part of HID_ID differs between USB and uhid; the ids do not.
    const std::string ids = HidIdText(0, vendor, product).substr(4);
    // For 5E3A:FF03 both sides compare as ":00005E3A:0000FF03". The length test comes first
    // because substr(4) throws on an empty HidId.
    return n.HidId.size() > 4 && n.HidId.substr(4) == ids && n.HidUniq == uniq;
}

}  // namespace

std::vector<HidrawNode> ListHidrawNodes()
{
    std::vector<HidrawNode> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", ec)) {
        HidrawNode n;
        n.Name = entry.path().filename().string();
        n.DevNode = "/dev/" + n.Name;
        // Resolves the link to the real path under /sys/devices, which UsbParent needs for its
        // climb. A node that vanished since the directory was listed sets ec and is skipped.
        const fs::path hid = fs::canonical(entry.path() / "device", ec);
        if (ec) continue;
        const std::string uevent = ReadTextFile((hid / "uevent").string());
        n.HidId = UeventValue(uevent, "HID_ID");
        n.HidName = UeventValue(uevent, "HID_NAME");
        n.HidUniq = UeventValue(uevent, "HID_UNIQ");
        n.ReportDescriptor = ReadBinaryFile((hid / "report_descriptor").string());
        n.Usb = UsbParent(hid.parent_path());
        out.push_back(std::move(n));
    }
    return out;
}

std::optional<HidrawNode> FindHidrawNode(std::uint16_t vendor, std::uint16_t product, const std::string& uniq)
{
    // If several nodes share the ids and unique id, the first one listed is returned.
    for (auto& n : ListHidrawNodes())
        if (Matches(n, vendor, product, uniq)) return n;
    return std::nullopt;
}

std::optional<HidrawNode> WaitForHidrawNode(std::uint16_t vendor, std::uint16_t product, const std::string& uniq,
                                            int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto n = FindHidrawNode(vendor, product, uniq);
        // The node in /dev comes a moment after the sysfs entry.
        std::error_code ec;
        if (n && fs::exists(n->DevNode, ec)) return n;
        // The deadline is tested after the search, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WaitHidrawNodeGone(std::uint16_t vendor, std::uint16_t product, const std::string& uniq, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Only sysfs counts here; unlike WaitForHidrawNode, this does not look at the node in
        // /dev.
        if (!FindHidrawNode(vendor, product, uniq)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string DescribeHidrawNodes()
{
    std::string out;
    for (const auto& n : ListHidrawNodes()) {
        out += n.DevNode + ": HID_ID=" + n.HidId + " HID_NAME=\"" + n.HidName + "\" HID_UNIQ=\"" + n.HidUniq + "\"";
        if (n.Usb)
            out += " usb " + n.Usb->IdVendor + ":" + n.Usb->IdProduct + " \"" + n.Usb->Manufacturer + "\" \"" +
                   n.Usb->Product + "\" \"" + n.Usb->Serial + "\"";
        out += "\n";
    }
    // The placeholder keeps a failure message from ending in a blank when no node was found.
    return out.empty() ? "(no hidraw node)\n" : out;
}

}  // namespace vmdev
