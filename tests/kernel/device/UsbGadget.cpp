/*
 * Builds a USB HID gadget as a configfs directory tree, attaches it to a free controller and takes
 * it all down again. The constructor creates the tree, but the host sees nothing until Bind writes
 * a controller name into the gadget's UDC attribute. FUdc remembers that name and is what Bind and
 * Unbind go by, so repeating either does nothing. Failing steps throw with the path and the errno
 * text, except in Remove, which ignores errors so that it can also clear a half-built tree.
 */
#include "UsbGadget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "KernelHidDevice.h"
#include "SysfsHid.h"

namespace vmdev {

namespace fs = std::filesystem;

namespace {

const char* const GadgetRoot = "/sys/kernel/config/usb_gadget";

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteAttr(const std::string& path, const void* data, std::size_t size)
{
    // Without O_CREAT, an attribute the kernel does not offer fails here at the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("open " + path);
    ssize_t n = ::write(fd, data, size);
    // close may overwrite errno, so the write's value is kept for the message Fail builds.
    int err = errno;
    ::close(fd);
    errno = err;
    if (n != static_cast<ssize_t>(size)) Fail("write " + path);
}

void WriteAttr(const std::string& path, const std::string& text)
{
    WriteAttr(path, text.data(), text.size());
}

void MakeDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0) Fail("mkdir " + path);
}

std::string Hex4(unsigned v)
{
    // Room for "0x", four digits and the terminator: 0x0416 becomes "0x0416", its leading zero
    // kept.
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04x", v);
    return buf;
}

}  // namespace

UsbGadget::UsbGadget(std::string name, const DeviceIdentity& id, std::vector<ExtraHidInterface> extra)
    : FName(std::move(name)), FDir(std::string(GadgetRoot) + "/" + FName), FFunction("hid." + FName)
{
    // One HID function each; interfaces are numbered in the order of their
    // links into the configuration.
    auto addFunction = [this](const std::string& function, int subclass, int protocol, int reportLength,
                              const std::vector<std::uint8_t>& descriptor) {
        const std::string fn = FDir + "/functions/" + function;
        MakeDir(fn);
        WriteAttr(fn + "/protocol", std::to_string(protocol));
        WriteAttr(fn + "/subclass", std::to_string(subclass));
        WriteAttr(fn + "/report_length", std::to_string(reportLength));
        WriteAttr(fn + "/report_desc", descriptor.data(), descriptor.size());
        const std::string link = FDir + "/configs/c.1/" + function;
        // The link comes last because the HID function refuses attribute changes once a
        // configuration holds it.
        if (::symlink(fn.c_str(), link.c_str()) != 0) Fail("symlink " + link);
    };
    if (!fs::is_directory(GadgetRoot)) throw std::runtime_error(std::string(GadgetRoot) + " is missing (configfs, libcomposite)");
    try {
        MakeDir(FDir);
        WriteAttr(FDir + "/idVendor", Hex4(id.VendorId));
        WriteAttr(FDir + "/idProduct", Hex4(id.ProductId));
        WriteAttr(FDir + "/bcdDevice", "0x0100");
        WriteAttr(FDir + "/bcdUSB", "0x0200");
        MakeDir(FDir + "/strings/0x409");
        WriteAttr(FDir + "/strings/0x409/manufacturer", id.Manufacturer);
        WriteAttr(FDir + "/strings/0x409/product", id.Product);
        WriteAttr(FDir + "/strings/0x409/serialnumber", id.Serial);
        MakeDir(FDir + "/configs/c.1");
        WriteAttr(FDir + "/configs/c.1/MaxPower", "100");
        for (const ExtraHidInterface& e : extra) {
            // Recorded before it is built, so that Remove also finds a function whose set-up
            // failed halfway.
            FExtraFunctions.push_back("hid." + FName + "_" + e.Name);
            addFunction(FExtraFunctions.back(), e.Subclass, e.Protocol, e.ReportLength, e.ReportDescriptor);
        }
        // With a keyboard and a mouse in extra, this one becomes interface 2. Subclass and
        // protocol 0 mark it as no boot interface.
        addFunction(FFunction, 0, 0, id.MaxReportLength, id.ReportDescriptor);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the partial tree
        // is removed here.
        Remove();
        throw;
    }
}

UsbGadget::~UsbGadget()
{
    // An exception leaving a destructor would end the process; swallowing it also lets Remove run.
    try {
        Unbind();
    } catch (...) {
    }
    Remove();
}

void UsbGadget::Remove()
{
    // Children before parents, as configfs wants; missing parts are fine.
    ::unlink((FDir + "/configs/c.1/" + FFunction).c_str());
    for (const std::string& f : FExtraFunctions) ::unlink((FDir + "/configs/c.1/" + f).c_str());
    ::rmdir((FDir + "/configs/c.1").c_str());
    ::rmdir((FDir + "/functions/" + FFunction).c_str());
    for (const std::string& f : FExtraFunctions) ::rmdir((FDir + "/functions/" + f).c_str());
    ::rmdir((FDir + "/strings/0x409").c_str());
    ::rmdir(FDir.c_str());
}

void UsbGadget::Bind()
{
    if (!FUdc.empty()) return;
    std::vector<std::string> taken;
    std::error_code ec;
    // This gadget's own UDC is listed too, but it is unbound at this point and so reserves no
    // controller.
    for (const auto& g : fs::directory_iterator(GadgetRoot, ec)) taken.push_back(ReadTextFile((g.path() / "UDC").string()));
    for (const auto& u : fs::directory_iterator("/sys/class/udc", ec)) {
        const std::string udc = u.path().filename().string();
        if (std::find(taken.begin(), taken.end(), udc) != taken.end()) continue;
        WriteAttr(FDir + "/UDC", udc);
        // Set only after the write succeeded; a failed bind leaves the gadget unbound and Bind can
        // be called again.
        FUdc = udc;
        return;
    }
    throw std::runtime_error("no free UDC in /sys/class/udc (dummy_hcd)");
}

void UsbGadget::Unbind()
{
    if (FUdc.empty()) return;
    // Cleared before the write, so if that throws, the gadget already counts as unbound and the
    // destructor does not try again.
    FUdc.clear();
    WriteAttr(FDir + "/UDC", "\n");
}

std::string UsbGadget::HidgPath() const
{
    // The attribute holds major:minor, and the minor is the node's number: "240:1" gives
    // /dev/hidg1. Without a colon the result is empty.
    const std::string dev = ReadTextFile(FDir + "/functions/" + FFunction + "/dev");
    const auto colon = dev.find(':');
    if (colon == std::string::npos) return {};
    return "/dev/hidg" + dev.substr(colon + 1);
}

}  // namespace vmdev
